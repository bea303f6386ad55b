#include <gtest/gtest.h>

#include "DynamicsTestSupport.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/GateExpander.h"
#include "unit/support/Sanitizers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace dynamics_test;
using quenfold::trell::processor::GateComputer;
using quenfold::trell::processor::GateEnvelope;

namespace
{
// The float envelope comes to rest a few hundredths of a dB short of a slow target.
constexpr double kSettledDb = 0.05;
constexpr double kLevelOffsetDb = 23.486; // gate level of a key at 0 dBFS
constexpr double kTargetScale = 1.2145543;

SettingsSnapshot gateOn (int mode, double threshold, double range)
{
    SettingsSnapshot s;
    s.gate_in = true;
    s.gate_mode = mode;
    s.gate_threshold_db = threshold;
    s.gate_range_db = range;
    return s;
}

float keyForLevel (double levelDb)
{
    return static_cast<float> (dbToGain (levelDb - kLevelOffsetDb));
}

GateComputer computer (int mode, float threshold, float range)
{
    GateComputer c;
    c.prepare (48000.0f);
    c.setParameters (threshold, range, mode, GateComputer::kMaxHysteresisDb);
    c.reset();
    return c;
}
} // namespace

TEST (GateExpander, ExpanderSlopeAndRange)
{
    // 1:2 downward expansion below the threshold, down to 0.9839 of the range.
    struct Case
    {
        float below, range, result;
    };
    for (const auto& c : { Case { 10.0f, 6.0f, -5.9034f }, Case { 10.0f, 40.0f, -10.0f }, Case { 3.0f, 40.0f, -3.0f },
                           Case { 0.0f, 40.0f, 0.0f }, Case { -5.0f, 40.0f, 0.0f } })
    {
        auto expander = computer (GateComputer::kExpander, -30.0f, c.range);
        EXPECT_NEAR (expander.process (-30.0f - c.below), c.result, 1.0e-4) << c.below << " " << c.range;
    }
}

TEST (GateExpander, ExpanderTargetsReachTheGain)
{
    // A threshold of -30 dB has no level offset; a key 10 dB under it settles at the scaled target.
    struct Case
    {
        double range, targetDb;
    };
    for (const auto& c : { Case { 6.0, -7.1700 }, Case { 40.0, -12.1455 } })
    {
        auto dynamics = makeDynamics (gateOn (0, -30.0, c.range));
        const auto out = run (dynamics, 3 * 48000, constant (keyForLevel (-40.0)));
        EXPECT_NEAR (-dynamics.getGateReductionDb(), c.targetDb, kSettledDb);
        EXPECT_NEAR (gainToDb (out / keyForLevel (-40.0)), c.targetDb, kSettledDb);
    }
}

TEST (GateExpander, GateOpensAtOffsetAndClosesBelowTheHysteresis)
{
    auto gate = computer (GateComputer::kGate, -30.0f, 20.0f);
    const auto range = -20.0f * GateComputer::kRangeScale;
    EXPECT_EQ (gate.process (-30.0f), range);
    EXPECT_EQ (gate.process (-23.66f), range);
    EXPECT_EQ (gate.process (-23.64f), 0.0f);
    EXPECT_TRUE (gate.isOpen());
    // Open, it stays open down to threshold + 1.59 dB.
    EXPECT_EQ (gate.process (-28.0f), 0.0f);
    EXPECT_EQ (gate.process (-28.40f), 0.0f);
    EXPECT_TRUE (gate.isOpen());
    // Below that it closes along a 20:1 slope from 0.1 dB under the close level.
    EXPECT_EQ (gate.process (-28.45f), 0.0f);
    EXPECT_FALSE (gate.isOpen());
    EXPECT_NEAR (gate.process (-28.6f), -20.0f * 0.09f, 1.0e-3f);
    EXPECT_EQ (gate.process (-40.0f), range);
    // Once shut it takes the full opening level again.
    EXPECT_EQ (gate.process (-25.0f), range);
    EXPECT_EQ (gate.process (-23.6f), 0.0f);
}

