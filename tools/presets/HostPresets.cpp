#include "HostPresets.h"

#include "engine/CorvaneProcessor.h"
#include "engine/ParameterIds.h"
#include "state/FactoryPresets.h"
#include "state/PresetBarModel.h"

namespace hostpresets
{
namespace
{
// The framework's VST3 wrapper appends its private data after the plug-in's
// blob and finds it again by this marker at the very end.
const char* const privateDataMarker = "JUCEPrivateData";

// The LV2 wrapper's state key: the plug-in URI, its separator, "StateString".
juce::String lv2StateKey() { return juce::String (JucePlugin_LV2URI) + ":StateString"; }

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

void writeChunkId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }
} // namespace

namespace
{
// A processor with the factory preset applied as the preset bar applies it.
template <typename Read>
auto withFactoryPreset (int index, Read&& read)
{
    jassert (juce::isPositiveAndBelow (index, factoryPresetCount));

    CorvaneProcessor processor;
    // The bar never reads or writes the user file for a factory entry; a file
    // that does not exist keeps the real user's presets out of the list.
    PresetBarModel bar (processor, juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("varnelle-no-user-presets", ".xml"));
    bar.loadPresets();
    bar.applyPreset (index);
    return read (processor);
}

// The preset's parameter values in their own units, as its control ports
// carry them: "lv2:port [ lv2:symbol "ID" ; pset:value V ] , ... ;".
juce::String lv2PortValues (int index)
{
    return withFactoryPreset (index, [] (CorvaneProcessor& processor) {
        juce::String text = "\tlv2:port ";
        bool first = true;
        for (const auto* id : ID::all)
        {
            const auto* parameter = processor.parameters.getParameter (id);
            const auto value = parameter->convertFrom0to1 (parameter->getValue());
            text << (first ? "" : " ,\n\t\t") << "[ lv2:symbol \"" << id << "\" ; pset:value " << juce::String (value, 6) << " ]";
            first = false;
        }
        return text + " ;\n";
    });
}
} // namespace

juce::MemoryBlock factoryPresetState (int index)
{
    return withFactoryPreset (index, [] (CorvaneProcessor& processor) {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    });
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& pluginState)
{
    // As the wrapper's getStateInformation: eight zero bytes, the private
    // tree, its size, the marker (CorvaneProcessor has no bypass parameter of
    // its own, so the wrapper's own bypass is stored there).
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData (privateDataMarker);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (extra);
    extra.writeInt64 (static_cast<juce::int64> (extra.getDataSize() - sizeof (juce::int64)));
    extra << privateDataMarker;

    juce::MemoryBlock state (pluginState);
    state.append (extra.getData(), extra.getDataSize());
    return state;
}

juce::String vst3ProcessorClassId()
{
    // The wrapper's component class: 0xABCDEF01, 0x9182FAEB, manufacturer
    // code, plug-in code, written as the bytes of the ID in order.
    const juce::uint32 words[] = { 0xABCDEF01u, 0x9182FAEBu, static_cast<juce::uint32> (JucePlugin_ManufacturerCode),
                                   static_cast<juce::uint32> (JucePlugin_PluginCode) };
    juce::String text;
    for (const auto word : words)
        text << juce::String::toHexString (static_cast<juce::int64> (word)).paddedLeft ('0', 8).toUpperCase();
    return text;
}

juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState)
{
    // Header: "VST3", format version 1, class ID, offset of the chunk list.
    // All numbers little-endian, offsets and sizes 64-bit.
    constexpr juce::int64 headerBytes = 4 + 4 + 32 + 8;
    const auto componentBytes = static_cast<juce::int64> (componentState.getSize());

    juce::MemoryOutputStream out;
    writeChunkId (out, "VST3");
    out.writeInt (1);
    const auto classId = vst3ProcessorClassId();
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (headerBytes + componentBytes);

    out.write (componentState.getData(), componentState.getSize());

    writeChunkId (out, "List");
    out.writeInt (1);
    writeChunkId (out, "Comp");
    out.writeInt64 (headerBytes);
    out.writeInt64 (componentBytes);
    return out.getMemoryBlock();
}

juce::String presetFileName (const juce::String& presetName, const juce::String& extension)
{
    auto name = juce::File::createLegalFileName (presetName.trim());
    // Names that start with a dot would be hidden files.
    name = name.trimCharactersAtStart (".").trim();
    return (name.isEmpty() ? juce::String ("Preset") : name) + extension;
}

juce::String lv2PresetUri (int index)
{
    return juce::String (JucePlugin_LV2URI) + ":factory" + juce::String (index + 1).paddedLeft ('0', 2);
}

juce::String lv2PresetsTurtle()
{
    juce::String text;
    text << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "\n";
    for (int index = 0; index < factoryPresetCount; ++index)
    {
        text << "<" << lv2PresetUri (index) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << JucePlugin_LV2URI << "> ;\n"
             << "\trdfs:label " << turtleString (factoryPresets[static_cast<size_t> (index)].name) << " ;\n"
             << lv2PortValues (index)
             << "\tstate:state [\n"
             << "\t\t<" << lv2StateKey() << "> " << turtleString (factoryPresetState (index).toBase64Encoding()) << " ;\n"
             // The mark of a state that comes with its port values (as the
             // LV2 entry point saves one): the ports above then set the
             // parameters, and a host's setting made over the preset too.
             << "\t\t<" << JucePlugin_LV2URI << ":ControlPorts> \"1\"^^<http://www.w3.org/2001/XMLSchema#int>\n"
             << "\t] .\n\n";
    }
    return text;
}

std::optional<juce::String> lv2ManifestWithoutPrograms (const juce::String& manifest)
{
    // Each program's preset: "<URI:presetN>" on a line of its own, its
    // properties, the last ending in " .", then an empty line.
    const auto programPreset = "<" + juce::String (JucePlugin_LV2URI) + ":preset";
    juce::StringArray lines;
    lines.addLines (manifest);
    juce::StringArray kept;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (! (lines[i].startsWith (programPreset) && lines[i].endsWith (">")))
        {
            kept.add (lines[i]);
            continue;
        }
        while (i < lines.size() && ! lines[i].endsWith (" ."))
            ++i;
        if (i == lines.size())
            return std::nullopt;
        if (i + 1 < lines.size() && lines[i + 1].isEmpty())
            ++i;
    }
    const auto text = kept.joinIntoString ("\n") + "\n";
    // The program number is the state of a program's preset and nothing else's.
    if (text.contains (juce::String (JucePlugin_LV2URI) + ":Program>"))
        return std::nullopt;
    return text;
}

juce::String lv2ManifestEntries()
{
    juce::String text;
    text << "\n# The factory presets; their states are in presets.ttl.\n";
    for (int index = 0; index < factoryPresetCount; ++index)
        text << "<" << lv2PresetUri (index) << ">\n"
             << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
             << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << JucePlugin_LV2URI << "> ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#label> "
             << turtleString (factoryPresets[static_cast<size_t> (index)].name) << " ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n\n";
    return text;
}
} // namespace hostpresets
