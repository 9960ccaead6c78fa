#include "HostTestSupport.h"

// What a DAW's scanner and its first queries see.

TEST (PluginIdentity, FactoryDescribesTheEffectClass)
{
    host::VstModuleInfo info;
    ASSERT_EQ (host::readModuleInfo (juce::File (VARNELLE_BUILT_BUNDLE), info), "");

    EXPECT_EQ (info.factoryVendor, "Ombrin Plugins");
    ASSERT_EQ (info.classes.size(), 2u); // the audio module and its controller
    const auto* effect = info.audioEffectClass();
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->name, "Varnelle");
    EXPECT_EQ (effect->vendor, "Ombrin Plugins");
    EXPECT_EQ (effect->version, "1.4.0");
    EXPECT_EQ (effect->subCategories, "Fx");
    // The distribution's framework carries VST3 SDK 3.7.2, and the module
    // reports the SDK it was built with.
    EXPECT_EQ (effect->sdkVersion, "VST 3.7.2");
    EXPECT_EQ (info.classes[1].category, "Component Controller Class");
}

TEST (PluginIdentity, HostSeesNameBusesProgramsTailAndNoMidi)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& description = plugin->description();
    EXPECT_EQ (description.name, "Varnelle");
    EXPECT_EQ (description.manufacturerName, "Ombrin Plugins");
    EXPECT_EQ (description.version, "1.4.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);

    auto& processor = plugin->processor();
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (plugin->programNames(), juce::StringArray ("Default"));

    processor.prepareToPlay (48000.0, 512);
    // The host gets the tail in samples and divides by its rate.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 60.0, 1.0 / 48000.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.releaseResources();
}

// Speaker arrangements other than mono/mono and stereo/stereo are refused.
// Switching a bus off is not among them: VST3 lets the host deactivate any
// bus, and the framework's wrapper then feeds the processor silence.
TEST (PluginIdentity, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    const struct { Set input, output; bool accepted; } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& layout : cases)
        EXPECT_EQ (plugin->acceptsLayout (layout.input, layout.output), layout.accepted)
            << layout.input.getDescription() << " to " << layout.output.getDescription();

    EXPECT_TRUE (plugin->useChannels (1));
    EXPECT_EQ (plugin->processor().getTotalNumOutputChannels(), 1);
}
