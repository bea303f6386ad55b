#include "processor/dsp/GateExpander.h"

#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/OnePoleHighPass.h"
#include "processor/dsp/kernels/DynamicsKernels.h"
#include "processor/dsp/kernels/LevelKernels.h"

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

using kernels::limitCoefficient;

uint32_t bitsOf (float x) noexcept
{
    return std::bit_cast<uint32_t> (x);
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
        result = kernels::expanderGainDb (levelDb, c, f);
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
            const auto end = kernels::runEnd (levelsToGains, i, count, bitsOf (level));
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
        const auto opened =
            kernels::dynamicsKernels().expanderGains (io, thresholds, ranges, watchOpen && firstOpen < 0, n);
        if (firstOpen < 0 && opened >= 0)
            firstOpen = start + opened;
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
        auto end = kernels::runEnd (targetsToStates, i, count, bitsOf (targetDb));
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
    // 1. Key peak: instant attack, 12 ms release.
    const auto magnitude = kernels::keyMagnitude (key);
    keyPeak = kernels::followedPeak (magnitude, (1.0f - keyPeakCoefficient) * magnitude, keyPeakCoefficient, keyPeak);
    keyPeakDb = kernels::decibelsOfOne (keyPeak);

    // 2. Gate level.
    const auto special = ! exactlyEqual (specialWeight, 0.0f);
    const auto level = kernels::gateLevelOrFloor (
        std::isfinite (key),
        [&]
        {
            return kernels::gateLevelDb (keyPeakDb, special ? kernels::decibelsOfOne (std::abs (key)) : keyPeakDb,
                                         levelConstantDb, specialWeight);
        });

    // 3.-5. Computer, target and the first opening.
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

    // 6.-7. Envelope and gain.
    const auto state = std::min (envelope.process (target), 0.0f);
    if (! exactlyEqual (state, gateGainDb))
    {
        gateGainDb = state;
        gain = kernels::gainOfOne (state);
    }
    return kernels::gatedSample (sample, gain);
}

//==============================================================================
float GateExpander::exactLevel (float peak) const noexcept
{
    const auto peakDb = kernels::decibelsOfOne (peak);
    return kernels::gateLevelOrFloor (kernels::gateLevelDb (peakDb, peakDb, levelConstantDb, 0.0f), true);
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
    auto& l = b.levels;
    if (mode == GateComputer::kExpander)
    {
        l.openLevel = c;
        l.openAbove = peakForLevel (c, k, margin);
        l.openBelow = 0.0f;
        l.closeAbove = l.marginAbove = kNever;
        l.closeBelow = 0.0f;
        l.closeLevel = l.marginLevel = c;
        l.floorBelow = peakForLevel (static_cast<double> (c) - static_cast<double> (f), k, -margin);
    }
    else
    {
        // The same float steps as the computer takes.
        l.openLevel = c + GateComputer::kOpenOffsetDb;
        l.closeLevel = l.openLevel - hysteresis;
        l.marginLevel = l.closeLevel - GateComputer::kClosingMarginDb;
        l.openAbove = peakForLevel (l.openLevel, k, margin);
        l.openBelow = peakForLevel (l.openLevel, k, -margin);
        l.closeAbove = peakForLevel (l.closeLevel, k, margin);
        l.closeBelow = peakForLevel (l.closeLevel, k, -margin);
        l.marginAbove = peakForLevel (l.marginLevel, k, margin);
        l.floorBelow = peakForLevel (
            static_cast<double> (l.marginLevel) - static_cast<double> (f) / GateComputer::kClosingSlope, k, -margin);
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
    PeakFollower follower { keyPeakCoefficient, keyPeak, magnitudes, peaks };
    kernels::dynamicsKernels().keyMagnitudes (keys, magnitudes, peaks, 1.0f - follower.coefficient, n);
    for (int i = 0; i < n; ++i)
        follower.step (i);
    keyPeak = follower.peak;
}

float GateExpander::uniformLevel (const float* keys, const float* peaks, int n) const noexcept
{
    // A key that is not finite gives the floor level whatever its peak: a block with some takes each
    // sample's own stand-in level unless all its peaks are under the floor bound anyway.
    const auto span = kernels::dynamicsKernels().peakSpan (keys, peaks, n);
    if (span.allFinite && span.low >= bounds.levels.openAbove)
        return bounds.levels.openLevel;
    if (span.high <= bounds.levels.floorBelow)
        return -300.0f;
    return std::numeric_limits<float>::quiet_NaN();
}

bool GateExpander::opensThroughout (const float* keys, const float* peaks, int n) const noexcept
{
    const auto span = kernels::dynamicsKernels().lowestPeak (keys, peaks, n);
    return span.allFinite && computer.opensThroughout (exactLevel (span.low), n);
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
    kernels::levelKernels().decibels (peaks, spare, n);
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
            gain = kernels::gainOfOne (gateGainDb);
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
        gain = kernels::gainOfOne (gateGainDb);
    }
    return true;
}

