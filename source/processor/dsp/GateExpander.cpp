#include "processor/dsp/GateExpander.h"

#include "processor/dsp/BlockMath.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/OnePoleHighPass.h"
#include "processor/dsp/WideVectors.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quenfold::trell::processor
{
namespace
{
using namespace dynamics;

using Vec = xsimd::batch<float>;
constexpr auto kWidth = static_cast<int> (Vec::size);
constexpr auto kLargestFloat = std::numeric_limits<float>::max();

float limitCoefficient (float c) noexcept
{
    return std::isfinite (c) ? std::clamp (c, 0.0f, kLargestBelowOne) : 0.0f;
}

uint32_t bitsOf (float x) noexcept
{
    return std::bit_cast<uint32_t> (x);
}

// |k| (0 for a key that is not finite) and its share (1 - c) |k| in the peak's release.
void keyMagnitudes (const float* keys, float* magnitudes, float* shares, float rest, int n) noexcept
{
    const Vec largest (kLargestFloat);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const auto k = xsimd::abs (Vec::load_unaligned (keys + i));
        const auto h = xsimd::select (k <= largest, k, Vec (0.0f));
        h.store_unaligned (magnitudes + i);
        (Vec (rest) * h).store_unaligned (shares + i);
    }
    for (; i < n; ++i)
    {
        const auto m = std::isfinite (keys[i]) ? std::abs (keys[i]) : 0.0f;
        magnitudes[i] = m;
        shares[i] = rest * m;
    }
}

// Samples times their gains (one gain for all without gains), 0 for a sample that is not finite.
void applyGains (float* samples, const float* gains, float gain, int n) noexcept
{
    const Vec largest (kLargestFloat);
    int i = 0;
    if (gains != nullptr)
    {
        for (; i + kWidth <= n; i += kWidth)
        {
            const auto x = Vec::load_unaligned (samples + i);
            xsimd::select (xsimd::abs (x) <= largest, Vec::load_unaligned (gains + i) * x, Vec (0.0f))
                .store_unaligned (samples + i);
        }
    }
    else
    {
        const Vec g (gain);
        for (; i + kWidth <= n; i += kWidth)
        {
            const auto x = Vec::load_unaligned (samples + i);
            xsimd::select (xsimd::abs (x) <= largest, g * x, Vec (0.0f)).store_unaligned (samples + i);
        }
    }
    for (; i < n; ++i)
    {
        const auto x = samples[i];
        samples[i] = std::isfinite (x) ? (gains != nullptr ? gains[i] : gain) * x : 0.0f;
    }
}

// The end of the run of values from i on with the given bits.
int runEnd (const float* x, int i, int count, uint32_t bits) noexcept
{
    using Bits = xsimd::batch<int32_t>;
    const Bits b (static_cast<int32_t> (bits));
    for (; i + kWidth <= count; i += kWidth)
        if (! xsimd::all (xsimd::bitwise_cast<Bits> (Vec::load_unaligned (x + i)) == b))
            break;
    while (i < count && bitsOf (x[i]) == bits)
        ++i;
    return i;
}

// The lowest and highest of a block's key peaks, and whether all its keys are finite.
struct PeakSpan
{
    float low;
    float high;
    bool allFinite;
};

PeakSpan peakSpan (const float* keys, const float* peaks, int n) noexcept
{
    const Vec largest (kLargestFloat);
    auto lowest = Vec (std::numeric_limits<float>::infinity());
    auto highest = Vec (0.0f);
    auto finite = xsimd::batch_bool<float> (true);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const auto p = Vec::load_unaligned (peaks + i);
        lowest = xsimd::min (lowest, p);
        highest = xsimd::max (highest, p);
        finite = finite & (xsimd::abs (Vec::load_unaligned (keys + i)) <= largest);
    }
    alignas (16) float lows[kWidth];
    alignas (16) float highs[kWidth];
    lowest.store_aligned (lows);
    highest.store_aligned (highs);
    PeakSpan span { *std::min_element (lows, lows + kWidth), *std::max_element (highs, highs + kWidth),
                    xsimd::all (finite) };
    for (; i < n; ++i)
    {
        span.low = std::min (span.low, peaks[i]);
        span.high = std::max (span.high, peaks[i]);
        span.allFinite = span.allFinite && std::isfinite (keys[i]);
    }
    return span;
}

#if XSIMD_WITH_SSE2 && defined(__GNUC__)
    #define QUENFOLD_WIDE_PEAKS 1

// The lowest peak and whether every key is finite, eight samples at a time where
// blockmath::wideVectors says the processor runs them; gives where the rest starts.
QUENFOLD_AVX2 int lowestPeakWide (const float* keys, const float* peaks, int n, float& low, bool& allFinite) noexcept
{
    using vec8::set;
    auto lowest = set (std::numeric_limits<float>::infinity());
    auto finite = _mm256_cmp_ps (lowest, lowest, _CMP_EQ_OQ);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        lowest = _mm256_min_ps (lowest, _mm256_loadu_ps (peaks + i));
        const auto magnitude = _mm256_andnot_ps (set (-0.0f), _mm256_loadu_ps (keys + i));
        finite = _mm256_and_ps (finite, _mm256_cmp_ps (magnitude, set (kLargestFloat), _CMP_LE_OQ));
    }
    alignas (32) float lows[8];
    _mm256_store_ps (lows, lowest);
    low = *std::min_element (lows, lows + 8);
    allFinite = _mm256_movemask_ps (finite) == 0xff;
    return i;
}
#endif