TEST (GateExpander, GateOpensWithTheKeyLevel)
{
    // Through the whole gate: a key 6.35 dB over the threshold (in gate level) opens it, and the
    // gain falls to the range only once the key sinks below threshold + 1.59 dB.
    auto dynamics = makeDynamics (gateOn (1, -30.0, 20.0));
    const auto closedDb = -20.0 * GateComputer::kRangeScale * kTargetScale;
    run (dynamics, 5 * 48000, constant (keyForLevel (-23.7)));
    EXPECT_NEAR (-dynamics.getGateReductionDb(), closedDb, kSettledDb);
    run (dynamics, 4800, constant (keyForLevel (-23.6)));
    EXPECT_NEAR (dynamics.getGateReductionDb(), 0.0, 1.0e-3);
    run (dynamics, 48000, constant (keyForLevel (-28.3)));
    EXPECT_NEAR (dynamics.getGateReductionDb(), 0.0, 1.0e-3);
    // Just under the close level the gain leans down the closing slope; further down it shuts.
    run (dynamics, 12 * 48000, constant (keyForLevel (-28.6)));
    EXPECT_NEAR (-dynamics.getGateReductionDb(), -20.0 * 0.09 * kTargetScale, 2.0e-2);
    run (dynamics, 12 * 48000, constant (keyForLevel (-30.0)));
    EXPECT_NEAR (-dynamics.getGateReductionDb(), closedDb, kSettledDb);
}

TEST (GateExpander, DefaultSettingsNeverAttenuate)
{
    SettingsSnapshot s;
    s.gate_in = true;
    auto dynamics = makeDynamics (s);
    for (const auto key : { 0.0f, 1.0e-6f, 0.5f })
    {
        const auto out = run (dynamics, 4800, constant (key), constant (0.25f));
        EXPECT_EQ (dynamics.getGateReductionDb(), 0.0f);
        EXPECT_EQ (out, 0.25f);
    }
}

TEST (GateExpander, HoldTimeScalesWithTheKeyRouting)
{
    struct Case
    {
        int filtersToSidechain;
        double holdSeconds;
    };
    for (const auto& c : { Case { 0, 0.424 }, Case { 1, 0.454 } })
    {
        SCOPED_TRACE (c.filtersToSidechain);
        auto s = gateOn (1, -30.0, 20.0);
        s.gate_hold_s = 4.0;
        s.filters_to_sidechain = c.filtersToSidechain;
        auto dynamics = makeDynamics (s);
        run (dynamics, 4800, constant (1.0f));
        ASSERT_EQ (dynamics.getGateReductionDb(), 0.0f);

        int held = 0;
        bool closing = false;
        for (int i = 0; i < 48000 && ! closing; ++i)
        {
            auto sample = 0.5f;
            dynamics.processDynamics (sample, 0.0f);
            if (dynamics.getGate().getEnvelope().getState() == GateEnvelope::holding)
            {
                ++held;
                ASSERT_EQ (dynamics.getGateReductionDb(), 0.0f);
            }
            closing = dynamics.getGateReductionDb() > 0.0f;
        }
        EXPECT_TRUE (closing);
        EXPECT_NEAR (held, c.holdSeconds * kRate, 1.0);
    }
}

TEST (GateExpander, ReleaseLengthensOnceTheGateHasOpened)
{
    // Envelope release in seconds, before and after the gate first opens (release factor 1.416).
    struct Case
    {
        int mode;
        double threshold, release;
        int filtersToSidechain;
        double before, after;
    };
    const std::vector<Case> cases {
        { 1, -30.0, 0.2, 0, 0.2, 0.2 * 3.4322035 },
        { 1, -30.0, 0.2, 1, 0.2, 0.2 * 2.6483052 },
        { 1, -30.0, 2.0, 0, 2.0, 4.0 },
        // A high expander threshold takes the long release from the start.
        { 0, -10.0, 0.2, 0, 0.2 * 3.4322035, 0.2 * 3.4322035 },
        { 0, -11.0, 0.2, 0, 0.2, 0.2 * 3.4322035 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " " << c.threshold << " " << c.release);
        auto s = gateOn (c.mode, c.threshold, 20.0);
        s.gate_release_s = c.release;
        s.filters_to_sidechain = c.filtersToSidechain;
        auto dynamics = makeDynamics (s);
        run (dynamics, 480, constant (0.0f));
        EXPECT_NEAR (dynamics.getGate().getEnvelope().getReleaseSeconds(), c.before * 1.416, 1.0e-4);
        EXPECT_FALSE (dynamics.getGate().hasOpenedOnce());

        run (dynamics, 480, constant (1.0f));
        EXPECT_TRUE (dynamics.getGate().hasOpenedOnce());
        EXPECT_NEAR (dynamics.getGate().getEnvelope().getReleaseSeconds(), c.after * 1.416, 1.0e-4);

        // The longer release persists until a reset.
        s.gate_hold_s = 0.0;
        dynamics.mapDynamicsSettings (s);
        EXPECT_NEAR (dynamics.getGate().getEnvelope().getReleaseSeconds(), c.after * 1.416, 1.0e-4);
        dynamics.resetDynamics();
        EXPECT_NEAR (dynamics.getGate().getEnvelope().getReleaseSeconds(), c.before * 1.416, 1.0e-4);
    }
}

