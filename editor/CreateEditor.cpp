#include "../engine/CorvaneProcessor.h"

// The framework's generic editor stands in until the plug-in's own window exists.
juce::AudioProcessorEditor* CorvaneProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
