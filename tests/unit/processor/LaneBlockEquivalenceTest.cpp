// The lanes' block paths against the per-sample path they replace, side by side over the same input.
#include <gtest/gtest.h>

#include "processor/ChannelStripLane.h"
#include "processor/dsp/kernels/Dispatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using quenfold::trell::parameters::SettingsSnapshot;
using quenfold::trell::processor::ChannelStripLane;
namespace kernels = quenfold::trell::processor::kernels;

namespace
{
// The random runs: a fixed range of seeds (it holds a ring-down at 768 kHz in which the stages' flush
// of tiny states matters), each up to 24 blocks or 1.5 s.
constexpr int kFirstRandomSeed = 160;
// Seeds run from kFirstRandomSeed up to, but not including, kFirstRandomSeed + kRandomSeeds, so
// 160 to 199. Each seed's rate is picked by seed % 4 and its mode by (seed / 4) % 3, so shifting
// the range changes which rate and mode each seed meets.
constexpr int kRandomSeeds = 40;
// A random run stops at whichever limit comes first. At 8000 Hz the 1.5 s cap is 12000 samples,
// which two large blocks can already pass. At 768000 Hz the cap is 1152000 samples, which 24
// blocks of at most 8192 never reach.
constexpr int kRandomBlocks = 24;
constexpr double kRandomSeconds = 1.5;

// How the two lanes are paired in a run. Only stereo goes through the linked-pair calls. Lanes
// handles leftRight and midSide alike, and only runCase turns the signals into mid and side.
enum class Mode
{
    stereo, // linked pair
    leftRight, // side by side, each lane its own settings
    midSide, // side by side on the mid and side signals
};

// What a case changes while it runs. The settings events are applied per block by applyEvent. The
// burst events leave the settings alone and are written into the signals by makeSignals.
enum class Event
{
    none,
    glides, // filter, band and dynamics settings move now and then
    automation, // gains and thresholds move every block
    gainJumps, // gains jump across their whole range or creep by turns
    bypassFades, // bypass toggles
    eqAndDynamicsSwitches, // eq_in, dynamics_in and gate_in toggle
    protection, // a sample far above the ceiling in the middle of a block
    nanBurst,
    infBurst,
    hugeBurst, // 1e30: finite, overflows inside the equaliser
    sidechainNan, // a NaN in the external key
};

// One deterministic run of runCase: the settings both lanes start from, how the lanes are paired,
// what changes during the run, and the sample rate and block size that every block uses.
struct Case
{
    std::string name;
    SettingsSnapshot settings;
    Mode mode = Mode::stereo;
    Event event = Event::none;
    double rate = 48000.0;
    int blockSize = 128;
    // When false, both paths get null key pointers in every block.
    bool sidechain = true;
    // Also held over the whole run and every 50 ms window (RMS against RMS).
    bool wholeRunAndWindows = false;
    // The reference's compressor must reduce the gain by a few dB and let go again.
    bool compressorMoves = false;
};

// Settings with every stage engaged: both filters, all four bands, the compressor in peak mode at
// -20 dB and 4:1, and the gate at -30 dB with 20 dB of range. The filters are routed to the input
// and the sidechain, and sidechain_source is 1. Fields not set here keep SettingsSnapshot's
// defaults.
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

// Changes the settings for the given block in place. The caller keeps one snapshot per lane across
// all blocks, so the glide toggles flip the previous block's value rather than set a fixed one.
// The other events overwrite the same fields every time they fire.
void applyEvent (SettingsSnapshot& s, Event event, int block)
{
    // Rises from 0 to 15/16 over each run of 16 blocks, then wraps. Block 8 gives 0.5, so
    // automation puts low_gain_db at 0 dB and comp_threshold_db at -25 dB; block 16 drops back to
    // 0.
    const auto phase = static_cast<double> (block % 16) / 16.0;
    switch (event)
    {
        case Event::glides:
            // Fires on blocks 3, 9, 15 and so on. Block 9, for instance, gives high_freq_hz 10000,
            // comp_ratio 4, gate_range_db 10, input_trim_db -0.5 and output_trim_db 2.
            if (block % 6 == 3)
            {
                // Starting from everythingOn's 80 Hz, block 3 switches the high-pass off and block
                // 9 sets it to 120 Hz; the low-mid gain flips the same way, from -3 dB to 0 and
                // then to 6 dB.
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
        case Event::gainJumps:
            // The low band sits at -16.5 dB on every third block and +16.5 dB otherwise. The
            // low-mid flips between -20 and +20 dB each block. The high-mid creeps down by 0.001
            // dB per block from 20 dB.
            s.low_gain_db = block % 3 == 0 ? -16.5 : 16.5;
            s.low_mid_gain_db = block % 2 == 0 ? -20.0 : 20.0;
            s.high_mid_gain_db = 20.0 - 0.001 * block;
            // Blocks with block % 5 of 0 or 1 sit at -20 dB. The rest creep down from just under
            // 20 dB; block 7, for example, gives 19.92 dB.
            s.high_gain_db = block % 5 < 2 ? -20.0 : 19.99 - 0.01 * block;
            break;
        case Event::bypassFades:
            // Bypassed on blocks 1 and 2 of every five, so each bypass lasts two blocks and the
            // lane then runs in for three.
            s.bypass = block % 5 == 1 || block % 5 == 2;
            break;
        case Event::eqAndDynamicsSwitches:
            // eq_in is off on blocks 1, 5, 9 and so on. dynamics_in is on for the first three
            // blocks of every six, and gate_in for the first five of every eight.
            s.eq_in = block % 4 != 1;
            s.dynamics_in = block % 6 < 3;
            s.gate_in = block % 8 < 5;
            break;
        // Event::none keeps the case's settings for the whole run. The burst events act only
        // through the signals.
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
        // The step length is the integer part of 20 ms in samples. At 48 kHz that is 960, so
        // samples 0 to 959 are loud and 960 to 1919 quiet.
        const auto level = (i / static_cast<int> (c.rate * 0.02)) % 2 == 0 ? 0.7 : 0.05;
        s.left.push_back (static_cast<float> (level
                                              * (0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * t)
                                                 + 0.3 * std::sin (2.0 * std::numbers::pi * 2500.0 * t))));
        s.right.push_back (static_cast<float> (level * 0.7 * std::sin (2.0 * std::numbers::pi * 330.0 * t + 0.5)));
        s.keyLeft.push_back (noise (random));
        s.keyRight.push_back (noise (random) * static_cast<float> (level));
    }

    // Writes the value into the left channel (or left key) and, one sample later, into the right.
    // The first hit lands in the middle of block 3, then one follows every 11 blocks plus 5
    // samples, so its place inside a block drifts. With blocks of 128 the hits fall at 448, 1861,
    // 3274 and so on.
    const auto burst = [&s, &c] (float value, bool key)
    {
        for (auto at = c.blockSize / 2 + 3 * c.blockSize; at < static_cast<int> (s.left.size());
             at += 11 * c.blockSize + 5)
        {
            (key ? s.keyLeft : s.left)[static_cast<std::size_t> (at)] = value;
            (key ? s.keyRight : s.right)[static_cast<std::size_t> (at + 1)] = value;
        }
    };
    // Only the burst events touch the signals. sidechainNan writes into the key channels; the
    // others write into the audio.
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
        case Event::gainJumps:
        case Event::bypassFades:
        case Event::eqAndDynamicsSwitches:
            break;
    }
    return s;
}

