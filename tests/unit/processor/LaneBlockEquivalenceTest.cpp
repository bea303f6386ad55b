// The lanes' block paths against the per-sample path they replace, side by side over the same input.
#include <gtest/gtest.h>

#include "processor/ChannelStripLane.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using quenfold::trell::parameters::SettingsSnapshot;
using quenfold::trell::processor::ChannelStripLane;

namespace
{
enum class Mode
{
    stereo, // linked pair
    leftRight, // side by side, each lane its own settings
    midSide, // side by side on the mid and side signals
};

enum class Event
{
    none,
    glides, // filter, band and dynamics settings move now and then
    automation, // gains and thresholds move every block
    bypassFades, // bypass toggles
    eqAndDynamicsSwitches, // eq_in, dynamics_in and gate_in toggle
    protection, // a sample far above the ceiling in the middle of a block
    nanBurst,
    infBurst,
    hugeBurst, // 1e30: finite, overflows inside the equaliser
    sidechainNan, // a NaN in the external key
};

struct Case
{
    std::string name;
    SettingsSnapshot settings;
    Mode mode = Mode::stereo;
    Event event = Event::none;
    double rate = 48000.0;
    int blockSize = 128;
    bool sidechain = true;
};

SettingsSnapshot everythingOn()
{
    SettingsSnapshot s;
    s.hpf_hz = 80.0;
    s.lpf_hz = 12000.0;
    s.eq_in = true;
    s.low_gain_db = 4.0;
    s.low_freq_hz = 100.0;
    s.low_mid_gain_db = -3.0;
    s.low_mid_freq_hz = 500.0;
    s.high_mid_gain_db = 5.0;
    s.high_mid_freq_hz = 3000.0;
    s.high_gain_db = 3.0;
    s.high_freq_hz = 10000.0;
    s.dynamics_in = true;
    s.comp_peak_mode = true;
    s.comp_threshold_db = -20.0;
    s.comp_ratio = 4.0;
    s.gate_in = true;
    s.gate_threshold_db = -30.0;
    s.gate_range_db = 20.0;
    s.filters_to_input = 1;
    s.filters_to_sidechain = 1;
    s.sidechain_source = 1;
    return s;
}

void applyEvent (SettingsSnapshot& s, Event event, int block)
{
    const auto phase = static_cast<double> (block % 16) / 16.0;
    switch (event)
    {
        case Event::glides:
            if (block % 6 == 3)
            {
                s.hpf_hz = s.hpf_hz > 0.0 ? 0.0 : 120.0;
                s.low_mid_gain_db = std::abs (s.low_mid_gain_db) > 0.0 ? 0.0 : 6.0;
                s.high_freq_hz = 6000.0 + 1000.0 * (block % 5);
                s.comp_ratio = 2.0 + block % 7;
                s.gate_range_db = 10.0 + block % 9;
                s.input_trim_db = block % 4 - 1.5;
                s.output_trim_db = 2.0 - block % 3;
            }
            break;
        case Event::automation:
            s.low_gain_db = 6.0 * phase - 3.0;
            s.low_mid_gain_db = -6.0 * phase + 2.0;
            s.high_mid_gain_db = 8.0 * phase - 4.0;
            s.high_gain_db = -4.0 * phase + 2.0;
            s.comp_threshold_db = -30.0 + 10.0 * phase;
            s.gate_threshold_db = -40.0 + 10.0 * phase;
            break;
        case Event::bypassFades:
            s.bypass = block % 5 == 1 || block % 5 == 2;
            break;
        case Event::eqAndDynamicsSwitches:
            s.eq_in = block % 4 != 1;
            s.dynamics_in = block % 6 < 3;
            s.gate_in = block % 8 < 5;
            break;
        case Event::none:
        case Event::protection:
        case Event::nanBurst:
        case Event::infBurst:
        case Event::hugeBurst:
        case Event::sidechainNan:
            break;
    }
}

// Music-like input: two tones with level steps, and a noise sidechain.
struct Signals
{
    std::vector<float> left, right, keyLeft, keyRight;
};

Signals makeSignals (const Case& c, int samples)
{
    Signals s;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / c.rate;
        const auto level = (i / static_cast<int> (c.rate * 0.02)) % 2 == 0 ? 0.7 : 0.05;
        s.left.push_back (static_cast<float> (level
                                              * (0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * t)
                                                 + 0.3 * std::sin (2.0 * std::numbers::pi * 2500.0 * t))));
        s.right.push_back (static_cast<float> (level * 0.7 * std::sin (2.0 * std::numbers::pi * 330.0 * t + 0.5)));
        s.keyLeft.push_back (noise (random));
        s.keyRight.push_back (noise (random) * static_cast<float> (level));
    }

    const auto burst = [&s, &c] (float value, bool key)
    {
        for (auto at = c.blockSize / 2 + 3 * c.blockSize; at < static_cast<int> (s.left.size());
             at += 11 * c.blockSize + 5)
        {
            (key ? s.keyLeft : s.left)[static_cast<std::size_t> (at)] = value;
            (key ? s.keyRight : s.right)[static_cast<std::size_t> (at + 1)] = value;
        }
    };
    switch (c.event)
    {
        case Event::protection:
            burst (100.0f, false);
            break;
        case Event::nanBurst:
            burst (std::numeric_limits<float>::quiet_NaN(), false);
            break;
        case Event::infBurst:
            burst (std::numeric_limits<float>::infinity(), false);
            break;
        case Event::hugeBurst:
            burst (1.0e30f, false);
            break;
        case Event::sidechainNan:
            burst (std::numeric_limits<float>::quiet_NaN(), true);
            break;
        case Event::none:
        case Event::glides:
        case Event::automation:
        case Event::bypassFades:
        case Event::eqAndDynamicsSwitches:
            break;
    }
    return s;
}

