#include "processor/ChannelStripLane.h"

#include "processor/dsp/kernels/SampleLoops.h"

#include <algorithm>
#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
float keyMagnitude (float k) noexcept
{
    return std::isnan (k) ? 0.0f : std::abs (k);
}

// The output gains glide within a rounding of the per-sample path's: a sample this close to the
// ceiling goes to the per-sample path, which decides whether the protection trips.
constexpr auto kSureCeiling = OutputProtection::kCeiling * (1.0f - 1.0f / 65536.0f);

bool mayBeOutOfRange (float y) noexcept
{
    return ! (y >= -kSureCeiling && y <= kSureCeiling);
}
} // namespace

void ChannelStripLane::prepare (double rate) noexcept
{
    strip.prepare (rate);
    sampleRate = strip.getSampleRate();
    resetMeters();
}

void ChannelStripLane::reset() noexcept
{
    incomingSettings = {};
    settingsSerial = 0;
    strip.reset();
    resetMeters();
    appliedSerial = ~std::uint64_t {};
}

void ChannelStripLane::offerSettings (const parameters::SettingsSnapshot& offered) noexcept
{
    if (offered == incomingSettings)
        return;
    incomingSettings = offered;
    settingsSerial = settingsSerial == ~std::uint64_t {} ? 1 : settingsSerial + 1;
}

void ChannelStripLane::beginBlock() noexcept
{
    if (settingsSerial != appliedSerial)
    {
        strip.applySettings (incomingSettings);
        appliedSerial = settingsSerial;
    }
    inputPeak = 0.0f;
    outputPeak = 0.0f;
    metered.inputPeak = 0.0f;
    metered.outputPeak = 0.0f;
}

void ChannelStripLane::process (float* samples, const float* sidechain, int count) noexcept
{
    beginBlock();
    if (samples != nullptr)
    {
        ChannelStripLane* lanes[] { this };
        float* io[] { samples };
        const float* keys[] { sidechain };
        runBlocks (lanes, io, keys, 1, false, count);
    }
    refreshMeterRecord();
}

void ChannelStripLane::processLinkedPair (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left, float* right,
                                          const float* sidechainLeft, const float* sidechainRight, int count) noexcept
{
    if (left != nullptr && right != nullptr)
    {
        const auto present = sidechainLeft != nullptr && sidechainRight != nullptr;
        ChannelStripLane* lanes[] { &laneA, &laneB };
        float* io[] { left, right };
        const float* keys[] { present ? sidechainLeft : nullptr, present ? sidechainRight : nullptr };
        runBlocks (lanes, io, keys, 2, true, count);
    }
    laneA.refreshMeterRecord();
    laneB.refreshMeterRecord();
}

void ChannelStripLane::processSideBySide (ChannelStripLane& laneA, ChannelStripLane& laneB, float* first, float* second,
                                          const float* firstSidechain, const float* secondSidechain, int count) noexcept
{
    laneA.beginBlock();
    laneB.beginBlock();
    if (first != nullptr && second != nullptr)
    {
        ChannelStripLane* lanes[] { &laneA, &laneB };
        float* io[] { first, second };
        const float* keys[] { firstSidechain, secondSidechain };
        runBlocks (lanes, io, keys, 2, false, count);
    }
    else if (first != nullptr || second != nullptr)
    {
        auto& lane = first != nullptr ? laneA : laneB;
        ChannelStripLane* lanes[] { &lane };
        float* io[] { first != nullptr ? first : second };
        const float* keys[] { first != nullptr ? firstSidechain : secondSidechain };
        runBlocks (lanes, io, keys, 1, false, count);
    }
    laneA.refreshMeterRecord();
    laneB.refreshMeterRecord();
}