// peakSpan's lowest peak and finiteness (its highest peak left out where it is quicker so).
PeakSpan lowestPeak (const float* keys, const float* peaks, int n) noexcept
{
#if QUENFOLD_WIDE_PEAKS
    if (blockmath::wideVectors())
    {
        PeakSpan span { 0.0f, 0.0f, true };
        auto i = lowestPeakWide (keys, peaks, n, span.low, span.allFinite);
        for (; i < n; ++i)
        {
            span.low = std::min (span.low, peaks[i]);
            span.allFinite = span.allFinite && std::isfinite (keys[i]);
        }
        return span;
    }
#endif
    return peakSpan (keys, peaks, n);
}

// Key peak from which the gate level is margin dB above (or below) a level, with a margin far
// wider than the few float steps by which the level can be off in its conversion.
float peakForLevel (double levelDb, double constantDb, double marginDb) noexcept
{
    return static_cast<float> (std::pow (10.0, (levelDb - constantDb + marginDb) / 20.0));
}

// A peak no finite peak reaches: the side it bounds is never taken.
constexpr float kNever = std::numeric_limits<float>::infinity();

// Weight of the one calibrated gate setting whose filtered key needs a narrower hysteresis,
// a quicker attack and a shorter hold at high rates.
float calibratedSpecialWeight (float rate, float T, float range, float release, float hold,
                               const parameters::SettingsSnapshot& s) noexcept
{
    if (s.gate_mode != GateComputer::kGate || s.filters_to_input != 1 || s.filters_to_sidechain == 1)
        return 0.0f;
    if (! std::isfinite (rate) || ! std::isfinite (T) || ! std::isfinite (range) || ! std::isfinite (release)
        || ! std::isfinite (hold))
        return 0.0f;
    return clamp01 (1.0f - std::abs (T - 1.9f) / 0.2f) * clamp01 ((rate - 48000.0f) / 48000.0f)
           * clamp01 (1.0f - std::abs (range - 9.9f)) * clamp01 (1.0f - std::abs (release - 0.1f) / 0.05f)
           * clamp01 (1.0f - 2.0f * std::abs (hold - 2.0f));
}

float expanderLevelOffset (float T, float range) noexcept
{
    auto v = 0.0f;
    if (! (range > 0.0f))
        v = 0.0f;
    else if (range <= 15.7f)
        v = range / 15.7f * 4.0f;
    else if (range <= 24.8f)
        v = (range - 15.7f) / 9.1f * 1.5f + 4.0f;
    else if (range < 40.0f)
        v = 5.5f - 0.5f * (range - 24.8f) / 15.2f;
    else
        v = 5.0f;
    return std::isfinite (T) ? v * clamp01 (0.5f * (T + 12.0f)) : 0.0f;
}

// Closeness of the gate settings to one of its calibration points.
float calibrationWeight (float T, float range) noexcept
{
    if (! std::isfinite (T) || ! std::isfinite (range))
        return 0.0f;
    constexpr float points[4][2] { { 1.9f, 9.9f }, { -7.2f, 19.6f }, { -8.9f, 7.9f }, { -9.5f, 5.4f } };
    auto weight = 0.0f;
    for (const auto& p : points)
        weight = std::max (weight, clamp01 (1.0f - 4.0f * std::abs (T - p[0]))
                                       * clamp01 (1.0f - 4.0f * std::abs (range - p[1])));
    return weight;
}
} // namespace

//==============================================================================
GateComputer::GateComputer()
{
    thresholdRamp.snapToTarget();
    rangeRamp.snapToTarget();
}

void GateComputer::prepare (float rate) noexcept
{
    thresholdRamp.prepare (rate);
    rangeRamp.prepare (rate);
}

void GateComputer::setParameters (float thresholdDb, float rangeDb, int32_t mode, float hysteresis) noexcept
{
    threshold = std::isfinite (thresholdDb) ? std::clamp (thresholdDb, -60.0f, 10.0f) : -60.0f;
    range = std::isfinite (rangeDb) ? std::clamp (rangeDb, 0.0f, 40.0f) : 0.0f;
    gateMode = mode == kGate ? kGate : kExpander;
    hysteresisDb = std::isfinite (hysteresis) ? std::clamp (hysteresis, 0.0f, kMaxHysteresisDb) : kMaxHysteresisDb;
    scaledRange = kRangeScale * range;
    thresholdRamp.setTarget (threshold);
    rangeRamp.setTarget (scaledRange);
}

void GateComputer::reset() noexcept
{
    thresholdRamp.snapToTarget();
    rangeRamp.snapToTarget();
    currentThreshold = thresholdRamp.getCurrent();
    currentRange = rangeRamp.getCurrent();
    lastLevelDb = -300.0f;
    outputDb = 0.0f;
    open = closing = false;
}

