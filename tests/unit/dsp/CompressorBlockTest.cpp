// The compressor's block path against its per-sample path, side by side on the same input, over
// the cases where the two could part: every detector blend, the settling moment, the dip, quick
// release, glides, non-finite input, every block size and long runs at the rate extremes.
#include <gtest/gtest.h>

#include "DynamicsTestSupport.h"
#include "processor/SettingsSnapshot.h"
#include "processor/dsp/Compressor.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/kernels/Dispatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using dynamics_test::bitsOf;
using dynamics_test::firstDifference;
using quenfold::trell::parameters::SettingsSnapshot;
using quenfold::trell::processor::Compressor;
using quenfold::trell::processor::DynamicsBlockScratch;
namespace kernels = quenfold::trell::processor::kernels;

namespace
{
// Selects which key and main input makeSignals builds. Every shape starts from the same stepped
// two-tone programme.
enum class Signal
{
    programme, // two tones with level steps, the key the main signal
    noiseKey, // programme on the main input, noise with level steps as the key
    deepThenSilence, // a loud key that stops dead: deep reduction, then silence
    silentThenLoud, // silence, then a key arriving: the first transient after a reset
    gaps, // loud key with short gaps: the compressor settles in a gap and attacks again at once
    bursts, // programme with NaN, inf and 1e30 in the key and the main input
    huge, // a key of 1e30 throughout: the detector's power at its highest
};

// Only glides changes anything, and only on blocks whose index modulo 7 is 3.
enum class Changes
{
    none,
    glides, // threshold, ratio, release and make-up move every few blocks
};

// One comparison run, by default 0.5 s at 48 kHz in blocks of 128. blockSizes is cycled block by
// block, so { 7, 1 } gives 7, 1, 7, 1 and so on.
struct Case
{
    std::string name;
    SettingsSnapshot settings;
    Signal signal = Signal::programme;
    Changes changes = Changes::none;
    double rate = 48000.0;
    double seconds = 0.5;
    std::vector<int> blockSizes { 128 };
};

// Dynamics on with the four compressor fields set; every other setting keeps its default.
SettingsSnapshot compressor (double threshold, double ratio, double release, bool peak)
{
    SettingsSnapshot s;
    s.dynamics_in = true;
    s.comp_threshold_db = threshold;
    s.comp_ratio = ratio;
    s.comp_release = release;
    s.comp_peak_mode = peak;
    return s;
}

// Takes its settings by value, so it can wrap a compressor (...) call.
SettingsSnapshot withRouting (SettingsSnapshot s, int filtersToSidechain, int eqToSidechain, int dynamicsPreEq)
{
    s.filters_to_sidechain = filtersToSidechain;
    s.eq_to_sidechain = eqToSidechain;
    s.dynamics_pre_eq = dynamicsPreEq;
    return s;
}

struct Signals
{
    std::vector<float> main, key;
};

// The fixed seed 7 gives each case the same noise on every run. Levels cycle 0.9, 0.05, 0.3 over
// 50 ms segments. At 48 kHz a segment is 2400 samples: samples 0 to 2399 are at 0.9, 2400 to 4799
// at 0.05, and so on. The segment length is never below one sample at low rates.
Signals makeSignals (const Case& c)
{
    const auto samples = static_cast<int> (c.seconds * c.rate);
    Signals s;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto segment = std::max (1, static_cast<int> (c.rate * 0.05));
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / c.rate;
        const auto step = i / segment;
        const auto level = step % 3 == 0 ? 0.9 : (step % 3 == 1 ? 0.05 : 0.3);
        const auto tone = level
                          * (0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * t)
                             + 0.3 * std::sin (2.0 * std::numbers::pi * 2500.0 * t));
        auto main = static_cast<float> (tone);
        auto key = main;
        switch (c.signal)
        {
            case Signal::noiseKey:
                key = static_cast<float> (level) * noise (random);
                break;
            case Signal::deepThenSilence:
                // Three segments of a ±1 square wave 48 samples long, then three segments of
                // silence, repeating. The main input is a constant 0.5, so any change in the
                // output is the gain alone.
                key = (i / (3 * segment)) % 2 == 0 ? (i % 48 < 24 ? 1.0f : -1.0f) : 0.0f;
                main = 0.5f;
                break;
            case Signal::silentThenLoud:
                // The key is silent for the first quarter of the run, then carries the programme.
                key = i < samples / 4 ? 0.0f : key;
                break;
            case Signal::gaps:
                // Within each 3.5 ms, 2 ms of a ±1 square wave with an 8-sample period, then 1.5
                // ms of silence.
                key = std::fmod (t, 0.0035) < 0.002 ? (i % 8 < 4 ? 1.0f : -1.0f) : 0.0f;
                break;
            case Signal::huge:
                key = i % 2 == 0 ? 1.0e30f : -1.0e30f;
                break;
            case Signal::programme:
            case Signal::bursts:
                break;
        }
        s.main.push_back (main);
        s.key.push_back (key);
    }
    // Every 997 samples from sample 301, the five values are taken in turn. Each goes into the key
    // at that sample and into the main input one sample later. The bound at + 1 < samples keeps
    // the main write in range.
    if (c.signal == Signal::bursts)
    {
        const float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
        auto which = 0;
        for (auto at = 301; at + 1 < samples; at += 997)
        {
            const auto value = values[which++ % 5];
            s.key[static_cast<std::size_t> (at)] = value;
            s.main[static_cast<std::size_t> (at + 1)] = value;
        }
    }
    return s;
}

