// Loads the built VST3 module through JUCE's own VST3 hosting, as a host would.
#include <gtest/gtest.h>

#include "host/Vst3Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// Scans the built bundle and creates an instance from its first description. On failure, either
// descriptions stays empty or instance is null and error holds the reason. Members are destroyed
// in reverse order, so the instance goes before the format that created it.
struct LoadedPlugin
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    LoadedPlugin()
    {
        format.findAllTypesForFile (descriptions, velmora::test::builtVst3Bundle().getFullPathName());
        // The guard keeps descriptions[0] from being read when the scan found nothing.
        if (! descriptions.isEmpty())
            instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
    }
};
} // namespace

TEST (Vst3Module, IdentifiesItselfAsOneEffect)
{
    // The bundle path is checked first, so a missing build shows its path instead of an empty
    // scan.
    ASSERT_TRUE (velmora::test::builtVst3Bundle().isDirectory()) << velmora::test::builtVst3Bundle().getFullPathName();
    LoadedPlugin plugin;
    // The bundle must hold exactly one plug-in type.
    ASSERT_EQ (plugin.descriptions.size(), 1);
    const auto& description = *plugin.descriptions[0];
    EXPECT_EQ (description.name, "VelmoraChannelStrip");
    EXPECT_EQ (description.manufacturerName, "Quenfold");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Dynamics")) << description.category;
}

TEST (Vst3Module, ProcessesABlockOfAudio)
{
    LoadedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& processor = *plugin.instance;
    EXPECT_EQ (processor.getName(), "VelmoraChannelStrip");

    constexpr int blockSize = 512;
    // The rate and block size are given to the instance before prepareToPlay.
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumInputChannels()), blockSize);
    buffer.clear();
    for (int i = 0; i < blockSize; ++i)
    {
        const auto s = 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / 48000.0f);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, s);
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            // ASSERT stops at the first NaN or infinity, so the peak is never taken over one.
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
        }
    // The input peaks at 0.25 within the block, so a peak above 0.01 shows that the output was not
    // silenced.
    EXPECT_GT (peak, 0.01f);
    processor.releaseResources();
}
