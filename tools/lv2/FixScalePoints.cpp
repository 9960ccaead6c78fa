// Rewrites the scale points of an LV2 bundle's dsp.ttl into parameter units.
//
// The framework's LV2 description writes each discrete parameter's
// lv2:minimum and lv2:maximum in the parameter's own units (a choice of nine
// items: 0 to 8) but its scale points at normalised values (0, 0.125, ...,
// 1). Hosts then offer values that select the wrong item, so this program,
// run on the bundle after the framework's helper wrote it, moves scale point
// i of n to minimum + i * (maximum - minimum) / (n - 1). Runs at build time.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string doneMarker = "# Scale point values are in parameter units.";

std::string formatNumber (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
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
        std::cerr << "usage: fix-lv2-scale-points BUNDLE/dsp.ttl\n";
        return 2;
    }
    const std::string path = argv[1];

    std::ifstream in (path);
    if (! in)
    {
        std::cerr << "fix-lv2-scale-points: cannot read " << path << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    in.close();

    for (const auto& line : lines)
        if (line == doneMarker)
            return 0;

    std::string error;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].rfind ("plug:", 0) != 0)
            continue;
        size_t end = i;
        while (end < lines.size() && ! (lines[end].size() >= 2 && lines[end].compare (lines[end].size() - 2, 2, " .") == 0))
            ++end;
        if (end == lines.size())
            break;
        std::vector<std::string> block (lines.begin() + static_cast<long> (i), lines.begin() + static_cast<long> (end) + 1);
        if (! fixBlock (block, error))
        {
            std::cerr << "fix-lv2-scale-points: " << path << ": " << error << "\n";
            return 1;
        }
        std::copy (block.begin(), block.end(), lines.begin() + static_cast<long> (i));
        i = end;
    }

    const std::string temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::trunc);
        out << doneMarker << "\n";
        for (const auto& line : lines)
            out << line << "\n";
        if (! out.flush())
        {
            std::cerr << "fix-lv2-scale-points: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "fix-lv2-scale-points: cannot replace " << path << "\n";
        return 1;
    }
    return 0;
}