GateExpander::BlockLevels GateExpander::blockLevels (const float* keys, int n, DynamicsBlockScratch& s) noexcept
{
    // Gate levels, then (processBlock) the computer's gains in place.
    const auto& passes = kernels::dynamicsKernels();
    const auto special = ! exactlyEqual (specialWeight, 0.0f);
    BlockLevels levels;
    levels.levels = s.envelopeDb;
    // The last peak's level (its key is finite where this is asked).
    const auto lastOwnLevel = [this]
    { return kernels::gateLevelOrFloor (kernels::gateLevelDb (keyPeakDb, keyPeakDb, levelConstantDb, 0.0f), true); };
    if (! special && ! computer.isGliding())
    {
        // With the threshold and range settled, the side of each threshold the level is on decides
        // the computer, and a stand-in level on the same side decides it the same way: only levels
        // close to a threshold, or on the closing slope or the expander's slope, are left to be
        // worked out exactly.
        levels.standIns = true;
        keyPeakDb = kernels::decibelsOfOne (keyPeak);
        updateBounds();
        if (! specialCase)
            levels.uniform = uniformLevel (keys, s.keyPeaks, n);
        if (std::isnan (levels.uniform))
        {
            levels.exactCount = passes.standInLevels (keys, s.keyPeaks, levels.levels, bounds.levels, n);
            fillExactLevels (s.keyPeaks, levels.levels, n, levels.exactCount, s.gain);
        }
        if (std::isfinite (keys[n - 1]))
            levels.lastLevel = lastOwnLevel();
    }
    else if (! special && ! specialCase && opensThroughout (keys, s.keyPeaks, n))
    {
        // Open all along the threshold's glide: of the levels only the last is needed (its key is
        // finite), for the computer's state.
        levels.passesOpen = true;
        keyPeakDb = kernels::decibelsOfOne (keyPeak);
        levels.lastLevel = lastOwnLevel();
    }
    else
    {
        kernels::levelKernels().decibels (s.keyPeaks, s.keyPeaks, n);
        // The last peak is the follower's (the same function, slot for slot).
        keyPeakDb = s.keyPeaks[n - 1];
        if (special)
            kernels::levelKernels().decibels (s.keyMagnitudes, s.keyMagnitudes, n);
        passes.gateLevels (keys, s.keyPeaks, s.keyMagnitudes, levels.levels, levelConstantDb, specialWeight, n);
        levels.lastLevel = levels.levels[n - 1];
    }
    return levels;
}

bool GateExpander::blockStill (const BlockLevels& levels, int n, DynamicsBlockScratch& s) noexcept
{
    // One stand-in level over the block, under which neither the computer nor the envelope moves.
    if (! std::isnan (levels.uniform))
    {
        if (runStill (levels.uniform, n, levels.lastLevel, s.still))
            return true;
        std::fill (levels.levels, levels.levels + n, levels.uniform);
        return false;
    }
    const auto* l = levels.levels;
    return levels.standIns && levels.exactCount == 0 && ! specialCase && kernels::runEnd (l, 1, n, bitsOf (l[0])) == n
           && runStill (l[0], n, levels.lastLevel, s.still);
}