void ChannelStripLane::runBlocks (ChannelStripLane* const* lanes, float* const* samples, const float* const* sidechains,
                                  int numLanes, bool linked, int count) noexcept
{
    const auto at = [] (auto* p, int offset) { return p != nullptr ? p + offset : nullptr; };
    for (int offset = 0; offset < count; offset += kPiece)
    {
        const auto n = std::min (kPiece, count - offset);

        // Front ends: every section of both lanes in one run.
        EqFilterSection::BlockPart parts[EqFilterSection::kBlockParts];
        int numParts = 0;
        for (int l = 0; l < numLanes; ++l)
            lanes[l]->runFrontEnd (samples[l] + offset, n, parts, numParts);
        if (numParts > 0)
            EqFilterSection::processBlock (parts, numParts, n, lanes[0]->sectionWorkspace);
        for (int l = 0; l < numLanes; ++l)
            lanes[l]->finishFrontEnd (at (sidechains[l], offset), n);

        if (linked && numLanes == 2)
            shareLinkedKey (*lanes[0], *lanes[1], n);

        // Both lanes' dynamics in one run where both reach them, so that their recurrences overlap.
        const auto dynamicsDone = numLanes == 2 && lanes[0]->reachesDynamics() && lanes[1]->reachesDynamics();
        if (dynamicsDone)
            runPairDynamics (*lanes[0], *lanes[1], n);
        for (int l = 0; l < numLanes; ++l)
            lanes[l]->runOutputStage (samples[l] + offset, n, dynamicsDone);
    }
}

void ChannelStripLane::shareLinkedKey (ChannelStripLane& a, ChannelStripLane& b, int count) noexcept
{
    // One key for both sides, so their gain reduction tracks; a listening lane keeps its own.
    const auto shareA = ! a.strip.isListening();
    const auto shareB = ! b.strip.isListening();
    if (! shareA && ! shareB)
        return;
    auto* shared = shareA ? a.scratch.key : b.scratch.key;
    sampleloops::louderKey (a.keySignal, b.keySignal, shared, count);
    if (shareA)
        a.keySignal = shared;
    if (shareB)
        b.keySignal = shared;
}

void ChannelStripLane::runPairDynamics (ChannelStripLane& a, ChannelStripLane& b, int count) noexcept
{
    a.beginOutputStage (count);
    b.beginOutputStage (count);
    ChannelDynamics::processBlockPair (a.strip.dynamics, b.strip.dynamics, a.scratch.output, b.scratch.output,
                                       a.keySignal, b.keySignal, count, a.dynamicsScratch, b.dynamicsScratch);

    // The equalisers after the dynamics in one run too, in lane B's workspace, so that lane A's
    // keeps the front ends' setup.
    EqFilterSection::BlockPart after[2];
    int numAfter = 0;
    a.addEqAfterDynamics (count, after, numAfter);
    b.addEqAfterDynamics (count, after, numAfter);
    if (numAfter > 0)
        EqFilterSection::processBlock (after, numAfter, count, b.sectionWorkspace);

    // The output gains, each value's gain worked out once where both sides glide alike (their
    // roundings stay roundings, as in runDynamicsAndGains).
    auto& sa = a.strip;
    auto& sb = b.strip;
    auto* outA = a.scratch.output;
    auto* outB = b.scratch.output;
    GainRamp::processBlockPairWithinRounding (sa.trimCompensationRamp, sb.trimCompensationRamp, outA, outB, count);
    GainRamp::processBlockPairWithinRounding (sa.eqCompensationRamp, sb.eqCompensationRamp, outA, outB, count);
    GainRamp::processBlockPairWithinRounding (sa.outputTrimRamp, sb.outputTrimRamp, outA, outB, count);
}