// Returns zero for an empty or negative length rather than dividing by zero; the sum runs in
// double.
double rmsOf (const float* x, int n)
{
    auto sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

// `floorDb`: levels below it count as that level (the residue of a burst far below anything audible).
void expectSameMeters (const ChannelStripLane& fast, const ChannelStripLane& reference, const char* lane, int block,
                       double floorDb = std::numeric_limits<double>::lowest())
{
    const auto level = [floorDb] (double db) { return std::max (db, floorDb); };
    const auto& f = fast.getMeterRecord();
    const auto& r = reference.getMeterRecord();
    EXPECT_NEAR (level (f.inputLevelDb), level (r.inputLevelDb), 0.01) << lane << " block " << block;
    EXPECT_NEAR (level (f.outputLevelDb), level (r.outputLevelDb), 0.01) << lane << " block " << block;
    EXPECT_NEAR (f.compressorGainReductionDb, r.compressorGainReductionDb, 0.01) << lane << " block " << block;
    EXPECT_NEAR (f.gateGainReductionDb, r.gateGainReductionDb, 0.01) << lane << " block " << block;
    EXPECT_EQ (fast.getStrip().getProtection().getState(), reference.getStrip().getProtection().getState())
        << lane << " block " << block;
    EXPECT_EQ (fast.getStrip().getProtection().getCounter(), reference.getStrip().getProtection().getCounter())
        << lane << " block " << block;
}

// Finds the worst sample difference and holds it to a bound set by the reference block's RMS. A
// block at RMS 0.5 allows 5e-5, and a silent block 1e-7. NaN on both sides and identical
// infinities count as equal. Infinities of opposite sign, or an infinity against a finite value,
// give an infinite difference and fail. Reads as many samples from fast as reference holds.
void expectSameOutput (const std::vector<float>& fast, const std::vector<float>& reference, const char* lane, int block)
{
    const auto n = static_cast<int> (reference.size());
    auto worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto f = static_cast<double> (fast[static_cast<std::size_t> (i)]);
        const auto r = static_cast<double> (reference[static_cast<std::size_t> (i)]);
        // A NaN on one side only is as far off as it gets (std::max would pass over it).
        const auto off = std::isnan (f) != std::isnan (r)              ? std::numeric_limits<double>::infinity()
                         : juce::exactlyEqual (f, r) || std::isnan (f) ? 0.0
                                                                       : std::abs (f - r);
        worst = std::max (worst, off);
    }
    // 80 dB below the block's level, never asked below 1e-7.
    EXPECT_LE (worst, std::max (1.0e-4 * rmsOf (reference.data(), n), 1.0e-7)) << lane << " block " << block;
}