int GateExpander::blockTargets (const BlockLevels& levels, int n, bool& envelopeHolds) noexcept
{
    // The first sample on which the gate opens for the first time, or -1.
    auto firstOpen = -1;
    auto* targets = levels.levels;
    if (levels.passesOpen)
    {
        computer.passOpen (n, levels.lastLevel);
        // Opened before, and unmoved by 0 dB, the envelope holds one gain over the block.
        if (openedOnce && envelopeStill (0.0f * targetScale, n))
        {
            envelopeHolds = true;
            return -1;
        }
        firstOpen = openedOnce ? -1 : 0;
        std::fill (targets, targets + n, 0.0f * targetScale);
    }
    else
    {
        firstOpen = computer.processBlock (targets, n, ! openedOnce, levels.lastLevel);
        const auto scale = targetScale;
        for (int i = 0; i < n; ++i)
            targets[i] *= scale;
    }
    if (specialCase)
    {
        for (int i = 0; i < n; ++i)
        {
            specialOffsetDb *= specialDecayCoefficient;
            targets[i] += specialOffsetDb;
        }
    }
    samplesSinceSettings += static_cast<uint64_t> (n);
    return firstOpen;
}

void GateExpander::blockEnvelope (float* targets, int n, int firstOpen) noexcept
{
    // The envelope, its release and hold lengthened from the sample on which the gate first opened.
    if (firstOpen >= 0)
    {
        envelope.processBlock (targets, firstOpen);
        openedOnce = true;
        updateEnvelopeParameters();
        envelope.processBlock (targets + firstOpen, n - firstOpen);
    }
    else
    {
        envelope.processBlock (targets, n);
    }
}

void GateExpander::blockGains (float* samples, const float* states, int n, DynamicsBlockScratch& s) noexcept
{
    // Gains: one for a block the envelope holds still, and none but the last where nobody hears them.
    const auto last = states[n - 1];
    const float* gains = nullptr;
    if (samples != nullptr)
    {
        auto moved = 0;
        for (int i = 0; i < n; ++i)
            moved |= static_cast<int> (! exactlyEqual (states[i], last));
        if (moved != 0)
        {
            kernels::levelKernels().gains (states, s.gain, n);
            gains = s.gain;
        }
    }
    if (! exactlyEqual (last, gateGainDb))
    {
        gateGainDb = last;
        // The block's gains hold the last one (the same function, slot for slot).
        gain = gains != nullptr ? gains[n - 1] : kernels::gainOfOne (gateGainDb);
    }

    if (samples != nullptr)
        kernels::dynamicsKernels().gateGains (samples, gains, gain, n);
}

void GateExpander::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& s) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;

    followKey (keys, s.keyMagnitudes, s.keyPeaks, n);
    const auto levels = blockLevels (keys, n, s);
    auto envelopeHolds = blockStill (levels, n, s);
    if (! envelopeHolds)
    {
        const auto firstOpen = blockTargets (levels, n, envelopeHolds);
        if (! envelopeHolds)
        {
            blockEnvelope (levels.levels, n, firstOpen);
            blockGains (samples, levels.levels, n, s);
            return;
        }
    }
    if (samples != nullptr)
        kernels::dynamicsKernels().gateGains (samples, nullptr, gain, n);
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
            peak = kernels::followedPeak (key, (1.0f - keyPeakCoefficient) * key, keyPeakCoefficient, peak);
            levels[static_cast<size_t> (i)] = kernels::gateLevelOrFloor (
                kernels::gateLevelDb (decibels (peak), decibels (key), levelConstantDb, specialWeight), true);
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