float GateComputer::process (float levelDb) noexcept
{
    currentThreshold = thresholdRamp.next();
    currentRange = rangeRamp.next();
    const auto c = currentThreshold;
    const auto f = currentRange;

    auto result = 0.0f;
    if (gateMode == kExpander)
    {
        open = levelDb >= c;
        result = open ? 0.0f : std::max (-f, levelDb - c);
    }
    else if (levelDb >= c + kOpenOffsetDb)
    {
        open = true;
        closing = false;
    }
    else
    {
        const auto closeLevel = c + kOpenOffsetDb - hysteresisDb;
        if (! (open && levelDb >= closeLevel))
        {
            if (open)
                closing = true;
            open = false;

            if (! closing)
            {
                result = -f;
            }
            else if (levelDb >= closeLevel)
            {
                closing = false;
                result = -f;
            }
            else
            {
                // Below the close level the gain falls at 20 dB per dB down to the range.
                const auto y = levelDb - (closeLevel - kClosingMarginDb);
                if (y < 0.0f)
                {
                    result = y * kClosingSlope;
                    if (result <= -f)
                    {
                        result = -f;
                        closing = false;
                    }
                }
            }
        }
    }

    outputDb = result;
    lastLevelDb = levelDb;
    return result;
}

int GateComputer::processBlock (float* levelsToGains, int count, bool watchOpen, float lastLevel) noexcept
{
    auto firstOpen = -1;
    int i = 0;
    // The expander keeps no state from one sample to the next: while its threshold or range
    // glides, every sample's gain is worked out side by side.
    if (gateMode == kExpander && isGliding() && count > 0)
    {
        firstOpen = expanderBlock (levelsToGains, count, watchOpen);
        i = count;
    }
    while (i < count)
    {
        const auto level = levelsToGains[i];
        const auto wasOpen = open;
        const auto wasClosing = closing;
        const auto result = process (level);
        levelsToGains[i] = result;
        if (watchOpen && firstOpen < 0 && open)
            firstOpen = i;
        ++i;

        // Settled and unmoved by this level, the computer gives the same for as long as it repeats.
        if (open == wasOpen && closing == wasClosing && ! isGliding())
        {
            const auto end = runEnd (levelsToGains, i, count, bitsOf (level));
            std::fill (levelsToGains + i, levelsToGains + end, result);
            i = end;
        }
    }
    if (count > 0)
        lastLevelDb = lastLevel;
    return firstOpen;
}

int GateComputer::expanderBlock (float* levelsToGains, int count, bool watchOpen) noexcept
{
    constexpr int kChunk = 64;
    alignas (16) float thresholds[static_cast<std::size_t> (kChunk)];
    alignas (16) float ranges[static_cast<std::size_t> (kChunk)];
    auto firstOpen = -1;
    for (int start = 0; start < count; start += kChunk)
    {
        const auto n = std::min (kChunk, count - start);
        thresholdRamp.nextBlock (thresholds, n);
        rangeRamp.nextBlock (ranges, n);
        auto* io = levelsToGains + start;
        const auto lastLevel = io[n - 1];
        int i = 0;
        for (; i + kWidth <= n; i += kWidth)
        {
            const auto level = Vec::load_unaligned (io + i);
            const auto c = Vec::load_unaligned (thresholds + i);
            const auto isOpen = level >= c;
            if (watchOpen && firstOpen < 0 && xsimd::any (isOpen))
                for (int j = 0; j < kWidth && firstOpen < 0; ++j)
                    if (io[i + j] >= thresholds[i + j])
                        firstOpen = start + i + j;
            // std::max (-f, level - c), lane for lane.
            const auto below = level - c;
            const auto floor = -Vec::load_unaligned (ranges + i);
            xsimd::select (isOpen, Vec (0.0f), xsimd::select (floor < below, below, floor)).store_unaligned (io + i);
        }
        for (; i < n; ++i)
        {
            const auto level = io[i];
            const auto isOpen = level >= thresholds[i];
            if (watchOpen && firstOpen < 0 && isOpen)
                firstOpen = start + i;
            io[i] = isOpen ? 0.0f : std::max (-ranges[i], level - thresholds[i]);
        }
        // The last sample's state, as process leaves it.
        const auto last = n - 1;
        currentThreshold = thresholds[last];
        currentRange = ranges[last];
        open = lastLevel >= thresholds[last];
        outputDb = io[last];
    }
    return firstOpen;
}

bool GateComputer::opensThroughout (float lowestLevelDb, int count) const noexcept
{
    // The threshold glides along a line, so it is highest at one end of the block. The margin, far
    // wider than the few float steps by which a level can be off in its conversion, keeps the
    // level of every peak above the lowest at or above the opening level too.
    auto highest = std::max (thresholdRamp.valueAhead (0), thresholdRamp.valueAhead (count - 1));
    if (gateMode == kGate)
        highest += kOpenOffsetDb;
    return lowestLevelDb >= highest + 0.01f;
}

void GateComputer::passOpen (int count, float lastLevel) noexcept
{
    thresholdRamp.skip (count);
    rangeRamp.skip (count);
    currentThreshold = thresholdRamp.getCurrent();
    currentRange = rangeRamp.getCurrent();
    open = true;
    if (gateMode == kGate)
        closing = false;
    outputDb = 0.0f;
    lastLevelDb = lastLevel;
}

//==============================================================================
void GateEnvelope::prepare (float rate) noexcept
{
    sampleRate = rate;
    prepared = true;
    recomputeCoefficients();
    reset();
}

void GateEnvelope::setParameters (bool fast, float attackMilliseconds, float releaseSeconds,
                                  float holdTimeSeconds) noexcept
{
    fastAttack = fast;
    attackMs = attackMilliseconds;
    release = releaseSeconds;
    holdSeconds = holdTimeSeconds;
    recomputeCoefficients();
}

