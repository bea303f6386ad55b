// The compressor's block path: the same steps as Compressor::process, with every step that does
// not depend on the previous sample run over the whole block as a pass of the dynamics kernels
// (kernels/DynamicsKernels.h), and the recurrences (detector power, crest hold, envelope) in tight
// loops of their own. Passes and per-sample path share their formulas (kernels/DynamicsFormulas.h),
// so both paths give the same values.
#include "processor/dsp/Compressor.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/OnePoleHighPass.h"
#include "processor/dsp/kernels/DynamicsKernels.h"
#include "processor/dsp/kernels/LevelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

namespace quenfold::trell::processor
{
namespace
{
using kernels::limitCoefficient;

// The detector's two recurrences of one compressor: the power of the RMS window and the crest's
// held peak (the levels are always finite here, so the crest's finiteness test always passes).
struct DetectorRecurrence
{
    float coefficient, decay, power, held;
    const float* powerTerms;
    const float* instantDb;
    float* powers;
    float* heldDb;

    // Stores: whether each sample's power and held peak are kept, not only the last ones.
    template <bool Stores>
    void step (int i) noexcept
    {
        power = kernels::detectorPower (powerTerms[i], coefficient, power);
        if (Stores)
            powers[i] = power;
        held = kernels::heldPeakDb (held, decay, instantDb[i]);
        if (Stores)
            heldDb[i] = held;
    }
};

// The detectors' recurrences of all compressors, and the given followers, in one loop so that
// their chains overlap. The followers are stepped as local copies, so that their peaks stay in
// registers: through the pointer, every store of the loop might change them.
template <bool Stores, std::size_t Count>
void stepRecurrences (DetectorRecurrence (&detectors)[Count], PeakFollower* followers, int numFollowers, int n) noexcept
{
    if (numFollowers == 2)
    {
        auto first = followers[0];
        auto second = followers[1];
        for (int i = 0; i < n; ++i)
        {
            for (auto& d : detectors)
                d.template step<Stores> (i);
            first.step (i);
            second.step (i);
        }
        followers[0] = first;
        followers[1] = second;
    }
    else if (numFollowers == 1)
    {
        auto first = followers[0];
        for (int i = 0; i < n; ++i)
        {
            for (auto& d : detectors)
                d.template step<Stores> (i);
            first.step (i);
        }
        followers[0] = first;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            for (auto& d : detectors)
                d.template step<Stores> (i);
    }
}

// Whether every target from on to (not including) to is silent.
bool allSilent (const float* targets, int from, int to) noexcept
{
    auto silent = true;
    for (int i = from; i < to && silent; ++i)
        silent = exactlyEqual (targets[i], 0.0f);
    return silent;
}

// The envelope of one compressor, reduced to what depends on its state. Its branches (taken as
// the signal goes) cost less than working out both sides of each, also for two envelopes side by
// side in one vector; a pair's two envelopes overlap better stepped in one loop.
struct EnvelopeRecurrence
{
    float attack = 0.0f;
    float attackLimited = 0.0f;
    // The release coefficient without and with quick release (indexed by quick), limited.
    float releases[2] {};
    // 1 minus each limited coefficient, the share of the target.
    float attackRest = 1.0f;
    float releaseRests[2] { 1.0f, 1.0f };
    float blend = 0.0f;
    float quickBelow = 0.0f;
    float state = 0.0f;
    uint32_t hold = 1;
    uint64_t holdCounter = 0;
    bool quick = false;
    // Whether the steps below the ease are selected rather than branched to (see step).
    bool selecting = false;
    const float* targets = nullptr;
    const float* heavyShares = nullptr;
    const float* easeDivisors = nullptr;
    const float* shallowAttacks = nullptr;
    const float* easeLimits = nullptr;
    float* states = nullptr;