TEST (GateExpander, ReleaseFollowsItsTimeConstant)
{
    auto s = gateOn (1, -30.0, 20.0);
    s.gate_release_s = 0.1;
    auto dynamics = makeDynamics (s);
    run (dynamics, 4800, constant (1.0f));

    // After the key drops the target reaches the range within a few ms, then the gain releases
    // with 0.1 s x 3.4322035 x 1.416.
    const auto closedDb = -20.0 * GateComputer::kRangeScale * kTargetScale;
    const auto tau = 0.1 * 3.4322035 * 1.416 * kRate;
    int started = -1;
    int crossed = -1;
    for (int i = 0; i < 4 * 48000 && crossed < 0; ++i)
    {
        auto sample = 0.5f;
        dynamics.processDynamics (sample, 0.0f);
        if (started < 0 && dynamics.getGateReductionDb() > 0.0f)
            started = i;
        if (-dynamics.getGateReductionDb() <= closedDb * (1.0 - std::exp (-1.0)))
            crossed = i;
    }
    EXPECT_NEAR (crossed - started, tau, 0.02 * tau);
}

TEST (GateExpander, HighExpanderThresholdHasNoHoldUntilItOpens)
{
    auto s = gateOn (0, -10.0, 20.0);
    s.gate_hold_s = 4.0;
    auto dynamics = makeDynamics (s);
    EXPECT_EQ (dynamics.getGate().getEnvelope().getHoldSamples(), 0u);
    run (dynamics, 480, constant (1.0f));
    EXPECT_NEAR (static_cast<double> (dynamics.getGate().getEnvelope().getHoldSamples()), 0.424 * kRate, 1.0);
}

TEST (GateExpander, SpecialCaseStartsFromTheCompressorDip)
{
    // Expander, fast attack, threshold -15..-12 dB, range 25..35 dB: after a reset the gate adds
    // an offset of -10 dB less 1.2 times the compressor's dip depth, decaying over 0.5 s.
    struct Case
    {
        double compThreshold, compRelease;
        double offsetDb;
    };
    const auto dip = -5.0 * (0.6 * 0.96766 + 0.5);
    for (const auto& c : { Case { -8.0, 0.1, -10.0 }, Case { 0.0, 4.0, -10.0 - 1.2 * dip } })
    {
        SCOPED_TRACE (c.compThreshold);
        auto s = gateOn (0, -13.0, 30.0);
        s.gate_fast_attack = true;
        s.comp_threshold_db = c.compThreshold;
        s.comp_release = c.compRelease;
        auto dynamics = makeDynamics (s);
        EXPECT_NEAR (dynamics.getGate().getSpecialOffsetDb(), c.offsetDb, 1.0e-4);

        // With the key well above the threshold the offset alone pulls the gain down.
        run (dynamics, 24000, constant (0.5f));
        EXPECT_NEAR (dynamics.getGate().getSpecialOffsetDb(), c.offsetDb * std::exp (-1.0), 1.0e-3);
        EXPECT_GT (dynamics.getGateReductionDb(), 0.5f);

        // A settings change later does not restart it.
        s.gate_range_db = 31.0;
        dynamics.mapDynamicsSettings (s);
        EXPECT_NEAR (dynamics.getGate().getSpecialOffsetDb(), c.offsetDb * std::exp (-1.0), 1.0e-3);
    }

    auto outside = gateOn (0, -16.0, 30.0);
    outside.gate_fast_attack = true;
    EXPECT_EQ (makeDynamics (outside).getGate().getSpecialOffsetDb(), 0.0f);
}

