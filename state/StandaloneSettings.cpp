#include "StandaloneSettings.h"

#include "HostStateCheck.h"
#include "SafeFile.h"
#include "SafeXml.h"

#include <cstdio>

namespace standalonesettings
{
namespace
{
// The framework's names for the file and for the values its standalone
// window reads.
const juce::String fileTag ("PROPERTIES");
const juce::String valueTag ("VALUE");
const juce::String nameAttribute ("name");
const juce::String valueAttribute ("val");

// Text made of 1 to maxDigits decimal digits, with an optional leading '-'
// where allowed: the framework reads these with an int that overflows on more.
bool isPlainInteger (const juce::String& text, int maxDigits, bool mayBeNegative)
{
    auto digits = text;
    if (mayBeNegative && digits.startsWithChar ('-'))
        digits = digits.substring (1);
    return digits.isNotEmpty() && digits.length() <= maxDigits && digits.containsOnly ("0123456789");
}

// A rate as the framework writes it ("48000.0"): digits, an optional
// fraction, no exponent (the framework's reading overflows on long ones).
bool isPlainRate (const juce::String& text)
{
    const auto whole = text.upToFirstOccurrenceOf (".", false, false);
    const auto fraction = text.fromFirstOccurrenceOf (".", false, false);
    return isPlainInteger (whole, 7, false) && fraction.length() <= 6 && fraction.containsOnly ("0123456789");
}

// "<size>.<base64>" exactly as MemoryBlock::toBase64Encoding writes it, whose
// bytes are a state blob the plug-in restores: the same text as an LV2 state
// value. The framework sizes its block from the number before the dot,
// unchecked ("-5." threw bad_alloc).
bool isUsablePluginState (const juce::String& value)
{
    return hoststate::lv2Container (value.toRawUTF8(), value.getNumBytesAsUTF8()).has_value();
}

// The audio device set-up as AudioDeviceManager writes it. Its numbers are
// read by the framework's overflowing int and double readers, and its channel
// masks by a parser whose time grows with the square of the length. Empty is
// what the framework writes while the user has never chosen a device: it
// then opens the default one, as at the first start.
bool isUsableDeviceSetup (const juce::String& value)
{
    if (value.isEmpty())
        return true;
    const auto xml = safexml::parse (value);
    if (xml == nullptr || xml->getTagName() != "DEVICESETUP")
        return false;

    const auto valid = [&] (const char* attribute, auto&& isValid)
    { return ! xml->hasAttribute (attribute) || isValid (xml->getStringAttribute (attribute)); };
    const auto isChannelMask = [] (const juce::String& text)
    { return text.isNotEmpty() && text.length() <= 256 && text.containsOnly ("01"); };

    return valid ("audioDeviceRate", isPlainRate)
           && valid ("audioDeviceBufferSize", [] (const juce::String& t) { return isPlainInteger (t, 6, false); })
           && valid ("audioDeviceInChans", isChannelMask) && valid ("audioDeviceOutChans", isChannelMask);
}

// Text beside child elements. The framework writes an element that follows
// text without indentation, and then indents that element's own children
// with a null line break, which it passes to strlen: its loader crashes on a
// value holding such XML. Values as it writes them have no text at all.
bool hasMixedContent (const juce::XmlElement& element)
{
    bool text = false, elements = false;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            text = true;
        else if (elements = true; hasMixedContent (*child))
            return true;
    }
    return text && elements;
}

// The same sibling name is never used twice: a second damaged file gets "-2".
juce::File damagedSibling (const juce::File& file)
{
    const auto base = file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto candidate = file.getSiblingFile (base);
    for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
        candidate = file.getSiblingFile (base + "-" + juce::String (n));
    return candidate;
}
} // namespace

juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

juce::File settingsFile()
{
    const auto file = fileOptions().getDefaultFile();
    if (! file.isSymbolicLink())
        return file;
    const auto target = safefile::writeTarget (file);
    return target != juce::File() && safefile::kindOf (target) == safefile::Kind::regular ? target : file;
}

bool isUsableValue (const juce::String& name, const juce::String& value)
{
    if (! safexml::isStrictUtf8 (value))
        return false;
    // The framework hands every value to its XML parser when it saves, to
    // store XML values as elements, which it reads back at the next start:
    // anything that could be XML must be safe there too.
    if (value.containsChar ('<'))
        if (const auto xml = safexml::parse (value); xml == nullptr || hasMixedContent (*xml))
            return false;

    if (name == "filterState")
        return isUsablePluginState (value);
    if (name == "audioSetup")
        return isUsableDeviceSetup (value);
    if (name == "windowX" || name == "windowY")
        return isPlainInteger (value, 6, true);
    if (name == "shouldMuteInput")
        return value == "0" || value == "1";
    return true;
}

Checked check (const juce::File& file)
{
    Checked checked;
    const auto kind = safefile::kindOf (file);
    if (kind == safefile::Kind::missing)
        return checked;

    const auto refuseWholeFile = [&checked]
    {
        checked.status = Checked::Status::damaged;
        checked.values.clear();
        checked.refused = { "the whole file" };
        return checked;
    };

    juce::MemoryBlock bytes;
    if (kind != safefile::Kind::regular || safefile::read (file, bytes).failed())
        return refuseWholeFile();
    if (bytes.isEmpty())
        return checked;

    // Strict UTF-8 without a zero byte, as the framework writes it.
    const auto text = safexml::textFromUtf8 (bytes.getData(), bytes.getSize());
    if (static_cast<size_t> (text.getNumBytesAsUTF8()) != bytes.getSize())
        return refuseWholeFile();

    const auto xml = safexml::parse (text);
    if (xml == nullptr || xml->getTagName() != fileTag)
        return refuseWholeFile();

    // The values as the framework's loader takes them: a value element's
    // first child element as one line of XML, or else its "val" attribute.
    // Each is looked up among those before it, here as in the framework, so
    // their number is kept to what a genuine file could hold (it has six).
    constexpr int maxValues = 256;
    juce::StringPairArray all (false);
    int valueCount = 0;
    for (const auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        if (++valueCount > maxValues)
            return refuseWholeFile();
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* child = element->getFirstChildElement();
        if (child != nullptr && hasMixedContent (*child))
            return refuseWholeFile();
        all.set (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                        : element->getStringAttribute (valueAttribute));
    }

    checked.status = Checked::Status::sound;
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& name = all.getAllKeys()[i];
        const auto& value = all.getAllValues()[i];
        if (isUsableValue (name, value))
        {
            checked.values.set (name, value);
        }
        else
        {
            checked.status = Checked::Status::damaged;
            checked.refused.add (name);
        }
    }
    return checked;
}

Prepared prepare (const juce::File& file)
{
    Prepared prepared;
    prepared.checked = check (file);
    if (prepared.checked.status != Checked::Status::damaged)
        return prepared;

    // A rename, never a copy: the damaged thing may be a FIFO or a link to a
    // device, which a copy would read for ever.
    const auto kept = damagedSibling (file);
    if (std::rename (file.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0)
        prepared.setAside = kept;
    else
        prepared.setAsideFailed = true;
    return prepared;
}
} // namespace standalonesettings