void GateEnvelope::recomputeCoefficients() noexcept
{
    const auto rate = static_cast<double> (sampleRate);
    attackInUseMs = fastAttack ? fastAttackMs : attackMs;
    if (attackInputs.changed ({ attackInUseMs, sampleRate }))
    {
        attackCoefficient = coefficientForMs (attackInUseMs, rate);
        attackStep = limitCoefficient (attackCoefficient);
    }
    if (releaseInputs.changed ({ release, releaseFactor, sampleRate }))
    {
        releaseCoefficient = coefficientForMs (static_cast<double> (release) * 1000.0 * releaseFactor, rate);
        releaseStep = limitCoefficient (releaseCoefficient);
    }
    holdSamples = static_cast<uint64_t> (std::ceil (rate * static_cast<double> (holdSeconds)));
    holdCounter = std::min (holdCounter, holdSamples);
}

void GateEnvelope::reset() noexcept
{
    gainDb = 0.0f;
    holdCounter = 0;
    target = 0.0f;
    lastOutputDb = 0.0f;
    state = steady;
}

float GateEnvelope::process (float targetDb) noexcept
{
    target = std::isfinite (targetDb) ? std::min (targetDb, 0.0f) : 0.0f;
    auto coefficient = 0.0f;
    if (target >= gainDb)
    {
        holdCounter = holdSamples;
        state = target > gainDb ? opening : steady;
        coefficient = attackStep;
    }
    else if (holdCounter > 0)
    {
        --holdCounter;
        state = holding;
        return lastOutputDb = gainDb;
    }
    else
    {
        state = closing;
        coefficient = releaseStep;
    }

    gainDb = (1.0f - coefficient) * target + coefficient * gainDb;
    return lastOutputDb = gainDb;
}

void GateEnvelope::processBlock (float* targetsToStates, int count) noexcept
{
    int i = 0;
    while (i < count)
    {
        const auto targetDb = targetsToStates[i];
        const auto before = bitsOf (gainDb);
        const auto out = std::min (process (targetDb), 0.0f);
        targetsToStates[i++] = out;
        if (bitsOf (gainDb) != before)
            continue;

        // An unmoved state repeats for as long as its target does; a hold counts down first.
        auto end = runEnd (targetsToStates, i, count, bitsOf (targetDb));
        if (state == holding)
        {
            end = i + static_cast<int> (std::min (holdCounter, static_cast<uint64_t> (end - i)));
            holdCounter -= static_cast<uint64_t> (end - i);
        }
        std::fill (targetsToStates + i, targetsToStates + end, out);
        i = end;
    }
}

//==============================================================================
GateExpander::GateExpander()
{
    mapSettings (parameters::SettingsSnapshot {}, 0.0f);
    computer.reset();
}

void GateExpander::prepare (float rate) noexcept
{
    sampleRate = rate;
    specialDecayCoefficient = static_cast<float> (std::exp (-1.0 / (0.5 * static_cast<double> (rate))));
    computer.prepare (rate);
    keyPeakCoefficient = static_cast<float> (std::exp (-1.0 / (0.012 * static_cast<double> (rate))));
    keyPeak = 0.0f;
    keyPeakDb = -400.0f;
    followedKeys = nullptr;
    envelope.prepare (rate);
}

void GateExpander::reset (const parameters::SettingsSnapshot& settings, float compressorDipDepthDb) noexcept
{
    // The key follower starts from silence too, so a reset never finds the gate already open.
    keyPeak = 0.0f;
    keyPeakDb = -400.0f;
    followedKeys = nullptr;
    envelope.reset();
    openedOnce = false;
    samplesSinceSettings = 0;
    specialOffsetDb = 0.0f;
    mapSettings (settings, compressorDipDepthDb);
    computer.reset();
    gateGainDb = 0.0f;
    gain = 1.0f;
}

void GateExpander::mapSettings (const parameters::SettingsSnapshot& s, float compressorDipDepthDb) noexcept
{
    envelopeInputs = { static_cast<float> (s.gate_threshold_db), static_cast<float> (s.gate_release_s),
                       static_cast<float> (s.gate_hold_s), s.filters_to_sidechain == 1, s.gate_fast_attack };

    const auto T = static_cast<float> (s.gate_threshold_db);
    const auto range = static_cast<float> (s.gate_range_db);
    const auto release = static_cast<float> (s.gate_release_s);
    const auto hold = static_cast<float> (s.gate_hold_s);
    const auto w = calibratedSpecialWeight (sampleRate, T, range, release, hold, s);
    specialWeight = w;

    computer.setParameters (T, range, s.gate_mode, 4.76f - 4.71f * w);

    if (computer.getMode() == GateComputer::kExpander)
    {
        levelOffsetDb = expanderLevelOffset (T, range);
        gainScale = 1.0f;
    }
    else
    {
        const auto P = calibrationWeight (T, range);
        const auto c = clamp01 ((T + 18.0f) / 3.0f);
        levelOffsetDb = P * c * 3.42f;
        if (! (range > 0.0f) || exactlyEqual (P, 0.0f) || exactlyEqual (c, 0.0f))
        {
            gainScale = 1.0f;
        }
        else
        {
            const auto X = range <= 3.5f ? 0.0f : 1.0f - std::exp ((range - 3.5f) / -6.0f);
            gainScale = 1.0f + P * c * (X - 1.0f);
        }
    }
    levelConstantDb = 23.486f - levelOffsetDb + 0.1f * w;
    targetScale = 1.2145543f * gainScale;

    specialCase = computer.getMode() == GateComputer::kExpander && s.gate_fast_attack && T >= -15.0f && T <= -12.0f
                  && range >= 25.0f && range <= 35.0f;
    if (samplesSinceSettings == 0)
        specialOffsetDb = specialCase ? std::min (0.0f, -10.0f - 1.2f * std::min (compressorDipDepthDb, 0.0f)) : 0.0f;

    updateEnvelopeParameters();
}

