/*
 * Compresses a main signal by a gain derived from a separate key, one sample at a time. The
 * detector turns the key into a peak/RMS blend in dB, and the crest tracker compares a held peak
 * with the RMS. The console curve, measured against a gliding threshold, then gives a shaped gain,
 * and crest correction, release scaling and the programme floor turn it into the envelope's
 * target. The smoothed gain, plus a one-off first-transient dip, the manual make-up glide and the
 * automatic make-up stage, multiplies the sample. mapSettings rebuilds every constant from a
 * snapshot in a fixed order; prepare sets the rate and clears state, reset clears and re-maps, and
 * steadySineOutputDb predicts a steady sine's output peak from the same pieces.
 */
#include "processor/dsp/Compressor.h"

#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/OnePoleHighPass.h"
#include "processor/dsp/kernels/DynamicsFormulas.h"
#include "processor/dsp/kernels/LevelKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quenfold::trell::processor
{
namespace
{
using namespace dynamics;
using kernels::limitCoefficient;

/** How much of the gain reduction a release step lets through while the automatic make-up is
    still rising towards its target. */
float releaseScaling (float current, float target, int step) noexcept
{
    // Returns 1 (no scaling) for non-finite values or a target that is not positive, which
    // includes the 0 dB target set whenever the threshold is not below 0 dB.
    if (! std::isfinite (current) || ! std::isfinite (target) || ! (target > 0.0f))
        return 1.0f;
    // The make-up's progress is clamped to 0..1 before it reaches the kernel, e.g. 3 dB of a 6 dB
    // target passes 0.5 with the release step.
    return kernels::releaseStepScale (clamp01 (current / target), step);
}

// Five knots each, read by stepCurve at a release position: the release time in seconds before the
// sample-rate factor e scales it.
inline constexpr Knots kReleaseTimeKnots { 0.0968f, 0.36f, 0.59f, 1.35f, 1.88f };
// Fraction of the automatic make-up target that a fresh stage starts from; at the longest release
// it starts from 0 dB.
inline constexpr Knots kStartFractionKnots { 1.0f, 0.6229f, 0.3255f, 0.07377f, 0.0f };
// Delay before the make-up starts moving; only the last knot delays at all.
inline constexpr Knots kMakeupDelayKnots { 0.0f, 0.0f, 0.0f, 0.0f, 0.46318f };
// Ramp time for the whole target; a 0 ramp gives a step of 0, which makes advance land on the
// target at once.
inline constexpr Knots kMakeupRampKnots { 0.0f, 2.84458f, 1.95673f, 1.68987f, 1.51653f };

// Constants of the four routing modes: which key the compressor hears shapes its timing.
struct RoutingModeConstants
{
    // Sets all three of the envelope's low-band flags, so only modes 0 and 3 let the low EQ
    // settings change the time scale e.
    bool lowSensitive;
    // Target depth passed to holdQuickRelease, which decides when the quick release takes over.
    float quickReleaseThresholdDb;
    float attackBlend;
    // Scales the attack time only when the fast attack is off.
    float modeAttackFactor;
    // Multiplies the attack time to give the heavy attack coefficient that deep targets blend
    // towards.
    float heavyAttackFactor;
    // Both output factors are 1 except in mode 2, so only that mode scales the smoothed gain.
    float outputFactorLow;
    float outputFactorHigh;
};

// Indexed by deriveRoutingMode: 0 by default, 1 for filters to the sidechain, 2 for dynamics
// before the EQ, and 3 for EQ to the sidechain.
inline constexpr RoutingModeConstants kRoutingModes[4] {
    { true, -15.0f, -0.75f, 1.0f, 4.5f, 1.0f, 1.0f },
    { false, -5.0f, 1.5f, 0.94f, 4.5f, 1.0f, 1.0f },
    { false, -5.0f, 4.0f, 0.943f, 5.2f, 1.005f, 0.99f },
    { false, -15.0f, -0.75f, 1.05f, 4.5f, 1.0f, 1.0f },
};
} // namespace

//==============================================================================
void Compressor::LevelDetector::prepare (float rate) noexcept
{
    // The clamp keeps the coefficient maths away from a zero or negative rate; the RMS window is
    // fixed at 10 ms.
    sampleRate = std::clamp (rate, 1.0f, 768000.0f);
    windowMs = 10.0f;
    rmsCoefficient = coefficientForMs (windowMs, sampleRate);
    clear();
}

void Compressor::LevelDetector::clear() noexcept
{
    power = 0.0f;
    // -400 dB is the silent starting level for all three readings, so the first samples are not
    // read as loud.
    instantDb = rmsDb = levelDb = -400.0f;
}

void Compressor::LevelDetector::process (float keyMagnitude) noexcept
{
    // The RMS power is a one-pole average: the new share of the key's power is weighted by 1 -
    // rmsCoefficient, and the old power by rmsCoefficient.
    power = kernels::detectorPower (kernels::powerShare (keyMagnitude, 1.0f - rmsCoefficient), rmsCoefficient, power);

    instantDb = kernels::decibelsOfOne (keyMagnitude);
    // 20 log10 (sqrt (p)) without the root; power is 0 or at least 1e-30 here.
    rmsDb = kernels::powerDecibelsOfOne (power);

    // peakShare decides how much of the level comes from the instantaneous reading and how much
    // from the RMS.
    levelDb = blendDb (instantDb, rmsDb, peakShare);
}

float Compressor::LevelDetector::blendDb (float instantDb, float rmsDb, float peakShare) noexcept
{
    // When the share selects the instantaneous level alone, the RMS is not looked at, even if it
    // is not finite.
    const auto blend = kernels::DetectorBlend::forShare (peakShare);
    if (blend.instantOnly)
        return instantDb;
    // A level that is not finite counts as the floor.
    const auto finite = [] (float db) { return std::isfinite (db) ? db : -120.0f; };
    return kernels::detectorLevelDb (finite (instantDb), finite (rmsDb), blend);
}

float Compressor::CrestTracker::process (float instantDb, float rmsDb) noexcept
{
    // A non-finite reading reports no crest and leaves the held peak as it was.
    if (! std::isfinite (instantDb) || ! std::isfinite (rmsDb))
        return 0.0f;
    // The held peak follows louder samples and falls by decayDbPerSample otherwise; prepare sets
    // that to 120 dB per second, which is 0.0025 dB per sample at 48 kHz.
    heldPeakDb = kernels::heldPeakDb (heldPeakDb, decayDbPerSample, instantDb);
    return kernels::crestDb (heldPeakDb, rmsDb);
}

//==============================================================================
void Compressor::Envelope::recomputeTimeConstants() noexcept
{
    const auto rate = static_cast<double> (sampleRate);
    // r is 0 at or below 48 kHz and 1 at 96 kHz or above, e.g. 0.5 at 72 kHz.
    const auto r = clamp01 ((sampleRate - 48000.0f) / 48000.0f);
    auto e = 1.0f;
    if (lowSensitive)
    {
        const auto v = 1.057f - 0.65700006f * (lowMidSensitive ? lowMidWeight : 0.0f);
        const auto w = lowWeightEnabled ? lowWeight : 0.0f;
        // e scales both times and is 1 unless the mode is low-sensitive and the rate is above 48
        // kHz. With no low weights it reaches 1.057 at 96 kHz; with lowWeight 1 and no low-mid
        // weight it reaches (0.87 - 1.057) + 0.057 + 1 = 0.87.
        e = ((0.87f - v) * w + v - 1.0f) * r + 1.0f;
    }

    // With all factors at 1 the normal attack is 48.6 ms and the fast one 2.152 ms.
    attackMs = fastAttack ? e * 2.152f * fastAttackFactor : attackShape * 48.6f * modeAttackFactor * e * drive;
    releaseSeconds = stepCurve (releasePosition, kReleaseTimeKnots) * e;

    // The coefficients are rebuilt only when the cached inputs report a change, so repeated
    // mappings with equal times skip the math.
    if (attackInputs.changed ({ attackMs, heavyAttackFactor, sampleRate }))
    {
        attackCoefficient = coefficientForMs (attackMs, rate);
        heavyAttackCoefficient = coefficientForMs (static_cast<double> (attackMs) * heavyAttackFactor, rate);
    }
    if (releaseInputs.changed ({ releaseSeconds, sampleRate }))
    {
        releaseCoefficient = coefficientForMs (1000.0 * static_cast<double> (releaseSeconds), rate);
        // The quick release uses 52% of the release time; oneMsSamples is refreshed with it and is
        // at least 1, e.g. 48 at 48 kHz.
        quickReleaseCoefficient = coefficientForMs (0.52 * 1000.0 * static_cast<double> (releaseSeconds), rate);
        oneMsSamples = std::max<uint32_t> (1, static_cast<uint32_t> (std::lround (0.001 * rate)));
    }
}

void Compressor::Envelope::clear() noexcept
{
    gainDb = lastGainDb = outputDb = 0.0f;
    holdCounter = 0;
    // quickRelease and holdCounter carry the 1 ms hold between samples, so clearing them ends any
    // quick release in progress.
    quickRelease = false;
}

// The returned ease s is also what outputFactor uses, so the coefficient and the output scaling
// always come from the same shape.
Compressor::Envelope::Shape Compressor::Envelope::shapeFor (float targetDb, float previousDb) const noexcept
{
    // Deeper targets attack more heavily, eased off as the gain already sits low.
    const auto a = kernels::heavyAttackShare (targetDb);
    const auto v = kernels::easePosition (previousDb, kernels::easeDivisor (a));
    const auto s = kernels::eased (v);
    return {
        kernels::easedAttack (attackCoefficient, (heavyAttackCoefficient - attackCoefficient) * a, s, v, attackBlend), s
    };
}

float Compressor::Envelope::process (float targetDb) noexcept
{
    // lastGainDb always equals gainDb after a call; the attack shape is eased by the gain before
    // this sample's step.
    const auto previous = lastGainDb;
    const auto [attack, s] = shapeFor (targetDb, previous);

    // A deep reduction that outlasts 1 ms of silence in the target lets go quickly.
    kernels::holdQuickRelease (targetDb, previous, quickReleaseThresholdDb, oneMsSamples, holdCounter, quickRelease);

    // The target is capped at 0 dB so the envelope never adds gain, and a non-finite target
    // releases towards unity.
    const auto target = std::isfinite (targetDb) ? std::min (targetDb, 0.0f) : 0.0f;
    // A target below the current gain is a deeper reduction and uses the blended attack; otherwise
    // the release applies, quick or normal as holdQuickRelease last decided.
    const auto coefficient =
        limitCoefficient (target < gainDb ? attack : (quickRelease ? quickReleaseCoefficient : releaseCoefficient));
    gainDb = kernels::envelopeStep (target, gainDb, coefficient);
    lastGainDb = gainDb;
    // Only outputDb carries the mode's output factor; gainDb keeps the unscaled state for the next
    // step.
    outputDb = kernels::outputFactor (outputFactorLow, outputFactorHigh, s) * gainDb;
    return outputDb;
}

//==============================================================================
void Compressor::FirstTransientDip::recomputeCoefficients() noexcept
{
    const auto rate = static_cast<double> (sampleRate);
    if (fastInputs.changed ({ timeFast, sampleRate }))
        coefficientCompressing = coefficientForSamples (std::max (1.0, rate * timeFast));
    if (slowInputs.changed ({ timeSlow, sampleRate }))
        coefficientIdle = coefficientForSamples (std::max (1.0, rate * timeSlow));
}

float Compressor::FirstTransientDip::process (bool keyPresent, bool compressing) noexcept
{
    // The dip fires once, on the first sample with a key present after arming. spent stays set
    // until prepare or reset, so later mappings cannot re-arm it.
    if (armed && keyPresent)
    {
        valueDb = depthDb;
        armed = false;
        active = spent = true;
        // The starting decay depends on whether the curve is compressing at the trigger.
        coefficient = compressing ? coefficientCompressing : coefficientIdle;
    }
    if (! active)
        return 0.0f;

    // Once compression is seen, the fast decay stays in use for the rest of the dip; nothing
    // switches it back to the idle coefficient.
    if (compressing)
        coefficient = coefficientCompressing;
    const auto d = valueDb;
    // Geometric decay towards 0 dB: a -3 dB depth with coefficient 0.999 is -3 * 0.999^n after n
    // samples.
    valueDb = d * coefficient;
    // Below 1e-7 dB the dip ends, and later calls return 0 until it is armed and fired again.
    if (std::abs (valueDb) < 1.0e-7f)
    {
        valueDb = 0.0f;
        active = false;
    }
    // The value before this sample's decay is returned, so the first sample gets the full depth.
    return d;
}

//==============================================================================
void Compressor::AutoMakeupStage::clear() noexcept
{
    targetDb = currentDb = 0.0f;
    startFraction = 1.0f;
    delaySeconds = rampSeconds = 0.0f;
    // 0.1 s is the lowest release setTarget accepts, so a cleared stage compares against a valid
    // release.
    release = 0.1f;
    counter = 0;
    delaySamples = 0;
    stepDb = 0.0f;
    gainDb = 0.0f;
    gain = 1.0f;
    // A stage that has not advanced since clear counts as not running, and its next target starts
    // the delayed ramp.
    running = false;
}

void Compressor::AutoMakeupStage::setTarget (float targetDecibels, float releaseSeconds) noexcept
{
    // Target limited to 0..40 dB and release to 0.1..4 s; non-finite inputs fall back to the lower
    // ends.
    const auto newTarget = std::isfinite (targetDecibels) ? std::clamp (targetDecibels, 0.0f, 40.0f) : 0.0f;
    const auto newRelease = std::isfinite (releaseSeconds) ? std::clamp (releaseSeconds, 0.1f, 4.0f) : 0.1f;
    // Unchanged values return early, so remapping other settings does not restart a ramp already
    // in progress.
    if (exactlyEqual (newTarget, targetDb) && exactlyEqual (newRelease, release))
        return;

    targetDb = newTarget;
    release = newRelease;
    const auto p = releaseTaperToNormalised (release);
    startFraction = stepCurve (p, kStartFractionKnots);
    delaySeconds = stepCurve (p, kMakeupDelayKnots);
    rampSeconds = stepCurve (p, kMakeupRampKnots);
    // The counter restarts so the delay is counted from this retargeting.
    counter = 0;

    if (! running)
    {
        // A stage that is not running starts at startFraction of the target and waits out the
        // delay. For example, a 0.46318 s delay at 48 kHz is 22232.64 + 0.5, which truncates to
        // 22233 samples.
        currentDb = targetDb * startFraction;
        delaySamples = static_cast<uint64_t> (static_cast<double> (sampleRate) * delaySeconds + 0.5);
        // The step covers the whole target over the ramp time, even though it starts part way: a 6
        // dB target over 2.84458 s at 48 kHz moves about 4.39e-5 dB per sample.
        stepDb = rampSeconds > 0.0f ? targetDb / (sampleRate * rampSeconds) : 0.0f;
        return;
    }

    // Never quicker than the threshold's own 10 ms glide, so the two move together.
    const auto glideSeconds = std::max (rampSeconds, 0.01f);
    delaySamples = 0;
    // A running stage glides from where it is with no delay, e.g. 2 to 5 dB with a 0 ramp uses
    // 0.01 s, which is 3 / 480 = 0.00625 dB per sample at 48 kHz.
    stepDb = std::abs (targetDb - currentDb) / (sampleRate * glideSeconds);
}

void Compressor::AutoMakeupStage::advance() noexcept
{
    running = true;
    // The counter goes up on every call, so the value holds still for exactly delaySamples calls
    // after each retargeting.
    if (counter >= delaySamples)
    {
        // A step too small to move the value any more lands on the target.
        if (! (stepDb > 0.0f))
            currentDb = targetDb;
        else if (targetDb > currentDb)
            currentDb = currentDb + stepDb > currentDb ? std::min (currentDb + stepDb, targetDb) : targetDb;
        else if (targetDb < currentDb)
            currentDb = currentDb - stepDb < currentDb ? std::max (currentDb - stepDb, targetDb) : targetDb;
    }
    ++counter;
}

float Compressor::AutoMakeupStage::step() noexcept
{
    advance();

    // The linear gain is recomputed only when the dB value changed, so a settled stage costs no
    // exponential.
    if (! exactlyEqual (currentDb, gainDb))
    {
        gainDb = currentDb;
        gain = kernels::gainOfOne (currentDb);
    }
    return gain;
}

// Fills before with each sample's make-up in dB before its advance, and gains with the value after
// it, which ends up as a linear gain. The state ends where count calls to step would leave it.
void Compressor::AutoMakeupStage::processBlock (float* before, float* gains, int count) noexcept
{
    for (int i = 0; i < count;)
    {
        // Past the delay and short of the target, each step only adds the step: the comparisons
        // that decide when the target is reached stay off the chain of sums.
        if (counter >= delaySamples && stepDb > 0.0f && ! exactlyEqual (currentDb, targetDb))
        {
            const auto rising = targetDb > currentDb;
            const auto start = i;
            auto c = currentDb;
            for (; i < count; ++i)
            {
                const auto next = rising ? c + stepDb : c - stepDb;
                // The run stops before a step would reach or pass the target, or would stop
                // moving. That sample goes to advance below, which lands it on the target.
                if (rising ? ! (next > c && next < targetDb) : ! (next < c && next > targetDb))
                    break;
                before[i] = c;
                c = next;
                gains[i] = c;
            }
            // The counter gains the samples the fast path covered, and running is set as advance
            // would have set it.
            if (i > start)
            {
                running = true;
                currentDb = c;
                counter += static_cast<uint64_t> (i - start);
            }
            if (i >= count)
                break;
        }
        // The slow path handles the delay, the landing step and a zero step one sample at a time.
        before[i] = currentDb;
        advance();
        gains[i++] = currentDb;
    }
    if (count <= 0)
        return;
    // The gain always stands for gainDb, so each sample's gain is that of its make-up.
    kernels::levelKernels().gains (gains, gains, count);
    // Any non-finite gain becomes 0 instead of being passed on.
    for (int i = 0; i < count; ++i)
        gains[i] = std::isfinite (gains[i]) ? gains[i] : 0.0f;
    // Keeps gainDb and gain in step with currentDb, as step does, so a later per-sample call
    // starts from the same state.
    if (! exactlyEqual (currentDb, gainDb))
    {
        gainDb = currentDb;
        gain = kernels::gainOfOne (currentDb);
    }
}

//==============================================================================
Compressor::Compressor()
{
    // Maps the default snapshot and snaps both glides, so the first sample starts at the mapped
    // threshold and make-up instead of gliding to them.
    mapSettings (parameters::SettingsSnapshot {});
    thresholdRamp.snapToTarget();
    makeupRamp.snapToTarget();
}

void Compressor::prepare (float rate) noexcept
{
    // Rounded to samples and at least 1; at 44.1 kHz it is 44, used for the settling wait.
    oneMsSamples = std::max<uint32_t> (1, static_cast<uint32_t> (rate * 0.001f + 0.5f));
    detector.prepare (rate);
    crest.sampleRate = rate;
    // The peak hold falls 120 dB per second whatever the rate.
    crest.decayDbPerSample = 120.0f / rate;
    crest.heldPeakDb = -300.0f;
    thresholdRamp.prepare (rate);
    makeupRamp.prepare (rate);
    envelope.sampleRate = rate;
    envelope.clear();
    autoMakeup.sampleRate = rate;
    autoMakeup.clear();
    dip.sampleRate = rate;
    // Only the spent flag is cleared; the dip is armed again by the next mapping, not here.
    dip.spent = false;
}

void Compressor::reset (const parameters::SettingsSnapshot& settings) noexcept
{
    detector.clear();
    crest.heldPeakDb = -300.0f;
    // -1000 dB is the floor that process clamps the level to.
    levelDb = -1000.0f;
    staticGainDb = 0.0f;
    envelope.clear();
    engagedOnce = settled = false;
    idleCounter = 0;
    autoMakeup.clear();
    // Clearing spent lets the mapping below re-arm the dip when its depth is negative.
    dip.active = dip.spent = false;
    dip.valueDb = 0.0f;

    // Re-deriving the mapping rebuilds every settings constant, retargets the make-up stage and
    // re-arms the dip; the glides it starts are snapped below.
    mapSettings (settings);
    thresholdRamp.snapToTarget();
    makeupRamp.snapToTarget();
    gainWithDipDb = 0.0f;
    // With no gain reduction and no dip, the total is just the manual make-up.
    totalGainDb = makeupDb;
    totalGain = kernels::gainOfOne (totalGainDb);
}

void Compressor::deriveRoutingMode (const parameters::SettingsSnapshot& s) noexcept
{
    // eq_to_sidechain takes priority, then dynamics_pre_eq, then filters_to_sidechain; e.g.
    // dynamics_pre_eq 1 with filters_to_sidechain 1 selects mode 2.
    int mode = 0;
    if (s.eq_to_sidechain == 1)
        mode = 3;
    else if (s.dynamics_pre_eq == 1)
        mode = 2;
    else if (s.filters_to_sidechain == 1 && s.eq_to_sidechain == 0)
        mode = 1;

    const auto& c = kRoutingModes[mode];
    envelope.lowSensitive = envelope.lowMidSensitive = envelope.lowWeightEnabled = c.lowSensitive;
    envelope.quickReleaseThresholdDb = c.quickReleaseThresholdDb;
    envelope.attackBlend = c.attackBlend;
    envelope.modeAttackFactor = c.modeAttackFactor;
    envelope.heavyAttackFactor = c.heavyAttackFactor;
    envelope.outputFactorLow = c.outputFactorLow;
    envelope.outputFactorHigh = c.outputFactorHigh;
}

// Reads the snapshot fields the steps share as floats; allFinite covers threshold, ratio and
// release but not trim.
struct Compressor::Settings
{
    float T, R, rel, trim;
    bool fast, peak, allFinite;

    explicit Settings (const parameters::SettingsSnapshot& s) noexcept
        : T (static_cast<float> (s.comp_threshold_db))
        , R (static_cast<float> (s.comp_ratio))
        , rel (static_cast<float> (s.comp_release))
        , trim (static_cast<float> (s.input_trim_db))
        , fast (s.comp_fast_attack)
        , peak (s.comp_peak_mode)
        , allFinite (std::isfinite (T) && std::isfinite (R) && std::isfinite (rel))
    {
    }
};

// What the ratio mapping finds for the later steps.
struct Compressor::RatioMapping
{
    // Computed by mapRatio and read by the drive, make-up, dip and constant steps, so mapRatio
    // must run first.
    float peakWeight;
    float givenRatioPosition;
    float ratioPosition;
    float console;
};

void Compressor::mapSettings (const parameters::SettingsSnapshot& s) noexcept
{
    // The order matters. mapRatio sets the effective ratio, threshold and console ratio. mapDrive
    // sets envelope.drive before mapEnvelope recomputes the times. deriveConstants reads
    // consoleRatio and the envelope's rate.
    const Settings settings (s);
    const auto ratio = mapRatio (settings);
    mapDrive (settings, ratio.peakWeight);
    mapEnvelope (s, settings);
    mapMakeupAndDip (s, settings, ratio);
    deriveConstants (s, settings, ratio);
}

Compressor::RatioMapping Compressor::mapRatio (const Settings& settings) noexcept
{
    const auto [T, R, rel, trim, fast, peak, allFinite] = settings;
    // 1. Peak weighting, effective ratio and the detector blend.
    const auto givenRatioPosition = ratioPositionMemo (R);
    const auto W = peakWeight (T, R, givenRatioPosition, peak);
    effectiveRatio =
        std::isfinite (R) ? effectiveRatioMemo (effectiveRatioPosition (T, R, givenRatioPosition, peak)) : 6.0f;
    const auto ratioPosition = effectivePositionMemo (effectiveRatio);
    detector.peakMode = peak;
    // In peak mode the peak share falls from 1 at W = 0 to 0.65 at W = 1; RMS mode always uses
    // 0.65.
    detector.peakShare = peak ? clamp01 (1.0f - 0.35000002f * W) : 0.65f;

    // 2. Threshold, with its glide.
    threshold = std::isfinite (T) ? std::clamp (T, -60.0f, 0.0f) : -8.0f;
    thresholdRamp.setTarget (threshold);

    // 3. Console ratio step (the curves of the ratio read at one position).
    const dynamics::StepPosition atRatio (ratioPosition);
    const auto console = atRatio (kConsoleKnots);
    consoleRatio = consoleRatioFor (console);

    return { W, givenRatioPosition, ratioPosition, console };
}

void Compressor::mapDrive (const Settings& settings, float W) noexcept
{
    const auto [T, R, rel, trim, fast, peak, allFinite] = settings;
    // 4. Drive of the attack time.
    const auto a = 1.0f - 0.32999998f * W;
    auto b = 1.0f;
    // b applies only in manual-attack RMS mode. With R = 6 and rel = 0.3, the first factor is 1 -
    // 0.35 = 0.65, and with T = -10 the second factor's ratio window gives 1, so b = 0.65.
    if (allFinite && ! fast && ! peak)
        b = (1.0f
             - 0.35f * clamp01 ((R - 4.0f) * 0.5f) * clamp01 (1.0f - std::abs (rel - 0.3f) / 0.2f)
                   * clamp01 ((23.7f - R) / 17.7f))
            * (1.0f
               - 0.25f * clamp01 ((-T - 9.0f) / 0.7f) * clamp01 (1.0f - 2.0f * std::abs (R - 3.0f))
                     * clamp01 ((0.2f - rel) / 0.1f));
    const auto drive = a * b;
    envelope.drive = std::isfinite (drive) ? std::clamp (drive, 0.1f, 2.0f) : 1.0f;
    // The drive used once the compressor has settled in peak mode, 20% above a.
    const auto settledDrive = a * 1.2f;
    derived.settledDrive = std::isfinite (settledDrive) ? std::clamp (settledDrive, 0.1f, 2.0f) : 1.0f;
}

void Compressor::mapEnvelope (const parameters::SettingsSnapshot& s, const Settings& settings) noexcept
{
    const auto [T, R, rel, trim, fast, peak, allFinite] = settings;
    // 5. and 6. Routing mode and envelope.
    deriveRoutingMode (s);
    // The release is held to 0.1..4 s and non-finite values become 0.1 s.
    envelope.release = std::isfinite (rel) ? std::clamp (rel, 0.1f, 4.0f) : 0.1f;
    envelope.releasePosition = releasePositionMemo (envelope.release);
    envelope.fastAttack = fast;

    const auto lowGain = static_cast<float> (s.low_gain_db);
    const auto lowFreq = static_cast<float> (s.low_freq_hz);
    const auto lowMidGain = static_cast<float> (s.low_mid_gain_db);
    const auto lowMidFreq = static_cast<float> (s.low_mid_freq_hz);

    auto f1 = 1.0f;
    if (! s.low_bell && lowGain > 8.25f)
    {
        const auto m = std::sqrt (clamp01 ((lowGain - 8.25f) / 8.25f));
        // Smoothstep of the square root: as a low shelf rises from 8.25 to 16.5 dB, f1 falls from
        // 1 to 0.9.
        f1 = 1.0f - (3.0f - 2.0f * m) * m * m * 0.10000002f;
    }
    auto f2 = 1.0f;
    if (! s.low_bell)
    {
        // f2 is 1.07 at or below 40 Hz and falls linearly to 1.0 at 75 Hz, for shelves only.
        if (lowFreq <= 40.0f)
            f2 = 1.07f;
        else if (lowFreq <= 75.0f)
            f2 = 1.07f - (lowFreq - 40.0f) / 35.0f * 0.070000052f;
    }
    auto f3 = 1.0f;
    if (lowMidGain > 0.0f)
    {
        // f3 falls from 1.5 at 200 Hz to 1.2 at 360 Hz and to 1.0 at 770 Hz, e.g. 280 Hz gives 1.5
        // - 0.5 * 0.3 = 1.35.
        if (lowMidFreq <= 200.0f)
            f3 = 1.5f;
        else if (lowMidFreq <= 360.0f)
            f3 = 1.5f - (lowMidFreq - 200.0f) / 160.0f * 0.29999995f;
        else if (lowMidFreq <= 770.0f)
            f3 = 1.2f - (lowMidFreq - 360.0f) / 410.0f * 0.20000005f;
    }
    const auto f4 = s.low_bell && lowGain > 0.0f ? 1.15f : 1.0f;
    // The product scales the manual attack time; fast attack ignores it.
    envelope.attackShape = f1 * f2 * f3 * f4;

    envelope.lowMidWeight = 0.0f;
    if (lowMidGain > 0.0f)
        envelope.lowMidWeight =
            lowMidFreq <= 360.0f ? clamp01 ((lowMidFreq - 200.0f) / 160.0f) : clamp01 ((770.0f - lowMidFreq) / 410.0f);
    // The shelf weight runs from 0 at 12.375 dB to 1 at 16.5 dB; a bell gives 0.
    envelope.lowWeight = s.low_bell ? 0.0f : clamp01 ((lowGain - 12.375f) / 4.125f);

    envelope.fastAttackFactor = 1.0f;
    // Shortens the fast attack by up to 75% only for fast peak mode with high ratio, positive
    // threshold and a release near 0.3 s.
    if (fast && peak && allFinite)
        envelope.fastAttackFactor = std::clamp (1.0f
                                                    - 0.75f * clamp01 ((R - 25.4f) / 20.8f) * clamp01 (T / 1.7f)
                                                          * clamp01 (1.0f - std::abs (rel - 0.3f) / 0.1f),
                                                0.1f, 2.0f);
    // A compressor that has already settled keeps its settled drive across remaps in peak mode.
    if (settled && peak)
        envelope.drive = derived.settledDrive;
    envelope.recomputeTimeConstants();
}

void Compressor::mapMakeupAndDip (const parameters::SettingsSnapshot& s, const Settings& settings,
                                  const RatioMapping& ratio) noexcept
{
    const auto [T, R, rel, trim, fast, peak, allFinite] = settings;
    const dynamics::StepPosition atRatio (ratio.ratioPosition);
    const auto givenRatioPosition = ratio.givenRatioPosition;
    // 7. Manual make-up, with its glide.
    makeupDb = std::isfinite (static_cast<float> (s.comp_makeup_db))
                   ? std::clamp (static_cast<float> (s.comp_makeup_db), -20.0f, 20.0f)
                   : 0.0f;
    makeupRamp.setTarget (makeupDb);

    // 8. Automatic make-up.
    const auto autoTarget = std::isfinite (T) && T < 0.0f ? atRatio (kMakeupKnots) * 0.86f * std::abs (T) : 0.0f;
    autoMakeup.setTarget (autoTarget, rel);

    // 9. First-transient dip.
    dip.depthDb = dipDepth (T, R, givenRatioPosition, rel, fast, peak);
    dip.timeFast = dip.timeSlow = std::isfinite (rel) ? std::clamp (rel, 0.1f, 4.0f) : 0.1f;
    // In manual peak mode the dip decays faster while compressing and slower while idle. With T =
    // -10, R = 6 and rel = 0.5, k = 1, so the fast time is 0.221 s and the slow time 0.55 s.
    if (! fast && peak && std::isfinite (T) && std::isfinite (R))
    {
        const auto time = dip.timeFast;
        const auto k = clamp01 ((4.2f - T) / 2.3999999f) * clamp01 (1.0f - std::abs (R - 6.0f) * 0.5f)
                       * clamp01 (1.0f - std::abs (time - 0.5f) / 0.1f);
        dip.timeFast = time * (1.0f - 0.55799997f * k);
        dip.timeSlow = time * (1.0f + 0.1f * k);
    }
    dip.recomputeCoefficients();
    // Each mapping restarts the decay at the compressing coefficient; process switches to the idle
    // one only at a trigger without compression.
    dip.coefficient = dip.coefficientCompressing;
    // Arms only if the dip has not fired since the last prepare or reset and has a negative depth.
    if (! dip.spent)
        dip.armed = dip.depthDb < 0.0f;
}

void Compressor::deriveConstants (const parameters::SettingsSnapshot& s, const Settings& settings,
                                  const RatioMapping& ratio) noexcept
{
    const auto [T, R, rel, trim, fast, peak, allFinite] = settings;
    const auto W = ratio.peakWeight;
    const auto console = ratio.console;
    const dynamics::StepPosition atRatio (ratio.ratioPosition);
    const auto rate = envelope.sampleRate;
    const auto lowGain = static_cast<float> (s.low_gain_db);
    // Constants of the per-sample path.
    derived.peak = peak;
    derived.fast = fast;
    derived.thresholdAndRatioFinite = std::isfinite (T) && std::isfinite (R);
    derived.peakWeight = W;
    derived.eqToSidechain = s.eq_to_sidechain == 1;

    const auto thresholdAbove = std::isfinite (T) && T > 0.0f;
    const auto trimAbove = std::isfinite (trim) && trim > 0.0f;
    // The base offset is 18.3 + 2W dB. A positive threshold lowers it, and only when the trim is
    // also positive does 4% of the trim raise it, e.g. T = 3 and trim = 5 give 15.5 with W = 0.
    derived.detectorOffsetDb =
        18.3f - (thresholdAbove ? T : 0.0f) + 0.04f * (thresholdAbove && trimAbove ? trim : 0.0f) + 2.0f * W;
    derived.curve.boost = thresholdAbove && trimAbove;

    derived.curve.unity = exactlyEqual (consoleRatio, 1.0f);
    // For a console ratio of 4 the slope is -0.75 dB per dB above the threshold.
    derived.curve.slope = 1.0f / consoleRatio - 1.0f;
    derived.curve.slopeOverConsole = console > 0.0f ? atRatio (kSlopeKnots) / console : 0.0f;

    auto lowShape = 1.0f;
    if (! s.low_bell && std::isfinite (lowGain) && lowGain > 8.25f)
    {
        const auto l = clamp01 ((lowGain - 8.25f) / 8.25f);
        const auto m = std::sqrt (l);
        // For a low shelf above 8.25 dB, a smoothstep and a sine bump lower the shape, e.g. half
        // way (l = 0.5) gives 1 - 0.119 - 0.12 = 0.761.
        lowShape = 1.0f - (3.0f - 2.0f * m) * m * m * 0.14999998f
                   - 0.12f * static_cast<float> (std::sin (3.14159265358979 * static_cast<double> (l)));
    }
    const auto shapeFactor = lowShape * (fast ? 0.870634f : 1.0f);

    const auto highRateFactor =
        std::isfinite (rate) && rate > 48000.0f ? 1.0f - 0.060000002f * clamp01 ((rate - 48000.0f) / 48000.0f) : 1.0f;
    const auto rateFactor =
        (s.filters_to_sidechain == 1 ? highRateFactor : 1.0f) * (s.dynamics_pre_eq == 1 ? highRateFactor : 1.0f);
    derived.curve.shape = shapeFactor * rateFactor;

    derived.rmsCrestAmount = 0.0f;
    // Only thresholds strictly between -10 and 0 dB get RMS crest correction, e.g. R = 4 gives
    // 0.13 * 3 = 0.39 at full weight.
    if (std::isfinite (T) && T > -10.0f && T < 0.0f && std::isfinite (R))
        derived.rmsCrestAmount = std::clamp (0.4f * clamp01 ((R - 4.0f) * 0.5f) + 0.13f * (R - 1.0f), 0.0f, 1.6f)
                                 * clamp01 ((23.7f - R) / 14.200001f);

    // q places the release on the four knot steps. The next step is capped at 4, and the floor
    // weight is 1 on the last step and the fraction when moving from step 3 to 4. If q = 3.25
    // falls in step 3, the weight is 0.25.
    const auto q = 4.0f * releasePositionMemo (rel);
    derived.releaseStep = dynamics::stepIndex (q);
    derived.releaseStepNext = std::min (derived.releaseStep + 1, 4);
    derived.releaseStepFraction = q - static_cast<float> (derived.releaseStep);
    derived.floorWeight = derived.releaseStep == 4       ? 1.0f
                          : derived.releaseStepNext == 4 ? derived.releaseStepFraction
                                                         : 0.0f;
}

float Compressor::crestCorrectedGainDb (const Derived& d, float shapedGain, float crestDb, bool settledNow) noexcept
{
    // A non-finite threshold or ratio gives no reduction at all.
    if (! d.thresholdAndRatioFinite)
        return 0.0f;
    return kernels::crestCorrectedDb (shapedGain, crestDb,
                                      kernels::crestAmountDb (d.peak, d.peakWeight, d.rmsCrestAmount, settledNow));
}

float Compressor::releaseScale (const Derived& d, float makeupCurrentDb, float makeupTargetDb) noexcept
{
    // Scalings are taken at the two release steps around the setting and blended by the fraction
    // between them.
    const auto low = releaseScaling (makeupCurrentDb, makeupTargetDb, d.releaseStep);
    const auto high = releaseScaling (makeupCurrentDb, makeupTargetDb, d.releaseStepNext);
    return kernels::betweenSteps (low, high, d.releaseStepFraction);
}

float Compressor::targetGainDb (const Derived& d, float shapedGain, float crestDb, bool settledNow, bool engaged,
                                float makeupCurrentDb, float makeupTargetDb) noexcept
{
    // Combines the crest-corrected gain, the release scaling and the programme floor set by the
    // current make-up. It is shared by process and the steady-sine estimate, so both compute the
    // same targets.
    return kernels::envelopeTargetDb (crestCorrectedGainDb (d, shapedGain, crestDb, settledNow),
                                      releaseScale (d, makeupCurrentDb, makeupTargetDb),
                                      kernels::programmeFloorDb (makeupCurrentDb, d.floorWeight), engaged);
}

float Compressor::steadySineOutputDb (float inputPeakDb) const noexcept
{
    if (! std::isfinite (inputPeakDb))
        return inputPeakDb;
    // Whether samples fall on the sine's zero crossings moves the result a little either way; a
    // sine at any other frequency lies between the two.
    return 0.5f * (steadySineOutputDb (inputPeakDb, 0.0) + steadySineOutputDb (inputPeakDb, 0.5));
}

float Compressor::steadySineOutputDb (float inputPeakDb, double phaseOffset) const noexcept
{
    // One period of a 1 kHz sine at 48 kHz: the detector's levels, the crest tracker run over two
    // periods so its held peak has come round, and the target gain of every sample.
    constexpr int kPeriod = 48;
    const auto amplitude = gainFromDecibels (inputPeakDb);
    // A sine's RMS is its peak minus 3.0103 dB; the estimate holds the RMS fixed instead of
    // running the detector's average.
    const auto rmsDb = inputPeakDb - 3.0103f;
    std::array<float, kPeriod> instantDb {};
    for (int i = 0; i < kPeriod; ++i)
        instantDb[static_cast<size_t> (i)] = decibels (
            amplitude * std::abs (static_cast<float> (std::sin (6.283185307179586 * (i + phaseOffset) / kPeriod))));

    // A copy of the tracker, so the estimate leaves the live held peak untouched.
    auto tracker = crest;
    tracker.heldPeakDb = -300.0f;
    std::array<float, kPeriod> crestDb {};
    // Only the second pass's crest values remain, taken once the held peak has run a full period.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kPeriod; ++i)
            crestDb[static_cast<size_t> (i)] = tracker.process (instantDb[static_cast<size_t> (i)], rmsDb);

    std::array<float, kPeriod> shaped {};
    auto engaged = false;
    for (int i = 0; i < kPeriod; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto detected = LevelDetector::blendDb (instantDb[index], rmsDb, detector.peakShare);
        const auto L =
            std::isfinite (detected) ? std::clamp (detected + derived.detectorOffsetDb, -1000.0f, 1000.0f) : -1000.0f;
        // Uses the mapped threshold, not the glide, so the estimate describes settled settings.
        shaped[index] = kernels::shapedGainDb (kernels::consoleGainDb (L, threshold, derived.curve), derived.curve);
        engaged = engaged || kernels::isCompressing (shaped[index]);
    }

    std::array<float, kPeriod> targets {};
    auto deepest = 0.0f;
    for (int i = 0; i < kPeriod; ++i)
    {
        const auto index = static_cast<size_t> (i);
        // The make-up is assumed to have reached its target and the compressor not to have
        // settled.
        targets[index] = targetGainDb (derived, shaped[index], crestDb[index], false, engaged, autoMakeup.targetDb,
                                       autoMakeup.targetDb);
        deepest = std::min (deepest, targets[index]);
    }

    // The envelope settles where, over one period, the attack's pull down and the release's pull
    // up cancel.
    const auto pull = [this, &targets] (float state)
    {
        auto sum = 0.0;
        for (const auto target : targets)
        {
            const auto coefficient = limitCoefficient (
                target < state ? envelope.shapeFor (target, state).attackCoefficient : envelope.releaseCoefficient);
            sum += static_cast<double> ((1.0f - coefficient) * (target - state));
        }
        return sum;
    };
    // At the deepest target every target pulls up, and at 0 dB none does, so bisection between
    // them converges; 40 halvings or 1e-4 dB end it.
    auto low = deepest;
    auto high = 0.0f;
    for (int step = 0; step < 40 && high - low > 1.0e-4f; ++step)
    {
        const auto middle = 0.5f * (low + high);
        if (pull (middle) > 0.0)
            low = middle;
        else
            high = middle;
    }
    // Within the period the gain still moves a little: the output peak is the loudest sample of
    // one more period run from the settled state.
    auto state = 0.5f * (low + high);
    auto loudestDb = -1000.0f;
    for (int i = 0; i < kPeriod; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto target = targets[index];
        const auto shape = envelope.shapeFor (target, state);
        const auto coefficient =
            limitCoefficient (target < state ? shape.attackCoefficient : envelope.releaseCoefficient);
        state = kernels::envelopeStep (target, state, coefficient);
        const auto factor = kernels::outputFactor (envelope.outputFactorLow, envelope.outputFactorHigh, shape.ease);
        // Each sample's output is its input level plus the scaled gain, capped at 0 dB so the
        // envelope itself never boosts.
        loudestDb = std::max (loudestDb, instantDb[index] + std::min (factor * state, 0.0f));
    }

    // Manual and automatic make-up and the key-equaliser match are added last, as process applies
    // them after the envelope.
    auto gainDb = makeupDb + autoMakeup.targetDb;
    if (derived.eqToSidechain)
        gainDb += decibels (kernels::kKeyEqualiserMatch);
    return loudestDb + gainDb;
}

float Compressor::process (float mainSample, float key) noexcept
{
    // 1.-3. Detector, crest and the level the curve sees.
    detector.process (kernels::limitedKey (kernels::keyMagnitude (key)));
    const auto crestDb = crest.process (detector.instantDb, detector.rmsDb);

    // A non-finite detector level is treated as near-silent, and the peak weight still adds its 2
    // dB per unit.
    const auto L = std::isfinite (detector.levelDb) ? detector.levelDb + derived.detectorOffsetDb
                                                    : -300.0f + 2.0f * derived.peakWeight;
    levelDb = std::isfinite (L) ? std::clamp (L, -1000.0f, 1000.0f) : -1000.0f;

    // 4.-7. Static curve, hard knee, console slope and shaping.
    const auto thr = thresholdRamp.next();
    staticGainDb = kernels::consoleGainDb (levelDb, thr, derived.curve);
    const auto g = kernels::shapedGainDb (staticGainDb, derived.curve);

    // 8. Settling: the first 1 ms without compression after the first engagement.
    const auto compressing = kernels::isCompressing (g);
    // Settling needs oneMsSamples consecutive non-compressing samples after the first engagement.
    // In peak mode it switches the attack to the settled drive once and keeps it until reset.
    if (compressing)
        idleCounter = 0;
    else if (engagedOnce && ! settled && ++idleCounter >= oneMsSamples)
    {
        settled = true;
        if (derived.peak)
        {
            envelope.drive = derived.settledDrive;
            envelope.recomputeTimeConstants();
        }
    }

    // 9.-12. Crest correction, engagement, release scaling and the programme floor.
    if (compressing)
        engagedOnce = true;
    const auto U = targetGainDb (derived, g, crestDb, settled, engagedOnce, autoMakeup.currentDb, autoMakeup.targetDb);

    // 13.-15. Envelope, dip and the gain.
    const auto outputDb = envelope.process (U);
    // The dip fires on the first sample with a key present, whether or not the curve is
    // compressing.
    const auto d = dip.process (kernels::keyPresent (key), compressing);

    gainWithDipDb = kernels::withDipDb (outputDb, d);
    const auto total = makeupRamp.next() + gainWithDipDb;
    // The linear gain is recomputed only when the total dB changed.
    if (! exactlyEqual (total, totalGainDb))
    {
        totalGainDb = total;
        totalGain = kernels::gainOfOne (total);
    }

    // 16.-17. Automatic make-up and the key-equaliser level match.
    const auto y = kernels::compressedSample (mainSample, totalGain, autoMakeup.step());
    return derived.eqToSidechain ? y * kernels::kKeyEqualiserMatch : y;
}

float Compressor::getReductionDb() const noexcept
{
    const auto out = envelope.outputDb;
    // Reported as a positive number: an envelope output of -4.5 dB reads 4.5, and a positive or
    // non-finite output reads 0.
    return std::isfinite (out) ? 0.0f - std::min (out, 0.0f) : 0.0f;
}

} // namespace quenfold::trell::processor
