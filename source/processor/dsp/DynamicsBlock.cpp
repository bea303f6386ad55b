// The dynamics over a block: the same steps as the per-sample path, with the conversions between
// levels and gains done for the whole block at once and the recurrences kept sample by sample.
#include "processor/dsp/BlockMath.h"
#include "processor/dsp/ChannelDynamics.h"
#include "processor/dsp/DynamicsCurves.h"

#include <algorithm>
#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
using namespace dynamics;

// Runs a compressor and then a gate or expander over a block of samples, both driven by a separate
// key signal, and keeps per-sample intermediate values in one shared scratch structure.
// ChannelDynamics copies the incoming block as the dry signal, lets the compressor process it in
// place, and then blends dry and processed through a switch crossfade. While the fade is moving,
// each sample is mixed through it. When it is not moving and getCurrent() is true, the dry block
// replaces the processed one. The same copy, process and blend sequence then runs for the gate,
// whose dry input is the compressor's blended output.
void applyFade (SwitchCrossfade& fade, const float* first, float* second, int count) noexcept
{
    if (fade.isFading())
    {
        for (int i = 0; i < count; ++i)
            second[i] = fade.process (first[i], second[i]);
    }
    else if (fade.getCurrent())
    {
        std::copy_n (first, count, second);
    }
}
} // namespace

