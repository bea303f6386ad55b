// A randomised host session against the built VST3 module: random parameter changes at random
// block boundaries, random block sizes (some longer than prepared), and bursts of NaN and
// infinite samples on the main and sidechain inputs. Seeded, with a fixed number of blocks.
// The output must stay finite, and whatever rises above the protection ceiling must be muted.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// A lane output beyond this magnitude starts the output protection: a 64-sample fade-out, then
// at least 1024 silent samples.
constexpr float ceiling = 64.0f;
constexpr int fadeOut = 64;
constexpr int silence = 1024;
} // namespace

TEST (Vst3Robustness, RandomSessionStaysFiniteAndMutesWhatCrossesTheCeiling)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 2048;
    constexpr int blocks = 1500;

    auto plugin = velmora::test::loadVst3 (rate, prepared);
    ASSERT_NE (plugin, nullptr);
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    plugin->setRateAndBufferSizeDetails (rate, prepared);
    plugin->prepareToPlay (rate, prepared);

    const auto& parameters = plugin->getParameters();
    auto* mode = velmora::test::findParameter (*plugin, "Processing Mode");
    ASSERT_NE (mode, nullptr);
    const auto channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    ASSERT_EQ (channels, 4);
    constexpr int longest = prepared + prepared / 2;
    juce::AudioBuffer<float> buffer (channels, longest);
    juce::MidiBuffer midi;

    std::mt19937 random (11);
    auto uniform = [&] (float low, float high) { return std::uniform_real_distribution<float> (low, high) (random); };
    auto chance = [&] (float p) { return uniform (0.0f, 1.0f) < p; };
    auto index = [&] (int size) { return (int) (random() % (unsigned) size); };

    const float bursts[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };
    std::vector<float> output[2];
    std::vector<bool> midSide; // per output sample: the block ran in "M/S" mode
    int nonFinite = 0, aboveCeiling = 0, changes = 0, burstBlocks = 0;
    juce::int64 position = 0;

    for (int b = 0; b < blocks; ++b)
    {
        if (chance (0.4f))
            for (int n = 1 + index (6); --n >= 0; ++changes)
                parameters[index (parameters.size())]->setValue (chance (0.2f) ? (float) index (2)
                                                                               : uniform (0.0f, 1.0f));

        const auto length = chance (0.1f) ? 1 + index (8) : 1 + index (longest);
        buffer.setSize (channels, length, false, false, true);
        const auto level = chance (0.1f) ? uniform (1.0f, 4.0f) : uniform (0.0f, 1.0f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (
                    ch, i,
                    level * (0.5f * velmora::test::testSignal (ch % 2, position + i, rate) + uniform (-0.5f, 0.5f)));
        if (chance (0.08f))
        {
            ++burstBlocks;
            const auto ch = index (channels);
            const auto start = index (length);
            const auto count = std::min (length - start, 1 + index (64));
            for (int i = start; i < start + count; ++i)
                buffer.setSample (ch, i, bursts[index (3)]);
        }

        plugin->processBlock (buffer, midi);
        position += length;

        midSide.insert (midSide.end(), (size_t) length, juce::roundToInt (mode->getValue() * 2.0f) == 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto y = buffer.getSample (ch, i);
                nonFinite += std::isfinite (y) ? 0 : 1;
                aboveCeiling += midSide.back() || std::abs (y) <= ceiling ? 0 : 1;
                output[ch].push_back (y);
            }
    }
    plugin->releaseResources();

    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (aboveCeiling, 0) << "samples above the protection ceiling reached the host";
    EXPECT_GT (changes, 500);
    EXPECT_GT (burstBlocks, 50);

    // In "Stereo" and "L/R" each host channel is one lane's output: a sample at the ceiling
    // is part of a fade-out, and the silence follows at most one fade-out later. (In "M/S" a
    // channel is the sum of both lanes, so one lane's silence does not show on its own.)
    int excursions = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& y = output[ch];
        for (size_t i = 0; i + fadeOut + silence < y.size(); ++i)
        {
            if (! (std::abs (y[i]) >= ceiling))
                continue;
            const auto windowEnd = i + fadeOut + silence - fadeOut;
            if (std::any_of (midSide.begin() + (long) i, midSide.begin() + (long) windowEnd, [] (bool b) { return b; }))
                continue;
            ++excursions;
            for (auto k = i + fadeOut; k < windowEnd; ++k)
                ASSERT_EQ (y[k], 0.0f) << "channel " << ch << ": " << y[i] << " at sample " << i
                                       << " was not muted; sample " << k << " is " << y[k];
        }
    }
    EXPECT_GT (excursions, 0) << "the run never reached the protection";
}