    void begin (int, DynamicsBlockScratch& s, bool heard) noexcept
    {
        selecting = heard;
        targets = s.gainDb;
        heavyShares = s.heavyShare;
        easeDivisors = s.easeDivisor;
        shallowAttacks = s.shallowAttack;
        easeLimits = s.easeLimit;
        states = s.envelopeDb;
    }

    void load (int, const Compressor::Envelope& e) noexcept
    {
        attack = e.attackCoefficient;
        attackLimited = limitCoefficient (attack);
        releases[0] = limitCoefficient (e.releaseCoefficient);
        releases[1] = limitCoefficient (e.quickReleaseCoefficient);
        attackRest = 1.0f - attackLimited;
        releaseRests[0] = 1.0f - releases[0];
        releaseRests[1] = 1.0f - releases[1];
        blend = e.attackBlend;
        quickBelow = e.quickReleaseThresholdDb;
        hold = e.oneMsSamples;
        holdCounter = e.holdCounter;
        quick = e.quickRelease;
        state = e.gainDb;
    }

    void save (int, Compressor::Envelope& e) const noexcept
    {
        e.holdCounter = holdCounter;
        e.quickRelease = quick;
        e.gainDb = e.lastGainDb = state;
    }

    void run (int from, int to) noexcept
    {
        if (! runStill (from, to))
            steps (from, to);
    }

    void steps (int from, int to) noexcept
    {
        if (selecting)
            for (int i = from; i < to; ++i)
                step<true> (i);
        else
            for (int i = from; i < to; ++i)
                step<false> (i);
    }

    // A released state under silent targets stays where it is; only the hold counts on. Whether
    // that was so (and the samples from on to to are done).
    bool runStill (int from, int to) noexcept
    {
        if (! (exactlyEqual (state, 0.0f) && quickBelow < 0.0f && allSilent (targets, from, to)))
            return false;
        std::fill (states + from, states + to, 0.0f);
        state = 0.0f;
        if (holdCounter < hold)
            holdCounter = std::min<uint64_t> (holdCounter + static_cast<uint64_t> (to - from), hold);
        return true;
    }

    // Selecting: the value of selecting, known to the loop so that it need not test it.
    template <bool Selecting>
    void step (int i) noexcept
    {
        const auto target = targets[i];
        auto g = state;
        // A deep reduction that outlasts 1 ms of silence in the target lets go quickly. (A target
        // is negative or +0: the vector min that ends blockTargets gives +0 for 0 and NaN.)
        kernels::holdQuickRelease (target, g, quickBelow, hold, holdCounter, quick);

        const auto sag = -3.0f - g;
        // (At or above a divisor the sag is above 0; with no heavy share the limit is the lowest float.)
        if (Selecting && sag >= easeLimits[i])
        {
            // Below the ease (or with no heavy share) each way has one coefficient. Which way the target goes changes from
            // sample to sample for a compressor that is heard: both steps are worked out and one
            // selected, with no branch to miss. Switched out, it meters settings whose branches go
            // as predicted more often.
            const auto c = releases[quick ? 1 : 0];
            const auto rest = releaseRests[quick ? 1 : 0];
            const auto attacked = kernels::envelopeStep (target, g, attackLimited, attackRest);
            const auto released = kernels::envelopeStep (target, g, c, rest);
            g = kernels::selectLess (target, g, attacked, released);
        }
        else if (target < g)
        {
            // Only between the ends of the ease does the coefficient need the state: at or above
            // -3 dB the heavy share counts in full, a divisor's width below that not at all.
            auto c = attackLimited;
            const auto heavy = heavyShares[i];
            if (! exactlyEqual (heavy, 0.0f))
            {
                const auto divisor = easeDivisors[i];
                if (! (sag > 0.0f))
                {
                    c = shallowAttacks[i];
                }
                else if (! (sag >= divisor))
                {
                    const auto v = kernels::easePosition (g, divisor);
                    c = limitCoefficient (kernels::easedAttack (attack, heavy, kernels::eased (v), v, blend));
                }
            }
            g = kernels::envelopeStep (target, g, c);
        }
        else if (! exactlyEqual (g, 0.0f))
        {
            g = kernels::envelopeStep (target, g, releases[quick ? 1 : 0], releaseRests[quick ? 1 : 0]);
        }
        else
        {
            // A silent target and a released state: the state stays at (positive) zero.
            g = 0.0f;
        }
        state = g;
        states[i] = g;
    }
};

// Two envelopes stepped in one loop, so that each one's chain (and the branches it waits on) runs
// while the other's waits.
struct EnvelopeRecurrencePair
{
    EnvelopeRecurrence envelopes[2];