// Turns the key into detector levels, a static curve gain, crest and release corrections, an
// envelope and a final gain, then applies that gain and the make-up to samples in place. Scratch
// arrays are reused between steps: rmsDb first holds powers, and threshold later holds the static
// gain.
void Compressor::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& s) noexcept
{
    // Negative counts give zero and return at once; counts above kMaxSamples process only the
    // first kMaxSamples samples.
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;

    // 1.-3. Detector, crest and the level the curve sees.
    for (int i = 0; i < n; ++i)
    {
        const auto key = keys[i];
        // Clamping to ±1e19 keeps k*k at or below 1e38, which is still finite in float. Non-finite
        // keys count as silence.
        const auto k = std::isfinite (key) ? std::clamp (key, -1.0e19f, 1.0e19f) : 0.0f;
        s.key[i] = k;
        s.instantDb[i] = std::abs (k);
    }
    blockmath::decibels (s.instantDb, s.instantDb, n);

    {
        const auto c = detector.rmsCoefficient;
        auto power = detector.power;
        for (int i = 0; i < n; ++i)
        {
            const auto k = s.key[i];
            // This is a one-pole average of the squared key. For example, with c = 0.9, a previous
            // power of 0 and k = 1, the power becomes 0.1.
            power = k * k * (1.0f - c) + c * power;
            // The negated comparison also catches NaN, so the stored power is either zero or at
            // least 1e-30.
            if (! std::isfinite (power) || ! (power >= 1.0e-30f))
                power = 0.0f;
            s.rmsDb[i] = power;
        }
        detector.power = power;
    }
    blockmath::powerDecibels (s.rmsDb, s.rmsDb, n);

    const auto share = detector.peakShare;
    const auto floored = [] (float db) { return std::isfinite (db) ? std::max (db, -120.0f) : -120.0f; };
    // When the share is 0.999999 or more, the unfloored instant level is copied. The 0.65 branch
    // uses the same blend as the general one, with fixed weights. For example, a share of 0.5 with
    // rms −20 and instant −10 gives −15. Non-finite inputs to the blend count as −120.
    if (share >= 0.999999f)
        std::copy_n (s.instantDb, n, s.level);
    else if (std::abs (share - 0.65f) <= 1.0e-6f)
        for (int i = 0; i < n; ++i)
            s.level[i] = 0.35f * floored (s.rmsDb[i]) + 0.65f * floored (s.instantDb[i]);
    else
        for (int i = 0; i < n; ++i)
            s.level[i] = (1.0f - share) * floored (s.rmsDb[i]) + share * floored (s.instantDb[i]);
    // Only the last sample's values survive as detector state for the next block.
    detector.instantDb = s.instantDb[n - 1];
    detector.rmsDb = s.rmsDb[n - 1];
    detector.levelDb = s.level[n - 1];

    {
        auto held = crest.heldPeakDb;
        const auto decay = crest.decayDbPerSample;
        for (int i = 0; i < n; ++i)
        {
            const auto instant = s.instantDb[i];
            const auto rms = s.rmsDb[i];
            if (! std::isfinite (instant) || ! std::isfinite (rms))
            {
                s.crest[i] = 0.0f;
                continue;
            }
            // The held peak falls by decay each sample but never drops below the current instant
            // level. For example, held −6, decay 0.01 and instant −10 give −6.01. A non-finite
            // sample leaves held unchanged.
            held = std::max (held - decay, instant);
            s.crest[i] = std::max (held - rms, 0.0f);
        }
        crest.heldPeakDb = held;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto level = s.level[i];
        // Non-finite levels fall back to −300 + 2·peakWeight, and the result is kept within ±1000.
        const auto L = std::isfinite (level) ? level + derived.detectorOffsetDb : -300.0f + 2.0f * derived.peakWeight;
        s.level[i] = std::isfinite (L) ? std::clamp (L, -1000.0f, 1000.0f) : -1000.0f;
    }
    levelDb = s.level[n - 1];

    // 4.-7. Static curve, hard knee, console slope and shaping.
    if (thresholdRamp.isGliding())
        for (int i = 0; i < n; ++i)
            s.threshold[i] = thresholdRamp.next();
    else
        std::fill_n (s.threshold, n, thresholdRamp.next());

    // A console ratio of exactly 1 forces zero static gain, so no sample counts as compressing.
    const auto unity = exactlyEqual (consoleRatio, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        const auto L = s.level[i];
        const auto thr = s.threshold[i];
        // Above the threshold the gain is (L − thr)·slopeFactor, floored at −1000. Only negative
        // values go on to the console slope.
        const auto staticGain = unity || L <= thr ? 0.0f : std::max ((L - thr) * derived.slopeFactor, -1000.0f);
        auto g = staticGain < 0.0f ? staticGain * derived.slopeOverConsole : 0.0f;
        if (g < 0.0f)
        {
            if (derived.boostDeepReduction)
                g = (1.0f + std::min (-0.03f * g, 1.0f)) * g;
            g *= derived.shapeFactor * derived.rateFactor;
        }
        s.gainDb[i] = g;
        s.compressing[i] = g < -0.01f ? 1 : 0;
        s.threshold[i] = staticGain;
    }
    staticGainDb = s.threshold[n - 1];

    // 8. and 10. Settling and engagement: where in the block they happen.
    auto settleAt = -1;
    // engagedFrom = n means no sample in this block is past engagement.
    auto engagedFrom = engagedOnce ? 0 : n;
    {
        auto engaged = engagedOnce;
        auto isSettled = settled;
        auto idle = idleCounter;
        for (int i = 0; i < n; ++i)
        {
            // Once engaged, the counter runs over consecutive non-compressing samples. Reaching
            // oneMsSamples marks the first settle point. Compressing resets the count. The settled
            // member itself changes only in the envelope loop below.
            const auto compressing = s.compressing[i] != 0;
            if (compressing)
                idle = 0;
            else if (engaged && ! isSettled && ++idle >= oneMsSamples)
            {
                isSettled = true;
                settleAt = i;
            }
            if (compressing && ! engaged)
            {
                engaged = true;
                engagedFrom = i;
            }
        }
        idleCounter = idle;
        engagedOnce = engaged;
    }

    // 9. Crest correction.
    const auto settledFrom = settled ? 0 : (settleAt >= 0 ? settleAt : n);
    // Samples at or after settledFrom use the settled peak weight of 2.85 instead of 1.5.
    for (int i = 0; i < n; ++i)
    {
        auto g = s.gainDb[i];
        if (g < 0.0f && derived.thresholdAndRatioFinite)
        {
            const auto crestDb = s.crest[i];
            // This weight peaks at 1 for a 3 dB crest and falls to 0 at 2.5 and 3.5 dB. For
            // example, a crest of 3.25 gives 0.5.
            const auto o = std::isfinite (crestDb) ? clamp01 (1.0f - 2.0f * std::abs (crestDb - 3.0f)) : 0.0f;
            const auto amount =
                derived.peak ? derived.peakWeight * (i >= settledFrom ? 2.85f : 1.5f) : derived.rmsCrestAmount;
            g = std::min (g + amount * o, 0.0f);
        }
        else
        {
            // Samples that are not reducing gain, or that have a non-finite threshold or ratio,
            // contribute no gain.
            g = 0.0f;
        }
        s.gainDb[i] = g;
    }

    // The automatic make-up's course through the block (it runs last in each sample).
    for (int i = 0; i < n; ++i)
    {
        // The make-up is advanced here for the whole block with a unit input. The value before
        // each step feeds the release scaling, and the returned gain is applied to the output at
        // the end.
        s.makeupBefore[i] = autoMakeup.currentDb;
        s.makeupGain[i] = autoMakeup.process (1.0f);
    }

    // 11.-12. Release scaling and the programme floor: the compressor target U.
    {
        // The target is read after the whole block's make-up steps.
        const auto target = autoMakeup.targetDb;
        auto lastCurrent = s.makeupBefore[0];
        const auto scaleFor = [this, target] (float current)
        {
            const auto low = releaseScaling (current, target, derived.releaseStep);
            const auto high = releaseScaling (current, target, derived.releaseStepNext);
            return low + derived.releaseStepFraction * (high - low);
        };
        // The scaling is recomputed only when the make-up level changes between samples.
        auto scale = scaleFor (lastCurrent);
        for (int i = 0; i < n; ++i)
        {
            const auto P = s.makeupBefore[i];
            if (! exactlyEqual (P, lastCurrent))
            {
                lastCurrent = P;
                scale = scaleFor (P);
            }
            auto g = s.gainDb[i] * scale;
            if (i >= engagedFrom)
            {
                // From engagement on, a positive make-up P caps the gain at
                // floorWeight·(−0.465·P). For example, P = 4 with a weight of 1 forces at least
                // 1.86 dB of reduction.
                const auto floorDb = std::isfinite (P) && P > 0.0f ? derived.floorWeight * (-0.465f * P) : 0.0f;
                g = std::min (g, floorDb);
            }
            s.gainDb[i] = std::isfinite (g) && g < 0.0f ? g : 0.0f;
        }
    }

    // 13.-15. Envelope, dip and the gain.
    for (int i = 0; i < n; ++i)
    {
        // Settling takes effect at its exact sample, so the peak envelope's new drive and time
        // constants apply from that sample onward.
        if (i == settleAt)
        {
            settled = true;
            if (derived.peak)
            {
                envelope.drive = derived.settledDrive;
                envelope.recomputeTimeConstants();
            }
        }
        s.envelopeDb[i] = envelope.process (s.gainDb[i]);
    }

    // The dip runs only while armed or active. Its key counts as present above 1e-6 in magnitude.
    // Both branches clamp the result to 0 dB or below and zero out non-finite values.
    if (dip.armed || dip.active)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto key = keys[i];
            const auto d = dip.process (std::isfinite (key) && std::abs (key) > 1.0e-6f, s.compressing[i] != 0);
            const auto withDip = std::min (s.envelopeDb[i] + d, 0.0f);
            s.envelopeDb[i] = std::isfinite (withDip) ? withDip : 0.0f;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const auto withDip = std::min (s.envelopeDb[i] + 0.0f, 0.0f);
            s.envelopeDb[i] = std::isfinite (withDip) ? withDip : 0.0f;
        }
    }
    gainWithDipDb = s.envelopeDb[n - 1];

    // A gliding ramp yields a fresh make-up value for each sample; otherwise one value serves the
    // whole block.
    if (makeupRamp.isGliding())
        for (int i = 0; i < n; ++i)
            s.total[i] = makeupRamp.next() + s.envelopeDb[i];
    else
    {
        const auto makeup = makeupRamp.next();
        for (int i = 0; i < n; ++i)
            s.total[i] = makeup + s.envelopeDb[i];
    }
    blockmath::gainsFromDecibels (s.total, s.gain, n);
    // The cached linear total gain is recomputed only when the last sample's dB value changes.
    if (! exactlyEqual (s.total[n - 1], totalGainDb))
    {
        totalGainDb = s.total[n - 1];
        totalGain = blockmath::gainFromDecibels (totalGainDb);
    }

    // 16.-17. Automatic make-up and the key-equaliser level match.
    const auto match = derived.eqToSidechain ? 0.9172759f : 1.0f;
    // With eqToSidechain set, the output is scaled by a fixed level-match factor.
    for (int i = 0; i < n; ++i)
    {
        const auto x = samples[i];
        // Non-finite input samples become silence before either gain is applied.
        auto y = std::isfinite (x) ? s.gain[i] * x : 0.0f;
        y = s.makeupGain[i] * y;
        y = std::isfinite (y) ? y : 0.0f;
        samples[i] = derived.eqToSidechain ? y * match : y;
    }
}