void ChannelStripLane::runFrontEnd (const float* samples, int count, EqFilterSection::BlockPart* parts,
                                    int& numParts) noexcept
{
    auto& s = scratch;
    auto& st = strip;
    inputPeak = sampleloops::keepNormalWithPeak (samples, s.input, count, inputPeak);

    const auto& r = st.routing;
    const auto mainFilters = r.filtersToInput == 1;
    const auto mainEq = r.eqToSidechain == 0;
    const auto keyFilters = r.filtersToSidechain == 1;
    const auto keyEq = r.eqToSidechain == 1;
    const auto followsMain = keyFollowsMain();
    if (st.inputTrimRamp.isUnity() && st.settings().phase_invert != 1)
    {
        // The trimmed input is the sanitised input itself, whose samples are all normal or zero: an
        // idle section's sanitising leaves it as it is, and a working one reads it where it is.
        mainSignal = s.input;
        keySignal = s.input;
        if (r.dynamicsPreEq == 0 && (mainFilters || mainEq) && ! st.mainSection.isIdle (mainFilters, mainEq))
        {
            parts[numParts++] = { &st.mainSection, mainFilters, mainEq, s.main, s.input };
            mainSignal = s.main;
        }
        if ((keyFilters || keyEq) && ! st.keySection.isIdle (keyFilters, keyEq))
        {
            parts[numParts++] = { &st.keySection, keyFilters, keyEq, s.key, s.input };
            keySignal = s.key;
        }
        if (followsMain)
            keySignal = mainSignal;
        return;
    }

    mainSignal = s.main;
    keySignal = followsMain ? s.main : s.key;
    std::copy_n (s.input, count, s.main);
    st.inputTrimRamp.processBlock (s.main, count);
    if (st.settings().phase_invert == 1)
        sampleloops::negate (s.main, count);
    // The key starts as the trimmed input, unless it is to be the main signal after its sections.
    if (! followsMain)
        std::copy_n (s.main, count, s.key);

    // A section with nothing on and nothing gliding only sanitises (as its sanitiseBlock would); the
    // others join the block run.
    const auto add = [parts, &numParts, count] (EqFilterSection& section, bool filters, bool eq, float* io)
    {
        if (section.isIdle (filters, eq))
            sampleloops::keepNormal (io, io, count);
        else
            parts[numParts++] = { &section, filters, eq, io };
    };
    if (r.dynamicsPreEq == 0 && (mainFilters || mainEq))
        add (st.mainSection, mainFilters, mainEq, s.main);
    if (keyFilters || keyEq)
        add (st.keySection, keyFilters, keyEq, s.key);
}

void ChannelStripLane::finishFrontEnd (const float* sidechain, int count) noexcept
{
    // A copy rather than the host's buffer, which the other lane's output may share.
    if (strip.sidechainSourceExternal == 1 && sidechain != nullptr)
    {
        std::copy_n (sidechain, count, scratch.key);
        keySignal = scratch.key;
    }
}

bool ChannelStripLane::keyFollowsMain() const noexcept
{
    const auto& r = strip.routing;
    return r.filtersToSidechain != 1 && r.eqToSidechain != 1 && strip.sidechainListen != 1 && r.dynamicsPreEq != 1;
}

bool ChannelStripLane::reachesDynamics() const noexcept
{
    return strip.protection.isIdle() && strip.sidechainListen != 1;
}

void ChannelStripLane::beginOutputStage (int count) noexcept
{
    strip.saveOutputStage (savedOutputStage);
    std::copy_n (strip.sidechainListen == 1 ? keySignal : mainSignal, count, scratch.output);
}

void ChannelStripLane::addEqAfterDynamics (int count, EqFilterSection::BlockPart* parts, int& numParts) noexcept
{
    auto& st = strip;
    const auto& r = st.routing;
    if (r.dynamicsPreEq != 1 || (r.filtersToInput != 1 && r.eqToSidechain != 0))
        return;
    const EqFilterSection::BlockPart part { &st.mainSection, r.filtersToInput == 1, r.eqToSidechain == 0,
                                            scratch.output };
    if (st.mainSection.isIdle (part.filters, part.eq))
        sampleloops::keepNormal (scratch.output, scratch.output, count);
    else
        parts[numParts++] = part;
}

void ChannelStripLane::runOutputStage (float* samples, int count, bool dynamicsDone) noexcept
{
    // The one choice between the output stage's block and per-sample forms: the block form while
    // the protection is idle and nothing in the block may trip it; otherwise the block runs sample
    // by sample, from where the stage stood before it.
    if (strip.protection.isIdle())
    {
        if (! dynamicsDone)
            runDynamicsAndGains (count);
        if (! runBypassUnlessTripped (samples, count))
            return;
        strip.restoreOutputStage (savedOutputStage);
    }
    runOutputStagePerSample (samples, count);
}

void ChannelStripLane::runDynamicsAndGains (int count) noexcept
{
    auto& st = strip;
    auto* p = scratch.output;
    beginOutputStage (count);
    if (st.sidechainListen == 1)
        return;
    st.dynamics.processBlock (p, keySignal, count, dynamicsScratch);
    EqFilterSection::BlockPart part;
    int numParts = 0;
    addEqAfterDynamics (count, &part, numParts);
    if (numParts > 0)
        EqFilterSection::processBlock (&part, 1, count, sectionWorkspace);
    // Their roundings stay roundings: nothing after them but the bypass compares the level.
    st.trimCompensationRamp.processBlockWithinRounding (p, count);
    st.eqCompensationRamp.processBlockWithinRounding (p, count);
    st.outputTrimRamp.processBlockWithinRounding (p, count);
}