    void begin (int which, DynamicsBlockScratch& s, bool heard) noexcept { envelopes[which].begin (0, s, heard); }
    void load (int which, const Compressor::Envelope& e) noexcept { envelopes[which].load (0, e); }
    void save (int which, Compressor::Envelope& e) const noexcept { envelopes[which].save (0, e); }

    void run (int from, int to) noexcept
    {
        const auto stillA = envelopes[0].runStill (from, to);
        const auto stillB = envelopes[1].runStill (from, to);
        if (stillA || stillB)
        {
            if (! stillA)
                envelopes[0].steps (from, to);
            if (! stillB)
                envelopes[1].steps (from, to);
            return;
        }
        // Local copies, so that the states stay in registers.
        auto a = envelopes[0];
        auto b = envelopes[1];
        if (a.selecting)
        {
            if (b.selecting)
                stepBoth<true, true> (a, b, from, to);
            else
                stepBoth<true, false> (a, b, from, to);
        }
        else
        {
            if (b.selecting)
                stepBoth<false, true> (a, b, from, to);
            else
                stepBoth<false, false> (a, b, from, to);
        }
        envelopes[0] = a;
        envelopes[1] = b;
    }

    template <bool SelectingA, bool SelectingB>
    static void stepBoth (EnvelopeRecurrence& a, EnvelopeRecurrence& b, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            a.step<SelectingA> (i);
            b.step<SelectingB> (i);
        }
    }
};

} // namespace

struct Compressor::BlockRun
{
    int n = 0;
    int padded = 0;
    int settleAt = -1;
    bool dipRuns = false;
    bool makeupSettled = false;
    float makeupGain = 1.0f;
    float stateBefore = 0.0f;
};

bool Compressor::crestCorrects() const noexcept
{
    return derived.thresholdAndRatioFinite
           && ! exactlyEqual (derived.peak ? derived.peakWeight : derived.rmsCrestAmount, 0.0f);
}

bool Compressor::levelsCount() const noexcept
{
    return detector.peakShare < 0.999999f || crestCorrects();
}

void Compressor::blockKeys (const float* keys, BlockRun& run, DynamicsBlockScratch& s, PeakFollower* const* fills,
                            int numFills) noexcept
{
    // 1.-3. Detector, crest and the level the curve sees. The keys first: limited, their share
    // of the power, and their instantaneous level (and the followers' magnitudes, read once with them).
    kernels::FollowerFill followerFills[2] {};
    for (int f = 0; f < numFills; ++f)
        followerFills[f] = { fills[f]->magnitudes, fills[f]->peaks, 1.0f - fills[f]->coefficient };
    kernels::dynamicsKernels().keyTerms (keys, run.n, run.padded, 1.0f - detector.rmsCoefficient, s, followerFills,
                                         numFills);
    kernels::levelKernels().decibels (s.instantDb, s.instantDb, run.padded);
}

kernels::CurvePass Compressor::curvePass (bool thresholdGliding, float thresholdDb) const noexcept
{
    kernels::CurvePass pass;
    pass.curve = derived.curve;
    pass.blend = kernels::DetectorBlend::forShare (detector.peakShare);
    pass.crestCounts = crestCorrects();
    pass.thresholdGliding = thresholdGliding;
    pass.offsetDb = derived.detectorOffsetDb;
    pass.thresholdDb = thresholdDb;
    return pass;
}