double rmsOf (const float* x, int n)
{
    auto sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

void expectSameMeters (const ChannelStripLane& fast, const ChannelStripLane& reference, const char* lane, int block)
{
    const auto& f = fast.getMeterRecord();
    const auto& r = reference.getMeterRecord();
    EXPECT_NEAR (f.inputLevelDb, r.inputLevelDb, 0.01) << lane << " block " << block;
    EXPECT_NEAR (f.outputLevelDb, r.outputLevelDb, 0.01) << lane << " block " << block;
    EXPECT_NEAR (f.compressorGainReductionDb, r.compressorGainReductionDb, 0.01) << lane << " block " << block;
    EXPECT_NEAR (f.gateGainReductionDb, r.gateGainReductionDb, 0.01) << lane << " block " << block;
    EXPECT_EQ (fast.getStrip().getProtection().getState(), reference.getStrip().getProtection().getState())
        << lane << " block " << block;
    EXPECT_EQ (fast.getStrip().getProtection().getCounter(), reference.getStrip().getProtection().getCounter())
        << lane << " block " << block;
}

void expectSameOutput (const std::vector<float>& fast, const std::vector<float>& reference, const char* lane, int block)
{
    const auto n = static_cast<int> (reference.size());
    auto worst = 0.0;
    for (int i = 0; i < n; ++i)
        worst = std::max (worst, std::abs (static_cast<double> (fast[static_cast<std::size_t> (i)])
                                           - reference[static_cast<std::size_t> (i)]));
    // 80 dB below the block's level, never asked below 1e-7.
    EXPECT_LE (worst, std::max (1.0e-4 * rmsOf (reference.data(), n), 1.0e-7)) << lane << " block " << block;
}

void runCase (const Case& c)
{
    SCOPED_TRACE (c.name + " at " + std::to_string (c.rate) + " Hz, blocks of " + std::to_string (c.blockSize));
    const juce::ScopedNoDenormals noDenormals;

    auto fastA = std::make_unique<ChannelStripLane>();
    auto fastB = std::make_unique<ChannelStripLane>();
    auto referenceA = std::make_unique<ChannelStripLane>();
    auto referenceB = std::make_unique<ChannelStripLane>();
    for (auto* lane : { fastA.get(), fastB.get(), referenceA.get(), referenceB.get() })
        lane->prepare (c.rate);

    const auto blocks = std::max (40, static_cast<int> (0.25 * c.rate) / c.blockSize);
    const auto signals = makeSignals (c, blocks * c.blockSize);
    auto settingsA = c.settings;
    auto settingsB = c.settings;
    if (c.mode == Mode::leftRight)
    {
        // Lane B carries its own settings.
        settingsB.low_gain_db = -2.0;
        settingsB.comp_threshold_db = -12.0;
        settingsB.gate_threshold_db = -20.0;
    }

    std::vector<float> fastLeft, fastRight, referenceLeft, referenceRight, keyLeft, keyRight;
    for (int block = 0; block < blocks; ++block)
    {
        applyEvent (settingsA, c.event, block);
        applyEvent (settingsB, c.event, block);
        const auto from = signals.left.begin() + block * c.blockSize;
        fastLeft.assign (from, from + c.blockSize);
        fastRight.assign (signals.right.begin() + block * c.blockSize,
                          signals.right.begin() + (block + 1) * c.blockSize);
        keyLeft.assign (signals.keyLeft.begin() + block * c.blockSize,
                        signals.keyLeft.begin() + (block + 1) * c.blockSize);
        keyRight.assign (signals.keyRight.begin() + block * c.blockSize,
                         signals.keyRight.begin() + (block + 1) * c.blockSize);
        if (c.mode == Mode::midSide)
            for (int i = 0; i < c.blockSize; ++i)
            {
                const auto u = static_cast<std::size_t> (i);
                const auto l = fastLeft[u];
                fastLeft[u] = (l + fastRight[u]) * 0.5f;
                fastRight[u] = (l - fastRight[u]) * 0.5f;
                const auto kl = keyLeft[u];
                keyLeft[u] = (kl + keyRight[u]) * 0.5f;
                keyRight[u] = (kl - keyRight[u]) * 0.5f;
            }
        referenceLeft = fastLeft;
        referenceRight = fastRight;
        const auto* scLeft = c.sidechain ? keyLeft.data() : nullptr;
        const auto* scRight = c.sidechain ? keyRight.data() : nullptr;

        fastA->offerSettings (settingsA);
        referenceA->offerSettings (settingsA);
        fastB->offerSettings (c.mode == Mode::stereo ? settingsA : settingsB);
        referenceB->offerSettings (c.mode == Mode::stereo ? settingsA : settingsB);

        if (c.mode == Mode::stereo)
        {
            fastA->beginBlock();
            fastB->beginBlock();
            ChannelStripLane::processLinkedPair (*fastA, *fastB, fastLeft.data(), fastRight.data(), scLeft, scRight,
                                                 c.blockSize);
            referenceA->beginBlock();
            referenceB->beginBlock();
            ChannelStripLane::processLinkedPairPerSample (*referenceA, *referenceB, referenceLeft.data(),
                                                          referenceRight.data(), scLeft, scRight, c.blockSize);
        }
        else
        {
            ChannelStripLane::processSideBySide (*fastA, *fastB, fastLeft.data(), fastRight.data(), scLeft, scRight,
                                                 c.blockSize);
            referenceA->processPerSample (referenceLeft.data(), scLeft, c.blockSize);
            referenceB->processPerSample (referenceRight.data(), scRight, c.blockSize);
        }

        expectSameOutput (fastLeft, referenceLeft, "lane A", block);
        expectSameOutput (fastRight, referenceRight, "lane B", block);
        expectSameMeters (*fastA, *referenceA, "lane A", block);
        expectSameMeters (*fastB, *referenceB, "lane B", block);
        if (::testing::Test::HasFailure())
            return;
    }
}

std::vector<SettingsSnapshot> routings()
{
    std::vector<SettingsSnapshot> all;
    // Every combination of the four routing switches, with and without the key auditioned.
    for (int bits = 0; bits < 32; ++bits)
    {
        auto s = everythingOn();
        s.sidechain_source = 0;
        s.filters_to_input = bits & 1;
        s.filters_to_sidechain = (bits >> 1) & 1;
        s.eq_to_sidechain = (bits >> 2) & 1;
        s.dynamics_pre_eq = (bits >> 3) & 1;
        s.sidechain_listen = (bits >> 4) & 1;
        all.push_back (s);
    }
    return all;
}
} // namespace