void GateExpander::updateEnvelopeParameters() noexcept
{
    const auto T = envelopeInputs.threshold;
    const auto rel = envelopeInputs.release;
    const auto hold = envelopeInputs.hold;
    const auto w = specialWeight;
    const auto filteredKey = envelopeInputs.filteredKey;
    const auto highExpander =
        computer.getMode() == GateComputer::kExpander && exactlyEqual (clamp01 ((T + 12.0f) / 2.0f), 1.0f);

    // Once the gate has opened (and always for a high expander threshold) it releases slower.
    const auto h = filteredKey ? 2.6483052f : 3.4322035f;
    const auto releaseValue = openedOnce || highExpander ? std::min ((w * (0.70621467f - h) + h) * rel, 4.0f) : rel;

    const auto m = filteredKey ? 0.1135f : 0.106f;
    const auto holdFactor = highExpander && ! openedOnce ? 0.0f : w * (0.011f - m) + m;
    const auto holdTime = holdFactor * hold;

    envelope.setParameters (envelopeInputs.fastAttack, 0.5f * std::clamp (1.0f - 0.5f * w, 0.1f, 2.0f),
                            std::isfinite (releaseValue) ? std::clamp (releaseValue, 0.05f, 4.0f) : 0.2f,
                            std::isfinite (holdTime) && holdTime >= 0.0f ? std::min (holdTime, 4.0f) : 0.0f);
}

float GateExpander::process (float sample, float key) noexcept
{
    // Key peak: instant attack, 12 ms release.
    auto h = std::isfinite (key) ? std::abs (key) : 0.0f;
    if (h < keyPeak)
        h = (1.0f - keyPeakCoefficient) * h + keyPeakCoefficient * keyPeak;
    keyPeak = h;
    keyPeakDb = blockmath::decibels (h);

    auto level = -300.0f;
    if (std::isfinite (key))
    {
        level = keyPeakDb + levelConstantDb;
        if (! exactlyEqual (specialWeight, 0.0f))
            level += (blockmath::decibels (std::abs (key)) - keyPeakDb) * 0.05f * specialWeight;
        if (! std::isfinite (level))
            level = -300.0f;
    }

    auto target = computer.process (level) * targetScale;
    if (specialCase)
    {
        specialOffsetDb *= specialDecayCoefficient;
        target += specialOffsetDb;
    }
    ++samplesSinceSettings;

    if (! openedOnce && computer.isOpen())
    {
        openedOnce = true;
        updateEnvelopeParameters();
    }

    const auto state = std::min (envelope.process (target), 0.0f);
    if (! exactlyEqual (state, gateGainDb))
    {
        gateGainDb = state;
        gain = blockmath::gainFromDecibels (state);
    }
    return std::isfinite (sample) ? gain * sample : 0.0f;
}

//==============================================================================
float GateExpander::exactLevel (float peak) const noexcept
{
    const auto level = blockmath::decibels (peak) + levelConstantDb;
    return std::isfinite (level) ? level : -300.0f;
}

void GateExpander::updateBounds() noexcept
{
    const auto c = computer.getThreshold();
    const auto f = computer.getScaledRange();
    const auto mode = computer.getMode();
    const auto hysteresis = computer.getHysteresisDb();
    auto& b = bounds;
    if (b.mode == mode && exactlyEqual (b.threshold, c) && exactlyEqual (b.range, f)
        && exactlyEqual (b.constantDb, levelConstantDb) && exactlyEqual (b.hysteresisDb, hysteresis))
        return;

    constexpr auto margin = 0.002;
    const auto k = static_cast<double> (levelConstantDb);
    b.mode = mode;
    b.threshold = c;
    b.range = f;
    b.constantDb = levelConstantDb;
    b.hysteresisDb = hysteresis;
    if (mode == GateComputer::kExpander)
    {
        b.openLevel = c;
        b.openAbove = peakForLevel (c, k, margin);
        b.openBelow = 0.0f;
        b.closeAbove = b.marginAbove = kNever;
        b.closeBelow = 0.0f;
        b.closeLevel = b.marginLevel = c;
        b.floorBelow = peakForLevel (static_cast<double> (c) - static_cast<double> (f), k, -margin);
    }
    else
    {
        // The same float steps as the computer takes.
        b.openLevel = c + GateComputer::kOpenOffsetDb;
        b.closeLevel = b.openLevel - hysteresis;
        b.marginLevel = b.closeLevel - GateComputer::kClosingMarginDb;
        b.openAbove = peakForLevel (b.openLevel, k, margin);
        b.openBelow = peakForLevel (b.openLevel, k, -margin);
        b.closeAbove = peakForLevel (b.closeLevel, k, margin);
        b.closeBelow = peakForLevel (b.closeLevel, k, -margin);
        b.marginAbove = peakForLevel (b.marginLevel, k, margin);
        b.floorBelow = peakForLevel (
            static_cast<double> (b.marginLevel) - static_cast<double> (f) / GateComputer::kClosingSlope, k, -margin);
    }
}

