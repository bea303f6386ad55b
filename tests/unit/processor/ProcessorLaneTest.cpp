/*
 * Tests the plugin processor against whole-signal expectations in each of the three processing
 * modes. The helpers build a processor with a stereo main input, a stereo sidechain input and a
 * stereo output, so every buffer has four channels: 0–1 are the main signal and 2–3 are the key.
 * Each test sets parameters by plain value through the value tree, drives `processBlock` with a
 * deterministic programme, and compares only the main output channels. The properties checked are:
 * splitting oversized host blocks changes no sample, neutral settings pass audio unchanged, bypass
 * under channel listen fades back to the dry signal, the audio thread neither allocates nor locks,
 * and a new sample rate remaps the trim.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "unit/support/AllocationCounter.h"
#include "unit/support/LockCounter.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

using quenfold::trell::plugin::PluginProcessor;

namespace
{
// `programme` and the transparency tone compute their sines at this rate even when the processor
// is prepared at another rate, so the tone frequencies are only nominal there.
constexpr double kRate = 48000.0;

// The plain value goes through the parameter's own range before it is set, so tree listeners see
// the change. On failure, `ASSERT_NE` returns from this helper only, not from the calling test.
void setPlain (PluginProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Both filters, four bands, the compressor in peak mode, the gate, filters to input and key, and
// the external key.
const std::vector<std::pair<const char*, float>> kEverythingOn = {
    { "hpf_hz", 80.0f },           { "lpf_hz", 12000.0f },           { "eq_in", 1.0f },
    { "low_gain_db", 4.0f },       { "low_freq_hz", 100.0f },        { "low_mid_gain_db", -3.0f },
    { "low_mid_freq_hz", 500.0f }, { "high_mid_gain_db", 5.0f },     { "high_mid_freq_hz", 3000.0f },
    { "high_gain_db", 3.0f },      { "high_freq_hz", 10000.0f },     { "dynamics_in", 1.0f },
    { "comp_peak_mode", 1.0f },    { "comp_threshold_db", -20.0f },  { "comp_ratio", 4.0f },
    { "gate_in", 1.0f },           { "gate_threshold_db", -30.0f },  { "gate_range_db", 20.0f },
    { "filters_to_input", 1.0f },  { "filters_to_sidechain", 1.0f }, { "sidechain_source", 1.0f },
    { "input_trim_db", 3.0f },     { "output_trim_db", -2.0f },
};

// The pairs are applied in table order, and each one notifies the host like a separate automation
// event.
void setEverythingOn (PluginProcessor& processor)
{
    for (const auto& [id, value] : kEverythingOn)
        setPlain (processor, id, value);
}

// `setRateAndBufferSizeDetails` comes before `prepareToPlay`, so the processor is prepared with
// the same rate and maximum block size it reports. `blockSize` is that prepared maximum; tests
// deliberately exceed it.
struct SidechainedProcessor
{
    explicit SidechainedProcessor (int blockSize, double rate = kRate)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }
    PluginProcessor processor;
};

// Main left/right: a chord of tones with a loud burst; sidechain: noise.
juce::AudioBuffer<float> programme (int channels, int samples, int offset = 0)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // Seeding from `offset` makes the sidechain noise repeat for equal offsets. It is not
    // continuous across blocks, so it is never compared.
    juce::Random random (offset + 11);
    for (int i = 0; i < samples; ++i)
    {
        // The tones depend only on the absolute sample index, so consecutive blocks with matching
        // offsets join seamlessly. A buffer regenerated from offset 0 therefore reproduces the
        // same main channels.
        const auto n = static_cast<double> (offset + i);
        // The gain alternates every 4800 samples: indices 0–4799 use 0.8, 4800–9599 use 0.05, and
        // 9600 is loud again.
        const auto burst = (static_cast<int> (n) / 4800) % 2 == 0 ? 0.8 : 0.05;
        const auto l = burst
                       * (0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * n / kRate)
                          + 0.3 * std::sin (2.0 * std::numbers::pi * 2500.0 * n / kRate));
        const auto r = burst * 0.7 * std::sin (2.0 * std::numbers::pi * 440.0 * n / kRate);
        buffer.setSample (0, i, static_cast<float> (l));
        buffer.setSample (1, i, static_cast<float> (r));
        // Only channels from 2 upward, the key, get uniform noise in [-0.3, 0.3).
        for (int ch = 2; ch < channels; ++ch)
            buffer.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
    }
    return buffer;
}

void process (PluginProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// The RMS runs from `from` to the buffer's end. The -300 dB floor keeps silence finite.
double levelDb (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    return juce::Decibels::gainToDecibels (
        static_cast<double> (buffer.getRMSLevel (channel, from, buffer.getNumSamples() - from)), -300.0);
}
} // namespace

// Both processors get identical 3000-sample blocks. `chunked` is prepared for 64 and must split
// them internally, while `whole` takes each block in one pass. The outputs must match exactly, not
// within a tolerance.
TEST (ProcessorLanes, AHostBlockLargerThanPreparedGivesTheAudioOfOnePass)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        SidechainedProcessor chunked (64);
        SidechainedProcessor whole (3000);
        for (auto* p : { &chunked.processor, &whole.processor })
        {
            setEverythingOn (*p);
            setPlain (*p, "processing_mode", static_cast<float> (mode));
        }
        for (int block = 0; block < 4; ++block)
        {
            // The offset `block * 3000` keeps the programme continuous across the four blocks. `b`
            // is an independent copy for the second processor.
            auto a = programme (4, 3000, block * 3000);
            auto b = a;
            process (chunked.processor, a);
            process (whole.processor, b);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 3000; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                        << "mode " << mode << " block " << block << " ch " << ch << " i " << i;
        }
    }
}

TEST (ProcessorLanes, DefaultAndNeutralSettingsAreTransparentInEveryMode)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        // The equaliser and dynamics are switched in with their default gains and thresholds,
        // which this test relies on being neutral.
        SidechainedProcessor p (512);
        setPlain (p.processor, "processing_mode", static_cast<float> (mode));
        // Neutral but switched in: flat equaliser, compressor at 1:1, gate open.
        setPlain (p.processor, "eq_in", 1.0f);
        setPlain (p.processor, "dynamics_in", 1.0f);
        setPlain (p.processor, "comp_ratio", 1.0f);
        // One warm-up block lets parameter smoothing settle before the measured tone.
        auto warm = programme (4, 4800);
        process (p.processor, warm);

        juce::AudioBuffer<float> tone (4, 4800);
        // Clearing leaves the key channels silent, so nothing drives the dynamics from the
        // sidechain.
        tone.clear();
        for (int i = 0; i < 4800; ++i)
        {
            const auto x = 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 1000.0 * i / kRate));
            tone.setSample (0, i, x);
            tone.setSample (1, i, x);
        }
        // This copy keeps the dry signal, because processing happens in place.
        const auto input = tone;
        process (p.processor, tone);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The first 480 samples (10 ms at 48 kHz) are skipped. After that, both the level and
            // each sample must match the input.
            EXPECT_NEAR (levelDb (tone, ch, 480), levelDb (input, ch, 480), 0.01) << "mode " << mode;
            for (int i = 480; i < 4800; ++i)
                ASSERT_NEAR (tone.getSample (ch, i), input.getSample (ch, i), 1e-3f) << "mode " << mode << " " << i;
        }
    }
}

TEST (ProcessorLanes, BypassSilencesNeitherChannelWhileChannelListenIsOn)
{
    struct Case
    {
        int mode, listen;
    };
    // Each case pairs one of modes 1 and 2 with one of channel listen settings 1 and 2.
    const Case cases[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } };
    for (const auto& c : cases)
    {
        SidechainedProcessor p (256);
        setPlain (p.processor, "processing_mode", static_cast<float> (c.mode));
        setPlain (p.processor, "channel_listen", static_cast<float> (c.listen));
        setPlain (p.processor, "sidechain_listen", 1.0f);
        setPlain (p.processor, "input_trim_db", -12.0f); // the key heard is the trimmed input

        std::vector<float> left, right;
        const auto run = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                // `left.size()` is the number of samples already run, so the programme continues
                // seamlessly from one block to the next.
                auto buffer = programme (4, 256, static_cast<int> (left.size()));
                process (p.processor, buffer);
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
                right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
            }
        };
        run (8);
        setPlain (p.processor, "bypass", 1.0f);
        // This marks the first sample processed after bypass was set.
        const auto switchedAt = left.size();
        run (8);

        // Once 64 samples past the switch have passed, bypassed output must equal the untrimmed
        // dry programme, even though sidechain listen and the trim were active before.
        const auto reference = programme (4, static_cast<int> (left.size()));
        for (auto i = switchedAt + 64; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], reference.getSample (0, static_cast<int> (i)), 1e-6f) << c.mode << c.listen;
            ASSERT_NEAR (right[i], reference.getSample (1, static_cast<int> (i)), 1e-6f) << c.mode << c.listen;
        }

        // The silenced channel comes back with the lanes' crossfade, not with a jump.
        for (const auto* out : { &left, &right })
        {
            // `own` is the largest sample-to-sample step of the settled bypassed signal. From 10
            // samples before the switch to 64 after, no step may exceed 1.25 times that.
            const auto& v = *out;
            auto own = 0.0f;
            for (auto i = switchedAt + 64; i < v.size(); ++i)
                own = std::max (own, std::abs (v[i] - v[i - 1]));
            for (auto i = switchedAt - 10; i < switchedAt + 64; ++i)
                ASSERT_LE (std::abs (v[i] - v[i - 1]), own * 1.25f) << c.mode << c.listen << " " << i;
        }
    }
}

TEST (ProcessorLanes, AudioThreadNeitherAllocatesNorLocks)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        // Prepared for 128 samples, so the 1000-sample blocks force chunking.
        SidechainedProcessor p (128, rate);
        setEverythingOn (p.processor);
        juce::Random random (3);
        // The counts are summed across all blocks and checked once per rate.
        long allocations = 0;
        long locks = 0;
        for (int block = 0; block < 120; ++block)
        {
            // Automation and mode changes between blocks, as a host delivers them.
            setPlain (p.processor, "low_gain_db", random.nextFloat() * 20.0f - 10.0f);
            setPlain (p.processor, "high_mid_gain_db", random.nextFloat() * 20.0f - 10.0f);
            setPlain (p.processor, "comp_threshold_db", -random.nextFloat() * 40.0f);
            setPlain (p.processor, "gate_threshold_db", -random.nextFloat() * 40.0f);
            // The mode changes every 10 blocks, bypass toggles every 15, sidechain listen every
            // 25, and channel listen every 7, so the combinations change at different blocks.
            setPlain (p.processor, "processing_mode", static_cast<float> ((block / 10) % 3));
            setPlain (p.processor, "bypass", (block / 15) % 2 == 1 ? 1.0f : 0.0f);
            setPlain (p.processor, "sidechain_listen", (block / 25) % 2 == 1 ? 1.0f : 0.0f);
            setPlain (p.processor, "channel_listen", static_cast<float> ((block / 7) % 3));

            // Odd sizes, and blocks longer than prepared (chunked).
            const auto size = block % 5 == 4 ? 1000 : 1 + (block * 37) % 128;
            auto buffer = programme (4, size, block * 1000);
            juce::MidiBuffer midi;
            {
                // The counters wrap only `processBlock`, so the allocations inside `setPlain` and
                // `programme` are not counted.
                const velmora::test::ScopedAllocationCounter allocationCounter;
                const velmora::test::ScopedLockCounter lockCounter;
                p.processor.processBlock (buffer, midi);
                allocations += allocationCounter.count();
                locks += lockCounter.count();
            }
            // Every main output sample must be finite under these rapid changes.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
        EXPECT_EQ (allocations, 0) << rate;
        EXPECT_EQ (locks, 0) << rate;
    }
}

TEST (ProcessorLanes, ANewSampleRateRemapsTheTrimWithoutAParameterChange)
{
    SidechainedProcessor p (256);
    setPlain (p.processor, "input_trim_db", 10.0f);
    // Each call re-prepares the processor at `rate`, then runs eight blocks of DC 0.01 on channel
    // 0 only. The gain is read from the last sample, after smoothing has settled.
    const auto gainDbAt = [&p] (double rate)
    {
        p.processor.setRateAndBufferSizeDetails (rate, 256);
        p.processor.prepareToPlay (rate, 256);
        juce::AudioBuffer<float> buffer (4, 256);
        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.01f);
            process (p.processor, buffer);
        }
        // This is the ratio of output to input at 0.01, expressed in dB.
        return 20.0 * std::log10 (static_cast<double> (buffer.getSample (0, 255)) / 0.01);
    };
    EXPECT_NEAR (gainDbAt (48000.0), 9.84, 1e-3);
    EXPECT_NEAR (gainDbAt (96000.0), 9.75 + 0.07, 1e-3); // scaled trim plus its compensation
    // 44.1 kHz gives the same gain as 48 kHz after 96 kHz gave a different one. The gain therefore
    // follows the prepared rate rather than the previous preparation, with no parameter changed in
    // between.
    EXPECT_NEAR (gainDbAt (44100.0), 9.84, 1e-3);
}