TEST (GateExpander, NonFiniteKeysCloseTheGateToItsRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto mode : { 0, 1 })
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
        {
            auto dynamics = makeDynamics (gateOn (mode, -30.0, 20.0));
            run (dynamics, 4800, constant (1.0f));
            const auto out = run (dynamics, 12 * 48000, constant (bad), constant (0.5f));
            EXPECT_TRUE (std::isfinite (out));
            EXPECT_NEAR (-dynamics.getGateReductionDb(), -20.0 * GateComputer::kRangeScale * kTargetScale, kSettledDb);
        }
}

TEST (GateExpander, ResetStartsFromASilentKey)
{
    auto dynamics = makeDynamics (gateOn (1, -30.0, 20.0));
    run (dynamics, 4800, constant (1.0f));
    dynamics.resetDynamics();
    run (dynamics, 1, constant (0.0f));
    EXPECT_FALSE (dynamics.getGate().hasOpenedOnce());
}

TEST (GateExpander, CalibrationPointsShiftLevelAndGain)
{
    struct Case
    {
        int mode;
        double threshold, range;
        double levelOffsetDb, gainScale;
    };
    const std::vector<Case> cases {
        // Gate: full weight at a calibration point, none a quarter dB away in both.
        { 1, -8.9, 7.9, 3.42, 1.0 - std::exp ((7.9 - 3.5) / -6.0) },
        { 1, -9.5, 5.4, 3.42, 1.0 - std::exp ((5.4 - 3.5) / -6.0) },
        { 1, -7.2, 19.6, 3.42, 1.0 - std::exp ((19.6 - 3.5) / -6.0) },
        { 1, -8.65, 8.15, 0.0, 1.0 },
        { 1, -30.0, 20.0, 0.0, 1.0 },
        // Expander: an offset growing with the range, faded in between -12 and -10 dB.
        { 0, -10.0, 15.7, 4.0, 1.0 },
        { 0, -11.0, 15.7, 2.0, 1.0 },
        { 0, -10.0, 24.8, 5.5, 1.0 },
        { 0, -10.0, 40.0, 5.0, 1.0 },
        { 0, -12.0, 30.0, 0.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " " << c.threshold << " " << c.range);
        const auto dynamics = makeDynamics (gateOn (c.mode, c.threshold, c.range));
        EXPECT_NEAR (dynamics.getGate().getLevelOffsetDb(), c.levelOffsetDb, 1.0e-4);
        EXPECT_NEAR (dynamics.getGate().getGainScale(), c.gainScale, 1.0e-4);
    }
}

namespace
{
using quenfold::trell::processor::DynamicsBlockScratch;
using quenfold::trell::processor::GateExpander;

// Keys that lead the gate level through its thresholds: a slow sweep over 100 dB on a 40 Hz tone,
// constant keys a hair either side of each threshold with silence between, and noise with
// non-finite and huge keys.
enum class KeySignal
{
    sweep,
    nearThresholds,
    bursts,
};

std::vector<float> makeKeys (KeySignal signal, const GateExpander& gate, float threshold, float range, double rate,
                             int count)
{
    std::vector<float> keys (static_cast<std::size_t> (count));
    const auto constantDb = kLevelOffsetDb - gate.getLevelOffsetDb() + 0.1 * gate.getSpecialWeight();
    const auto open = static_cast<double> (threshold) + GateComputer::kOpenOffsetDb;
    const auto close = open - gate.getComputer().getHysteresisDb();
    const double levels[] { threshold,   threshold - 0.9839 * range,         open, close,
                            close - 0.1, close - 0.1 - 0.9839 * range / 20.0 };
    const double nudges[] { 0.0, 1.0e-5, -1.0e-5, 1.0e-3, -1.0e-3, 3.0e-3, -3.0e-3 };
    uint32_t noise = 12345;
    for (int i = 0; i < count; ++i)
    {
        const auto t = i / rate;
        auto key = 0.0;
        switch (signal)
        {
            case KeySignal::sweep:
            {
                const auto phase = std::fmod (t, 1.2) / 0.6;
                const auto db = -95.0 + 100.0 * (phase < 1.0 ? phase : 2.0 - phase);
                key = dbToGain (db) * std::sin (2.0 * 3.14159265358979323846 * 40.0 * t);
                break;
            }
            case KeySignal::nearThresholds:
            {
                // 20 ms steps: a level, silence, the next level ...
                const auto step = static_cast<int> (t / 0.02);
                const auto index = step / 2;
                if (step % 2 == 0)
                {
                    const auto level = levels[static_cast<std::size_t> (index / 7 % 6)];
                    key = dbToGain (level + nudges[index % 7] - constantDb);
                }
                else if (step % 4 == 1)
                {
                    key = 1.0e-3 * std::sin (0.01 * i);
                }
                break;
            }
            case KeySignal::bursts:
            {
                noise = noise * 1664525u + 1013904223u;
                const auto white = static_cast<double> (noise >> 8) / 16777216.0 - 0.5;
                key = white * ((i / static_cast<int> (0.03 * rate)) % 2 == 0 ? 1.0 : 0.01);
                if (i % 997 == 500)
                    key = std::numeric_limits<double>::quiet_NaN();
                else if (i % 997 == 700)
                    key = (i / 997) % 2 == 0 ? std::numeric_limits<double>::infinity() : 1.0e30;
                break;
            }
        }
        keys[static_cast<std::size_t> (i)] = static_cast<float> (key);
    }
    return keys;
}
} // namespace