kernels::TargetPass Compressor::targetPass (int settledFrom, int engagedFrom) const noexcept
{
    kernels::TargetPass pass;
    pass.crestCounts = crestCorrects();
    pass.correct = derived.thresholdAndRatioFinite;
    pass.amountBefore = kernels::crestAmountDb (derived.peak, derived.peakWeight, derived.rmsCrestAmount, false);
    pass.amountAfter = kernels::crestAmountDb (derived.peak, derived.peakWeight, derived.rmsCrestAmount, true);
    pass.settledFrom = settledFrom;
    pass.engagedFrom = engagedFrom;
    return pass;
}

kernels::AttackPass Compressor::attackPass() const noexcept
{
    return { envelope.attackCoefficient, envelope.heavyAttackCoefficient - envelope.attackCoefficient };
}

void Compressor::keepLastLevels (const BlockRun& run, const DynamicsBlockScratch& s) noexcept
{
    const auto last = run.n - 1;
    detector.instantDb = s.instantDb[last];
    detector.rmsDb = s.rmsDb[last];
    levelDb = s.level[last];
    // The detector's blended level is the one before the offset; only its last value is kept.
    detector.levelDb = LevelDetector::blendDb (detector.instantDb, detector.rmsDb, detector.peakShare);
    staticGainDb = s.threshold[last];
}

bool Compressor::steadyBlock() const noexcept
{
    // Engaged and settled, with the make-up settled on its target and no dip to run, nothing the
    // steps after the curve find out about the block changes how they go on.
    return engagedOnce && settled && ! (dip.armed || dip.active) && autoMakeup.counter >= autoMakeup.delaySamples
           && exactlyEqual (autoMakeup.currentDb, autoMakeup.targetDb);
}

float Compressor::settledMakeupGain (int n, DynamicsBlockScratch& s) noexcept
{
    // Settled on its target: every sample of the block leaves it where it is.
    s.makeupBefore[0] = autoMakeup.currentDb;
    const auto gain = autoMakeup.step();
    autoMakeup.counter += static_cast<uint64_t> (n - 1);
    return gain;
}

void Compressor::blockTargets (BlockRun& run, DynamicsBlockScratch& s) noexcept
{
    const auto n = run.n;
    const auto padded = run.padded;
    if (! levelsCount())
        s.rmsDb[n - 1] = kernels::powerDecibelsOfOne (s.rmsDb[n - 1]);
    else
        kernels::levelKernels().powerDecibels (s.rmsDb, s.rmsDb, padded);

    // 4.-7. Static curve, hard knee, console slope and shaping.
    const auto thresholdGliding = thresholdRamp.isGliding();
    auto thresholdNow = 0.0f;
    if (thresholdGliding)
    {
        thresholdRamp.nextBlock (s.threshold, n);
        std::fill (s.threshold + n, s.threshold + padded, s.threshold[n - 1]);
    }
    else
    {
        thresholdNow = thresholdRamp.next();
    }
    const auto curve = curvePass (thresholdGliding, thresholdNow);
    const auto& passes = kernels::dynamicsKernels();

    if (steadyBlock())
    {
        // The curve, the targets and the attack terms in one pass.
        const auto P = autoMakeup.currentDb;
        const auto makeupGain = settledMakeupGain (n, s);
        auto targets = targetPass (0, 0);
        targets.scale = releaseScale (derived, P, autoMakeup.targetDb);
        targets.floorDb = kernels::programmeFloorDb (P, derived.floorWeight);
        if (passes.steadyTargets (curve, targets, attackPass(), s, n, padded))
            idleCounter = 0;
        keepLastLevels (run, s);
        run.settleAt = -1;
        run.dipRuns = false;
        run.makeupSettled = true;
        run.makeupGain = makeupGain;
        run.stateBefore = envelope.gainDb;
        return;
    }

    passes.curve (curve, s, padded);
    keepLastLevels (run, s);

    // 8. and 10. Settling and engagement: where in the block they happen.
    auto engagedFrom = engagedOnce ? 0 : n;
    run.settleAt = findSettling (s.gainDb, n, engagedFrom);
    const auto settledFrom = settled ? 0 : (run.settleAt >= 0 ? run.settleAt : n);

    // The dip needs to know where the compressor was compressing before the crest correction.
    run.dipRuns = dip.armed || dip.active;
    if (run.dipRuns)
        for (int i = 0; i < n; ++i)
            s.compressing[i] = kernels::isCompressing (s.gainDb[i]) ? 1 : 0;

    // 9. and 11.-12. Crest correction, release scaling and the programme floor: the target U.
    auto targets = targetPass (settledFrom, engagedFrom);
    blockMakeup (run, s, targets);
    passes.targets (targets, s, padded);

    passes.attackTerms (attackPass(), s, 0, padded);
    run.stateBefore = envelope.gainDb;
}