// Settings stay changed until the next glide block. At block 3, threshold is -24 + 4 × 3 = -12,
// ratio 1.5 + 3 × 3 = 10.5, release 0.1 + 0.6 × 0 = 0.1, and make-up -3 + 2 × 3 = 3.
void applyChanges (SettingsSnapshot& s, Changes changes, int block)
{
    if (changes != Changes::glides || block % 7 != 3)
        return;
    s.comp_threshold_db = -24.0 + 4.0 * (block % 5);
    s.comp_ratio = 1.5 + 3.0 * (block % 4);
    s.comp_release = 0.1 + 0.6 * (block % 3);
    s.comp_makeup_db = -3.0 + 2.0 * (block % 4);
}

// Computed in double. An empty block divides by 1, not 0, and gives 0.
double rmsOf (const float* x, int n)
{
    auto sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / std::max (n, 1));
}

// Three compressors are fed the same settings and key: one through processBlock with output, one
// sample by sample as the reference, and one through processBlock with no output. All three must
// stay in step block after block.
void runCase (const Case& c)
{
    SCOPED_TRACE (c.name + " at " + std::to_string (c.rate) + " Hz");
    // Flushes denormals to zero for the whole run, so all three paths handle tiny values the same
    // way.
    const juce::ScopedNoDenormals noDenormals;

    auto settings = c.settings;
    Compressor block, reference, meterOnly;
    for (auto* compressor : { &block, &reference, &meterOnly })
    {
        compressor->prepare (static_cast<float> (c.rate));
        compressor->reset (settings);
    }
    // One scratch serves both block-path compressors, one after the other.
    auto scratch = std::make_unique<DynamicsBlockScratch>();

    const auto signals = makeSignals (c);
    const auto total = static_cast<int> (signals.main.size());
    std::vector<float> fast, slow;
    auto position = 0;
    for (int index = 0; position < total; ++index)
    {
        applyChanges (settings, c.changes, index);
        for (auto* compressor : { &block, &reference, &meterOnly })
            compressor->mapSettings (settings);

        // The last block is shortened to what remains of the signal.
        const auto wanted = c.blockSizes[static_cast<std::size_t> (index) % c.blockSizes.size()];
        const auto n = std::min (wanted, total - position);
        fast.assign (signals.main.begin() + position, signals.main.begin() + position + n);
        // The reference starts from a copy of the same input block.
        slow = fast;
        const auto* keys = signals.key.data() + position;

        block.processBlock (fast.data(), keys, n, *scratch);
        // A null output pointer asks for the state and meter only.
        meterOnly.processBlock (nullptr, keys, n, *scratch);
        for (int i = 0; i < n; ++i)
            slow[static_cast<std::size_t> (i)] = reference.process (slow[static_cast<std::size_t> (i)], keys[i]);

        // The loose checks run first, so a failure reports how far apart the paths are before the
        // exact comparisons.
        auto worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (static_cast<double> (fast[static_cast<std::size_t> (i)])
                                               - slow[static_cast<std::size_t> (i)]));
        // 80 dB below the block's level, never asked below 1e-7.
        ASSERT_LE (worst, std::max (1.0e-4 * rmsOf (slow.data(), n), 1.0e-7))
            << "block " << index << " at sample " << position;
        // Reductions must agree to within 0.01 dB.
        ASSERT_NEAR (block.getReductionDb(), reference.getReductionDb(), 0.01) << "block " << index;
        ASSERT_NEAR (meterOnly.getReductionDb(), reference.getReductionDb(), 0.01) << "block " << index;
        // With no samples, only the output is left out: the state moves on exactly as it does with them.
        ASSERT_EQ (meterOnly.getReductionDb(), block.getReductionDb()) << "block " << index;
        // The block path repeats the per-sample arithmetic: samples and meter match bit for bit.
        const auto at = firstDifference (fast.data(), slow.data(), n);
        // firstDifference returns -1 when the samples match. Clamping the index to 0 keeps the
        // failure message in range.
        ASSERT_EQ (at, -1) << "block " << index << ": " << fast[static_cast<std::size_t> (std::max (at, 0))]
                           << " against " << slow[static_cast<std::size_t> (std::max (at, 0))];
        ASSERT_EQ (bitsOf (block.getReductionDb()), bitsOf (reference.getReductionDb()))
            << "block " << index << ": " << block.getReductionDb() << " against " << reference.getReductionDb();
        // The paths must also agree on whether the compressor has settled.
        ASSERT_EQ (block.isSettled(), reference.isSettled()) << "block " << index;
        ASSERT_EQ (meterOnly.isSettled(), reference.isSettled()) << "block " << index;
        position += n;
    }
    // Heard from here on, sample by sample, it gives what the compressor that was heard gives.
    for (int i = 0; i < 64; ++i)
    {
        // The first 64 samples are reused as fresh input. Only equality between the two
        // compressors matters here.
        const auto x = signals.main[static_cast<std::size_t> (i)];
        const auto k = signals.key[static_cast<std::size_t> (i)];
        ASSERT_EQ (meterOnly.process (x, k), block.process (x, k)) << "sample " << i << " after the blocks";
    }
}
} // namespace