TEST (GateExpander, BlockPathMatchesTheSamplePath)
{
    // The block path decides open, closing, hold and the first opening exactly as the sample path
    // does, whatever the block boundaries, including when the settings change in mid-run or, as
    // automation moves it, the threshold with every block. It repeats the sample path's arithmetic,
    // so samples and meters match bit for bit; so do a lane's whole dynamics, whose gate and
    // compressor are switched in and out along the way, alone and as one of a pair of lanes (whose
    // second lane takes the keys backwards).
    struct Case
    {
        const char* name;
        SettingsSnapshot settings;
        double rate;
        bool automated = false;
    };
    auto defaults = SettingsSnapshot {};
    defaults.gate_in = true;
    auto gateDefaults = defaults;
    gateDefaults.gate_mode = 1;
    auto gate = gateOn (1, -30.0, 20.0);
    gate.gate_hold_s = 0.05;
    gate.gate_release_s = 0.05;
    auto narrow = gateOn (1, -45.0, 6.0);
    narrow.gate_release_s = 0.05;
    narrow.filters_to_sidechain = 1;
    auto expander = gateOn (0, -30.0, 20.0);
    auto highExpander = gateOn (0, -10.0, 20.0);
    highExpander.gate_hold_s = 0.02;
    auto special = gateOn (0, -13.0, 30.0);
    special.gate_fast_attack = true;
    special.comp_threshold_db = 0.0;
    special.comp_release = 4.0;
    auto weighted = gateOn (1, 1.9, 9.9);
    weighted.gate_release_s = 0.1;
    weighted.gate_hold_s = 2.0;
    weighted.filters_to_input = 1;
    const std::vector<Case> cases {
        { "defaults", defaults, 48000.0 },
        { "gate at defaults", gateDefaults, 48000.0 },
        { "gate", gate, 44100.0 },
        { "narrow gate", narrow, 8000.0 },
        { "expander", expander, 48000.0 },
        { "high expander", highExpander, 768000.0 },
        { "special case", special, 48000.0 },
        { "calibrated gate", weighted, 96000.0 },
        { "expander under automation", expander, 48000.0, true },
        { "gate under automation", gate, 44100.0, true },
    };

    // Under the address sanitizer, runs shorter than a vector, with a tail past whole vectors, and
    // as long as the scratch holds.
    const auto blockSizes = velmora::test::kUnderAddressSanitizer
                                ? std::vector<int> { 7, 129, DynamicsBlockScratch::kMaxSamples }
                                : std::vector<int> { 1, 7, 32, 64, 129, DynamicsBlockScratch::kMaxSamples };
    const juce::ScopedNoDenormals noDenormals;
    auto scratch = std::make_unique<DynamicsBlockScratch>();
    auto pairScratch = std::make_unique<DynamicsBlockScratch>();
    for (const auto& c : cases)
        for (const auto signal : { KeySignal::sweep, KeySignal::nearThresholds, KeySignal::bursts })
            for (const auto blockSize : blockSizes)
            {
                SCOPED_TRACE (testing::Message()
                              << c.name << ", signal " << static_cast<int> (signal) << ", blocks of " << blockSize);
                const auto compressorDip = -3.0f;
                // meterOnly runs the block path with no samples, as for a gate nobody hears.
                GateExpander block, meterOnly, reference;
                for (auto* g : { &block, &meterOnly, &reference })
                {
                    g->prepare (static_cast<float> (c.rate));
                    g->reset (c.settings, compressorDip);
                }
                const auto count = static_cast<int> (1.2 * c.rate);
                const auto keys = makeKeys (signal, reference, static_cast<float> (c.settings.gate_threshold_db),
                                            static_cast<float> (c.settings.gate_range_db), c.rate, count);
                // Early on the settings move (the threshold and range glide, while the keys near the
                // thresholds hold one level) and the gate takes a range.
                const auto change = static_cast<int> (0.09 * c.rate);
                auto later = c.settings;
                later.gate_threshold_db -= 4.0;
                later.gate_range_db += 12.0;

                // The lane's gate and compressor switch over later, each crossfading.
                const auto toggle = static_cast<int> (0.5 * c.rate);
                auto toggled = later;
                toggled.gate_in = ! toggled.gate_in;
                toggled.dynamics_in = ! toggled.dynamics_in;
                auto laneBlock = makeDynamics (c.settings, c.rate);
                auto laneReference = makeDynamics (c.settings, c.rate);
                auto pairA = makeDynamics (c.settings, c.rate);
                auto pairB = makeDynamics (c.settings, c.rate);
                auto pairReferenceB = makeDynamics (c.settings, c.rate);
                const std::vector<float> keysBackwards (keys.rbegin(), keys.rend());
                std::vector<float> laneFast (static_cast<std::size_t> (blockSize));
                std::vector<float> laneSlow (static_cast<std::size_t> (blockSize));
                std::vector<float> pairFastA (static_cast<std::size_t> (blockSize));
                std::vector<float> pairFastB (static_cast<std::size_t> (blockSize));
                std::vector<float> pairSlowB (static_cast<std::size_t> (blockSize));

                std::vector<float> fast (static_cast<std::size_t> (blockSize));
                std::vector<float> slow (static_cast<std::size_t> (blockSize));
                auto gateSettings = c.settings;
                auto laneSettings = c.settings;
                for (int start = 0; start < count; start += blockSize)
                {
                    auto remapGates = c.automated;
                    auto remapLanes = c.automated;
                    if (start <= change && change < start + blockSize)
                    {
                        gateSettings = laneSettings = later;
                        remapGates = remapLanes = true;
                    }
                    if (start <= toggle && toggle < start + blockSize)
                    {
                        laneSettings = toggled;
                        remapLanes = true;
                    }
                    // Under automation the threshold steps up and down 5 dB, over ten blocks each way.
                    const auto step = start / blockSize % 20;
                    const auto offset = c.automated ? 0.5 * (step < 10 ? step : 20 - step) - 2.5 : 0.0;
                    auto gateNow = gateSettings;
                    auto laneNow = laneSettings;
                    gateNow.gate_threshold_db += offset;
                    laneNow.gate_threshold_db += offset;
                    if (remapGates)
                        for (auto* g : { &block, &meterOnly, &reference })
                            g->mapSettings (gateNow, compressorDip);
                    if (remapLanes)
                        for (auto* lane : { &laneBlock, &laneReference, &pairA, &pairB, &pairReferenceB })
                            lane->mapDynamicsSettings (laneNow);

                    const auto n = std::min (blockSize, count - start);
                    const auto* k = keys.data() + start;
                    auto worst = 0.0;
                    auto sum = 0.0;
                    for (int i = 0; i < n; ++i)
                        fast[static_cast<std::size_t> (i)] = 0.5f;
                    block.processBlock (fast.data(), k, n, *scratch);
                    meterOnly.processBlock (nullptr, k, n, *scratch);
                    for (int i = 0; i < n; ++i)
                    {
                        slow[static_cast<std::size_t> (i)] = reference.process (0.5f, k[i]);
                        const auto expected = static_cast<double> (slow[static_cast<std::size_t> (i)]);
                        worst = std::max (worst, std::abs (fast[static_cast<std::size_t> (i)] - expected));
                        sum += expected * expected;
                    }
                    ASSERT_LE (worst, std::max (1.0e-4 * std::sqrt (sum / n), 1.0e-7)) << "at sample " << start;
                    ASSERT_NEAR (block.getGainDb(), reference.getGainDb(), 0.01) << "at sample " << start;
                    ASSERT_EQ (meterOnly.getGainDb(), block.getGainDb()) << "at sample " << start;
                    ASSERT_EQ (meterOnly.getEnvelope().getState(), block.getEnvelope().getState())
                        << "at sample " << start;
                    ASSERT_EQ (block.getComputer().isOpen(), reference.getComputer().isOpen()) << "at sample " << start;
                    ASSERT_EQ (block.hasOpenedOnce(), reference.hasOpenedOnce()) << "at sample " << start;
                    ASSERT_EQ (block.getEnvelope().getState(), reference.getEnvelope().getState())
                        << "at sample " << start;
                    ASSERT_EQ (block.getEnvelope().getHoldSamples(), reference.getEnvelope().getHoldSamples())
                        << "at sample " << start;
                    ASSERT_NEAR (block.getSpecialOffsetDb(), reference.getSpecialOffsetDb(), 1.0e-4)
                        << "at sample " << start;
                    ASSERT_EQ (firstDifference (fast.data(), slow.data(), n), -1) << "at sample " << start;
                    ASSERT_EQ (bitsOf (block.getGainDb()), bitsOf (reference.getGainDb())) << "at sample " << start;
                    ASSERT_EQ (bitsOf (block.getSpecialOffsetDb()), bitsOf (reference.getSpecialOffsetDb()))
                        << "at sample " << start;

                    const auto* kB = keysBackwards.data() + start;
                    for (int i = 0; i < n; ++i)
                    {
                        const auto u = static_cast<std::size_t> (i);
                        laneFast[u] = laneSlow[u] = pairFastA[u] =
                            0.5f * std::sin (0.05f * static_cast<float> (start + i));
                        pairFastB[u] = pairSlowB[u] = 0.5f * std::sin (0.07f * static_cast<float> (start + i));
                        laneReference.processDynamics (laneSlow[u], k[i]);
                        pairReferenceB.processDynamics (pairSlowB[u], kB[i]);
                    }
                    laneBlock.processBlock (laneFast.data(), k, n, *scratch);
                    ChannelDynamics::processBlockPair (pairA, pairB, pairFastA.data(), pairFastB.data(), k, kB, n,
                                                       *scratch, *pairScratch);
                    ASSERT_EQ (firstDifference (laneFast.data(), laneSlow.data(), n), -1) << "lane at sample " << start;
                    ASSERT_EQ (firstDifference (pairFastA.data(), laneSlow.data(), n), -1)
                        << "pair at sample " << start;
                    ASSERT_EQ (firstDifference (pairFastB.data(), pairSlowB.data(), n), -1)
                        << "pair at sample " << start;
                    ASSERT_EQ (bitsOf (pairB.getGateReductionDb()), bitsOf (pairReferenceB.getGateReductionDb()))
                        << "pair at sample " << start;
                    ASSERT_EQ (bitsOf (laneBlock.getGateReductionDb()), bitsOf (laneReference.getGateReductionDb()))
                        << "lane at sample " << start;
                    ASSERT_EQ (bitsOf (laneBlock.getCompressorReductionDb()),
                               bitsOf (laneReference.getCompressorReductionDb()))
                        << "lane at sample " << start;
                }
            }
}