// The error's RMS 80 dB below the reference's over the whole run and over every 50 ms window (in
// 10 ms steps), never asked below 1e-7: an error spread thinly over many blocks, as a stage's
// rounding noise is, shows here even where no single sample stands out.
void expectSameOverWindows (const std::vector<float>& fast, const std::vector<float>& reference, double rate,
                            const char* lane)
{
    // Builds prefix sums of squared error and squared reference, each with a leading zero. The sum
    // over [from, to) is then sum[to] - sum[from], so every window costs two lookups. At 48 kHz a
    // window is 2400 samples and the step 480.
    const auto n = reference.size();
    std::vector<double> errorSum (n + 1, 0.0), referenceSum (n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto r = static_cast<double> (reference[i]);
        const auto e = static_cast<double> (fast[i]) - r;
        errorSum[i + 1] = errorSum[i] + e * e;
        referenceSum[i + 1] = referenceSum[i] + r * r;
    }
    // The reported figure is the error relative to the level, in dB. Both are clamped to 1e-30 so
    // that a silent window or a zero error still prints a finite number.
    const auto expectWithin = [&] (std::size_t from, std::size_t to, const char* what)
    {
        const auto length = static_cast<double> (to - from);
        const auto error = std::sqrt ((errorSum[to] - errorSum[from]) / length);
        const auto level = std::sqrt ((referenceSum[to] - referenceSum[from]) / length);
        EXPECT_LE (error, std::max (1.0e-4 * level, 1.0e-7))
            << lane << ", " << what << " from " << static_cast<double> (from) / rate << " s: error "
            << 20.0 * std::log10 (std::max (error, 1.0e-30) / std::max (level, 1.0e-30)) << " dB";
    };
    expectWithin (0, n, "whole run");
    const auto window = static_cast<std::size_t> (0.05 * rate);
    const auto step = static_cast<std::size_t> (0.01 * rate);
    // The window loop stops at the first failure, so one bad stretch does not fill the log with
    // every overlapping window after it. A window that would run past the end is not checked.
    for (std::size_t from = 0; from + window <= n && ! ::testing::Test::HasFailure(); from += step)
        expectWithin (from, from + window, "50 ms");
}

// The same bits from two lanes' block paths, output and meters: the baseline kernels' against the
// AVX2 kernels' (where the processor has them).
void expectSameBits (const float* avx2, const float* baseline, int n, const ChannelStripLane& avx2Lane,
                     const ChannelStripLane& baselineLane, const char* lane)
{
    // Compares bit patterns, so unlike expectSameOutput a NaN must carry the same bits and -0
    // differs from +0. It reports only the first differing sample, then returns without checking
    // the meters.
    for (int i = 0; i < n; ++i)
        if (std::bit_cast<std::uint32_t> (avx2[i]) != std::bit_cast<std::uint32_t> (baseline[i]))
        {
            ADD_FAILURE() << lane << ": the baseline kernels give " << baseline[i] << " at sample " << i
                          << ", the AVX2 kernels " << avx2[i];
            return;
        }
    // These meters come from getMeteredValues rather than getMeterRecord, and they too must match
    // to the bit.
    const auto& a = avx2Lane.getMeteredValues();
    const auto& b = baselineLane.getMeteredValues();
    for (const auto& [x, y] : { std::pair { a.inputPeak, b.inputPeak }, std::pair { a.outputPeak, b.outputPeak },
                               std::pair { a.compressorGainReductionDb, b.compressorGainReductionDb },
                               std::pair { a.gateGainReductionDb, b.gateGainReductionDb } })
        EXPECT_EQ (std::bit_cast<std::uint32_t> (x), std::bit_cast<std::uint32_t> (y)) << lane << " meters";
}

// The fast lanes through the block path, the reference lanes through the per-sample path; the
// baseline lanes through the block path too, in the baseline kernels, held to the fast lanes' bits.
struct Lanes
{
    // All six lanes are prepared at the same rate before any settings are offered.
    explicit Lanes (double rate)
    {
        for (auto* lane :
             { fastA.get(), fastB.get(), referenceA.get(), referenceB.get(), baselineA.get(), baselineB.get() })
            lane->prepare (rate);
    }

    // In stereo, lane B of each path is offered lane A's snapshot, so a linked pair never receives
    // two different snapshots.
    void offer (Mode mode, const SettingsSnapshot& a, const SettingsSnapshot& b)
    {
        fastA->offerSettings (a);
        referenceA->offerSettings (a);
        baselineA->offerSettings (a);
        fastB->offerSettings (mode == Mode::stereo ? a : b);
        referenceB->offerSettings (mode == Mode::stereo ? a : b);
        baselineB->offerSettings (mode == Mode::stereo ? a : b);
    }

    // The block and per-sample paths process in place. The baseline buffers copy the fast input
    // before the fast lanes overwrite it, so all three paths start from the same samples. The key
    // buffers are only read, so all paths share them.
    void process (Mode mode, float* fastLeft, float* fastRight, float* referenceLeft, float* referenceRight,
                  const float* keyLeft, const float* keyRight, int n)
    {
        baselineLeft.assign (fastLeft, fastLeft + n);
        baselineRight.assign (fastRight, fastRight + n);
        processBlockPath (mode, *fastA, *fastB, fastLeft, fastRight, keyLeft, keyRight, n);
        // The baseline lanes run with AVX2 disallowed, and it is allowed again right after, so the
        // fast lanes of the next block and every later test run as before.
        kernels::allowAvx2 (false);
        processBlockPath (mode, *baselineA, *baselineB, baselineLeft.data(), baselineRight.data(), keyLeft, keyRight,
                          n);
        kernels::allowAvx2 (true);
        // The fast lanes are held to the baseline's bits before the reference runs; a mismatch is
        // recorded, but the reference still processes the block.
        expectSameBits (fastLeft, baselineLeft.data(), n, *fastA, *baselineA, "lane A");
        expectSameBits (fastRight, baselineRight.data(), n, *fastB, *baselineB, "lane B");

        // The reference paths mirror the block paths. A linked pair needs beginBlock on both lanes
        // before the pair call, while the side-by-side lanes run one at a time through
        // processPerSample, each with its own key channel.
        if (mode == Mode::stereo)
        {
            referenceA->beginBlock();
            referenceB->beginBlock();
            ChannelStripLane::processLinkedPairPerSample (*referenceA, *referenceB, referenceLeft, referenceRight,
                                                          keyLeft, keyRight, n);
        }
        else
        {
            referenceA->processPerSample (referenceLeft, keyLeft, n);
            referenceB->processPerSample (referenceRight, keyRight, n);
        }
    }

