// Completes the dsp.ttl of an LV2 bundle after the framework's helper wrote
// it. Runs at build time.
//
// Scale points: the helper writes each discrete parameter's lv2:minimum and
// lv2:maximum in the parameter's own units (a choice of nine items: 0 to 8)
// but its scale points at normalised values (0, 0.125, ..., 1). Hosts then
// offer values that select the wrong item, so scale point i of n moves to
// minimum + i * (maximum - minimum) / (n - 1).
//
// What the helper cannot know: the plug-in is a delay (lv2:DelayPlugin, so
// hosts file it with the delays), each parameter's unit (hosts print "420 ms"
// instead of "420"), and that the filter corners are heard on a logarithmic
// scale (hosts give them logarithmic sliders, as the plug-in's own ranges are).
//
// Features and ports: the helper declares the URID map, the options and the
// bounded block length required, and the atom ports as any other port. The
// plug-in's entry point supplies the three itself for hosts that lack them,
// and runs with the atom ports unconnected, so they become optional and
// hosts that know only audio and control ports (lv2file, ecasound) load it.
//
// Control ports: the helper offers the parameters only as patch:writable
// properties, set through atom messages, which hosts that know only ports
// (Audacity, lv2file, ecasound, PipeWire's filter chains, pedalboards) can
// neither show nor set. Each parameter also gets a control input port after
// the helper's ports, in the parameters' order, its symbol the parameter's
// ID, its range, default, unit and scale points those of the parameter.
// Hosts that know both (Ardour, jalv) would list every parameter twice, with
// two automation lanes that fight; the properties are no longer announced
// (no patch:writable or patch:readable), so every host shows, automates and
// saves the ports. The framework's own editor and state still speak the
// atom messages, which need no announcement.
//
// Maintainer links: the helper always writes foaf:homepage and foaf:mbox,
// empty when the project sets no website or e-mail address. "<>" is a
// relative IRI that resolves to dsp.ttl itself, which hosts then show as the
// maker's homepage and address, so empty links are left out.

#include "engine/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string doneMarker = "# Completed: scale points in parameter units, the delay class, units, logarithmic corners, no empty maintainer links, "
                               "no required features, optional atom ports, a control port for each parameter.";

// The unit of each parameter that has one (units from
// http://lv2plug.in/ns/extensions/units#, whose prefix the helper declares).
// Switches and choices have none.
struct ParameterUnit
{
    const char* id;
    const char* unit;
};
constexpr ParameterUnit parameterUnits[] = {
    { ID::time, "units:ms" },     { ID::echo, "units:pc" },      { ID::mix, "units:pc" },
    { ID::memory, "units:pc" },   { ID::burn, "units:pc" },      { ID::output, "units:db" },
    { ID::filterHp, "units:hz" }, { ID::filterLp, "units:hz" },  { ID::width, "units:pc" },
    { ID::jumpVol, "units:pc" },
};
constexpr const char* logarithmicParameters[] = { ID::filterHp, ID::filterLp };

// The lines to add after "a lv2:Parameter ;" of the parameter with this ID.
std::vector<std::string> parameterProperties (const std::string& id)
{
    std::vector<std::string> lines;
    for (const auto& entry : parameterUnits)
        if (id == entry.id)
            lines.push_back (std::string ("\tunits:unit ") + entry.unit + " ;");
    for (const auto* logarithmic : logarithmicParameters)
        if (id == logarithmic)
            lines.push_back ("\tlv2:portProperty pprop:logarithmic ;");
    return lines;
}