PeakFollower GateExpander::beginFollowing (DynamicsBlockScratch& scratch) const noexcept
{
    return { keyPeakCoefficient, keyPeak, scratch.keyMagnitudes, scratch.keyPeaks };
}

void GateExpander::finishFollowing (const PeakFollower& follower, const float* keys, int count) noexcept
{
    keyPeak = follower.peak;
    followedKeys = keys;
    followedCount = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
}

void GateExpander::followKey (const float* keys, float* magnitudes, float* peaks, int n) noexcept
{
    // Key peak: instant attack, 12 ms release (unless another stage has followed these keys).
    const auto followed = followedKeys == keys && followedCount == n;
    followedKeys = nullptr;
    if (followed)
        return;
    const auto c = keyPeakCoefficient;
    keyMagnitudes (keys, magnitudes, peaks, 1.0f - c, n);
    auto peak = keyPeak;
    for (int i = 0; i < n; ++i)
    {
        const auto m = magnitudes[i];
        peak = m < peak ? peaks[i] + c * peak : m;
        peaks[i] = peak;
    }
    keyPeak = peak;
}

float GateExpander::uniformLevel (const float* keys, const float* peaks, int n) const noexcept
{
    // A key that is not finite gives the floor level whatever its peak: a block with some is left
    // to the sample-by-sample sort unless all its peaks are under the floor bound anyway.
    const auto span = peakSpan (keys, peaks, n);
    if (span.allFinite && span.low >= bounds.openAbove)
        return bounds.openLevel;
    if (span.high <= bounds.floorBelow)
        return -300.0f;
    return std::numeric_limits<float>::quiet_NaN();
}

bool GateExpander::opensThroughout (const float* keys, const float* peaks, int n) const noexcept
{
    const auto span = lowestPeak (keys, peaks, n);
    return span.allFinite && computer.opensThroughout (exactLevel (span.low), n);
}

int GateExpander::standInLevels (const float* keys, const float* peaks, float* levels, int n) const noexcept
{
    // With the threshold and range settled, the side of each threshold the level is on decides
    // the computer, and a stand-in level on the same side decides it the same way: only levels
    // close to a threshold, or on the closing slope or the expander's slope, are left to be worked
    // out exactly (marked NaN).
    const auto& b = bounds;
    const Vec floorBelow (b.floorBelow), marginAbove (b.marginAbove), closeBelow (b.closeBelow),
        closeAbove (b.closeAbove), openBelow (b.openBelow), openAbove (b.openAbove);
    const Vec marginLevel (b.marginLevel), closeLevel (b.closeLevel), openLevel (b.openLevel);
    const Vec floorLevel (-300.0f), largest (kLargestFloat), unknown (std::numeric_limits<float>::quiet_NaN());

    auto exactCount = 0;
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const auto p = Vec::load_unaligned (peaks + i);
        auto level = xsimd::select (p <= floorBelow, floorLevel, unknown);
        level = xsimd::select ((p >= marginAbove) & (p <= closeBelow), marginLevel, level);
        level = xsimd::select ((p >= closeAbove) & (p <= openBelow), closeLevel, level);
        level = xsimd::select (p >= openAbove, openLevel, level);
        level = xsimd::select (xsimd::abs (Vec::load_unaligned (keys + i)) <= largest, level, floorLevel);
        if (xsimd::any (level != level))
            exactCount += kWidth;
        level.store_unaligned (levels + i);
    }
    for (; i < n; ++i)
    {
        const auto p = peaks[i];
        auto level = std::numeric_limits<float>::quiet_NaN();
        if (! std::isfinite (keys[i]) || p <= b.floorBelow)
            level = -300.0f;
        else if (p >= b.openAbove)
            level = b.openLevel;
        else if (p >= b.closeAbove && p <= b.openBelow)
            level = b.closeLevel;
        else if (p >= b.marginAbove && p <= b.closeBelow)
            level = b.marginLevel;
        else
            ++exactCount;
        levels[i] = level;
    }
    return exactCount;
}

void GateExpander::fillExactLevels (const float* peaks, float* levels, int n, int exactCount, float* spare) noexcept
{
    if (exactCount == 0)
        return;
    // A few exact levels one by one, many over the block.
    if (exactCount * 4 < n)
    {
        for (int i = 0; i < n; ++i)
            if (std::isnan (levels[i]))
                levels[i] = exactLevel (peaks[i]);
        return;
    }
    blockmath::decibels (peaks, spare, n);
    for (int i = 0; i < n; ++i)
    {
        if (std::isnan (levels[i]))
        {
            const auto level = spare[i] + levelConstantDb;
            levels[i] = std::isfinite (level) ? level : -300.0f;
        }
    }
}