int Compressor::findSettling (const float* gainDb, int n, int& engagedFrom) noexcept
{
    const auto& passes = kernels::dynamicsKernels();
    if (engagedOnce && settled)
    {
        if (passes.firstBelow (gainDb, kernels::kCompressingBelowDb, 0, n) < n)
            idleCounter = 0;
        return -1;
    }

    auto settleAt = -1;
    auto engaged = engagedOnce;
    auto idle = idleCounter;
    int i = 0;
    if (! engaged)
    {
        // Nothing counts until the first compressing sample.
        i = passes.firstBelow (gainDb, kernels::kCompressingBelowDb, 0, n);
        if (i < n)
        {
            engaged = true;
            engagedFrom = i++;
            idle = 0;
        }
    }
    if (engaged && ! settled)
    {
        // The idle count is the distance to the last compressing sample, which the count
        // carried in places before the block. It settles a hold past that sample, unless
        // another compresses before: the last one up to there is looked for from there back.
        auto last = i - 1 - static_cast<int> (std::min<uint32_t> (idle, oneMsSamples));
        const auto hold = static_cast<int> (oneMsSamples);
        while (i < n)
        {
            const auto settleHere = last + hold;
            auto j = std::min (settleHere, n - 1);
            while (j >= i && ! kernels::isCompressing (gainDb[j]))
                --j;
            if (j >= i)
            {
                last = j;
                i = std::min (settleHere, n - 1) + 1;
            }
            else if (settleHere < n)
            {
                settleAt = settleHere;
                i = settleHere + 1;
                break;
            }
            else
            {
                i = n;
            }
        }
        idle = static_cast<uint32_t> (i - 1 - last);
    }
    // From here on only a compressing sample moves the idle count (back to 0).
    auto compressing = false;
    for (; i < n; ++i)
        compressing = compressing || kernels::isCompressing (gainDb[i]);
    idleCounter = compressing ? 0 : idle;
    engagedOnce = engaged;
    return settleAt;
}

void Compressor::blockMakeup (BlockRun& run, DynamicsBlockScratch& s, kernels::TargetPass& targets) noexcept
{
    // The automatic make-up's course through the block (it runs last in each sample).
    const auto n = run.n;
    run.makeupSettled =
        autoMakeup.counter >= autoMakeup.delaySamples && exactlyEqual (autoMakeup.currentDb, autoMakeup.targetDb);
    if (run.makeupSettled)
    {
        run.makeupGain = settledMakeupGain (n, s);
        const auto P = s.makeupBefore[0];
        targets.scale = releaseScale (derived, P, autoMakeup.targetDb);
        targets.floorDb = kernels::programmeFloorDb (P, derived.floorWeight);
        return;
    }
    run.makeupGain = 1.0f;
    autoMakeup.processBlock (s.makeupBefore, s.makeupGain, n);
    std::fill (s.makeupBefore + n, s.makeupBefore + run.padded, s.makeupBefore[n - 1]);
    std::fill (s.makeupGain + n, s.makeupGain + run.padded, s.makeupGain[n - 1]);
    // The targets pass works out each sample's release scale and floor from the make-up before it.
    const auto target = autoMakeup.targetDb;
    targets.makeupMoving = true;
    targets.makeupScaled = std::isfinite (target) && target > 0.0f;
    targets.makeupTargetDb = target;
    targets.releaseStep = derived.releaseStep;
    targets.releaseStepNext = derived.releaseStepNext;
    targets.releaseStepFraction = derived.releaseStepFraction;
    targets.floorWeight = derived.floorWeight;
}

