/*
 * Turns one lane's filter and equaliser settings into designs for a chain of gliding biquad
 * stages, and reads back the curve that those stages give. updateFromSettings compares the new
 * settings with the ones last applied and updates only the groups whose values moved. Each band
 * clamps its values, gets a design (taken from an EqDesignMemo where one was made for the same
 * values, otherwise built), and hands it to applyDesign. applyDesign either sets the stages
 * directly or, while `holding` is set, parks the change in HeldEqUpdates until takeHeldUpdates.
 * Every change renews the section's stamp, and a paired update mirrors band values and designs
 * into a `follower` section.
 */
#include "EqFilterSection.h"

#include "EqDesign.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

namespace quenfold::trell::processor
{
namespace
{
// A non-finite value (NaN or infinity) gives `fallback`; any other value is clamped, then narrowed
// to float. For example, (25, -20, 20, 0) gives 20.0f and (NaN, -20, 20, 0) gives 0.0f.
float clampedOr (double value, double low, double high, float fallback) noexcept
{
    return std::isfinite (value) ? static_cast<float> (std::clamp (value, low, high)) : fallback;
}

template <std::size_t N>
void snapAll (std::array<SmoothedBiquad, N>& stages) noexcept
{
    for (auto& s : stages)
        s.snap();
}

// Each stage is disabled before it is prepared at the new rate, as prepare does for the
// single-stage groups.
template <std::size_t N>
void disableAndPrepareAll (std::array<SmoothedBiquad, N>& stages, double rate) noexcept
{
    for (auto& s : stages)
    {
        s.disable();
        s.prepare (rate);
    }
}

// A disabled stage whose glide to the identity has ended no longer shapes the curve.
float stageMagnitude (const SmoothedBiquad& stage, double hz) noexcept
{
    return (stage.isDisabled() && ! stage.isCoefficientGlideActive()) ? 1.0f : stage.getMagnitudeForFrequency (hz);
}
} // namespace

std::uint64_t EqFilterSection::Stamp::next() noexcept
{
    // Shared by every section on every thread (the editor keeps sections of its own). From 1, so
    // that no stamp is 0.
    static std::atomic<std::uint64_t> serial { 1 };
    // The serial takes the upper bits and leaves the lower kCountBits (24) free for renew's count:
    // serial 1 gives 1 << 24 = 16777216, and renew then counts up to 16777216 + 0xFFFFFF before it
    // takes a fresh serial. Relaxed ordering is enough because fetch_add alone keeps the values
    // distinct.
    return serial.fetch_add (1, std::memory_order_relaxed) << kCountBits;
}

// A plain field-by-field copy; clamping and on/off decisions happen later, in the update methods.
EqFilterSettings EqFilterSettings::fromSnapshot (const parameters::SettingsSnapshot& snapshot) noexcept
{
    EqFilterSettings s;
    s.hpfHz = snapshot.hpf_hz;
    s.lpfHz = snapshot.lpf_hz;
    s.lowGainDb = snapshot.low_gain_db;
    s.lowFreqHz = snapshot.low_freq_hz;
    s.lowBell = snapshot.low_bell;
    s.lowMidGainDb = snapshot.low_mid_gain_db;
    s.lowMidFreqHz = snapshot.low_mid_freq_hz;
    s.lowMidQ = snapshot.low_mid_q;
    s.highMidGainDb = snapshot.high_mid_gain_db;
    s.highMidFreqHz = snapshot.high_mid_freq_hz;
    s.highMidQ = snapshot.high_mid_q;
    s.highGainDb = snapshot.high_gain_db;
    s.highFreqHz = snapshot.high_freq_hz;
    s.highBell = snapshot.high_bell;
    s.eqIn = snapshot.eq_in;
    s.eqStyle = snapshot.eq_style;
    return s;
}

void EqFilterSection::prepare (double newSampleRate) noexcept
{
    // Clearing appliedValid makes the next updateFromSettings treat every group as moved.
    appliedValid = false; // the clamps and designs follow the rate
    stamp.renew();
    // Rates that are non-finite or below 8 kHz fall back to 48 kHz, so every later 0.49 *
    // sampleRate limit stays positive.
    const auto rate = (std::isfinite (newSampleRate) && newSampleRate >= 8000.0) ? newSampleRate : 48000.0;
    sampleRate = static_cast<float> (rate);

    hpfOnePole.prepare (rate);
    hpfStage.disable();
    hpfStage.prepare (rate);
    // Each group is redesigned from its stored, already-clamped values, without a memo.
    if (hpfOn)
        redesignHighPass();

    lpfStage.disable();
    lpfStage.prepare (rate);
    if (lpfOn)
    {
        // The upper limit of this clamp follows the rate (0.49 * rate), so it is clamped again:
        // 22000 Hz at 44.1 kHz becomes min(22000, 21609) = 21609 Hz.
        lpfFrequencyHz = clampLpfFrequency (lpfFrequencyHz);
        redesignLowPass();
    }

    lowStage.disable();
    lowStage.prepare (rate);
    if (lowOn)
        redesignLowBand();

    disableAndPrepareAll (lowMidStages, rate);
    if (lowMidOn)
        redesignLowMidBand();

    disableAndPrepareAll (highMidStages, rate);
    if (highMidOn)
    {
        // The high-mid and high limits also follow the rate, so these frequencies are clamped
        // again too.
        highMidFrequencyHz = clampHighMidFrequency (highMidFrequencyHz);
        redesignHighMidBand();
    }

    disableAndPrepareAll (highStages, rate);
    if (highOn)
    {
        highFrequencyHz = clampHighFrequency (highFrequencyHz);
        redesignHighBand();
    }

    // Snaps every stage and the fade, so the new designs start without a glide from the old rate's
    // coefficients.
    reset();
}

void EqFilterSection::updateFromSettings (const EqFilterSettings& s, EqDesignMemo* designs,
                                          HeldEqUpdates* held) noexcept
{
    // While `holding` is set, applyDesign routes each equaliser change into `held` instead of into
    // the stages; it is cleared again before returning.
    holding = held;
    // Under automation a block moves a value or two: a group whose values did not move keeps its
    // design (doing it again would change nothing).
    const auto moved = [this] (auto... pairs) noexcept
    { return ! appliedValid || (... || ! std::equal_to<> {}(pairs.first, pairs.second)); };
    const auto& last = appliedSettings;
    const auto styleMoved = ! appliedValid || s.eqStyle != last.eqStyle;

    // The filters ignore the style. A follower runs its own filter update (its own clamps and
    // design) rather than copying this section's.
    if (moved (std::pair { s.hpfHz, last.hpfHz }))
    {
        updateHighPass (s, designs);
        if (follower != nullptr)
            follower->updateHighPass (s, designs);
    }
    if (moved (std::pair { s.lpfHz, last.lpfHz }))
    {
        updateLowPass (s, designs);
        if (follower != nullptr)
            follower->updateLowPass (s, designs);
    }
    // A style change redoes all four bands, because tight or broad enters each band's design.
    if (styleMoved
        || moved (std::pair { s.lowGainDb, last.lowGainDb }, std::pair { s.lowFreqHz, last.lowFreqHz },
                  std::pair { s.lowBell, last.lowBell }))
        updateLowBand (s, designs);
    if (styleMoved
        || moved (std::pair { s.lowMidGainDb, last.lowMidGainDb }, std::pair { s.lowMidFreqHz, last.lowMidFreqHz },
                  std::pair { s.lowMidQ, last.lowMidQ }))
        updateLowMidBand (s, designs);
    if (styleMoved
        || moved (std::pair { s.highMidGainDb, last.highMidGainDb }, std::pair { s.highMidFreqHz, last.highMidFreqHz },
                  std::pair { s.highMidQ, last.highMidQ }))
        updateHighMidBand (s, designs);
    if (styleMoved
        || moved (std::pair { s.highGainDb, last.highGainDb }, std::pair { s.highFreqHz, last.highFreqHz },
                  std::pair { s.highBell, last.highBell }))
        updateHighBand (s, designs);
    // Recorded only after every group is updated, so the next call compares against what was just
    // applied.
    appliedSettings = s;
    appliedValid = true;
    holding = nullptr;

    // These are set on every call, whether or not anything moved. The fade's target is true while
    // the equaliser is out, which per the header selects the dry sample.
    eqStyle = s.eqStyle;
    broad = s.eqStyle == 1;
    eqIn = s.eqIn;
    eqFade.setTarget (! eqIn);
}

void EqFilterSection::updateFromSettings (const EqFilterSettings& s, EqDesignMemo* designs, EqFilterSection& other,
                                          HeldEqUpdates* otherHeld) noexcept
{
    // The same settings so far (as updateFromSettings compares them) move the same groups, whose
    // values and designs follow from the settings and the rate alone.
    const auto& a = appliedSettings;
    const auto& b = other.appliedSettings;
    const auto same = [] (auto x, auto y) noexcept { return std::equal_to<> {}(x, y); };
    // eqIn is left out of the comparison because both sections set it unconditionally afterwards.
    const auto inStep =
        appliedValid && other.appliedValid && exactlyEqual (sampleRate, other.sampleRate) && same (a.hpfHz, b.hpfHz)
        && same (a.lpfHz, b.lpfHz) && same (a.lowGainDb, b.lowGainDb) && same (a.lowFreqHz, b.lowFreqHz)
        && a.lowBell == b.lowBell && same (a.lowMidGainDb, b.lowMidGainDb) && same (a.lowMidFreqHz, b.lowMidFreqHz)
        && same (a.lowMidQ, b.lowMidQ) && same (a.highMidGainDb, b.highMidGainDb)
        && same (a.highMidFreqHz, b.highMidFreqHz) && same (a.highMidQ, b.highMidQ) && same (a.highGainDb, b.highGainDb)
        && same (a.highFreqHz, b.highFreqHz) && a.highBell == b.highBell && a.eqStyle == b.eqStyle;
    if (! inStep)
    {
        // Updated one after the other; with a memo, the second section reuses the first one's band
        // designs wherever their values match.
        updateFromSettings (s, designs);
        other.updateFromSettings (s, designs, otherHeld);
        return;
    }

    // With `follower` set, each band update copies its values into `other` and applies the same
    // design to its stages; `other` holds its equaliser updates in otherHeld.
    follower = &other;
    other.holding = otherHeld;
    updateFromSettings (s, designs);
    follower = nullptr;
    other.holding = nullptr;
    // other.appliedValid is already true (inStep requires it), so only its settings and the switch
    // values need copying.
    other.appliedSettings = s;
    other.eqStyle = eqStyle;
    other.broad = broad;
    other.eqIn = eqIn;
    other.eqFade.setTarget (! other.eqIn);
}

void EqFilterSection::updateHighPass (const EqFilterSettings& s, EqDesignMemo* designs) noexcept
{
    stamp.renew();
    // On for any finite value from 1 Hz up, then clamped to 16–500 Hz: 5 Hz gives 16 Hz, and 0.5
    // Hz turns the filter off.
    if (std::isfinite (s.hpfHz) && s.hpfHz >= 1.0)
    {
        hpfOn = true;
        hpfFrequencyHz = static_cast<float> (std::clamp (s.hpfHz, 16.0, 500.0));
        redesignHighPass (designs);
    }
    else
    {
        // Off also clears the one-pole filter's state and sets the gain back to unity.
        hpfOn = false;
        hpfFrequencyHz = 0.0f;
        hpfStage.disable();
        hpfOnePole.reset();
        hpfGain = 1.0f;
    }
}

void EqFilterSection::updateLowPass (const EqFilterSettings& s, EqDesignMemo* designs) noexcept
{
    stamp.renew();
    // 21999.5 Hz and above counts as off, so the default of 22000 leaves the low-pass off; 2000 Hz
    // is on but is clamped up to 3000 Hz.
    if (std::isfinite (s.lpfHz) && s.lpfHz >= 1.0 && s.lpfHz < 21999.5)
    {
        lpfOn = true;
        lpfFrequencyHz = clampLpfFrequency (s.lpfHz);
        redesignLowPass (designs);
    }
    else
    {
        lpfOn = false;
        lpfFrequencyHz = 0.0f;
        lpfStage.disable();
    }
}

void EqFilterSection::updateLowBand (const EqFilterSettings& s, EqDesignMemo* designs) noexcept
{
    stamp.renew();
    const auto styleBroad = s.eqStyle == 1;
    // The band is on only when the clamped gain is not exactly 0 dB; a NaN gain falls back to 0 dB
    // and so turns the band off.
    lowGainDb = clampedOr (s.lowGainDb, -16.5, 16.5, 0.0f);
    lowFrequencyHz = clampedOr (s.lowFreqHz, 40.0, 600.0, 185.0f);
    lowBell = s.lowBell;
    lowBroad = styleBroad;
    lowOn = ! exactlyEqual (lowGainDb, 0.0f);
    // The follower's values are copied before the design is applied, so its band values match the
    // design its stages get.
    if (follower != nullptr)
    {
        follower->stamp.renew();
        copyBandValues (kLowBand, *follower);
    }
    if (lowOn)
        redesignLowBand (designs);
    else
        applyBandDesign<1> (kLowBand, nullptr, nullptr);
}

void EqFilterSection::updateLowMidBand (const EqFilterSettings& s, EqDesignMemo* designs) noexcept
{
    stamp.renew();
    const auto styleBroad = s.eqStyle == 1;
    lowMidGainDb = clampedOr (s.lowMidGainDb, -20.0, 20.0, 0.0f);
    lowMidFrequencyHz = clampedOr (s.lowMidFreqHz, 200.0, 2000.0, 800.0f);
    // The Q also falls back (to 1.5) when it is non-finite; the frequency is clamped to 200–2000
    // Hz.
    lowMidQ = clampedOr (s.lowMidQ, 0.5, 2.5, 1.5f);
    lowMidBroad = styleBroad;
    lowMidOn = ! exactlyEqual (lowMidGainDb, 0.0f);
    if (follower != nullptr)
    {
        follower->stamp.renew();
        copyBandValues (kLowMidBand, *follower);
    }
    if (lowMidOn)
        redesignLowMidBand (designs);
    else
        applyBandDesign<kLowMidStages> (kLowMidBand, nullptr, nullptr);
}

void EqFilterSection::updateHighMidBand (const EqFilterSettings& s, EqDesignMemo* designs) noexcept
{
    stamp.renew();
    const auto styleBroad = s.eqStyle == 1;
    highMidGainDb = clampedOr (s.highMidGainDb, -20.0, 20.0, 0.0f);
    // Non-finite gives 2500 Hz; otherwise the value is clamped to 600 Hz up to min(0.49 * rate,
    // 7000).
    highMidFrequencyHz = std::isfinite (s.highMidFreqHz) ? clampHighMidFrequency (s.highMidFreqHz) : 2500.0f;
    highMidQ = clampedOr (s.highMidQ, 0.5, 2.5, 1.5f);
    highMidBroad = styleBroad;
    highMidOn = ! exactlyEqual (highMidGainDb, 0.0f);
    if (follower != nullptr)
    {
        follower->stamp.renew();
        copyBandValues (kHighMidBand, *follower);
    }
    if (highMidOn)
        redesignHighMidBand (designs);
    else
        applyBandDesign<kHighMidStages> (kHighMidBand, nullptr, nullptr);
}

void EqFilterSection::updateHighBand (const EqFilterSettings& s, EqDesignMemo* designs) noexcept
{
    stamp.renew();
    const auto styleBroad = s.eqStyle == 1;
    highGainDb = clampedOr (s.highGainDb, -20.0, 20.0, 0.0f);
    // The fallback is capped by the rate as well: at 8 kHz it is min(3920, 22000, 7500) = 3920 Hz.
    highFrequencyHz = std::isfinite (s.highFreqHz) ? clampHighFrequency (s.highFreqHz)
                                                   : std::min ({ 0.49f * sampleRate, 22000.0f, 7500.0f });
    highBell = s.highBell;
    highBroad = styleBroad;
    highOn = ! exactlyEqual (highGainDb, 0.0f);
    if (follower != nullptr)
    {
        follower->stamp.renew();
        copyBandValues (kHighBand, *follower);
    }
    if (highOn)
        redesignHighBand (designs);
    else
        applyBandDesign<kHighStages> (kHighBand, nullptr, nullptr);
}

void EqFilterSection::reset() noexcept
{
    // A snap changes the stages, so the stamp is renewed here too.
    stamp.renew();
    hpfStage.snap();
    hpfOnePole.reset();
    lpfStage.snap();
    lowStage.snap();
    snapAll (lowMidStages);
    snapAll (highMidStages);
    snapAll (highStages);
    // The fade jumps straight to the side that eqIn selects.
    eqFade.snapTo (! eqIn);
}

float EqFilterSection::getEqMagnitude (double hz) const noexcept
{
    auto magnitude = 1.0f;
    // The multi-stage bands go through stageMagnitude, so a disabled stage counts as unity once
    // its glide has ended.
    for (const auto& s : highStages)
        magnitude *= stageMagnitude (s, hz);
    for (const auto& s : highMidStages)
        magnitude *= stageMagnitude (s, hz);
    for (const auto& s : lowMidStages)
        magnitude *= stageMagnitude (s, hz);
    // The low band counts only while lowOn, whatever its stage's glide is doing.
    if (lowOn)
        magnitude *= lowStage.getMagnitudeForFrequency (hz);
    return magnitude;
}

float EqFilterSection::getFilterMagnitude (double hz) const noexcept
{
    // The low-pass counts only while it is on; the high-pass counts as its biquad times its
    // one-pole filter times its linear make-up gain.
    auto magnitude = lpfOn ? lpfStage.getMagnitudeForFrequency (hz) : 1.0f;
    if (hpfOn)
        magnitude *= hpfStage.getMagnitudeForFrequency (hz) * hpfOnePole.getMagnitudeForFrequency (hz) * hpfGain;
    return magnitude;
}

float EqFilterSection::getMagnitude (double hz, bool withFilters, bool withEq) const noexcept
{
    if (withFilters && withEq)
        return getEqMagnitude (hz) * getFilterMagnitude (hz);
    if (withFilters)
        return getFilterMagnitude (hz);
    if (withEq)
        return getEqMagnitude (hz);
    // With neither part asked for, the curve is flat.
    return 1.0f;
}

void EqFilterSection::redesignHighPass (EqDesignMemo* designs) noexcept
{
    const auto design = processor::designHighPass (hpfFrequencyHz);
    hpfStage.setParameters (design.stage, designs != nullptr ? &designs->highPass : nullptr);
    hpfOnePole.setCutoff (design.onePoleCutoffHz);
    // The design's dB gain becomes a linear factor, 10^(dB/20): -6 dB gives about 0.501.
    hpfGain = static_cast<float> (std::pow (10.0, static_cast<double> (design.gainDb) / 20.0));
}

void EqFilterSection::redesignLowPass (EqDesignMemo* designs) noexcept
{
    // Unlike the high-pass, the low-pass design takes the sample rate as well as the frequency.
    lpfStage.setParameters (processor::designLowPass (lpfFrequencyHz, sampleRate),
                            designs != nullptr ? &designs->lowPass : nullptr);
}

namespace
{
// The band's design for these values: the memo's where it was made for them, else made and kept.
template <std::size_t N, typename Design>
const std::array<StageDesign, N>& memoDesign (EqDesignMemo::Band<N>& band, float sampleRate, bool tight, float hz,
                                              float gainDb, float q, bool bell, Design&& design) noexcept
{
    // Every key is compared exactly, so any change to rate, style, frequency, gain, Q or bell
    // builds a new design. `design` is called only on a mismatch, and the reference returned lives
    // in the memo.
    if (! (band.known && exactlyEqual (band.sampleRate, sampleRate) && band.tight == tight
           && exactlyEqual (band.frequencyHz, hz) && exactlyEqual (band.gainDb, gainDb) && exactlyEqual (band.q, q)
           && band.bell == bell))
    {
        band.design = design();
        band.known = true;
        band.sampleRate = sampleRate;
        band.tight = tight;
        band.frequencyHz = hz;
        band.gainDb = gainDb;
        band.q = q;
        band.bell = bell;
    }
    return band.design;
}
} // namespace

void EqFilterSection::redesignLowBand (EqDesignMemo* designs) noexcept
{
    // `tight` is the inverse of the band's broad flag. The low and high bands pass Q 0, and the
    // mid bands pass bell false, so each band's unused key never changes.
    const auto design = [this]
    { return processor::designLowBand (sampleRate, ! lowBroad, lowFrequencyHz, lowGainDb, lowBell); };
    if (designs == nullptr)
    {
        // Without a memo the design is a local that is applied at once, with no stage caches.
        const auto made = design();
        applyBandDesign (kLowBand, &made, nullptr);
        return;
    }
    auto& band = designs->low;
    // With a memo, each stage also gets its cache from band.stages.
    applyBandDesign (kLowBand,
                     &memoDesign (band, sampleRate, ! lowBroad, lowFrequencyHz, lowGainDb, 0.0f, lowBell, design),
                     &band.stages);
}

void EqFilterSection::redesignLowMidBand (EqDesignMemo* designs) noexcept
{
    const auto design = [this]
    { return processor::designLowMidBand (sampleRate, ! lowMidBroad, lowMidFrequencyHz, lowMidGainDb, lowMidQ); };
    if (designs == nullptr)
    {
        const auto made = design();
        applyBandDesign (kLowMidBand, &made, nullptr);
        return;
    }
    auto& band = designs->lowMid;
    applyBandDesign (
        kLowMidBand,
        &memoDesign (band, sampleRate, ! lowMidBroad, lowMidFrequencyHz, lowMidGainDb, lowMidQ, false, design),
        &band.stages);
}

void EqFilterSection::redesignHighMidBand (EqDesignMemo* designs) noexcept
{
    const auto design = [this]
    { return processor::designHighMidBand (sampleRate, ! highMidBroad, highMidFrequencyHz, highMidGainDb, highMidQ); };
    if (designs == nullptr)
    {
        const auto made = design();
        applyBandDesign (kHighMidBand, &made, nullptr);
        return;
    }
    auto& band = designs->highMid;
    applyBandDesign (
        kHighMidBand,
        &memoDesign (band, sampleRate, ! highMidBroad, highMidFrequencyHz, highMidGainDb, highMidQ, false, design),
        &band.stages);
}

void EqFilterSection::redesignHighBand (EqDesignMemo* designs) noexcept
{
    const auto design = [this]
    { return processor::designHighBand (sampleRate, ! highBroad, highFrequencyHz, highGainDb, highBell); };
    if (designs == nullptr)
    {
        const auto made = design();
        applyBandDesign (kHighBand, &made, nullptr);
        return;
    }
    auto& band = designs->high;
    applyBandDesign (kHighBand,
                     &memoDesign (band, sampleRate, ! highBroad, highFrequencyHz, highGainDb, 0.0f, highBell, design),
                     &band.stages);
}

template <std::size_t N>
void EqFilterSection::applyDesign (SmoothedBiquad* stages, std::size_t band, const std::array<StageDesign, N>* design,
                                   std::type_identity_t<std::array<StageDesignCache, N>>* caches) noexcept
{
    // While an update is holding, every change goes through holdDesign instead.
    if (holding != nullptr)
    {
        holdDesign (stages, band, design, caches);
        return;
    }
    for (std::size_t i = 0; i < N; ++i)
    {
        // A null design, or a stage that the design leaves disabled, disables the stage.
        if (design != nullptr && (*design)[i].enabled)
            stages[i].setParameters ((*design)[i].parameters, caches != nullptr ? &(*caches)[i] : nullptr);
        else
            stages[i].disable();
    }
}

template <std::size_t N>
void EqFilterSection::holdDesign (SmoothedBiquad* stages, std::size_t band, const std::array<StageDesign, N>* design,
                                  std::type_identity_t<std::array<StageDesignCache, N>>* caches) noexcept
{
    const auto enabled = [design] (std::size_t i) noexcept { return design != nullptr && (*design)[i].enabled; };
    auto& held = *holding;
    const auto first = kBandFirst[band];
    auto* kept = held.designs.data() + first;
    const auto keep = [&]() noexcept
    {
        if (design != nullptr)
            std::copy (design->begin(), design->end(), kept);
        else
            for (std::size_t i = 0; i < N; ++i)
                kept[i].enabled = false;
        held.designKept[band] = true;
        held.any = true;
    };

    // A band that already keeps a design, and whose new design enables the same stages, just
    // replaces it: the later design supersedes the kept one.
    if (held.designKept[band])
    {
        auto sameStages = true;
        for (std::size_t i = 0; i < N; ++i)
            sameStages = sameStages && kept[i].enabled == enabled (i);
        if (sameStages)
        {
            keep();
            return;
        }
        // Otherwise the kept design is first turned into per-stage held updates (clearing
        // designKept), so that its changes stay ahead of this one's.
        holdKeptDesign (held, band);
    }

    // Kept only where every stage would hold it as one that has not stepped, or (disabled) ignore it.
    auto keepable = true;
    for (std::size_t i = 0; i < N; ++i)
        keepable = keepable && (stages[i].waitsUnstepped() || (! enabled (i) && stages[i].isDisabled()));
    if (keepable)
    {
        keep();
        return;
    }

    // Stage by stage, each change either waits in held.stages or is taken at once. Caches are
    // passed only for enabled stages.
    for (std::size_t i = 0; i < N; ++i)
        holdOrTake (stages[i], held, first + i, enabled (i) ? &(*design)[i].parameters : nullptr,
                    caches != nullptr && enabled (i) ? &(*caches)[i] : nullptr);
}

template <std::size_t N>
void EqFilterSection::applyBandDesign (std::size_t band, const std::array<StageDesign, N>* design,
                                       std::type_identity_t<std::array<StageDesignCache, N>>* caches) noexcept
{
    // The follower's applyDesign checks the follower's own `holding`, which the paired update
    // points at otherHeld.
    applyDesign (bandStages (band), band, design, caches);
    if (follower != nullptr)
        follower->applyDesign (follower->bandStages (band), band, design, caches);
}

void EqFilterSection::copyBandValues (std::size_t band, EqFilterSection& to) const noexcept
{
    // Any band number other than the first three copies the high band.
    switch (band)
    {
        case kLowBand:
            to.lowGainDb = lowGainDb;
            to.lowFrequencyHz = lowFrequencyHz;
            to.lowBell = lowBell;
            to.lowBroad = lowBroad;
            to.lowOn = lowOn;
            break;
        case kLowMidBand:
            to.lowMidGainDb = lowMidGainDb;
            to.lowMidFrequencyHz = lowMidFrequencyHz;
            to.lowMidQ = lowMidQ;
            to.lowMidBroad = lowMidBroad;
            to.lowMidOn = lowMidOn;
            break;
        case kHighMidBand:
            to.highMidGainDb = highMidGainDb;
            to.highMidFrequencyHz = highMidFrequencyHz;
            to.highMidQ = highMidQ;
            to.highMidBroad = highMidBroad;
            to.highMidOn = highMidOn;
            break;
        default:
            to.highGainDb = highGainDb;
            to.highFrequencyHz = highFrequencyHz;
            to.highBell = highBell;
            to.highBroad = highBroad;
            to.highOn = highOn;
            break;
    }
}

SmoothedBiquad* EqFilterSection::bandStages (std::size_t band) noexcept
{
    // As in copyBandValues, every band number from 3 up gives the high stages.
    switch (band)
    {
        case kLowBand:
            return &lowStage;
        case kLowMidBand:
            return lowMidStages.data();
        case kHighMidBand:
            return highMidStages.data();
        default:
            return highStages.data();
    }
}

void EqFilterSection::holdKeptDesign (HeldEqUpdates& held, std::size_t band) noexcept
{
    auto* stages = bandStages (band);
    const auto first = kBandFirst[band];
    for (std::size_t i = 0; i < kBandStages[band]; ++i)
    {
        const auto& design = held.designs[first + i];
        // Kept designs carry no stage caches, so nullptr is passed for each.
        holdOrTake (stages[i], held, first + i, design.enabled ? &design.parameters : nullptr, nullptr);
    }
    held.designKept[band] = false;
}

void EqFilterSection::takeHeldUpdates (HeldEqUpdates& held) noexcept
{
    // Nothing was held, so the stages and the stamp stay as they are.
    if (! held.any)
        return;
    stamp.renew();
    // Kept designs are turned into held updates first, so that each stage takes one update below.
    for (std::size_t band = 0; band < kEqBands; ++band)
        if (held.designKept[band])
            holdKeptDesign (held, band);
    auto index = std::size_t { 0 };
    // Taken in HeldEqUpdates order: the low stage, the 5 low-mid stages, the 6 high-mid stages and
    // the 2 high stages, 14 in all, which matches kBandFirst.
    const auto take = [&held, &index] (SmoothedBiquad& stage) noexcept { stage.takeHeldUpdate (held.stages[index++]); };
    take (lowStage);
    for (auto& stage : lowMidStages)
        take (stage);
    for (auto& stage : highMidStages)
        take (stage);
    for (auto& stage : highStages)
        take (stage);
    held.any = false;
}

float EqFilterSection::clampLpfFrequency (double hz) const noexcept
{
    // Below 3000 Hz gives 3000 Hz; above, the limit is min(0.49 * rate, 22000). At 44.1 kHz that
    // is 21609 Hz, and at 48 kHz it is 22000 Hz.
    if (hz < 3000.0)
        return 3000.0f;
    return static_cast<float> (std::min (hz, std::min (0.49 * static_cast<double> (sampleRate), 22000.0)));
}

float EqFilterSection::clampHighMidFrequency (double hz) const noexcept
{
    if (hz < 600.0)
        return 600.0f;
    // At 8 kHz the upper limit is 3920 Hz rather than 7000 Hz.
    return static_cast<float> (std::min (hz, std::min (0.49 * static_cast<double> (sampleRate), 7000.0)));
}

float EqFilterSection::clampHighFrequency (double hz) const noexcept
{
    // The floor is 1500 Hz; at 44.1 kHz the ceiling is 21609 Hz.
    if (hz < 1500.0)
        return 1500.0f;
    return static_cast<float> (std::min (hz, std::min (0.49 * static_cast<double> (sampleRate), 22000.0)));
}
} // namespace quenfold::trell::processor
