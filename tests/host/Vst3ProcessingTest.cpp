// Audio through the built VST3 module as a host drives it: sample rates, block sizes, host blocks
// larger than prepared, bypass, and automation placed on its sample by splitting host blocks.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
using namespace velmora::test;

juce::AudioBuffer<float> makeInput (int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> input (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (ch, i, testSignal (ch, i, sampleRate));
    return input;
}

// Runs the input through the plug-in in host blocks of at most blockSize samples. Before the
// block that starts at a scheduled position the host applies that change; blocks are split so
// that every scheduled position starts a block, as hosts do for sample-accurate automation.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                 int blockSize, const std::map<int, std::function<void()>>& changes = {})
{
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    auto next = changes.begin();
    for (int start = 0; start < input.getNumSamples();)
    {
        while (next != changes.end() && next->first <= start)
            (next++)->second();
        auto length = std::min (blockSize, input.getNumSamples() - start);
        if (next != changes.end())
            length = std::min (length, next->first - start);
        block.setSize (2, length, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, length);
        plugin.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);
        start += length;
    }
    return output;
}

// The largest deviation of output from input x gain over a range of samples.
float deviation (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, float gain, int from,
                 int to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
        {
            const auto y = output.getSample (ch, i);
            if (! std::isfinite (y))
                return INFINITY;
            worst = std::max (worst, std::abs (y - gain * input.getSample (ch, i)));
        }
    return worst;
}

float decibelsToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// Settings that make every stage of both lanes do something audible.
void applyBusySettings (juce::AudioProcessor& plugin)
{
    for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>> {
             { "EQ In", "On" },
             { "Low EQ Gain", "6" },
             { "High-Mid EQ Gain", "-4" },
             { "HPF Frequency", "60" },
             { "Dynamics In", "On" },
             { "Compressor Threshold", "-18" },
             { "Compressor Ratio", "4" },
             { "Gate In", "On" },
             { "Gate Threshold", "-40" },
             { "Output Trim", "-3" },
         })
        ASSERT_TRUE (setParameterText (plugin, name, text)) << name;
}
} // namespace

TEST (Vst3Processing, TransparentAtDefaultsAndTrimmedOnRequestAtEveryRateAndBlockSize)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    const float trimmed = decibelsToGain (-6.0f);
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const int blockSize : { 1, 37, 512, 4096, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize) + " samples");
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            // The trim of the previous round goes back to 0 dB over silence.
            ASSERT_TRUE (setParameterText (*plugin, "Output Trim", "0"));
            juce::AudioBuffer<float> silence (2, (int) (0.02 * rate));
            silence.clear();
            render (*plugin, silence, blockSize);

            // 40 ms at the defaults, then 60 ms after the trim moved to -6 dB (10 ms ramp).
            const auto settled = (int) (0.04 * rate);
            const auto length = std::max (settled + (int) (0.06 * rate), 3 * blockSize);
            const auto input = makeInput (length, rate);
            const auto output = render (*plugin, input, blockSize,
                                        { { settled, [&] { setParameterText (*plugin, "Output Trim", "-6"); } } });
            EXPECT_LT (deviation (input, output, 1.0f, 0, settled), 1.0e-6f);
            EXPECT_LT (deviation (input, output, trimmed, settled + (int) (0.02 * rate), length), 1.0e-5f);
            plugin->releaseResources();
        }
}

TEST (Vst3Processing, HostBlockLargerThanPreparedSoundsLikeThePreparedBlocks)
{
    constexpr double rate = 48000.0;
    const auto input = makeInput (48000, rate);

    auto renderWith = [&] (int prepared, int hostBlock)
    {
        auto plugin = loadVst3 (rate, prepared);
        EXPECT_NE (plugin, nullptr);
        if (plugin == nullptr)
            return juce::AudioBuffer<float>();
        applyBusySettings (*plugin);
        plugin->setRateAndBufferSizeDetails (rate, prepared);
        plugin->prepareToPlay (rate, prepared);
        auto output = render (*plugin, input, hostBlock);
        plugin->releaseResources();
        return output;
    };

    const auto reference = renderWith (256, 256);
    const auto larger = renderWith (256, 3000);
    ASSERT_EQ (larger.getNumSamples(), reference.getNumSamples());
    EXPECT_GT (deviation (input, reference, 1.0f, 0, input.getNumSamples()), 0.01f) << "the settings do nothing";
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (larger.getSample (ch, i), reference.getSample (ch, i), 1.0e-6f) << ch << ", " << i;
}

TEST (Vst3Processing, BypassPassesTheInputAndReturns)
{
    constexpr double rate = 48000.0;
    auto plugin = loadVst3 (rate, 512);
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    applyBusySettings (*plugin);
    plugin->prepareToPlay (rate, 512);

    const auto input = makeInput (4 * 24000, rate);
    const int on = 24000 + 123, off = 2 * 24000 + 77;
    const auto output = render (
        *plugin, input, 512, { { on, [&] { bypass->setValue (1.0f); } }, { off, [&] { bypass->setValue (0.0f); } } });

    EXPECT_GT (deviation (input, output, 1.0f, 0, on), 0.01f);
    // A short crossfade, then the input itself.
    EXPECT_LT (deviation (input, output, 1.0f, on + 64, off), 1.0e-7f);
    EXPECT_GT (deviation (input, output, 1.0f, off + 4800, input.getNumSamples()), 0.01f);
    plugin->releaseResources();
}

TEST (Vst3Processing, AutomationTakesEffectOnTheSampleTheHostPutsItOn)
{
    constexpr double rate = 48000.0;
    constexpr int seconds = 20;
    auto plugin = loadVst3 (rate, 1024);
    ASSERT_NE (plugin, nullptr);
    auto* trim = findParameter (*plugin, "Output Trim");
    ASSERT_NE (trim, nullptr);
    plugin->prepareToPlay (rate, 1024);
    const auto input = makeInput (seconds * (int) rate, rate);

    // One change in each second, at a random sample of its second half.
    std::mt19937 random (20261213);
    std::map<int, std::function<void()>> changes;
    std::vector<std::pair<int, float>> gains; // from sample, gain after settling
    gains.emplace_back (0, 1.0f);
    for (int s = 0; s < seconds; ++s)
    {
        const auto at = s * (int) rate + 24000 + (int) (random() % 24000);
        const auto db = (float) (int) (random() % 37) - 18.0f;
        changes[at] = [trim, db] { trim->setValue (trim->getValueForText (juce::String (db))); };
        gains.emplace_back (at, decibelsToGain (db));
    }
    const auto output = render (*plugin, input, 1024, changes);

    for (size_t k = 1; k < gains.size(); ++k)
    {
        const auto [at, gain] = gains[k];
        const auto before = gains[k - 1].second;
        SCOPED_TRACE ("change at sample " + std::to_string (at));
        // The old gain holds up to the sample before the change and moves from the change on.
        EXPECT_LT (deviation (input, output, before, at - 2400, at), 1.0e-5f);
        if (! juce::approximatelyEqual (gain, before))
            EXPECT_GT (deviation (input, output, before, at, at + 16), 1.0e-6f);
        const auto end = k + 1 < gains.size() ? gains[k + 1].first : input.getNumSamples();
        EXPECT_LT (deviation (input, output, gain, at + 960, end), 1.0e-5f);
    }
    plugin->releaseResources();
}