// 13. The envelope's terms that do not depend on its state, from the sample from on: the heavy-attack
// share of each target, the divisor of the ease and the attack coefficient with no ease.
void Compressor::prepareAttack (int from, const BlockRun& run, DynamicsBlockScratch& s) const noexcept
{
    kernels::dynamicsKernels().attackTerms (attackPass(), s, from, run.padded);
}

void Compressor::unheardGain (const BlockRun& run, const DynamicsBlockScratch& s) noexcept
{
    // Nobody hears the gains: only the last sample's, which the state keeps, are worked out,
    // with the same steps as blockGain.
    const auto n = run.n;
    const auto low = envelope.outputFactorLow;
    const auto high = envelope.outputFactorHigh;
    auto out = s.envelopeDb[n - 1];
    if (exactlyEqual (low, high))
    {
        if (! exactlyEqual (low, 1.0f))
            out = low * out;
    }
    else
    {
        const auto previous = n > 1 ? s.envelopeDb[n - 2] : run.stateBefore;
        out = kernels::outputFactor (low, high, kernels::eased (kernels::easePosition (previous, s.easeDivisor[n - 1])))
              * out;
    }
    envelope.outputDb = out;
    gainWithDipDb = kernels::withDipDb (out, 0.0f);
    // The total gain in force stays as it was (the make-up does not glide): whoever hears the
    // compressor next works the total out afresh, and its gain where it moved.
}

void Compressor::blockTotals (const BlockRun& run, const float* keys, DynamicsBlockScratch& s) noexcept
{
    const auto n = run.n;
    const auto padded = run.padded;
    // 14.-15. Dip and the gain.
    if (run.dipRuns)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto key = keys[i];
            const auto d = dip.process (kernels::keyPresent (key), s.compressing[i] != 0);
            s.envelopeDb[i] = kernels::withDipDb (s.envelopeDb[i], d);
        }
        std::fill (s.envelopeDb + n, s.envelopeDb + padded, 0.0f);
    }
    const float* makeupDbs = nullptr;
    auto makeupNow = 0.0f;
    if (makeupRamp.isGliding())
    {
        makeupRamp.nextBlock (s.total, n);
        std::fill (s.total + n, s.total + padded, 0.0f);
        makeupDbs = s.total;
    }
    else
    {
        makeupNow = makeupRamp.next();
    }
    // Without a dip (already applied otherwise), the dip-free gains and the totals in one run.
    kernels::dynamicsKernels().totals (makeupDbs, makeupNow, ! run.dipRuns, s, padded);
    gainWithDipDb = s.envelopeDb[n - 1];
}