TEST (GateExpander, AHugeKeyHoldsALanePairsGatesOpenAsLongAsOnTheSamplePath)
{
    // A key far past the compressor's limit, then silence: the gate's key peak starts from the key
    // as it is, not as the compressor limits it, and takes most of a second to fall to the gate's
    // threshold. A pair of lanes, apart or with the same keys and settings, keeps every gate on the
    // per-sample path all the way.
    const juce::ScopedNoDenormals noDenormals;
    const auto settings = gateOn (1, -30.0, 20.0);
    constexpr int n = 64;
    const auto count = static_cast<int> (2.0 * kRate);
    for (const auto sameKeys : { false, true })
    {
        SCOPED_TRACE (sameKeys ? "same keys" : "keys apart");
        auto blockA = makeDynamics (settings);
        auto blockB = makeDynamics (settings);
        auto referenceA = makeDynamics (settings);
        auto referenceB = makeDynamics (settings);
        auto scratchA = std::make_unique<quenfold::trell::processor::DynamicsBlockScratch>();
        auto scratchB = std::make_unique<quenfold::trell::processor::DynamicsBlockScratch>();
        std::vector<float> keysA (static_cast<std::size_t> (count), 0.0f);
        auto keysB = keysA;
        keysA[3] = 1.0e30f;
        keysB[sameKeys ? 3 : 40] = sameKeys ? 1.0e30f : -3.0e25f;

        auto closedAt = -1;
        std::array<float, n> fastA {}, fastB {}, slowA {}, slowB {};
        for (int start = 0; start + n <= count; start += n)
        {
            const auto* kA = keysA.data() + start;
            const auto* kB = keysB.data() + start;
            for (int i = 0; i < n; ++i)
            {
                const auto u = static_cast<std::size_t> (i);
                fastA[u] = fastB[u] = slowA[u] = slowB[u] = 0.25f;
                referenceA.processDynamics (slowA[u], kA[i]);
                referenceB.processDynamics (slowB[u], kB[i]);
            }
            ChannelDynamics::processBlockPair (blockA, blockB, fastA.data(), fastB.data(), kA, kB, n, *scratchA,
                                               *scratchB);
            ASSERT_EQ (firstDifference (fastA.data(), slowA.data(), n), -1) << "at sample " << start;
            ASSERT_EQ (firstDifference (fastB.data(), slowB.data(), n), -1) << "at sample " << start;
            ASSERT_EQ (bitsOf (blockA.getGateReductionDb()), bitsOf (referenceA.getGateReductionDb()))
                << "at sample " << start;
            ASSERT_EQ (bitsOf (blockB.getGateReductionDb()), bitsOf (referenceB.getGateReductionDb()))
                << "at sample " << start;
            if (closedAt < 0 && referenceA.getGateReductionDb() > 1.0f)
                closedAt = start;
        }
        // Closing within the run, after most of a second open on the huge key (a key at the
        // compressor's limit lets it close a third of a second sooner).
        EXPECT_GT (closedAt, static_cast<int> (0.8 * kRate));
    }
}