// Follows the key's peak, maps it through the gate computer and an envelope, and multiplies
// samples in place. Counts are clamped as in the compressor.
void GateExpander::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& s) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;

    // Key peak: instant attack, 12 ms release.
    {
        // The follower jumps up at once and decays by c when the key falls. For example, peak 1,
        // key 0 and c = 0.9 give 0.9.
        const auto c = keyPeakCoefficient;
        auto peak = keyPeak;
        for (int i = 0; i < n; ++i)
        {
            const auto key = keys[i];
            auto h = std::isfinite (key) ? std::abs (key) : 0.0f;
            if (h < peak)
                h = (1.0f - c) * h + c * peak;
            peak = h;
            s.level[i] = h;
        }
        keyPeak = peak;
    }
    blockmath::decibels (s.level, s.level, n);
    keyPeakDb = s.level[n - 1];

    // A non-zero specialWeight adds 5% of the weighted difference between the instant and peak
    // levels.
    const auto special = ! exactlyEqual (specialWeight, 0.0f);
    if (special)
    {
        for (int i = 0; i < n; ++i)
            s.instantDb[i] = std::abs (keys[i]);
        blockmath::decibels (s.instantDb, s.instantDb, n);
    }
    for (int i = 0; i < n; ++i)
    {
        // Non-finite keys, or levels that come out non-finite, are treated as −300.
        auto level = -300.0f;
        if (std::isfinite (keys[i]))
        {
            const auto peakDb = s.level[i];
            level = peakDb + levelConstantDb;
            if (special)
                level += (s.instantDb[i] - peakDb) * 0.05f * specialWeight;
            if (! std::isfinite (level))
                level = -300.0f;
        }
        s.level[i] = level;
    }

    for (int i = 0; i < n; ++i)
    {
        auto target = computer.process (s.level[i]) * targetScale;
        if (specialCase)
        {
            // The special offset shrinks geometrically each sample and is added on top of the
            // scaled target.
            specialOffsetDb *= specialDecayCoefficient;
            target += specialOffsetDb;
        }
        ++samplesSinceSettings;

        // On the first open, the envelope parameters are updated once, before this sample's
        // envelope step.
        if (! openedOnce && computer.isOpen())
        {
            openedOnce = true;
            updateEnvelopeParameters();
        }
        // The gate gain never rises above 0 dB.
        s.envelopeDb[i] = std::min (envelope.process (target), 0.0f);
    }

    blockmath::gainsFromDecibels (s.envelopeDb, s.gain, n);
    if (! exactlyEqual (s.envelopeDb[n - 1], gateGainDb))
    {
        gateGainDb = s.envelopeDb[n - 1];
        gain = blockmath::gainFromDecibels (gateGainDb);
    }
    for (int i = 0; i < n; ++i)
    {
        const auto x = samples[i];
        samples[i] = std::isfinite (x) ? s.gain[i] * x : 0.0f;
    }
}

void ChannelDynamics::processBlock (float* mainSamples, const float* keys, int count,
                                    DynamicsBlockScratch& scratch) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    // The dry copy is taken before the compressor so its fade can blend against the unprocessed
    // block.
    std::copy_n (mainSamples, n, scratch.dry);
    compressor.processBlock (mainSamples, keys, n, scratch);
    applyFade (dynamicsFade, scratch.dry, mainSamples, n);
    // This copy is taken again after the compressor fade, so the gate's fade blends against the
    // compressor's output.
    std::copy_n (mainSamples, n, scratch.dry);
    gate.processBlock (mainSamples, keys, n, scratch);
    applyFade (gateFade, scratch.dry, mainSamples, n);
}
} // namespace quenfold::trell::processor