TEST (LaneBlockEquivalence, EveryRoutingInEveryModeMatchesThePerSamplePath)
{
    auto index = 0;
    for (const auto& settings : routings())
    {
        for (const auto mode : { Mode::stereo, Mode::leftRight, Mode::midSide })
        {
            Case c;
            c.name = "routing " + std::to_string (index) + ", mode " + std::to_string (static_cast<int> (mode));
            c.settings = settings;
            c.mode = mode;
            c.sidechain = false;
            c.blockSize = 96;
            runCase (c);
            c.sidechain = true;
            c.settings.sidechain_source = 1;
            c.event = Event::glides;
            runCase (c);
        }
        ++index;
    }
}

TEST (LaneBlockEquivalence, GlidesAutomationFadesAndBurstsMatchThePerSamplePath)
{
    const Event events[] {
        Event::none,       Event::glides,   Event::automation, Event::bypassFades, Event::eqAndDynamicsSwitches,
        Event::protection, Event::nanBurst, Event::infBurst,   Event::hugeBurst,   Event::sidechainNan
    };
    for (const auto event : events)
        for (const auto mode : { Mode::stereo, Mode::leftRight, Mode::midSide })
            for (const auto blockSize : { 1, 32, 128, 1000 })
            {
                Case c;
                c.name = "event " + std::to_string (static_cast<int> (event)) + ", mode "
                         + std::to_string (static_cast<int> (mode));
                c.settings = everythingOn();
                c.mode = mode;
                c.event = event;
                c.blockSize = blockSize;
                runCase (c);
            }
}

TEST (LaneBlockEquivalence, EveryRateMatchesThePerSamplePath)
{
    for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 768000.0 })
        for (const auto event : { Event::automation, Event::protection })
        {
            Case c;
            c.name = "event " + std::to_string (static_cast<int> (event));
            c.settings = everythingOn();
            c.settings.dynamics_pre_eq = 1;
            c.event = event;
            c.rate = rate;
            c.blockSize = 256;
            runCase (c);
        }
}
