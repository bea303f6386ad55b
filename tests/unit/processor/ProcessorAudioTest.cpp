/*
 * Drives the processor the way a host does: helpers set plain parameter values, fill buffers with
 * seeded noise, prepare at 48 kHz with a chosen block size, and call processBlock with an empty
 * MIDI buffer. Tests cover the fixed properties a host queries and pass-through with neutral lanes
 * in each processing mode. They also cover channel listen routing, the peak, side-level and lane
 * meters, non-finite input, and mono and sidechain layouts. Further tests cover long blocks cut
 * into chunks, unprepared and badly prepared processing, bypass, the settings snapshot, and
 * CPU-load smoothing. A processor that has not been prepared leaves the main channels and the
 * meters untouched.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using quenfold::trell::plugin::PluginProcessor;

namespace
{
constexpr double kRate = 48000.0;

// ASSERT_NE inside a void helper returns only from the helper, so the calling test carries on
// after a missing identifier.
void setPlain (PluginProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// nextFloat gives 0..1, so samples lie between -0.8 and 0.8. The seed makes each buffer
// repeatable.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
    return buffer;
}

// The MIDI buffer stays empty because the processor accepts no MIDI.
void process (PluginProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Sets the rate and block size before prepareToPlay. The default block size is 512.
struct PreparedProcessor
{
    explicit PreparedProcessor (int blockSize = 512)
    {
        processor.setRateAndBufferSizeDetails (kRate, blockSize);
        processor.prepareToPlay (kRate, blockSize);
    }
    PluginProcessor processor;
};
} // namespace

// Checks the fixed properties a host queries, and that the meters start at rest: -300 dB for
// levels and 0 dB for gain reduction.
TEST (ProcessorObject, FacesTheHostAsTheBriefSays)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "VelmoraChannelStrip");
    EXPECT_EQ (processor.getParameters().size(), 83);
    EXPECT_EQ (processor.getNumPrograms(), 61);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.acceptsMidi());
    ASSERT_NE (processor.getBypassParameter(), nullptr);
    // The bypass parameter must be the tree's own "bypass" parameter, so host bypass and the
    // stored parameter are the same object.
    EXPECT_EQ (processor.getBypassParameter(), processor.getValueTreeState().getParameter ("bypass"));
    EXPECT_TRUE (processor.canProcessWithoutCallbackLock());

    const auto meters = processor.getLaneMeters (false);
    EXPECT_EQ (meters.inputLevelDb, -300.0f);
    EXPECT_EQ (meters.compressorGainReductionDb, 0.0f);
    EXPECT_EQ (processor.getSideLevelDb(), -300.0f);
    EXPECT_EQ (processor.getOutputChannelCount(), 2);
}

// In mode 2, neutral lanes must take the input through the transform and back to within 1e-6, so
// the transform and its inverse match in scale.
TEST (ProcessorAudio, MidSideWithNeutralLanesIsTheIdentity)
{
    PreparedProcessor p;
    setPlain (p.processor, "processing_mode", 2);
    const auto input = noise (2, 512, 7);
    auto buffer = input;
    process (p.processor, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1e-6f) << ch << " " << i;
}

// Listen 1 and 2 mean different things in each mode. In mode 0 they change nothing. In mode 1 they
// keep only the left or only the right channel. In mode 2 they play mid, (0.5 + 0.25) / 2, on both
// sides, or side, (0.5 − 0.25) / 2, as +0.125 and -0.125.
TEST (ProcessorAudio, ChannelListenByMode)
{
    struct Case
    {
        int mode;
        int listen;
        float left;
        float right;
    };
    // Input left 0.5, right 0.25: mid 0.375, side 0.125.
    const Case cases[] = {
        { 0, 0, 0.5f, 0.25f }, { 0, 1, 0.5f, 0.25f },    { 0, 2, 0.5f, 0.25f },
        { 1, 0, 0.5f, 0.25f }, { 1, 1, 0.5f, 0.0f },     { 1, 2, 0.0f, 0.25f },
        { 2, 0, 0.5f, 0.25f }, { 2, 1, 0.375f, 0.375f }, { 2, 2, 0.125f, -0.125f },
    };
    for (const auto& c : cases)
    {
        PreparedProcessor p (64);
        setPlain (p.processor, "processing_mode", static_cast<float> (c.mode));
        setPlain (p.processor, "channel_listen", static_cast<float> (c.listen));
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, 0.25f);
        }
        process (p.processor, buffer);
        EXPECT_NEAR (buffer.getSample (0, 63), c.left, 1e-6f) << "mode " << c.mode << " listen " << c.listen;
        EXPECT_NEAR (buffer.getSample (1, 63), c.right, 1e-6f) << "mode " << c.mode << " listen " << c.listen;
    }
}

// Peak meters clamp to 1 and count a NaN or an infinity as 0. The 3.0 at sample 10 gives a left
// peak of 1, and the right peak is |-0.25|.
TEST (ProcessorAudio, PeaksAndSideLevel)
{
    PreparedProcessor p (256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, -0.25f);
    }
    buffer.setSample (0, 10, 3.0f);
    buffer.setSample (1, 20, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 21, std::numeric_limits<float>::infinity());
    process (p.processor, buffer);

    const auto peaks = p.processor.getInputOutputPeaks();
    EXPECT_EQ (peaks.inputPeakLeft, 1.0f) << "clamped to 1";
    EXPECT_EQ (peaks.inputPeakRight, 0.25f) << "non-finite samples count as 0";
    EXPECT_EQ (peaks.outputPeakLeft, 1.0f);
    EXPECT_EQ (peaks.outputPeakRight, 0.25f);
    EXPECT_EQ (p.processor.getOutputChannelCount(), 2);

    // Side (L - R) / 2 = 0.375 except sample 10 (1.625) and 20, 21 (silenced right: 0.25).
    double sum = 0.0;
    for (int i = 0; i < 256; ++i)
    {
        const double side = i == 10 ? 1.625 : (i == 20 || i == 21) ? 0.25 : 0.375;
        sum += side * side;
    }
    // The side level is the RMS of the side signal over the block, in dB: 20·log10(sqrt(sum /
    // 256)).
    EXPECT_NEAR (p.processor.getSideLevelDb(), 20.0 * std::log10 (std::sqrt (sum / 256.0)), 1e-3);

    // The output must be finite even where the input held a NaN or an infinity.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

// Every 7th sample, on alternating channels, becomes a NaN when its index is a multiple of 3 and
// minus infinity otherwise. The 300 samples span several 128-sample blocks.
TEST (ProcessorAudio, NoNonFiniteOutputInAnyMode)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        PreparedProcessor p (128);
        setPlain (p.processor, "processing_mode", static_cast<float> (mode));
        auto buffer = noise (2, 300, mode);
        for (int i = 0; i < 300; i += 7)
            buffer.setSample (i % 2, i,
                              i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                         : -std::numeric_limits<float>::infinity());
        process (p.processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "mode " << mode << " ch " << ch << " " << i;
    }
}

// Mono in and mono out, with the second input bus disabled. Lane B's meter stays at -300, the
// single input feeds both peak sides, and the side level stays at -300.
TEST (ProcessorAudio, MonoRunsLaneAOnly)
{
    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.inputBuses.add (juce::AudioChannelSet::disabled());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.setRateAndBufferSizeDetails (kRate, 64);
    processor.prepareToPlay (kRate, 64);

    juce::AudioBuffer<float> buffer (1, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f);
    process (processor, buffer);

    // A constant 0.5 gives a lane A output level of 20·log10(0.5), about -6.02 dB.
    EXPECT_NEAR (processor.getLaneMeters (false).outputLevelDb, 20.0 * std::log10 (0.5), 1e-4);
    EXPECT_EQ (processor.getLaneMeters (true).outputLevelDb, -300.0f) << "lane B did not run";
    const auto peaks = processor.getInputOutputPeaks();
    EXPECT_EQ (peaks.inputPeakLeft, 0.5f);
    EXPECT_EQ (peaks.inputPeakRight, 0.5f);
    EXPECT_EQ (peaks.outputPeakRight, 0.5f);
    EXPECT_EQ (processor.getSideLevelDb(), -300.0f);
    EXPECT_EQ (processor.getOutputChannelCount(), 1);
}

// With a prepared size of 64, a 1000-sample block runs as 15 full chunks (960 samples) plus a last
// chunk of 40. The lane meters describe only that last chunk at 0.1, which is -20 dB, while the
// input peak covers the whole block at 0.9.
TEST (ProcessorAudio, LongBlocksRunInChunksAndMetersDescribeTheLastChunk)
{
    PreparedProcessor p (64);
    // In mode 1, neutral lanes must leave the buffer bit-identical, which is checked with
    // ASSERT_EQ.
    setPlain (p.processor, "processing_mode", 1);
    juce::AudioBuffer<float> buffer (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        // The last chunk (samples 960..999) is quieter than everything before it.
        const auto level = i >= 960 ? 0.1f : 0.9f;
        buffer.setSample (0, i, level);
        buffer.setSample (1, i, -level);
    }
    const auto input = buffer;
    process (p.processor, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    EXPECT_NEAR (p.processor.getLaneMeters (false).outputLevelDb, 20.0 * std::log10 (0.1), 1e-4);
    // Lane B's input level follows the right channel, whose magnitude is 0.1 in the last chunk.
    EXPECT_NEAR (p.processor.getLaneMeters (true).inputLevelDb, 20.0 * std::log10 (0.1), 1e-4);
    EXPECT_EQ (p.processor.getInputOutputPeaks().inputPeakLeft, 0.9f);
}

// With both mono and stereo sidechain buses, and in every mode, the two main channels must pass
// through unchanged.
TEST (ProcessorAudio, SidechainLayoutsRun)
{
    for (const auto& side : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        for (int mode = 0; mode < 3; ++mode)
        {
            PluginProcessor processor;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.inputBuses.add (side);
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            ASSERT_TRUE (processor.setBusesLayout (layout));
            processor.setRateAndBufferSizeDetails (kRate, 32);
            processor.prepareToPlay (kRate, 32);
            setPlain (processor, "processing_mode", static_cast<float> (mode));

            // The main pair comes first in the buffer, followed by the sidechain's channels.
            auto buffer = noise (2 + side.size(), 100, mode);
            const auto input = buffer;
            process (processor, buffer);
            for (int i = 0; i < 100; ++i)
            {
                ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1e-6f);
                ASSERT_NEAR (buffer.getSample (1, i), input.getSample (1, i), 1e-6f);
            }
        }
}

// A sidechain bus switched on or off between blocks, without preparing again, is read or left
// from the next block on: listening to the external key, the silent main input gives the key while
// the bus is on and silence while it is off.
TEST (ProcessorAudio, SidechainSwitchedBetweenBlocksIsFollowed)
{
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails (kRate, 64);
    processor.prepareToPlay (kRate, 64);
    setPlain (processor, "sidechain_source", 1.0f);
    setPlain (processor, "sidechain_listen", 1.0f);
    auto* sidechain = processor.getBus (true, 1);
    ASSERT_NE (sidechain, nullptr);
    // The sidechain bus starts disabled, so the first blocks give only silence.
    ASSERT_FALSE (sidechain->isEnabled());

    // Clears the main channels of each block and returns the largest magnitude on output channel
    // 0. Channels 2 and 3 carry the noise that serves as the key.
    const auto peakOfBlocks = [&processor] (int blocks)
    {
        auto peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            auto buffer = noise (4, 64, b);
            buffer.clear (0, 0, 64);
            buffer.clear (1, 0, 64);
            process (processor, buffer);
            peak = std::max (peak, buffer.getMagnitude (0, 0, 64));
        }
        return peak;
    };

    EXPECT_EQ (peakOfBlocks (20), 0.0f);
    ASSERT_TRUE (sidechain->enable (true));
    EXPECT_GT (peakOfBlocks (20), 0.1f) << "the key is heard";
    ASSERT_TRUE (sidechain->enable (false));
    // The result is ignored. These 20 blocks give the listen time to finish fading before silence
    // is checked.
    peakOfBlocks (20); // the listen fades out
    EXPECT_EQ (peakOfBlocks (20), 0.0f) << "the key is gone again";
}

// An unprepared processor leaves the main channels untouched and the meters at 0. An empty block
// after preparing, and any block after releaseResources, also leave the input peak at 0.
TEST (ProcessorAudio, UnpreparedOrEmptyBlocksOnlyClearExtraOutputs)
{
    PluginProcessor processor;
    auto buffer = noise (2, 64, 3);
    const auto input = buffer;
    process (processor, buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    EXPECT_EQ (processor.getInputOutputPeaks().inputPeakLeft, 0.0f) << "meters keep their values";

    processor.setRateAndBufferSizeDetails (kRate, 64);
    processor.prepareToPlay (kRate, 64);
    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);
    EXPECT_EQ (processor.getInputOutputPeaks().inputPeakLeft, 0.0f);

    processor.releaseResources();
    process (processor, buffer);
    EXPECT_EQ (processor.getInputOutputPeaks().inputPeakLeft, 0.0f);
}

// A rate of 0, a NaN rate and a negative rate, with odd block sizes and no
// setRateAndBufferSizeDetails, must still give output with a nonzero peak and a CPU load within
// 0..100.
TEST (ProcessorAudio, BadPreparationValuesStillProcess)
{
    for (const auto& [rate, block] :
         { std::pair { 0.0, 0 }, std::pair { std::nan (""), 100000 }, std::pair { -44100.0, -5 } })
    {
        PluginProcessor processor;
        processor.prepareToPlay (rate, block);
        auto buffer = noise (2, 9000, 1);
        process (processor, buffer);
        EXPECT_GT (processor.getInputOutputPeaks().outputPeakLeft, 0.0f);
        const auto load = processor.getCpuLoadPercent();
        EXPECT_TRUE (load >= 0.0f && load <= 100.0f) << load;
    }
}

// processBlockBypassed passes the audio through bit for bit, without updating the input peak, and
// reports no latency.
TEST (ProcessorAudio, BypassedProcessingPassesAudioAndLeavesMeters)
{
    PreparedProcessor p (64);
    auto buffer = noise (2, 64, 5);
    const auto input = buffer;
    juce::MidiBuffer midi;
    p.processor.processBlockBypassed (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    EXPECT_EQ (p.processor.getInputOutputPeaks().inputPeakLeft, 0.0f);
    EXPECT_EQ (p.processor.getLatencySamples(), 0);
}

TEST (ProcessorSnapshot, FollowsParametersAndGainLinks)
{
    PluginProcessor processor;
    setPlain (processor, "input_trim_db", 6.0f);
    setPlain (processor, "lane_b_input_trim_db", -3.0f);
    setPlain (processor, "lane_b_output_trim_db", 2.0f);
    setPlain (processor, "output_gain_link", 0.0f);
    setPlain (processor, "hpf_hz", 0.5f);
    setPlain (processor, "quality_mode", 2.0f);

    // The input link is on by default, so lane B's -3 dB, set last, overwrites lane A's 6 dB. An
    // hpf_hz of 0.5 reads back as 0, and quality_mode 2 is held at 0.
    const auto snapshot = processor.refreshSettingsSnapshot();
    EXPECT_EQ (snapshot.input_trim_db, -3.0) << "input gain link on by default: lane B moves lane A";
    EXPECT_EQ (snapshot.lane_b_input_trim_db, -3.0);
    EXPECT_EQ (snapshot.lane_b_output_trim_db, 2.0) << "output gain link off";
    EXPECT_EQ (snapshot.hpf_hz, 0.0);
    EXPECT_EQ (snapshot.quality_mode, 0);
}

// The load is taken as a fraction: it is scaled by 100, clamped to 0..100, and a non-finite load
// counts as 0. The result moves a fifth of the way towards it. So 0 and 0.5 give 0 + (50 − 0) / 5
// = 10, 100 and -1 give 100 − 100 / 5 = 80, and 10 and NaN give 10 − 2 = 8.
TEST (ProcessorCpuLoad, SmoothingIsAFifthTowardsTheClampedLoad)
{
    struct Case
    {
        float previous;
        float load;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, 0.5f, 10.0f },  { 0.0f, 5.0f, 20.0f },           { 100.0f, -1.0f, 80.0f },
        { 50.0f, 0.5f, 50.0f }, { 10.0f, std::nanf (""), 8.0f }, { 0.0f, std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (PluginProcessor::smoothCpuLoad (c.previous, c.load), c.expected)
            << c.previous << " " << c.load;

    // Alternating huge positive and negative loads must never push the smoothed value outside
    // 0..100.
    float load = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        load = PluginProcessor::smoothCpuLoad (load, i % 2 == 0 ? 1e9f : -1e9f);
        ASSERT_TRUE (load >= 0.0f && load <= 100.0f);
    }
}

TEST (ProcessorCpuLoad, StaysWithinBoundsThroughProcessing)
{
    PreparedProcessor p (16);
    for (int block = 0; block < 50; ++block)
    {
        // Block sizes 1, 38, 75 and so on grow up to 1814, well past the prepared 16, so both
        // short and chunked blocks are timed.
        auto buffer = noise (2, 1 + block * 37, block);
        process (p.processor, buffer);
        const auto load = p.processor.getCpuLoadPercent();
        ASSERT_TRUE (load >= 0.0f && load <= 100.0f) << load;
    }
}

// The input and output peaks describe the whole block in every mode, however it is cut into chunks
// and whichever channel is listened to.
TEST (ProcessorAudio, PeaksCoverEveryChunkInEveryMode)
{
    struct Case
    {
        float mode;
        float listen;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 0 }, Case { 1, 1 }, Case { 1, 2 }, Case { 2, 0 }, Case { 2, 2 } })
    {
        PreparedProcessor p (64);
        setPlain (p.processor, "processing_mode", c.mode);
        setPlain (p.processor, "channel_listen", c.listen);
        juce::AudioBuffer<float> buffer (2, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            buffer.setSample (0, i, i == 100 ? 0.7f : 0.3f);
            buffer.setSample (1, i, i == 500 ? -0.6f : -0.2f);
        }
        // The NaN at 700 and the infinity at 800 must not raise the peaks. The outliers at 100 and
        // 500 fall into different 64-sample chunks, so a meter that covered only one chunk would
        // miss one of them.
        buffer.setSample (0, 700, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 800, std::numeric_limits<float>::infinity());
        // Computes the reference peak the way the meters do: finite samples only, clamped to 1.
        const auto peakOf = [&buffer] (int ch)
        {
            auto peak = 0.0f;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (std::isfinite (buffer.getSample (ch, i)))
                    peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            return std::min (peak, 1.0f);
        };
        // The input peaks are taken before process overwrites the buffer in place.
        const auto inputLeft = peakOf (0);
        const auto inputRight = peakOf (1);
        process (p.processor, buffer);

        const auto peaks = p.processor.getInputOutputPeaks();
        const auto where = "mode " + std::to_string (static_cast<int> (c.mode)) + " listen " + std::to_string (static_cast<int> (c.listen));
        EXPECT_EQ (peaks.inputPeakLeft, inputLeft) << where;
        EXPECT_EQ (peaks.inputPeakRight, inputRight) << where;
        EXPECT_EQ (peaks.outputPeakLeft, peakOf (0)) << where;
        EXPECT_EQ (peaks.outputPeakRight, peakOf (1)) << where;
    }
}