bool GateExpander::runStill (float level, int n, float lastLevel, GateStillMemo& still) noexcept
{
    // Left still under this level, and found as they were left, they take the same step again
    // (their bytes compared: a difference of padding alone only sends them the long way).
    if (still.known && still.levelBits == bitsOf (level) && still.targetScaleBits == bitsOf (targetScale)
        && still.openedOnce == openedOnce && std::memcmp (&still.computer, &computer, sizeof (GateComputer)) == 0
        && std::memcmp (&still.envelope, &envelope, sizeof (GateEnvelope)) == 0)
    {
        computer.setLastLevel (lastLevel);
        still.computer.setLastLevel (lastLevel);
        samplesSinceSettings += static_cast<uint64_t> (n);
        // As envelopeStill sets it: the unmoved state.
        const auto state = std::min (envelope.getGainDb(), 0.0f);
        if (! exactlyEqual (state, gateGainDb))
        {
            gateGainDb = state;
            gain = blockmath::gainFromDecibels (gateGainDb);
        }
        return true;
    }

    // One step of each, on copies: unmoved by it, they repeat it for every sample (a hold, whose
    // counter would count down, and the first opening, which changes the envelope, excepted).
    auto gate = computer;
    const auto result = gate.process (level);
    if (gate.isOpen() != computer.isOpen() || gate.isClosing() != computer.isClosing()
        || (! openedOnce && gate.isOpen()) || ! envelopeStill (result * targetScale, n))
        return false;
    computer = gate;
    computer.setLastLevel (lastLevel);
    std::memcpy (&still.computer, &computer, sizeof (GateComputer));
    std::memcpy (&still.envelope, &envelope, sizeof (GateEnvelope));
    still.levelBits = bitsOf (level);
    still.targetScaleBits = bitsOf (targetScale);
    still.openedOnce = openedOnce;
    still.known = true;
    return true;
}

bool GateExpander::envelopeStill (float target, int n) noexcept
{
    auto follower = envelope;
    const auto state = std::min (follower.process (target), 0.0f);
    if (follower.getState() == GateEnvelope::holding || bitsOf (follower.getGainDb()) != bitsOf (envelope.getGainDb()))
        return false;

    envelope = follower;
    samplesSinceSettings += static_cast<uint64_t> (n);
    if (! exactlyEqual (state, gateGainDb))
    {
        gateGainDb = state;
        gain = blockmath::gainFromDecibels (gateGainDb);
    }
    return true;
}

void GateExpander::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& s) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;

    const auto special = ! exactlyEqual (specialWeight, 0.0f);
    const auto standIns = ! special && ! computer.isGliding();
    float* levels = s.envelopeDb;
    followKey (keys, s.keyMagnitudes, s.keyPeaks, n);

    // Gate levels, then the computer's gains in place.
    auto exactCount = 0;
    auto uniform = std::numeric_limits<float>::quiet_NaN();
    auto lastLevel = -300.0f;
    auto passesOpen = false;
    if (standIns)
    {
        keyPeakDb = blockmath::decibels (keyPeak);
        updateBounds();
        if (! specialCase)
            uniform = uniformLevel (keys, s.keyPeaks, n);
        if (std::isnan (uniform))
        {
            exactCount = standInLevels (keys, s.keyPeaks, levels, n);
            fillExactLevels (s.keyPeaks, levels, n, exactCount, s.gain);
        }
        if (std::isfinite (keys[n - 1]))
        {
            lastLevel = keyPeakDb + levelConstantDb;
            lastLevel = std::isfinite (lastLevel) ? lastLevel : -300.0f;
        }
    }
    else if (! special && ! specialCase && opensThroughout (keys, s.keyPeaks, n))
    {
        // Open all along the threshold's glide: of the levels only the last is needed (its key is
        // finite), for the computer's state.
        passesOpen = true;
        keyPeakDb = blockmath::decibels (keyPeak);
        lastLevel = keyPeakDb + levelConstantDb;
        lastLevel = std::isfinite (lastLevel) ? lastLevel : -300.0f;
    }
    else
    {
        blockmath::decibels (s.keyPeaks, s.keyPeaks, n);
        // The last peak is the follower's (the same function, lane for lane).
        keyPeakDb = s.keyPeaks[n - 1];
        if (special)
            blockmath::decibels (s.keyMagnitudes, s.keyMagnitudes, n);
        const auto weight = specialWeight;
        int i = 0;
        for (; i + kWidth <= n; i += kWidth)
        {
            const auto peakDb = Vec::load_unaligned (s.keyPeaks + i);
            auto level = peakDb + Vec (levelConstantDb);
            if (special)
                level += (Vec::load_unaligned (s.keyMagnitudes + i) - peakDb) * Vec (0.05f) * Vec (weight);
            const auto finite = (xsimd::abs (Vec::load_unaligned (keys + i)) <= Vec (kLargestFloat))
                                & (xsimd::abs (level) <= Vec (kLargestFloat));
            xsimd::select (finite, level, Vec (-300.0f)).store_unaligned (levels + i);
        }
        for (; i < n; ++i)
        {
            auto level = -300.0f;
            if (std::isfinite (keys[i]))
            {
                const auto peakDb = s.keyPeaks[i];
                level = peakDb + levelConstantDb;
                if (special)
                    level += (s.keyMagnitudes[i] - peakDb) * 0.05f * weight;
                if (! std::isfinite (level))
                    level = -300.0f;
            }
            levels[i] = level;
        }
        lastLevel = levels[n - 1];
    }

    // One stand-in level over the block, under which neither the computer nor the envelope moves.
    if (! std::isnan (uniform))
    {
        if (runStill (uniform, n, lastLevel, s.still))
        {
            if (samples != nullptr)
                applyGains (samples, nullptr, gain, n);
            return;
        }
        std::fill (levels, levels + n, uniform);
    }
    else if (standIns && exactCount == 0 && ! specialCase && runEnd (levels, 1, n, bitsOf (levels[0])) == n
             && runStill (levels[0], n, lastLevel, s.still))
    {
        if (samples != nullptr)
            applyGains (samples, nullptr, gain, n);
        return;
    }

    // Targets.
    auto firstOpen = -1;
    if (passesOpen)
    {
        computer.passOpen (n, lastLevel);
        // Opened before, and unmoved by 0 dB, the envelope holds one gain over the block.
        if (openedOnce && envelopeStill (0.0f * targetScale, n))
        {
            if (samples != nullptr)
                applyGains (samples, nullptr, gain, n);
            return;
        }
        firstOpen = openedOnce ? -1 : 0;
        std::fill (levels, levels + n, 0.0f * targetScale);
    }
    else
    {
        firstOpen = computer.processBlock (levels, n, ! openedOnce, lastLevel);
        const auto scale = targetScale;
        for (int i = 0; i < n; ++i)
            levels[i] *= scale;
    }
    if (specialCase)
    {
        for (int i = 0; i < n; ++i)
        {
            specialOffsetDb *= specialDecayCoefficient;
            levels[i] += specialOffsetDb;
        }
    }
    samplesSinceSettings += static_cast<uint64_t> (n);

    // The envelope, its release and hold lengthened from the sample on which the gate first opened.
    if (firstOpen >= 0)
    {
        envelope.processBlock (levels, firstOpen);
        openedOnce = true;
        updateEnvelopeParameters();
        envelope.processBlock (levels + firstOpen, n - firstOpen);
    }
    else
    {
        envelope.processBlock (levels, n);
    }

    // Gains: one for a block the envelope holds still, and none but the last where nobody hears them.
    const auto last = levels[n - 1];
    const float* gains = nullptr;
    if (samples != nullptr)
    {
        auto moved = 0;
        for (int i = 0; i < n; ++i)
            moved |= static_cast<int> (! exactlyEqual (levels[i], last));
        if (moved != 0)
        {
            blockmath::gainsFromDecibels (levels, s.gain, n);
            gains = s.gain;
        }
    }
    if (! exactlyEqual (last, gateGainDb))
    {
        gateGainDb = last;
        // The block's gains hold the last one (the same function, lane for lane).
        gain = gains != nullptr ? gains[n - 1] : blockmath::gainFromDecibels (gateGainDb);
    }

    if (samples != nullptr)
        applyGains (samples, gains, gain, n);
}