    // One static routine serves the fast and the baseline lanes, so both go through the same calls
    // in the same order and differ only in the kernels allowed.
    static void processBlockPath (Mode mode, ChannelStripLane& a, ChannelStripLane& b, float* left, float* right,
                                  const float* keyLeft, const float* keyRight, int n)
    {
        if (mode == Mode::stereo)
        {
            a.beginBlock();
            b.beginBlock();
            ChannelStripLane::processLinkedPair (a, b, left, right, keyLeft, keyRight, n);
        }
        else
        {
            ChannelStripLane::processSideBySide (a, b, left, right, keyLeft, keyRight, n);
        }
    }

    // Each path keeps its own pair of lanes for the whole run, so states carry from block to block
    // within that path alone.
    std::unique_ptr<ChannelStripLane> fastA = std::make_unique<ChannelStripLane>();
    std::unique_ptr<ChannelStripLane> fastB = std::make_unique<ChannelStripLane>();
    std::unique_ptr<ChannelStripLane> referenceA = std::make_unique<ChannelStripLane>();
    std::unique_ptr<ChannelStripLane> referenceB = std::make_unique<ChannelStripLane>();
    std::unique_ptr<ChannelStripLane> baselineA = std::make_unique<ChannelStripLane>();
    std::unique_ptr<ChannelStripLane> baselineB = std::make_unique<ChannelStripLane>();
    // Reused every block; assign sizes them to the block length.
    std::vector<float> baselineLeft, baselineRight;
};

// Drives one Case. Each block it applies the event, offers the settings, runs all three paths, and
// checks output and meters. At the end it checks the compressor's spread and the windowed error
// where the case asks for them.
void runCase (const Case& c)
{
    SCOPED_TRACE (c.name + " at " + std::to_string (c.rate) + " Hz, blocks of " + std::to_string (c.blockSize));
    // Denormals are flushed for the whole run, on both paths alike.
    const juce::ScopedNoDenormals noDenormals;

    Lanes lanes (c.rate);
    // A run is at least 40 blocks and at least a quarter second. At 48 kHz, blocks of 128 give
    // 12000 / 128 = 93 blocks. Blocks of 1000 give 12 and so take the floor of 40, and blocks of 1
    // give 12000.
    const auto blocks = std::max (40, static_cast<int> (0.25 * c.rate) / c.blockSize);
    const auto signals = makeSignals (c, blocks * c.blockSize);
    auto settingsA = c.settings;
    auto settingsB = c.settings;
    // In midSide both lanes keep the same settings; there the lanes differ through the mid and
    // side signals.
    if (c.mode == Mode::leftRight)
    {
        // Lane B carries its own settings.
        settingsB.low_gain_db = -2.0;
        settingsB.comp_threshold_db = -12.0;
        settingsB.gate_threshold_db = -20.0;
    }

    std::vector<float> fastLeft, fastRight, referenceLeft, referenceRight, keyLeft, keyRight;
    std::vector<float> allFastLeft, allFastRight, allReferenceLeft, allReferenceRight;
    auto leastReductionDb = std::numeric_limits<double>::max();
    auto mostReductionDb = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        // Both snapshots move with the event every block. In leftRight, lane B keeps its own low
        // gain and thresholds only until an event overwrites those fields.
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
        // Encodes the audio and the key as mid = (L + R) / 2 and side = (L - R) / 2 before either
        // path sees them: L = 0.6 and R = 0.2 give 0.4 and 0.2.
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
        // The reference buffers are copied after the conversion, so fast and reference start every
        // block from identical samples.
        referenceLeft = fastLeft;
        referenceRight = fastRight;
        const auto* scLeft = c.sidechain ? keyLeft.data() : nullptr;
        const auto* scRight = c.sidechain ? keyRight.data() : nullptr;

        lanes.offer (c.mode, settingsA, settingsB);
        lanes.process (c.mode, fastLeft.data(), fastRight.data(), referenceLeft.data(), referenceRight.data(), scLeft,
                       scRight, c.blockSize);

        expectSameOutput (fastLeft, referenceLeft, "lane A", block);
        expectSameOutput (fastRight, referenceRight, "lane B", block);
        expectSameMeters (*lanes.fastA, *lanes.referenceA, "lane A", block);
        expectSameMeters (*lanes.fastB, *lanes.referenceB, "lane B", block);
        // Stops at the first failing block. Once the paths part, their states differ, and every
        // later block would fail for the same cause.
        if (::testing::Test::HasFailure())
            return;
        // Only the reference lane A's compressor is tracked. The least starts at the largest
        // double and the most at 0, so a run that never reduces gives a spread of 0.
        const auto reductionDb = lanes.referenceA->getMeterRecord().compressorGainReductionDb;
        leastReductionDb = std::min (leastReductionDb, reductionDb);
        mostReductionDb = std::max (mostReductionDb, reductionDb);
        // Only cases that ask for the windowed check keep the whole run's output.
        if (c.wholeRunAndWindows)
        {
            allFastLeft.insert (allFastLeft.end(), fastLeft.begin(), fastLeft.end());
            allFastRight.insert (allFastRight.end(), fastRight.begin(), fastRight.end());
            allReferenceLeft.insert (allReferenceLeft.end(), referenceLeft.begin(), referenceLeft.end());
            allReferenceRight.insert (allReferenceRight.end(), referenceRight.begin(), referenceRight.end());
        }
    }
    if (c.compressorMoves)
    {
        // The spread between the least and most reduction seen at block ends must exceed 3 dB; 0.5
        // dB and 4 dB, for example, pass.
        EXPECT_GT (mostReductionDb - leastReductionDb, 3.0) << "the compressor hardly moved";
    }
    // Reached only when every block passed, since a failing block returns early.
    if (c.wholeRunAndWindows)
    {
        expectSameOverWindows (allFastLeft, allReferenceLeft, c.rate, "lane A");
        expectSameOverWindows (allFastRight, allReferenceRight, c.rate, "lane B");
    }
}