std::string formatNumber (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

// What a parameter's description says, for its control port.
struct ParameterPort
{
    std::string id, label, defaultValue, minimum, maximum;
    bool enumeration = false, toggled = false;
    std::vector<std::pair<std::string, std::string>> scalePoints; // label, value
};

ParameterPort readParameter (const std::string& id, const std::vector<std::string>& block)
{
    static const std::regex labelLine (R"(^\t(?:\t)?rdfs:label\s+(".*")\s*;\s*$)");
    static const std::regex numberLine (R"(^\s*lv2:(default|minimum|maximum)\s+(\S+?)\s*[;.]?\s*$)");
    static const std::regex valueLine (R"(^\s*rdf:value\s+(\S+)\s*;\s*$)");

    ParameterPort port;
    port.id = id;
    std::string pointLabel;
    for (const auto& line : block)
    {
        std::smatch match;
        if (std::regex_match (line, match, labelLine))
            (line.rfind ("\t\t", 0) == 0 ? pointLabel : port.label) = match[1];
        else if (std::regex_match (line, match, numberLine))
            (match[1] == "default" ? port.defaultValue : match[1] == "minimum" ? port.minimum : port.maximum) = match[2];
        else if (std::regex_match (line, match, valueLine))
            port.scalePoints.emplace_back (pointLabel, match[1]);
        port.enumeration |= line.find ("lv2:enumeration") != std::string::npos;
        port.toggled |= line.find ("lv2:toggled") != std::string::npos;
    }
    return port;
}

// The port's lines, opening with "\t] , [" after the port before it.
std::vector<std::string> portLines (const ParameterPort& port, int index)
{
    std::vector<std::string> lines {
        "\t] , [",
        "\t\ta lv2:InputPort , lv2:ControlPort ;",
        "\t\tlv2:index " + std::to_string (index) + " ;",
        "\t\tlv2:symbol \"" + port.id + "\" ;",
        "\t\tlv2:name " + port.label + " ;",
        "\t\tlv2:default " + port.defaultValue + " ;",
        "\t\tlv2:minimum " + port.minimum + " ;",
        "\t\tlv2:maximum " + port.maximum + " ;",
    };
    for (auto property : parameterProperties (port.id))
        lines.push_back ("\t" + property);
    if (port.toggled)
        lines.push_back ("\t\tlv2:portProperty lv2:toggled ;");
    else if (port.enumeration)
    {
        lines.push_back ("\t\tlv2:portProperty lv2:integer , lv2:enumeration ;");
        for (size_t point = 0; point < port.scalePoints.size(); ++point)
            lines.push_back (std::string (point == 0 ? "\t\tlv2:scalePoint " : "\t\t\t, ") + "[ rdfs:label " + port.scalePoints[point].first
                             + " ; rdf:value " + port.scalePoints[point].second + " ]"
                             + (point + 1 == port.scalePoints.size() ? " ;" : ""));
    }
    return lines;
}

// One parameter description: from "plug:ID" to the line ending in " .".
bool fixBlock (std::vector<std::string>& lines, std::string& error)
{
    static const std::regex minimumLine (R"(^\s*lv2:minimum\s+(\S+?)\s*;?\s*$)");
    static const std::regex maximumLine (R"(^\s*lv2:maximum\s+(\S+?)\s*[;.]?\s*$)");
    static const std::regex valueLine (R"(^(\s*rdf:value\s+)(\S+)(\s*;\s*)$)");

    double minimum = 0.0, maximum = 1.0;
    std::vector<size_t> valueLines;
    bool enumeration = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::smatch match;
        if (std::regex_match (lines[i], match, minimumLine))
            minimum = std::stod (match[1]);
        else if (std::regex_match (lines[i], match, maximumLine))
            maximum = std::stod (match[1]);
        else if (std::regex_match (lines[i], valueLine))
            valueLines.push_back (i);
        enumeration |= lines[i].find ("lv2:enumeration") != std::string::npos;
    }
    if (! enumeration || valueLines.size() < 2)
        return true;

    const double last = static_cast<double> (valueLines.size() - 1);
    for (size_t point = 0; point < valueLines.size(); ++point)
    {
        auto& line = lines[valueLines[point]];
        std::smatch match;
        std::regex_match (line, match, valueLine);
        const double normalised = std::stod (match[2]);
        if (std::abs (normalised * last - static_cast<double> (point)) > 1.0e-3)
        {
            error = "scale point " + std::to_string (point) + " of " + lines.front() + " is not at a normalised step";
            return false;
        }
        const double value = minimum + static_cast<double> (point) * (maximum - minimum) / last;
        line = match[1].str() + formatNumber (value) + match[3].str();
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: complete-lv2-description BUNDLE/dsp.ttl\n";
        return 2;
    }
    const std::string path = argv[1];

    std::ifstream in (path);
    if (! in)
    {
        std::cerr << "complete-lv2-description: cannot read " << path << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    in.close();

    for (const auto& line : lines)
        if (line == doneMarker)
            return 0;

    static const std::regex emptyMaintainerLink (R"(^\s*foaf:(homepage|mbox)\s+<>\s*;\s*$)");
    lines.erase (std::remove_if (lines.begin(), lines.end(),
                                 [] (const std::string& line) { return std::regex_match (line, emptyMaintainerLink); }),
                 lines.end());

    std::string error;
    bool classed = false, featuresOptional = false, propertiesHidden = false;
    size_t unitsGiven = 0, atomPorts = 0;
    int nextPortIndex = 0;
    std::vector<ParameterPort> parameters;
    static const std::regex portIndexLine (R"(^\t\tlv2:index\s+(\d+)\s*;\s*$)");
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::smatch indexMatch;
        if (std::regex_match (lines[i], indexMatch, portIndexLine))
            nextPortIndex = std::max (nextPortIndex, std::stoi (indexMatch[1]) + 1);
        // The properties' announcement, "\tpatch:writable" or readable and
        // one "\t\tplug:ID" line per parameter, the last ending in " ;".
        if (lines[i] == "\tpatch:writable" || lines[i] == "\tpatch:readable")
        {
            size_t end = i + 1;
            while (end < lines.size() && lines[end].rfind ("\t\tplug:", 0) == 0 && lines[end].back() != ';')
                ++end;
            if (end == lines.size() || lines[end].rfind ("\t\tplug:", 0) != 0)
            {
                std::cerr << "complete-lv2-description: " << path << ": " << lines[i] << " is not a list of parameters\n";
                return 1;
            }
            lines.erase (lines.begin() + static_cast<long> (i), lines.begin() + static_cast<long> (end) + 1);
            propertiesHidden = true;
            --i;
            continue;
        }
        // The plug-in makes do without the URID map, the options and the
        // bounded block length (it brings its own), so hosts that give none
        // of them (lv2file, ecasound) may load it.
        if (lines[i] == "\tlv2:requiredFeature")
        {
            lines[i] = "\tlv2:optionalFeature";
            featuresOptional = true;
            continue;
        }
        // Hosts that know only audio and control ports (ecasound) leave the
        // atom ports unconnected; the plug-in runs without them.
        if (lines[i] == "\t\ta lv2:InputPort , atom:AtomPort ;" || lines[i] == "\t\ta lv2:OutputPort , atom:AtomPort ;")
        {
            lines.insert (lines.begin() + static_cast<long> (i) + 1, "\t\tlv2:portProperty lv2:connectionOptional ;");
            ++atomPorts;
            ++i;
            continue;
        }
        // The plug-in's own description is the only lv2:Plugin in this file.
        if (lines[i] == "\ta lv2:Plugin ;" && ! classed)
        {
            lines[i] = "\ta lv2:Plugin , lv2:DelayPlugin ;";
            classed = true;
            continue;
        }
        if (lines[i].rfind ("plug:", 0) != 0)
            continue;
        const bool isParameter = i + 1 < lines.size() && lines[i + 1] == "\ta lv2:Parameter ;";
        if (isParameter)
        {
            const auto added = parameterProperties (lines[i].substr (std::strlen ("plug:")));
            lines.insert (lines.begin() + static_cast<long> (i) + 2, added.begin(), added.end());
            unitsGiven += added.empty() ? 0 : 1;
        }
        size_t end = i;
        while (end < lines.size() && ! (lines[end].size() >= 2 && lines[end].compare (lines[end].size() - 2, 2, " .") == 0))
            ++end;
        if (end == lines.size())
            break;
        std::vector<std::string> block (lines.begin() + static_cast<long> (i), lines.begin() + static_cast<long> (end) + 1);
        if (! fixBlock (block, error))
        {
            std::cerr << "complete-lv2-description: " << path << ": " << error << "\n";
            return 1;
        }
        std::copy (block.begin(), block.end(), lines.begin() + static_cast<long> (i));
        if (isParameter)
            parameters.push_back (readParameter (lines[i].substr (std::strlen ("plug:")), block));
        i = end;
    }

    // The plug-in's entry point numbers the control ports by the parameters'
    // order, after the helper's last port.
    bool inOrder = parameters.size() == std::size (ID::all);
    for (size_t p = 0; inOrder && p < parameters.size(); ++p)
        inOrder = parameters[p].id == ID::all[p] && ! parameters[p].defaultValue.empty() && ! parameters[p].minimum.empty()
                  && ! parameters[p].maximum.empty() && ! parameters[p].label.empty();
    const auto lastPortEnd = std::find (lines.begin(), lines.end(), "\topts:supportedOption");
    if (! inOrder || lastPortEnd == lines.begin() || *(lastPortEnd - 1) != "\t] ;")
    {
        std::cerr << "complete-lv2-description: " << path << ": the parameters or the end of the port list not found as expected\n";
        return 1;
    }
    std::vector<std::string> ports;
    for (size_t p = 0; p < parameters.size(); ++p)
    {
        const auto port = portLines (parameters[p], nextPortIndex + static_cast<int> (p));
        ports.insert (ports.end(), port.begin(), port.end());
    }
    lines.insert (lastPortEnd - 1, ports.begin(), ports.end());

    // A helper that writes another layout must not leave hosts with a
    // description that silently lacks what this step adds.
    if (! classed || unitsGiven != std::size (parameterUnits) || ! featuresOptional || atomPorts != 2 || ! propertiesHidden)
    {
        std::cerr << "complete-lv2-description: " << path << ": plug-in class, features, atom ports or parameter descriptions not found\n";
        return 1;
    }

    const std::string temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::trunc);
        out << doneMarker << "\n";
        for (const auto& line : lines)
            out << line << "\n";
        if (! out.flush())
        {
            std::cerr << "complete-lv2-description: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "complete-lv2-description: cannot replace " << path << "\n";
        return 1;
    }
    return 0;
}