// Every case uses blocks of 128 at 48 kHz for 0.5 s.
TEST (CompressorBlock, EveryDetectorBlendAndRoutingMatchesThePerSamplePath)
{
    const Case cases[] {
        // The defaults: RMS and instantaneous levels blended.
        { "defaults", SettingsSnapshot {}, Signal::programme },
        { "rms, noise key", compressor (-24.0, 4.0, 0.4, false), Signal::noiseKey },
        // Peak detection at its calibration point: the instantaneous level alone.
        { "peak", withRouting (compressor (-20.0, 7.4, 0.1, true), 1, 0, 0), Signal::programme },
        // Half the peak weight: a blend of its own, and the settled attack.
        { "half peak weight", compressor (-16.0, 7.4, 0.3, true), Signal::noiseKey },
        { "fast attack",
          []
          {
              auto s = compressor (-30.0, 30.0, 0.3, true);
              s.comp_fast_attack = true;
              return s;
          }(),
          Signal::programme },
        // Each routing mode: low sensitivity, the quick-release thresholds, the eased output factor.
        { "filters to key", withRouting (compressor (-20.0, 4.0, 0.2, false), 1, 0, 0), Signal::noiseKey },
        { "dynamics before eq", withRouting (compressor (-26.0, 10.0, 0.3, false), 0, 0, 1), Signal::programme },
        { "dynamics before eq, peak", withRouting (compressor (-26.0, 10.0, 0.3, true), 1, 0, 1), Signal::noiseKey },
        { "eq to key", withRouting (compressor (-20.0, 4.0, 0.8, false), 0, 1, 0), Signal::programme },
        { "ratio 1", compressor (-40.0, 1.0, 0.4, false), Signal::programme },
        { "threshold above 0 with trim",
          []
          {
              auto s = compressor (6.0, 4.0, 0.4, false);
              s.input_trim_db = 6.0;
              return s;
          }(),
          Signal::programme },
    };
    for (const auto& c : cases)
        runCase (c);
}

