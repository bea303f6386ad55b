// Session recall as a host does it: the state of one instance loaded into a second instance
// must sound the same, and every factory program the host lists has a name of its own.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace velmora::test;

// Renders numSamples of the stereo test signal through the plug-in in blockSize pieces, preparing
// it first and releasing it afterwards. For example, 48000 samples in blocks of 256 give 187 full
// blocks and a final block of 128.
juce::AudioBuffer<float> renderTone (juce::AudioPluginInstance& plugin, double rate, int blockSize, int numSamples)
{
    plugin.setRateAndBufferSizeDetails (rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> output (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        // The block is resized without clearing or reallocating, so a short last block reuses the
        // same storage; every sample is overwritten just below.
        block.setSize (2, length, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                block.setSample (ch, i, testSignal (ch, start + i, rate));
        // Processing happens in place, so the block now holds the output that is copied out next.
        plugin.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);
    }
    plugin.releaseResources();
    return output;
}
} // namespace

TEST (Vst3SessionRecall, StateLoadedIntoASecondInstanceSoundsTheSame)
{
    constexpr double rate = 96000.0;
    auto source = loadVst3 (rate, 256);
    ASSERT_NE (source, nullptr);
    // Every setting here moves the sound away from the dry signal, so a recall that lost any of
    // them would show in the comparison. A setting that fails to apply is reported by name.
    for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>> {
             { "Processing Mode", "L/R" },
             { "Input Gain Link", "Off" },
             { "EQ In", "On" },
             { "Lane B EQ In", "On" },
             { "Low-Mid EQ Gain", "5" },
             { "Lane B High EQ Gain", "-7" },
             { "Lane B Input Trim", "4" },
             { "Dynamics In", "On" },
             { "Compressor Threshold", "-15" },
             { "Compressor Ratio", "limit" },
             { "HPF Frequency", "90" },
         })
        ASSERT_TRUE (setParameterText (*source, name, text)) << name;
    const auto heard = renderTone (*source, rate, 256, 48000);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    auto recalled = loadVst3 (rate, 256);
    ASSERT_NE (recalled, nullptr);
    // The state is loaded before the second instance is prepared, and renderTone prepares it, in
    // the same order a host restoring a session uses.
    recalled->setStateInformation (state.getData(), (int) state.getSize());
    const auto again = renderTone (*recalled, rate, 256, 48000);

    // difference is the largest gap between the two renders. change is the largest gap between the
    // first render and the dry input, which keeps a plug-in that passes audio through untouched
    // from passing trivially.
    float difference = 0.0f, change = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < heard.getNumSamples(); ++i)
        {
            difference = std::max (difference, std::abs (heard.getSample (ch, i) - again.getSample (ch, i)));
            change = std::max (change, std::abs (heard.getSample (ch, i) - testSignal (ch, i, rate)));
        }
    EXPECT_GT (change, 0.05f) << "the setting does nothing";
    EXPECT_LT (difference, 1.0e-6f);
}

TEST (Vst3SessionRecall, HostListsSixtyOneProgramsWithNamesOfTheirOwn)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    // Programs 0 and 60, the first and the last, are also checked by name below.
    ASSERT_EQ (plugin->getNumPrograms(), 61);
    std::set<juce::String> names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
    {
        const auto name = plugin->getProgramName (i);
        EXPECT_TRUE (name.isNotEmpty()) << i;
        names.insert (name);
    }
    // The set drops duplicates, so a size of 61 means no two programs share a name.
    EXPECT_EQ (names.size(), 61u);
    EXPECT_EQ (plugin->getProgramName (0), "Blank Console");
    EXPECT_EQ (plugin->getProgramName (60), "Lead Voice - Front Row");
}
