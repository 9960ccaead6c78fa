#pragma once

#include "ProcessorHarness.h"
#include "engine/CorvaneProcessor.h"
#include "engine/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace testsupport
{
// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.
struct TempFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("varnelle-state-test", "", false);

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
};

inline float value (CorvaneProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void set (CorvaneProcessor& processor, const char* id, float realValue)
{
    harness::setParameter (processor, id, realValue);
}

inline juce::String currentPresetName (CorvaneProcessor& processor)
{
    return processor.parameters.state.getProperty ("currentPresetName").toString();
}

// Everything a restore may change: the parameter tree with its root
// properties (values flushed into it) and lastSyncDivision.
struct Snapshot
{
    juce::String tree;
    int lastSyncDivision = 0;

    explicit Snapshot (CorvaneProcessor& processor)
        : tree (processor.parameters.copyState().toXmlString()), lastSyncDivision (processor.lastSyncDivision.load())
    {
    }
    bool operator== (const Snapshot& other) const { return tree == other.tree && lastSyncDivision == other.lastSyncDivision; }
};

// The framework's binary container around arbitrary text, with the length
// field the writer would put there unless one is given.
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline void restore (CorvaneProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

inline void restoreText (CorvaneProcessor& processor, const juce::String& text)
{
    restore (processor, blobFromText (text));
}
} // namespace testsupport