TEST (CompressorBlock, BaselineFormsMatchThePerSamplePathToo)
{
    // Processors without AVX2 take the baseline forms (four floats a vector) throughout: the same
    // cases through them.
    struct BaselineForms
    {
        // Turns off AVX2 dispatch for this test. The destructor turns it back on when the test
        // ends, even when an assertion returns early.
        BaselineForms() { kernels::allowAvx2 (false); }
        ~BaselineForms() { kernels::allowAvx2 (true); }
    } baselineForms;
    // 1.5 s covers several loud-then-silent rounds of the deep-then-silence key.
    Case quick { "quick release", compressor (-20.0, 1000.0, 0.1, false), Signal::deepThenSilence };
    quick.seconds = 1.5;
    Case settling { "settling, peak", compressor (-20.0, 7.4, 0.3, true), Signal::gaps };
    // Block sizes that do not divide the 3.5 ms gap pattern, so settling falls at different points
    // inside blocks.
    settling.blockSizes = { 256, 200, 77 };
    Case glides { "glides, odd blocks", compressor (-20.0, 7.4, 0.3, true), Signal::noiseKey, Changes::glides };
    glides.blockSizes = { 7, 1, 64, 5 };
    const Case cases[] {
        { "defaults", SettingsSnapshot {}, Signal::programme },
        { "rms, noise key", compressor (-24.0, 4.0, 0.4, false), Signal::noiseKey },
        { "half peak weight", compressor (-16.0, 7.4, 0.3, true), Signal::noiseKey },
        { "dynamics before eq, peak", withRouting (compressor (-26.0, 10.0, 0.3, true), 1, 0, 1), Signal::noiseKey },
        { "eq to key", withRouting (compressor (-20.0, 4.0, 0.8, false), 0, 1, 0), Signal::programme },
        { "bursts, peak", compressor (-20.0, 7.4, 0.4, true), Signal::bursts },
        quick,
        settling,
        glides,
    };
    for (const auto& c : cases)
        runCase (c);
}

TEST (CompressorBlock, DipQuickReleaseGlidesAndBurstsMatchThePerSamplePath)
{
    // A threshold of -3 dB, so the first loud transient after silence is what reduces the gain.
    Case dip { "first-transient dip", compressor (-3.0, 4.0, 0.8, false), Signal::silentThenLoud };
    Case dipFast { "first-transient dip, fast attack", compressor (0.0, 3.0, 2.0, false), Signal::silentThenLoud };
    dipFast.settings.comp_fast_attack = true;
    Case quick { "quick release", compressor (-20.0, 1000.0, 0.1, false), Signal::deepThenSilence };
    quick.seconds = 1.5;
    Case quickPeak { "quick release, peak", withRouting (compressor (-20.0, 1000.0, 0.4, true), 1, 0, 0),
                     Signal::deepThenSilence };
    quickPeak.seconds = 1.5;
    Case settling { "settling, peak", compressor (-20.0, 7.4, 0.3, true), Signal::gaps };
    settling.blockSizes = { 256, 200, 77 };
    Case glides { "glides", compressor (-20.0, 4.0, 0.4, false), Signal::noiseKey, Changes::glides };
    glides.seconds = 2.0;
    Case glidesPeak { "glides, peak", compressor (-20.0, 4.0, 0.4, true), Signal::programme, Changes::glides };
    glidesPeak.seconds = 2.0;
    Case bursts { "bursts", compressor (-20.0, 4.0, 0.4, false), Signal::bursts };
    Case burstsPeak { "bursts, peak", compressor (-20.0, 7.4, 0.4, true), Signal::bursts };
    // Each case runs on its own, with fresh compressors.
    for (const auto& c : { dip, dipFast, quick, quickPeak, settling, glides, glidesPeak, bursts, burstsPeak })
        runCase (c);
}

TEST (CompressorBlock, EveryBlockSizeMatchesThePerSamplePath)
{
    // Each size pattern runs twice: gliding peak settings on a noise key, then the first-transient
    // dip. The name uses only the first size, so { 7, 1, 64, 5 } is "blocks of 7".
    for (const auto& sizes :
         std::vector<std::vector<int>> { { 1 }, { 3 }, { 7, 1, 64, 5 }, { 32 }, { 256 }, { 255, 2 }, { 129, 31, 1 } })
    {
        Case c { "blocks of " + std::to_string (sizes.front()), compressor (-20.0, 7.4, 0.3, true), Signal::noiseKey,
                 Changes::glides };
        c.blockSizes = sizes;
        runCase (c);
        c.settings = compressor (-3.0, 4.0, 0.8, false);
        c.signal = Signal::silentThenLoud;
        runCase (c);
    }
}

