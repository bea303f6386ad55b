// The parameters and buses a VST3 host sees in the built module.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::File builtModule()
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    while (! dir.isRoot() && ! dir.getChildFile ("CMakeCache.txt").existsAsFile())
        dir = dir.getParentDirectory();
    return dir.getChildFile (VELMORA_BUILD_RELATIVE_VST3);
}

std::unique_ptr<juce::AudioPluginInstance> loadModule()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, builtModule().getFullPathName());
    if (descriptions.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
}

// Schema order as the host must list them; lane B names are "Lane B " and the lane A name.
juce::StringArray expectedParameterNames()
{
    const juce::StringArray laneA { "Bypass",
                                    "Input Trim",
                                    "Phase",
                                    "HPF Frequency",
                                    "LPF Frequency",
                                    "Low EQ Gain",
                                    "Low EQ Frequency",
                                    "Low EQ Bell",
                                    "Low-Mid EQ Gain",
                                    "Low-Mid EQ Frequency",
                                    "Low-Mid EQ Q",
                                    "High-Mid EQ Gain",
                                    "High-Mid EQ Frequency",
                                    "High-Mid EQ Q",
                                    "High EQ Gain",
                                    "High EQ Frequency",
                                    "High EQ Bell",
                                    "EQ In",
                                    "EQ Style",
                                    "Compressor Threshold",
                                    "Compressor Ratio",
                                    "Compressor Release",
                                    "Compressor Makeup",
                                    "Compressor Fast Attack",
                                    "Compressor Peak Mode",
                                    "Dynamics In",
                                    "Dynamics Pre-EQ",
                                    "Sidechain Source",
                                    "Gate Threshold",
                                    "Gate Range",
                                    "Gate Release",
                                    "Gate Hold",
                                    "Expander/Gate",
                                    "Gate In",
                                    "Gate Fast Attack",
                                    "Filters To Input",
                                    "Filters To Sidechain",
                                    "EQ To Sidechain",
                                    "Sidechain Listen",
                                    "Output Trim",
                                    "Legacy Quality Mode",
                                    "Processing Mode",
                                    "Edit Target",
                                    "Channel Listen" };
    const juce::StringArray withoutTwin { "Bypass",           "Sidechain Source",
                                          "Sidechain Listen", "Legacy Quality Mode",
                                          "Processing Mode",  "Edit Target",
                                          "Channel Listen" };
    auto names = laneA;
    for (const auto& name : laneA)
        if (! withoutTwin.contains (name))
            names.add ("Lane B " + name);
    names.add ("Input Gain Link");
    names.add ("Output Gain Link");
    return names;
}
} // namespace

TEST (Vst3Parameters, HostSeesTheParametersInOrder)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    const auto expected = expectedParameterNames();
    ASSERT_EQ (expected.size(), 83);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 83);
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (128), expected[i]) << "index " << i;

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->isAutomatable(), expected[i] != "Legacy Quality Mode") << expected[i];
}

TEST (Vst3Parameters, BusesAndLatency)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    instance->prepareToPlay (48000.0, 512);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    instance->releaseResources();
}