void Compressor::blockGain (float* samples, float* twinSamples, const float* keys, const BlockRun& run,
                            DynamicsBlockScratch& s) noexcept
{
    const auto n = run.n;
    if (samples == nullptr && twinSamples == nullptr && ! run.dipRuns && ! makeupRamp.isGliding())
    {
        unheardGain (run, s);
        return;
    }
    std::fill (s.envelopeDb + n, s.envelopeDb + run.padded, envelope.gainDb);

    // The output factor eases with the previous state; with equal factors it is one constant.
    const auto& passes = kernels::dynamicsKernels();
    passes.outputFactor (envelope.outputFactorLow, envelope.outputFactorHigh, run.stateBefore, s, run.padded);
    envelope.outputDb = s.envelopeDb[n - 1];

    blockTotals (run, keys, s);
    // Unheard, the total gain in force stays as it was (see unheardGain).
    if (samples == nullptr && twinSamples == nullptr)
        return;
    // The gains include the last sample's (the same function, slot for slot).
    kernels::levelKernels().gains (s.total, s.gain, run.padded);
    if (! exactlyEqual (s.total[n - 1], totalGainDb))
    {
        totalGainDb = s.total[n - 1];
        totalGain = s.gain[n - 1];
    }

    // 16.-17. The gain, the automatic make-up and the key-equaliser level match.
    const kernels::GainPass pass { s.gain, run.makeupSettled ? nullptr : s.makeupGain, run.makeupGain,
                                   derived.eqToSidechain };
    for (auto* io : { samples, twinSamples })
        if (io != nullptr)
            passes.applyGains (io, pass, n);
}

template <int Count>
void Compressor::stepDetectors (Compressor* const* compressors, DynamicsBlockScratch* const* scratches,
                                const BlockRun* runs, PeakFollower* followers, int numFollowers) noexcept
{
    const auto n = runs[0].n;
    DetectorRecurrence detectors[static_cast<std::size_t> (Count)];
    for (int c = 0; c < Count; ++c)
    {
        auto& compressor = *compressors[c];
        auto& s = *scratches[c];
        detectors[c] = { compressor.detector.rmsCoefficient,
                         compressor.crest.decayDbPerSample,
                         compressor.detector.power,
                         compressor.crest.heldPeakDb,
                         s.key,
                         s.instantDb,
                         s.rmsDb,
                         s.crest };
    }
    // Where no compressor needs the RMS level and the crest of every sample (the instantaneous
    // level alone in the detector, no crest correction), only the last power is kept.
    auto stores = false;
    for (int c = 0; c < Count; ++c)
        stores = stores || compressors[c]->levelsCount();
    if (stores)
        stepRecurrences<true> (detectors, followers, numFollowers, n);
    else
        stepRecurrences<false> (detectors, followers, numFollowers, n);
    for (int c = 0; c < Count; ++c)
    {
        auto& compressor = *compressors[c];
        auto& s = *scratches[c];
        compressor.detector.power = detectors[c].power;
        compressor.crest.heldPeakDb = detectors[c].held;
        s.rmsDb[n - 1] = detectors[c].power;
        std::fill (s.rmsDb + n, s.rmsDb + runs[c].padded, detectors[c].power);
        std::fill (s.crest + n, s.crest + runs[c].padded, detectors[c].held);
    }
}

template <int Count>
void Compressor::stepEnvelopes (Compressor* const* compressors, DynamicsBlockScratch* const* scratches,
                                const BlockRun* runs, const bool* heard) noexcept
{
    static_assert (Count == 1 || Count == 2);
    const auto n = runs[0].n;
    std::conditional_t<Count == 1, EnvelopeRecurrence, EnvelopeRecurrencePair> envelopes;
    for (int c = 0; c < Count; ++c)
    {
        envelopes.begin (c, *scratches[c], heard[c]);
        envelopes.load (c, compressors[c]->envelope);
    }
    for (int from = 0; from < n;)
    {
        // A compressor that settles here does so before this sample, with new time constants
        // (peak detection) from it on.
        auto to = n;
        for (int c = 0; c < Count; ++c)
        {
            auto& compressor = *compressors[c];
            const auto at = runs[c].settleAt;
            if (at == from)
            {
                compressor.settled = true;
                if (compressor.derived.peak)
                {
                    envelopes.save (c, compressor.envelope);
                    compressor.envelope.drive = compressor.derived.settledDrive;
                    compressor.envelope.recomputeTimeConstants();
                    compressor.prepareAttack (from, runs[c], *scratches[c]);
                    envelopes.load (c, compressor.envelope);
                }
            }
            else if (at > from)
            {
                to = std::min (to, at);
            }
        }
        envelopes.run (from, to);
        from = to;
    }
    for (int c = 0; c < Count; ++c)
        envelopes.save (c, compressors[c]->envelope);
}