TEST (GateExpander, AGateHeldStillOpenReopensAfterAGapAsOnTheSamplePath)
{
    // A steady loud key holds the expander still and open; a gap of silence starts to close it,
    // and the key's return opens it again from there, block by block as sample by sample.
    const juce::ScopedNoDenormals noDenormals;
    auto settings = gateOn (0, -30.0, 20.0);
    settings.gate_release_s = 0.05;
    GateExpander block, reference;
    for (auto* g : { &block, &reference })
    {
        g->prepare (static_cast<float> (kRate));
        g->reset (settings, 0.0f);
    }
    auto scratch = std::make_unique<DynamicsBlockScratch>();
    const auto gapStart = static_cast<int> (kRate);
    const auto gapEnd = gapStart + static_cast<int> (0.3 * kRate);
    const auto key = [&] (int i) { return i >= gapStart && i < gapEnd ? 0.0f : square (0.5f) (i); };
    constexpr int n = 64;
    std::array<float, n> keys {}, fast {}, slow {};
    auto heldStill = false;
    auto deepestDb = 0.0f;
    for (int start = 0; start + n <= 2 * gapStart; start += n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto u = static_cast<std::size_t> (i);
            keys[u] = key (start + i);
            fast[u] = 0.5f;
            slow[u] = reference.process (0.5f, keys[u]);
        }
        const auto before = reference.getGainDb();
        block.processBlock (fast.data(), keys.data(), n, *scratch);
        ASSERT_EQ (firstDifference (fast.data(), slow.data(), n), -1) << "at sample " << start;
        ASSERT_EQ (bitsOf (block.getGainDb()), bitsOf (reference.getGainDb())) << "at sample " << start;
        heldStill = heldStill || (start < gapStart && juce::exactlyEqual (before, reference.getGainDb()));
        deepestDb = std::min (deepestDb, reference.getGainDb());
    }
    // Still before the gap, closing in it, open again after it.
    EXPECT_TRUE (heldStill);
    EXPECT_LT (deepestDb, -1.0f);
    EXPECT_EQ (block.getGainDb(), 0.0f);
}