// Thirty-two variants of everythingOn, one per 5-bit value. Value 13 (binary 01101) gives
// filters_to_input 1, filters_to_sidechain 0, eq_to_sidechain 1, dynamics_pre_eq 1 and
// sidechain_listen 0.
std::vector<SettingsSnapshot> routings()
{
    std::vector<SettingsSnapshot> all;
    // Every combination of the four routing switches, with and without the key auditioned.
    for (int bits = 0; bits < 32; ++bits)
    {
        auto s = everythingOn();
        // Zero here; the routing test sets it to 1 for its second run of each variant.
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

// Any settings within and beyond the knobs' ranges, drawn from one generator.
struct RandomSettings
{
    // The seed fixes every draw that follows, settings and audio alike, so a failing seed
    // reproduces on its own.
    explicit RandomSettings (unsigned seed)
        : random (seed)
    {
    }

    // Each call builds a fresh distribution over the one engine, so the draws depend only on the
    // engine's state and the order of calls.
    double uniform (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); }
    bool coin (double p) { return std::bernoulli_distribution (p) (random); }
    int integer (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    // Draws every field in a fixed order. Adding, removing or reordering a draw shifts every later
    // value for the same seed, including the audio that runRandomCase draws afterwards from this
    // engine.
    void randomise (SettingsSnapshot& s)
    {
        s.bypass = coin (0.1);
        s.input_trim_db = uniform (-12.0, 12.0);
        s.phase_invert = coin (0.3) ? 1 : 0;
        s.hpf_hz = coin (0.5) ? uniform (20.0, 400.0) : 0.0;
        s.lpf_hz = coin (0.5) ? uniform (2000.0, 22000.0) : 22000.0;
        s.low_gain_db = coin (0.7) ? uniform (-15.0, 15.0) : 0.0;
        s.low_freq_hz = uniform (30.0, 450.0);
        s.low_bell = coin (0.5);
        s.low_mid_gain_db = coin (0.7) ? uniform (-15.0, 15.0) : 0.0;
        s.low_mid_freq_hz = uniform (200.0, 2500.0);
        s.low_mid_q = uniform (0.5, 5.0);
        s.high_mid_gain_db = coin (0.7) ? uniform (-15.0, 15.0) : 0.0;
        s.high_mid_freq_hz = uniform (600.0, 7000.0);
        s.high_mid_q = uniform (0.5, 5.0);
        s.high_gain_db = coin (0.7) ? uniform (-15.0, 15.0) : 0.0;
        s.high_freq_hz = uniform (1500.0, 16000.0);
        s.high_bell = coin (0.5);
        s.eq_in = coin (0.8);
        s.eq_style = coin (0.5) ? 1 : 0;
        s.comp_threshold_db = uniform (-40.0, 10.0);
        s.comp_ratio = uniform (1.0, 20.0);
        s.comp_release = uniform (0.05, 4.0);
        s.comp_makeup_db = coin (0.3) ? uniform (-5.0, 15.0) : 0.0;
        s.comp_fast_attack = coin (0.5);
        s.comp_peak_mode = coin (0.5);
        s.dynamics_in = coin (0.7);
        s.dynamics_pre_eq = coin (0.4) ? 1 : 0;
        s.sidechain_source = coin (0.4) ? 1 : 0;
        s.gate_threshold_db = uniform (-80.0, 0.0);
        s.gate_range_db = uniform (0.0, 80.0);
        s.gate_hold_s = uniform (0.0, 0.5);
        s.gate_mode = coin (0.5) ? 1 : 0;
        s.gate_in = coin (0.6);
        s.gate_fast_attack = coin (0.5);
        s.filters_to_input = coin (0.6) ? 1 : 0;
        s.filters_to_sidechain = coin (0.4) ? 1 : 0;
        s.eq_to_sidechain = coin (0.3) ? 1 : 0;
        s.sidechain_listen = coin (0.15) ? 1 : 0;
        s.output_trim_db = uniform (-12.0, 12.0);
    }

    // Left public so that runRandomCase can draw its noise from the same engine.
    std::mt19937 random;
};

// One random run: settings that change between blocks of any size, bursts of special values in the
// audio or the key, and silence on one side.
void runRandomCase (int seed)
{
    // Picked by seed % 4, so seeds 160, 164, 168 and so on run at 8000 Hz.
    constexpr std::array rates { 8000.0, 44100.0, 705600.0, 768000.0 };
    // Half the blocks take one of these sizes, which sit at or beside powers of two; the rest take
    // any size from 1 to 8192.
    constexpr std::array sizes { 1, 3, 127, 129, 8191, 8192, 2, 31, 33, 255, 257, 4097 };
    // One of these values is written over a short run of samples. The list holds NaN, both
    // infinities, finite values well above 1, a subnormal (1e-40 is below the smallest normal
    // float) and a tiny normal value.
    const std::array specials { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                1.0e30f,
                                -3.0e38f,
                                1.0e-40f,
                                1.0e-25f,
                                60.0f };

    const auto rate = rates[static_cast<std::size_t> (seed) % rates.size()];
    // Seeds 160 to 163 give mode 1, 164 to 167 mode 2, and 168 to 171 mode 0. Lanes treats modes 1
    // and 2 alike, and this routine does no mid/side conversion, so both run the lanes side by
    // side, each with its own settings.
    const auto mode = static_cast<Mode> ((seed / 4) % 3);
    SCOPED_TRACE ("seed " + std::to_string (seed) + ", mode " + std::to_string (static_cast<int> (mode)) + " at "
                  + std::to_string (rate) + " Hz");
    const juce::ScopedNoDenormals noDenormals;

    // Seed 160, for example, gives 160 * 7919 + 3 = 1267043.
    RandomSettings random (static_cast<unsigned> (seed) * 7919u + 3u);
    Lanes lanes (rate);
    SettingsSnapshot settingsA, settingsB;
    // Lane B's settings are drawn right after lane A's. In stereo, B is offered A's snapshot, but
    // settingsB still consumes its draws.
    random.randomise (settingsA);
    random.randomise (settingsB);

    std::vector<float> fastLeft, fastRight, referenceLeft, referenceRight, keyLeft, keyRight;
    std::normal_distribution<float> noise (0.0f, 0.3f);
    auto total = 0;
    // The sample cap is checked before each block is drawn, so the last block can overshoot it. At
    // 8000 Hz, blocks of 8000 and 5000 make 13000, past the 12000 cap, and the run stops there.
    for (int block = 0; block < kRandomBlocks && total < static_cast<int> (rate * kRandomSeconds); ++block)
    {
        const auto n = random.coin (0.5)
                           ? sizes[static_cast<std::size_t> (random.integer (0, static_cast<int> (sizes.size()) - 1))]
                           : random.integer (1, 8192);
        total += n;
        if (random.coin (0.5))
            random.randomise (settingsA);
        if (random.coin (0.5))
            random.randomise (settingsB);

        // One block in five is silent. Otherwise the noise's standard deviation of 0.3 is scaled
        // by 0.001 to 2, so samples can reach well above 1.
        const auto level = random.coin (0.2) ? 0.0f : static_cast<float> (random.uniform (0.001, 2.0));
        const auto silent = random.integer (0, 2); // 0 neither side, 1 the right, 2 the left
        const auto size = static_cast<std::size_t> (n);
        for (auto* v : { &fastLeft, &fastRight, &keyLeft, &keyRight })
            v->resize (size);
        for (std::size_t i = 0; i < size; ++i)
        {
            // The key channels are never silenced, even where the audio is.
            fastLeft[i] = silent == 2 ? 0.0f : level * noise (random.random);
            fastRight[i] = silent == 1 ? 0.0f : level * noise (random.random);
            keyLeft[i] = noise (random.random);
            keyRight[i] = noise (random.random);
        }
        if (random.coin (0.4))
        {
            const auto value =
                specials[static_cast<std::size_t> (random.integer (0, static_cast<int> (specials.size()) - 1))];
            // The run of special values starts anywhere in the block and is cut at the block's
            // end: n = 10, at = 8 and a drawn length of 30 give 2 samples.
            const auto at = static_cast<std::size_t> (random.integer (0, n - 1));
            const auto length = std::min (size - at, static_cast<std::size_t> (random.integer (1, 40)));
            // Three times in ten the value goes into the key, otherwise into the audio, each side
            // with even odds.
            auto& target = random.coin (0.3) ? (random.coin (0.5) ? keyLeft : keyRight)
                                             : (random.coin (0.5) ? fastLeft : fastRight);
            std::fill_n (target.begin() + static_cast<std::ptrdiff_t> (at), length, value);
        }
        // The references are copied after the special values land, so both paths see them.
        referenceLeft = fastLeft;
        referenceRight = fastRight;
        // Drawn per block, so a lane can lose or regain its external key between blocks.
        const auto withKey = random.coin (0.7);

        lanes.offer (mode, settingsA, settingsB);
        lanes.process (mode, fastLeft.data(), fastRight.data(), referenceLeft.data(), referenceRight.data(),
                       withKey ? keyLeft.data() : nullptr, withKey ? keyRight.data() : nullptr, n);

        // Scoped to this block, so a failure names its size.
        SCOPED_TRACE ("blocks of " + std::to_string (n));
        expectSameOutput (fastLeft, referenceLeft, "lane A", block);
        expectSameOutput (fastRight, referenceRight, "lane B", block);
        // The random runs are the ones that feed subnormal and silent blocks, and here both lanes'
        // levels are held with the -200 dB floor.
        expectSameMeters (*lanes.fastA, *lanes.referenceA, "lane A", block, -200.0);
        expectSameMeters (*lanes.fastB, *lanes.referenceB, "lane B", block, -200.0);
        if (::testing::Test::HasFailure())
            return;
    }
}
} // namespace

// Runs 32 routings in three modes, each twice. The first run uses no external key and fixed
// settings. The second uses an external key, sidechain_source 1 and glides, reusing the case with
// only those fields changed. That makes 192 runs of 96-sample blocks at 48 kHz.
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

// Every event except gainJumps, which has its own test, in every mode and at four block sizes: 120
// runs in all. Blocks of 1 make 12000 calls per case, while blocks of 1000 fall back to the floor
// of 40 blocks.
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

// Stereo only, with the dynamics before the equaliser, at seven rates. At 768 kHz in blocks of
// 256, a run lasts 750 blocks.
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

// With the filters and equaliser after the dynamics, a low-frequency stage at a high rate turns the
// last bit of what the compressor hands it into rounding noise far above that bit (a float stage's
// noise grows with the square of rate over frequency): the block path must hand those stages, and
// run them on, exactly what the per-sample path does, with the compressor moving all the while.
TEST (LaneBlockEquivalence, LowStagesAfterAMovingCompressorMatchThePerSamplePathAtEveryRate)
{
    // Captureless lambdas convert to the plain function pointer, so each stage is just a name and
    // a function that edits the settings.
    struct LowStage
    {
        const char* name;
        void (*apply) (SettingsSnapshot&);
    };
    const LowStage stages[] {
        { "high-pass 80 Hz to the input",
          [] (SettingsSnapshot& s)
          {
              s.hpf_hz = 80.0;
              s.filters_to_input = 1;
          } },
        { "high-pass at its lowest, with a low shelf",
          [] (SettingsSnapshot& s)
          {
              s.hpf_hz = 16.0;
              s.filters_to_input = 1;
              s.low_gain_db = 9.0;
              s.low_freq_hz = 40.0;
          } },
        { "low bell and low-mid",
          [] (SettingsSnapshot& s)
          {
              s.low_gain_db = -6.0;
              s.low_freq_hz = 60.0;
              s.low_bell = true;
              s.low_mid_gain_db = 8.0;
              s.low_mid_freq_hz = 200.0;
              s.low_mid_q = 0.5;
          } },
    };
    // Three stages at five rates in three modes: 45 runs. Each starts from a default
    // SettingsSnapshot rather than everythingOn, so only the fields set here differ from the
    // defaults.
    for (const auto& stage : stages)
        for (const auto rate : { 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
            for (const auto mode : { Mode::stereo, Mode::leftRight, Mode::midSide })
            {
                Case c;
                c.name = std::string (stage.name) + ", mode " + std::to_string (static_cast<int> (mode));
                // An RMS compressor keyed by the input it compresses, moved by the input's level steps.
                c.settings.eq_in = true;
                c.settings.dynamics_in = true;
                c.settings.dynamics_pre_eq = 1;
                c.settings.comp_threshold_db = -24.0;
                c.settings.comp_ratio = 4.0;
                stage.apply (c.settings);
                c.mode = mode;
                c.rate = rate;
                // Blocks of 512 give 375 blocks at 768 kHz, and the floor of 40 at 48 kHz.
                c.blockSize = 512;
                c.sidechain = false;
                // This test is the only one that turns on the whole-run and 50 ms window check and
                // the compressor spread check.
                c.wholeRunAndWindows = true;
                c.compressorMoves = true;
                runCase (c);
            }
}

TEST (LaneBlockEquivalence, GainJumpsAndCreepingGainsMatchThePerSamplePath)
{
    // With narrow bands near the Nyquist frequency, glides starting and ending inside blocks.
    struct Run
    {
        double rate;
        int blockSize;
    };
    // Six pairs of rate and block size, from single samples at 8 kHz to 8192-sample blocks at 768
    // kHz, each in three modes.
    for (const auto& [rate, blockSize] : { Run { 8000.0, 1 }, Run { 8000.0, 129 }, Run { 48000.0, 37 },
                                           Run { 48000.0, 1000 }, Run { 768000.0, 333 }, Run { 768000.0, 8192 } })
        for (const auto mode : { Mode::stereo, Mode::leftRight, Mode::midSide })
        {
            Case c;
            c.name = "gain jumps, mode " + std::to_string (static_cast<int> (mode));
            // everythingOn with the low band moved down to 40 Hz, a narrower high-mid at 7000 Hz,
            // and the high band as a bell at 22000 Hz.
            c.settings = everythingOn();
            c.settings.low_freq_hz = 40.0;
            c.settings.high_mid_freq_hz = 7000.0;
            c.settings.high_mid_q = 2.5;
            c.settings.high_freq_hz = 22000.0;
            c.settings.high_bell = true;
            c.mode = mode;
            c.event = Event::gainJumps;
            c.rate = rate;
            c.blockSize = blockSize;
            runCase (c);
        }
}

// Stops trying seeds after the first failure, so one fault reports once, with its seed in the
// trace.
TEST (LaneBlockEquivalence, RandomSettingsSizesRatesAndBurstsMatchThePerSamplePath)
{
    for (int seed = kFirstRandomSeed; seed < kFirstRandomSeed + kRandomSeeds && ! ::testing::Test::HasFailure(); ++seed)
        runRandomCase (seed);
}

// The output gains may glide within a rounding of the per-sample gains, but a sample they bring to
// the output ceiling must trip the protection as the per-sample path does: here a sample (on the
// right only) that the per-sample path takes just over the ceiling in an output trim glide.
TEST (LaneBlockEquivalence, ASampleTakenToTheCeilingInAnOutputGlideTripsAsThePerSamplePath)
{
    using quenfold::trell::processor::GainRamp;
    // Blocks of 256 samples. The search below takes 64 as the ceiling a sample must cross.
    constexpr int n = 256;
    constexpr auto ceiling = 64.0f;
    auto tried = 0;
    // Eight configurations in all. Any of them may find no sample that separates the two gains,
    // and is then skipped; the final check only asks that at least one is tried.
    for (const auto mode : { Mode::stereo, Mode::leftRight })
        for (const auto rate : { 44100.0, 96000.0 })
            for (const auto trimDb : { 12.0, 3.3 })
            {
                SCOPED_TRACE ("mode " + std::to_string (static_cast<int> (mode)) + " at " + std::to_string (rate)
                              + " Hz, trim " + std::to_string (trimDb));
                const juce::ScopedNoDenormals noDenormals;
                Lanes lanes (rate);
                SettingsSnapshot s;
                std::vector<float> fastLeft (n), fastRight (n), referenceLeft (n), referenceRight (n);
                // A first, silent block with default settings, so the trim change below arrives as
                // a change between blocks.
                lanes.offer (mode, s, s);
                lanes.process (mode, fastLeft.data(), fastRight.data(), referenceLeft.data(), referenceRight.data(),
                               nullptr, nullptr, n);

                // Where the block's gains fall a rounding short of the per-sample gains, a value that
                // only the per-sample gain takes over the ceiling.
                s.output_trim_db = trimDb;
                lanes.offer (mode, s, s);
                // Fast lane B begins its block before its ramp is read. auto makes a copy, so
                // advancing perSample and block below leaves the lane's own ramp untouched.
                lanes.fastB->beginBlock();
                auto perSample = lanes.fastB->getStrip().getOutputTrimRamp();
                auto block = perSample;
                std::vector<float> blockGains (n, 1.0f);
                block.processBlockWithinRounding (blockGains.data(), n);
                auto at = -1;
                auto value = 0.0f;
                for (int i = 0; i < n; ++i)
                {
                    const auto exact = perSample.process (1.0f);
                    const auto rounded = blockGains[static_cast<std::size_t> (i)];
                    // For each sample, steps one float at a time from just below ceiling / exact
                    // up to 1.00001 times it. It looks for a value that the exact gain takes above
                    // 64 but the block gain leaves at or below 64. Only the first such sample and
                    // value are kept, but perSample still advances every sample so that its gain
                    // stays aligned with the index.
                    for (auto x = std::nextafter (ceiling / exact, 0.0f); at < 0 && x < ceiling / exact * 1.00001f;
                         x = std::nextafter (x, ceiling))
                        if (x * exact > ceiling && x * rounded <= ceiling)
                        {
                            at = i;
                            value = x;
                        }
                }
                if (at < 0)
                    continue;
                ++tried;

                // The crafted block is silent except for that one value on the right, at the
                // sample where the two gains part; the left stays zero.
                std::fill (fastLeft.begin(), fastLeft.end(), 0.0f);
                std::fill (fastRight.begin(), fastRight.end(), 0.0f);
                fastRight[static_cast<std::size_t> (at)] = value;
                referenceLeft = fastLeft;
                referenceRight = fastRight;
                lanes.process (mode, fastLeft.data(), fastRight.data(), referenceLeft.data(), referenceRight.data(),
                               nullptr, nullptr, n);
                // Only lane B is checked, since the value went through it; whether the protection
                // trips shows in its state and counter.
                expectSameOutput (fastRight, referenceRight, "lane B", 1);
                expectSameMeters (*lanes.fastB, *lanes.referenceB, "lane B", 1);
            }
    EXPECT_GT (tried, 0) << "no glide fell short of the per-sample gains";
}

// A finite sample so large that an equaliser stage whose numerator is its denominator overflows in
// its states: the per-sample path's stage goes silent from then on, and the block path must too.
TEST (LaneBlockEquivalence, AHugeFiniteSampleThroughAStageThatPassesItsInputOnMatchesThePerSamplePath)
{
    // Two rates, each with a value near the float limit, in stereo and leftRight.
    struct Run
    {
        double rate;
        float value;
    };
    // The high band's second stage at 3 dB, 10 kHz passes its input on (b0 = 1, b1 = a1, b2 = a2).
    for (const auto& [rate, value] : { Run { 48000.0, 2.5e38f }, Run { 96000.0, -1.8e38f } })
        for (const auto mode : { Mode::stereo, Mode::leftRight })
        {
            SCOPED_TRACE ("mode " + std::to_string (static_cast<int> (mode)) + " at " + std::to_string (rate) + " Hz, "
                          + std::to_string (value));
            const juce::ScopedNoDenormals noDenormals;
            SettingsSnapshot s;
            s.eq_in = true;
            s.high_gain_db = 3.0;
            s.high_freq_hz = 10000.0;
            Lanes lanes (rate);
            lanes.offer (mode, s, s);
            constexpr int n = 512;
            std::vector<float> fastLeft (n), fastRight (n), referenceLeft (n), referenceRight (n);
            // Three blocks of the same two sines. Block 0 runs clean, block 1 carries the huge
            // sample on the left at index 10, and block 2 is checked after it as well.
            for (int block = 0; block < 3; ++block)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto u = static_cast<std::size_t> (i);
                    // Regenerated each block from index 0, so every block starts the sines at
                    // phase zero.
                    fastLeft[u] = 0.3f * std::sin (0.05f * static_cast<float> (i));
                    fastRight[u] = 0.2f * std::sin (0.03f * static_cast<float> (i));
                }
                if (block == 1)
                    fastLeft[10] = value;
                referenceLeft = fastLeft;
                referenceRight = fastRight;
                lanes.process (mode, fastLeft.data(), fastRight.data(), referenceLeft.data(), referenceRight.data(),
                               nullptr, nullptr, n);
                expectSameOutput (fastLeft, referenceLeft, "lane A", block);
                expectSameOutput (fastRight, referenceRight, "lane B", block);
                expectSameMeters (*lanes.fastA, *lanes.referenceA, "lane A", block);
                expectSameMeters (*lanes.fastB, *lanes.referenceB, "lane B", block);
            }
        }
}