bool ChannelStripLane::runBypassUnlessTripped (float* samples, int count) noexcept
{
    auto& s = scratch;
    auto* p = s.output;
    auto& fade = strip.bypassFade;
    if (! fade.isFading())
    {
        // Settled on the input, the bypass hears it alone. Idle protection passes every sample
        // inside the ceiling; the sanitiser only has subnormals left to clear.
        const auto settledOnInput = fade.getCurrent();
        return sampleloops::flushSubnormalsWithPeakUnlessOutside (
            settledOnInput ? s.input : p, samples, count, settledOnInput ? OutputProtection::kCeiling : kSureCeiling,
            outputPeak);
    }

    auto tripped = false;
    for (int i = 0; i < count; ++i)
    {
        const auto audible = ! (fade.getCurrent() && ! fade.isFading());
        const auto processed = p[i];
        const auto b = fade.process (s.input[i], processed);
        tripped = tripped || (audible && mayBeOutOfRange (processed)) || mayBeOutOfRange (b);
        p[i] = b;
    }
    if (tripped)
        return true;
    outputPeak = sampleloops::flushSubnormalsWithPeak (p, samples, count, outputPeak);
    return false;
}

void ChannelStripLane::runOutputStagePerSample (float* samples, int count) noexcept
{
    auto& s = scratch;
    for (int i = 0; i < count; ++i)
    {
        const ChannelStrip::FrontEnd f { s.input[i], mainSignal[i], keySignal[i] };
        const auto y = strip.processOutputStage (f, keySignal[i]);
        samples[i] = y;
        outputPeak = std::fmax (outputPeak, std::isfinite (y) ? std::abs (y) : 0.0f);
    }
}

void ChannelStripLane::processPerSample (float* samples, const float* sidechain, int count) noexcept
{
    beginBlock();
    if (samples != nullptr)
    {
        const auto present = sidechain != nullptr;
        for (int i = 0; i < count; ++i)
        {
            const auto x = samples[i];
            const auto y = strip.processSample (x, present ? sidechain[i] : 0.0f, present);
            samples[i] = y;
            notePeaks (x, y);
        }
    }
    refreshMeterRecord();
}

void ChannelStripLane::processLinkedPairPerSample (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left,
                                                   float* right, const float* sidechainLeft,
                                                   const float* sidechainRight, int count) noexcept
{
    if (left != nullptr && right != nullptr)
    {
        const auto present = sidechainLeft != nullptr && sidechainRight != nullptr;
        auto& a = laneA.strip;
        auto& b = laneB.strip;
        for (int i = 0; i < count; ++i)
        {
            const auto xl = left[i];
            const auto xr = right[i];
            const auto fa = a.processFrontEnd (xl, present ? sidechainLeft[i] : 0.0f, present);
            const auto fb = b.processFrontEnd (xr, present ? sidechainRight[i] : 0.0f, present);

            // One key for both sides, so their gain reduction tracks; a listening lane keeps its own.
            const auto shared = std::fmax (keyMagnitude (fa.key), keyMagnitude (fb.key));
            const auto yl = a.processOutputStage (fa, a.isListening() ? fa.key : shared);
            const auto yr = b.processOutputStage (fb, b.isListening() ? fb.key : shared);

            left[i] = yl;
            right[i] = yr;
            laneA.notePeaks (xl, yl);
            laneB.notePeaks (xr, yr);
        }
    }
    laneA.refreshMeterRecord();
    laneB.refreshMeterRecord();
}

void ChannelStripLane::refreshMeterRecord() noexcept
{
    metered.inputPeak = inputPeak;
    metered.outputPeak = outputPeak;
    metered.compressorGainReductionDb = strip.getCompressorReductionDb();
    metered.gateGainReductionDb = strip.getGateReductionDb();
}

void ChannelStripLane::resetMeters() noexcept
{
    metered = {};
    inputPeak = 0.0f;
    outputPeak = 0.0f;
}
} // namespace quenfold::trell::processor