template <int Count>
void Compressor::processBlocks (Compressor* const* compressors, float* const* samples, float* twinSamples,
                                const float* const* keys, int count, DynamicsBlockScratch* const* scratches,
                                PeakFollower* followers, int numFollowers) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;

    BlockRun runs[static_cast<std::size_t> (Count)];
    bool heard[static_cast<std::size_t> (Count)];
    for (int c = 0; c < Count; ++c)
    {
        // Vector steps run over whole vectors; the samples past n are silent keys and repeated
        // states, so they stay defined, and nothing reads them back.
        runs[c].n = n;
        runs[c].padded = kernels::paddedLength (n);
        heard[c] = samples[c] != nullptr || (c == 0 && twinSamples != nullptr);
        // Each compressor fills its own follower; one alone (for compressors whose keys are the
        // same) fills all.
        PeakFollower* fills[2] {};
        auto numFills = 0;
        for (int f = 0; f < numFollowers; ++f)
            if (Count == 1 || f == c)
                fills[numFills++] = followers + f;
        compressors[c]->blockKeys (keys[c], runs[c], *scratches[c], fills, numFills);
    }
    stepDetectors<Count> (compressors, scratches, runs, followers, numFollowers);
    for (int c = 0; c < Count; ++c)
        compressors[c]->blockTargets (runs[c], *scratches[c]);
    stepEnvelopes<Count> (compressors, scratches, runs, heard);
    for (int c = 0; c < Count; ++c)
        compressors[c]->blockGain (samples[c], c == 0 ? twinSamples : nullptr, keys[c], runs[c], *scratches[c]);
}

void Compressor::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& scratch) noexcept
{
    Compressor* compressors[] { this };
    float* io[] { samples };
    const float* keyPointers[] { keys };
    DynamicsBlockScratch* scratches[] { &scratch };
    processBlocks<1> (compressors, io, nullptr, keyPointers, count, scratches, nullptr, 0);
}

void Compressor::processBlockPair (Compressor& a, Compressor& b, float* samplesA, float* samplesB, const float* keysA,
                                   const float* keysB, int count, DynamicsBlockScratch& scratchA,
                                   DynamicsBlockScratch& scratchB, PeakFollower* followers, int numFollowers) noexcept
{
    // Equal compressors fed the same keys (a linked pair) compute the same gains: one of them runs
    // for both, and the other takes on its state, bytes and all, so that the next block finds them
    // equal with one comparison of their bytes rather than of every field.
    static_assert (std::is_trivially_copyable_v<Compressor>);
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n > 0 && std::memcmp (keysA, keysB, static_cast<std::size_t> (n) * sizeof (float)) == 0
        && (std::memcmp (&a, &b, sizeof (Compressor)) == 0 || a == b))
    {
        Compressor* compressors[] { &a };
        float* io[] { samplesA };
        const float* keyPointers[] { keysA };
        DynamicsBlockScratch* scratches[] { &scratchA };
        processBlocks<1> (compressors, io, samplesB, keyPointers, count, scratches, followers, numFollowers);
        std::memcpy (&b, &a, sizeof (Compressor));
        return;
    }

    Compressor* compressors[] { &a, &b };
    float* io[] { samplesA, samplesB };
    const float* keyPointers[] { keysA, keysB };
    DynamicsBlockScratch* scratches[] { &scratchA, &scratchB };
    processBlocks<2> (compressors, io, nullptr, keyPointers, count, scratches, followers, numFollowers);
}
} // namespace quenfold::trell::processor
