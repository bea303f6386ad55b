// The compressor's block path: the same steps as Compressor::process, with every step that does
// not depend on the previous sample run over the whole block in vectors, and the recurrences
// (detector power, crest hold, envelope) in tight loops of their own. Each vector step does the
// per-sample path's arithmetic in the same order, so both paths give the same values.
#include "processor/dsp/BlockMath.h"
#include "processor/dsp/Compressor.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/OnePoleHighPass.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenfold::trell::processor
{
namespace
{
using Vec = xsimd::batch<float>;
using Mask = xsimd::batch_bool<float>;
constexpr int kWidth = static_cast<int> (Vec::size);
static_assert (DynamicsBlockScratch::kMaxSamples % kWidth == 0);

constexpr float kLargestFinite = std::numeric_limits<float>::max();

Vec load (const float* p) noexcept
{
    return Vec::load_unaligned (p);
}

void store (Vec v, float* p) noexcept
{
    v.store_unaligned (p);
}

// Lane for lane what std::min (a, b), std::max (a, b) and the scalar clamps give, signed zeros included.
Vec stdMin (Vec a, Vec b) noexcept
{
    return xsimd::select (b < a, b, a);
}

Vec stdMax (Vec a, Vec b) noexcept
{
    return xsimd::select (a < b, b, a);
}

Vec clamp01 (Vec x) noexcept
{
    return xsimd::select (x > Vec (0.0f), xsimd::select (x < Vec (1.0f), x, Vec (1.0f)), Vec (0.0f));
}

Mask isFinite (Vec x) noexcept
{
    return xsimd::abs (x) <= Vec (kLargestFinite);
}

// Which lanes of the vector at index i lie at or past the index from.
Mask fromIndex (int i, int from) noexcept
{
    alignas (16) static constexpr float offsets[] { 0.0f, 1.0f, 2.0f,  3.0f,  4.0f,  5.0f,  6.0f,  7.0f,
                                                    8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f };
    static_assert (kWidth <= 16);
    return Vec (static_cast<float> (i)) + load (offsets) >= Vec (static_cast<float> (from));
}

float limitCoefficient (float c) noexcept
{
    return std::isfinite (c) ? std::clamp (c, 0.0f, kLargestBelowOne) : 0.0f;
}
} // namespace

void Compressor::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& s) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;
    // Vector steps run over whole vectors; the samples past n are silent keys and repeated states,
    // so they stay defined, and nothing reads them back.
    const auto padded = (n + kWidth - 1) / kWidth * kWidth;

    // 1.-3. Detector, crest and the level the curve sees. The keys first: limited, their share
    // of the power, and their instantaneous level.
    {
        const Vec oneMinusC (1.0f - detector.rmsCoefficient);
        for (int i = 0; i < padded; i += kWidth)
        {
            auto key = Vec (0.0f);
            if (i + kWidth <= n)
            {
                key = load (keys + i);
            }
            else
            {
                alignas (16) float tail[kWidth] {};
                std::copy_n (keys + i, n - i, tail);
                key = load (tail);
            }
            const auto limited = xsimd::select (key < Vec (-1.0e19f), Vec (-1.0e19f),
                                                xsimd::select (Vec (1.0e19f) < key, Vec (1.0e19f), key));
            const auto k = xsimd::select (isFinite (key), limited, Vec (0.0f));
            store (k * k * oneMinusC, s.key + i);
            store (xsimd::abs (k), s.instantDb + i);
        }
        blockmath::decibels (s.instantDb, s.instantDb, padded);
    }

    // The two recurrences side by side: the power of the RMS window and the crest's held peak
    // (the levels are always finite here, so the crest's finiteness test always passes).
    {
        const auto c = detector.rmsCoefficient;
        const auto decay = crest.decayDbPerSample;
        auto power = detector.power;
        auto held = crest.heldPeakDb;
        for (int i = 0; i < n; ++i)
        {
            power = s.key[i] + c * power;
            if (! (power >= 1.0e-30f) || ! (power <= kLargestFinite))
                power = 0.0f;
            s.rmsDb[i] = power;
            held = std::max (held - decay, s.instantDb[i]);
            s.crest[i] = held;
        }
        detector.power = power;
        crest.heldPeakDb = held;
        std::fill (s.rmsDb + n, s.rmsDb + padded, power);
        std::fill (s.crest + n, s.crest + padded, held);
    }
    blockmath::powerDecibels (s.rmsDb, s.rmsDb, padded);

    // 4.-7. Static curve, hard knee, console slope and shaping.
    const auto thresholdGliding = thresholdRamp.isGliding();
    auto thresholdNow = 0.0f;
    if (thresholdGliding)
    {
        for (int i = 0; i < n; ++i)
            s.threshold[i] = thresholdRamp.next();
        std::fill (s.threshold + n, s.threshold + padded, s.threshold[n - 1]);
    }
    else
    {
        thresholdNow = thresholdRamp.next();
    }

    {
        const auto share = detector.peakShare;
        const auto instantOnly = share >= 0.999999f;
        const auto standardShare = std::abs (share - 0.65f) <= 1.0e-6f;
        const Vec rmsWeight (standardShare ? 0.35f : 1.0f - share);
        const Vec instantWeight (standardShare ? 0.65f : share);
        const Vec offset (derived.detectorOffsetDb);
        const Vec silentLevel (-300.0f + 2.0f * derived.peakWeight);
        const Vec slope (derived.slopeFactor);
        const Vec slopeOverConsole (derived.slopeOverConsole);
        const Vec shape (derived.shapeFactor * derived.rateFactor);
        const auto unity = derived.consoleIsUnity;
        const auto boost = derived.boostDeepReduction;
        const Vec zero (0.0f);

        for (int i = 0; i < padded; i += kWidth)
        {
            const auto instant = load (s.instantDb + i);
            const auto rms = load (s.rmsDb + i);
            store (stdMax (load (s.crest + i) - rms, zero), s.crest + i);

            auto level = instant;
            if (! instantOnly)
            {
                const auto floored = [] (Vec db)
                { return xsimd::select (isFinite (db), stdMax (db, Vec (-120.0f)), Vec (-120.0f)); };
                level = rmsWeight * floored (rms) + instantWeight * floored (instant);
            }
            const auto L = xsimd::select (isFinite (level), level + offset, silentLevel);
            const auto limited = xsimd::select (
                isFinite (L),
                xsimd::select (L < Vec (-1000.0f), Vec (-1000.0f), xsimd::select (Vec (1000.0f) < L, Vec (1000.0f), L)),
                Vec (-1000.0f));
            store (limited, s.level + i);

            const auto thr = thresholdGliding ? load (s.threshold + i) : Vec (thresholdNow);
            auto staticGain = zero;
            if (! unity)
                staticGain = xsimd::select (limited <= thr, zero, stdMax ((limited - thr) * slope, Vec (-1000.0f)));
            store (staticGain, s.threshold + i);

            auto g = xsimd::select (staticGain < zero, staticGain * slopeOverConsole, zero);
            const auto reducing = g < zero;
            if (boost)
                g = xsimd::select (reducing, (Vec (1.0f) + stdMin (Vec (-0.03f) * g, Vec (1.0f))) * g, g);
            store (xsimd::select (reducing, g * shape, g), s.gainDb + i);
        }
    }
    detector.instantDb = s.instantDb[n - 1];
    detector.rmsDb = s.rmsDb[n - 1];
    levelDb = s.level[n - 1];
    {
        // The detector's blended level is the one before the offset; only its last value is kept.
        const auto share = detector.peakShare;
        detector.levelDb = LevelDetector::blendDb (detector.instantDb, detector.rmsDb, share);
    }
    staticGainDb = s.threshold[n - 1];

    // 8. and 10. Settling and engagement: where in the block they happen.
    auto settleAt = -1;
    auto engagedFrom = engagedOnce ? 0 : n;
    if (engagedOnce && settled)
    {
        auto compressing = false;
        for (int i = 0; i < n; ++i)
            compressing = compressing || s.gainDb[i] < -0.01f;
        if (compressing)
            idleCounter = 0;
    }
    else
    {
        auto engaged = engagedOnce;
        auto isSettled = settled;
        auto idle = idleCounter;
        for (int i = 0; i < n; ++i)
        {
            const auto compressing = s.gainDb[i] < -0.01f;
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
    const auto settledFrom = settled ? 0 : (settleAt >= 0 ? settleAt : n);

    // The dip needs to know where the compressor was compressing before the crest correction.
    const auto dipRuns = dip.armed || dip.active;
    if (dipRuns)
        for (int i = 0; i < n; ++i)
            s.compressing[i] = s.gainDb[i] < -0.01f ? 1 : 0;

    // The automatic make-up's course through the block (it runs last in each sample).
    const auto makeupSettled =
        autoMakeup.counter >= autoMakeup.delaySamples && exactlyEqual (autoMakeup.currentDb, autoMakeup.targetDb);
    auto makeupGain = 1.0f;
    if (makeupSettled)
    {
        // Settled on its target: every sample of the block leaves it where it is.
        s.makeupBefore[0] = autoMakeup.currentDb;
        makeupGain = autoMakeup.process (1.0f);
        autoMakeup.counter += static_cast<uint64_t> (n - 1);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            s.makeupBefore[i] = autoMakeup.currentDb;
            s.makeupGain[i] = autoMakeup.process (1.0f);
        }
        std::fill (s.makeupBefore + n, s.makeupBefore + padded, s.makeupBefore[n - 1]);
        std::fill (s.makeupGain + n, s.makeupGain + padded, s.makeupGain[n - 1]);
    }

    // 9. and 11.-12. Crest correction, release scaling and the programme floor: the target U.
    {
        const Vec zero (0.0f);
        const auto correct = derived.thresholdAndRatioFinite;
        const Vec amountBefore (derived.peak ? derived.peakWeight * 1.5f : derived.rmsCrestAmount);
        const Vec amountAfter (derived.peak ? derived.peakWeight * 2.85f : derived.rmsCrestAmount);
        const auto target = autoMakeup.targetDb;
        const auto floorFor = [this] (float P)
        { return std::isfinite (P) && P > 0.0f ? derived.floorWeight * (-0.465f * P) : 0.0f; };

        const auto corrected = [&] (int i)
        {
            const auto g = load (s.gainDb + i);
            const auto crestDb = load (s.crest + i);
            const auto o = xsimd::select (isFinite (crestDb),
                                          clamp01 (Vec (1.0f) - Vec (2.0f) * xsimd::abs (crestDb - Vec (3.0f))), zero);
            auto amount = amountBefore;
            if (i >= settledFrom)
                amount = amountAfter;
            else if (i + kWidth > settledFrom)
                amount = xsimd::select (fromIndex (i, settledFrom), amountAfter, amountBefore);
            if (! correct)
                return zero;
            return xsimd::select (g < zero, stdMin (g + amount * o, zero), zero);
        };
        const auto floored = [&] (int i, Vec scaled, Vec floorDb)
        {
            auto g = scaled;
            if (i >= engagedFrom)
                g = stdMin (g, floorDb);
            else if (i + kWidth > engagedFrom)
                g = xsimd::select (fromIndex (i, engagedFrom), stdMin (g, floorDb), g);
            store (xsimd::select (isFinite (g) && g < zero, g, zero), s.gainDb + i);
        };

        if (makeupSettled)
        {
            const auto P = s.makeupBefore[0];
            const Vec scale (releaseScale (derived, P, target));
            const Vec floorDb (floorFor (P));
            for (int i = 0; i < padded; i += kWidth)
                floored (i, corrected (i) * scale, floorDb);
        }
        else
        {
            auto lastCurrent = s.makeupBefore[0];
            auto scale = releaseScale (derived, lastCurrent, target);
            for (int i = 0; i < padded; i += kWidth)
            {
                alignas (16) float scales[kWidth];
                alignas (16) float floors[kWidth];
                for (int j = 0; j < kWidth; ++j)
                {
                    const auto P = s.makeupBefore[i + j];
                    if (! exactlyEqual (P, lastCurrent))
                    {
                        lastCurrent = P;
                        scale = releaseScale (derived, P, target);
                    }
                    scales[j] = scale;
                    floors[j] = floorFor (P);
                }
                floored (i, corrected (i) * load (scales), load (floors));
            }
        }
    }

    // 13. The envelope. What does not depend on its state comes first: the heavy-attack share of
    // each target and the divisor of the ease.
    const auto prepareAttack = [this, &s, padded] (int from)
    {
        const Vec zero (0.0f);
        const Vec heavyMinusAttack (envelope.heavyAttackCoefficient - envelope.attackCoefficient);
        for (int i = from / kWidth * kWidth; i < padded; i += kWidth)
        {
            const auto depth = Vec (-12.0f) - load (s.gainDb + i);
            const auto a = xsimd::select (depth > zero, clamp01 (depth / Vec (23.0f)), zero);
            store (heavyMinusAttack * a, s.heavyShare + i);
            store (Vec (7.0f) + Vec (6.0f) * a * a, s.easeDivisor + i);
        }
    };
    const auto stateBefore = envelope.gainDb;
    const auto runEnvelope = [this, &s] (int from, int to)
    {
        auto& e = envelope;
        const auto attack = e.attackCoefficient;
        const auto attackLimited = limitCoefficient (attack);
        const auto release = limitCoefficient (e.releaseCoefficient);
        const auto quickRelease = limitCoefficient (e.quickReleaseCoefficient);
        const auto blend = e.attackBlend;
        const auto hold = e.oneMsSamples;
        const auto quickBelow = e.quickReleaseThresholdDb;
        auto holdCounter = e.holdCounter;
        auto quick = e.quickRelease;
        auto g = e.gainDb;
        for (int i = from; i < to; ++i)
        {
            const auto target = s.gainDb[i];
            // A deep reduction that outlasts 1 ms of silence in the target lets go quickly.
            if (! exactlyEqual (target, 0.0f))
            {
                holdCounter = 0;
                quick = false;
            }
            else
            {
                if (holdCounter < hold)
                    ++holdCounter;
                if (holdCounter >= hold && g <= quickBelow)
                    quick = true;
            }

            if (target < g)
            {
                auto c = attackLimited;
                const auto heavy = s.heavyShare[i];
                if (! exactlyEqual (heavy, 0.0f))
                {
                    const auto sag = -3.0f - g;
                    const auto v = sag > 0.0f ? dynamics::clamp01 (sag / s.easeDivisor[i]) : 0.0f;
                    const auto ease = (3.0f - 2.0f * v) * v * v;
                    c = limitCoefficient (attack + heavy * (1.0f - ((ease - v) * blend + v)));
                }
                g = (1.0f - c) * target + c * g;
            }
            else if (! exactlyEqual (g, 0.0f))
            {
                const auto c = quick ? quickRelease : release;
                g = (1.0f - c) * target + c * g;
            }
            else
            {
                // A silent target and a released state: the state stays at (positive) zero.
                g = 0.0f;
            }
            s.envelopeDb[i] = g;
        }
        e.holdCounter = holdCounter;
        e.quickRelease = quick;
        e.gainDb = e.lastGainDb = g;
    };

    prepareAttack (0);
    if (settleAt >= 0)
    {
        runEnvelope (0, settleAt);
        settled = true;
        if (derived.peak)
        {
            envelope.drive = derived.settledDrive;
            envelope.recomputeTimeConstants();
            prepareAttack (settleAt);
        }
        runEnvelope (settleAt, n);
    }
    else
    {
        runEnvelope (0, n);
    }
    std::fill (s.envelopeDb + n, s.envelopeDb + padded, envelope.gainDb);

    // The output factor eases with the previous state; with equal factors it is one constant.
    {
        const auto low = envelope.outputFactorLow;
        const auto high = envelope.outputFactorHigh;
        if (exactlyEqual (low, high))
        {
            if (! exactlyEqual (low, 1.0f))
                for (int i = 0; i < padded; i += kWidth)
                    store (Vec (low) * load (s.envelopeDb + i), s.envelopeDb + i);
        }
        else
        {
            // Working backwards, so each sample still finds the state before it.
            const Vec zero (0.0f);
            const Vec lowVec (low);
            const Vec range (high - low);
            for (int i = padded - kWidth; i >= 0; i -= kWidth)
            {
                alignas (16) float previousStates[kWidth];
                for (int j = 0; j < kWidth; ++j)
                    previousStates[j] = i + j == 0 ? stateBefore : s.envelopeDb[i + j - 1];
                const auto sag = Vec (-3.0f) - load (previousStates);
                const auto v = xsimd::select (sag > zero, clamp01 (sag / load (s.easeDivisor + i)), zero);
                const auto ease = (Vec (3.0f) - Vec (2.0f) * v) * v * v;
                store ((lowVec + range * ease) * load (s.envelopeDb + i), s.envelopeDb + i);
            }
        }
        envelope.outputDb = s.envelopeDb[n - 1];
    }

    // 14.-15. Dip and the gain.
    if (dipRuns)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto key = keys[i];
            const auto d = dip.process (std::isfinite (key) && std::abs (key) > 1.0e-6f, s.compressing[i] != 0);
            const auto withDip = std::min (s.envelopeDb[i] + d, 0.0f);
            s.envelopeDb[i] = std::isfinite (withDip) ? withDip : 0.0f;
        }
        std::fill (s.envelopeDb + n, s.envelopeDb + padded, 0.0f);
    }
    else
    {
        for (int i = 0; i < padded; i += kWidth)
        {
            const auto withDip = stdMin (load (s.envelopeDb + i) + Vec (0.0f), Vec (0.0f));
            store (xsimd::select (isFinite (withDip), withDip, Vec (0.0f)), s.envelopeDb + i);
        }
    }
    gainWithDipDb = s.envelopeDb[n - 1];

    if (makeupRamp.isGliding())
    {
        for (int i = 0; i < n; ++i)
            s.total[i] = makeupRamp.next() + s.envelopeDb[i];
        std::fill (s.total + n, s.total + padded, 0.0f);
    }
    else
    {
        const Vec makeup (makeupRamp.next());
        for (int i = 0; i < padded; i += kWidth)
            store (makeup + load (s.envelopeDb + i), s.total + i);
    }
    if (! exactlyEqual (s.total[n - 1], totalGainDb))
    {
        totalGainDb = s.total[n - 1];
        totalGain = blockmath::gainFromDecibels (totalGainDb);
    }
    if (samples == nullptr)
        return;

    // 16.-17. The gain, the automatic make-up and the key-equaliser level match.
    blockmath::gainsFromDecibels (s.total, s.gain, padded);
    const auto match = derived.eqToSidechain ? 0.9172759f : 1.0f;
    const auto apply = [&] (Vec x, int i)
    {
        auto y = xsimd::select (isFinite (x), load (s.gain + i) * x, Vec (0.0f));
        y = (makeupSettled ? Vec (makeupGain) : load (s.makeupGain + i)) * y;
        y = xsimd::select (isFinite (y), y, Vec (0.0f));
        return derived.eqToSidechain ? y * Vec (match) : y;
    };
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
        store (apply (load (samples + i), i), samples + i);
    if (i < n)
    {
        alignas (16) float tail[kWidth] {};
        std::copy_n (samples + i, n - i, tail);
        store (apply (load (tail), i), tail);
        std::copy_n (tail, n - i, samples + i);
    }
}
} // namespace quenfold::trell::processor