TEST (CompressorBlock, LongRunsAtTheRateExtremesStayOnThePerSamplePath)
{
    // At 768 kHz, 3 s is already 2,304,000 samples; the other rates run 20 s.
    for (const auto rate : { 8000.0, 44100.0, 768000.0 })
        for (const auto peak : { false, true })
        {
            Case c { peak ? "peak" : "rms", withRouting (compressor (-18.0, 6.0, 0.4, peak), 0, 0, 1),
                     Signal::noiseKey };
            c.rate = rate;
            c.seconds = rate > 100000.0 ? 3.0 : 20.0;
            c.blockSizes = { 256 };
            runCase (c);
        }
}

TEST (CompressorBlock, AKeyAtItsLimitThroughoutMatchesThePerSamplePath)
{
    // The detector's power settles at its highest (1e38 and a little) and stays finite, however
    // slow its window at the rate extremes.
    for (const auto rate : { 8000.0, 768000.0 })
        for (const auto peak : { false, true })
        {
            // Runs are short because every sample carries the extreme key.
            Case c { peak ? "peak" : "rms", compressor (-18.0, 6.0, 0.4, peak), Signal::huge };
            c.rate = rate;
            c.seconds = rate > 100000.0 ? 0.2 : 1.0;
            c.blockSizes = { 256 };
            runCase (c);
        }
}

