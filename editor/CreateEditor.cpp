/*
 * Creates the plug-in's editor for this processor; the caller owns it.
 */
#include "CorvaneEditor.h"

juce::AudioProcessorEditor* CorvaneProcessor::createEditor()
{
    return new CorvaneEditor (*this);
}