float GateExpander::steadySineOutputDb (float inputPeakDb) const noexcept
{
    if (! std::isfinite (inputPeakDb))
        return inputPeakDb;

    // One period of a 1 kHz sine at 48 kHz through the key follower, once it has come round.
    constexpr int kPeriod = 48;
    const auto amplitude = gainFromDecibels (inputPeakDb);
    std::array<float, kPeriod> levels {};
    auto peak = 0.0f;
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int i = 0; i < kPeriod; ++i)
        {
            const auto key = amplitude * std::abs (static_cast<float> (std::sin (6.283185307179586 * i / kPeriod)));
            auto h = key;
            if (h < peak)
                h = (1.0f - keyPeakCoefficient) * h + keyPeakCoefficient * peak;
            peak = h;
            auto level = decibels (h) + levelConstantDb;
            if (! exactlyEqual (specialWeight, 0.0f))
                level += (decibels (key) - decibels (h)) * 0.05f * specialWeight;
            levels[static_cast<size_t> (i)] = std::isfinite (level) ? level : -300.0f;
        }
    }

    // The gate's own computer, from closed, over a few periods.
    auto gate = computer;
    gate.reset();
    std::array<float, kPeriod> targets {};
    auto opened = false;
    for (int pass = 0; pass < 4; ++pass)
    {
        for (int i = 0; i < kPeriod; ++i)
        {
            targets[static_cast<size_t> (i)] =
                std::min (gate.process (levels[static_cast<size_t> (i)]) * targetScale, 0.0f);
            opened = opened || gate.isOpen();
        }
    }

    // Once the gate has opened it releases with its longer time.
    auto settledGate = *this;
    if (opened && ! openedOnce)
    {
        settledGate.openedOnce = true;
        settledGate.updateEnvelopeParameters();
    }
    const auto& timing = settledGate.envelope;
    const auto attack = limitCoefficient (timing.getAttackCoefficient());
    const auto release = limitCoefficient (timing.getReleaseCoefficient());
    const auto hold = timing.getHoldSamples();

    // The state settles where the attack's pull up and the release's pull down cancel over a
    // period; the release acts only once the hold after the last rise has run out.
    const auto pull = [&targets, attack, release, hold] (float state)
    {
        auto sum = 0.0;
        uint64_t counter = 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto target : targets)
            {
                auto move = 0.0f;
                if (target >= state)
                {
                    counter = hold;
                    move = (1.0f - attack) * (target - state);
                }
                else if (counter > 0)
                {
                    --counter;
                }
                else
                {
                    move = (1.0f - release) * (target - state);
                }
                if (pass == 1)
                    sum += static_cast<double> (move);
            }
        }
        return sum;
    };
    auto low = *std::min_element (targets.begin(), targets.end());
    auto high = 0.0f;
    for (int step = 0; step < 40 && high - low > 1.0e-4f; ++step)
    {
        const auto middle = 0.5f * (low + high);
        if (pull (middle) > 0.0)
            low = middle;
        else
            high = middle;
    }
    return inputPeakDb + std::min (0.5f * (low + high), 0.0f);
}
} // namespace quenfold::trell::processor
