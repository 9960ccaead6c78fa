#include "../engine/CorvaneProcessor.h"

// Saving and restoring the instance. A plain round trip of the parameter tree
// for now; schema versions and migration come with the preset work.
void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

void CorvaneProcessor::setCurrentPresetName (const juce::String& name)
{
    if (name.isEmpty())
        parameters.state.removeProperty ("currentPresetName", nullptr);
    else
        parameters.state.setProperty ("currentPresetName", name, nullptr);
}