TEST (CompressorBlock, PairsMatchThePerSamplePath)
{
    // Lane pairs run through one block run: a linked pair (equal compressors, one key), lanes
    // whose settings differ for a while before they agree, lanes with keys of their own, and a
    // pair whose first lane's output nobody hears.
    struct PairCase
    {
        // One pair of lanes processed together. The first lane always keeps its own settings.
        std::string name;
        SettingsSnapshot first, second;
        bool sameKeys;
        int agreeFrom; // from this block on the second lane takes the first lane's settings
        bool firstHeard;
    };
    const auto rms = compressor (-20.0, 4.0, 0.4, false);
    const auto peak = withRouting (compressor (-20.0, 7.4, 0.3, true), 1, 0, 0);
    // 1 << 30 blocks are never reached, so the lanes never agree.
    const PairCase cases[] {
        { "linked", rms, rms, true, 0, true },
        { "linked, peak", peak, peak, true, 0, true },
        { "linked, the first unheard", peak, peak, true, 0, false },
        { "settings agree later", rms, compressor (-30.0, 10.0, 0.4, false), true, 40, true },
        { "peak settings agree later", peak, compressor (-20.0, 7.4, 1.0, true), true, 40, true },
        { "keys of their own", peak, peak, false, 0, true },
        { "keys of their own, the first unheard", peak, peak, false, 0, false },
        // Left and right lanes set apart for the whole run, each with its own key.
        { "lanes apart", rms, compressor (-30.0, 10.0, 0.8, true), false, 1 << 30, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::ScopedNoDenormals noDenormals;
        // Both signal sets come from the same seed and the same programme. Only the second set's
        // key differs: it is the gaps key.
        Case signalCase { c.name, c.first, Signal::noiseKey };
        signalCase.seconds = 1.0;
        const auto signals = makeSignals (signalCase);
        signalCase.signal = Signal::gaps;
        const auto otherSignals = makeSignals (signalCase);

        Compressor fastA, fastB, referenceA, referenceB;
        for (auto* compressor : { &fastA, &fastB, &referenceA, &referenceB })
            compressor->prepare (48000.0f);
        fastA.reset (c.first);
        referenceA.reset (c.first);
        // With agreeFrom 0, the second lane starts from the first lane's settings.
        fastB.reset (c.agreeFrom == 0 ? c.first : c.second);
        referenceB.reset (c.agreeFrom == 0 ? c.first : c.second);
        auto scratchA = std::make_unique<DynamicsBlockScratch>();
        auto scratchB = std::make_unique<DynamicsBlockScratch>();

        constexpr int n = 128;
        std::vector<float> mainA, mainB, expectedA, expectedB;
        const auto total = static_cast<int> (signals.main.size());
        // Only whole 128-sample blocks are run. One second at 48 kHz is exactly 375 of them.
        for (int block = 0; (block + 1) * n <= total; ++block)
        {
            const auto secondSettings = block >= c.agreeFrom ? c.first : c.second;
            fastA.mapSettings (c.first);
            referenceA.mapSettings (c.first);
            fastB.mapSettings (secondSettings);
            referenceB.mapSettings (secondSettings);

            const auto at = static_cast<std::size_t> (block * n);
            const auto* keysA = signals.key.data() + at;
            // With sameKeys, both lanes read the very same key buffer.
            const auto* keysB = c.sameKeys ? keysA : otherSignals.key.data() + at;
            mainA.assign (signals.main.begin() + static_cast<long> (at),
                          signals.main.begin() + static_cast<long> (at) + n);
            mainB.assign (otherSignals.main.begin() + static_cast<long> (at),
                          otherSignals.main.begin() + static_cast<long> (at) + n);
            expectedA = mainA;
            expectedB = mainB;

            // The first lane's output is null when it is unheard. The second lane always writes
            // its output.
            Compressor::processBlockPair (fastA, fastB, c.firstHeard ? mainA.data() : nullptr, mainB.data(), keysA,
                                          keysB, n, *scratchA, *scratchB);
            for (int i = 0; i < n; ++i)
            {
                const auto u = static_cast<std::size_t> (i);
                expectedA[u] = referenceA.process (expectedA[u], keysA[i]);
                expectedB[u] = referenceB.process (expectedB[u], keysB[i]);
            }

            for (int i = 0; i < n; ++i)
            {
                const auto u = static_cast<std::size_t> (i);
                if (c.firstHeard)
                {
                    ASSERT_NEAR (mainA[u], expectedA[u], std::max (1.0e-4 * rmsOf (expectedA.data(), n), 1.0e-7))
                        << "block " << block;
                }
                ASSERT_NEAR (mainB[u], expectedB[u], std::max (1.0e-4 * rmsOf (expectedB.data(), n), 1.0e-7))
                    << "block " << block;
            }
            ASSERT_NEAR (fastA.getReductionDb(), referenceA.getReductionDb(), 0.01) << "block " << block;
            ASSERT_NEAR (fastB.getReductionDb(), referenceB.getReductionDb(), 0.01) << "block " << block;
            if (c.firstHeard)
            {
                ASSERT_EQ (firstDifference (mainA.data(), expectedA.data(), n), -1) << "block " << block;
            }
            ASSERT_EQ (firstDifference (mainB.data(), expectedB.data(), n), -1) << "block " << block;
            ASSERT_EQ (bitsOf (fastA.getReductionDb()), bitsOf (referenceA.getReductionDb())) << "block " << block;
            ASSERT_EQ (bitsOf (fastB.getReductionDb()), bitsOf (referenceB.getReductionDb())) << "block " << block;
        }
    }
}

TEST (CompressorBlock, SamplesHeardAfterAnUnheardRunTakeTheGainOfThePerSamplePath)
{
    // Heard sample by sample with one make-up, run unheard over blocks while the make-up moves to
    // another, then heard again: each sample as on the per-sample path.
    const juce::ScopedNoDenormals noDenormals;
    // A ratio of 1 means no reduction, so the 6 dB make-up is the only gain the output shows.
    auto settings = compressor (-20.0, 1.0, 0.4, false);
    settings.comp_makeup_db = 6.0;
    Compressor mixed, reference;
    for (auto* c : { &mixed, &reference })
    {
        c->prepare (48000.0f);
        c->reset (settings);
    }
    auto scratch = std::make_unique<DynamicsBlockScratch>();
    const auto key = [] (int i) { return i % 48 < 24 ? 0.5f : -0.5f; };
    // 4800 samples is 0.1 s at 48 kHz, heard with the 6 dB make-up.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (bitsOf (mixed.process (0.5f, key (i))), bitsOf (reference.process (0.5f, key (i)))) << i;

    // The make-up drops to 0 dB while the mixed compressor runs unheard: 75 blocks of 64 with null
    // output. The reference keeps processing sample by sample.
    settings.comp_makeup_db = 0.0;
    mixed.mapSettings (settings);
    reference.mapSettings (settings);
    std::vector<float> keys (64);
    for (int start = 0; start < 4800; start += 64)
    {
        for (int i = 0; i < 64; ++i)
            keys[static_cast<std::size_t> (i)] = key (start + i);
        mixed.processBlock (nullptr, keys.data(), 64, *scratch);
        for (const auto k : keys)
            reference.process (0.5f, k);
    }
    // Heard again, each sample must match the reference bit for bit. The unheard run must
    // therefore have carried the make-up change exactly as the per-sample path did.
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (bitsOf (mixed.process (0.5f, key (i))), bitsOf (reference.process (0.5f, key (i))))
            << "sample " << i;
}
