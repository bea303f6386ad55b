#include "processor/ChannelStrip.h"

#include <algorithm>

namespace quenfold::trell::processor
{
namespace
{
// Limits to 0..1; a NaN (from a NaN setting) gives 0.
double clamp01 (double x) noexcept
{
    return x > 0.0 ? std::min (x, 1.0) : 0.0;
}

double validTrimDb (double db) noexcept
{
    return std::isfinite (db) ? std::clamp (db, -20.0, 20.0) : 0.0;
}

// How far the rate lies above 48 kHz, reaching 1 at 96 kHz.
double rateWeight (float rate) noexcept
{
    return clamp01 ((static_cast<double> (rate) - 48000.0) / 48000.0);
}

float validRate (double rate) noexcept
{
    return (std::isfinite (rate) && rate >= 8000.0 && rate <= 768000.0) ? static_cast<float> (rate) : 48000.0f;
}
} // namespace

ChannelStrip::ChannelStrip() noexcept
{
    prepare (sampleRate);
}

void ChannelStrip::prepare (double rate) noexcept
{
    sampleRate = validRate (rate);
    const auto r = static_cast<double> (sampleRate);
    mainSection.prepare (r);
    keySection.takeHeldUpdates (heldKeyEq);
    keySection.prepare (r);
    dynamics.prepareDynamics (r);
    for (auto* ramp : { &inputTrimRamp, &trimCompensationRamp, &eqCompensationRamp, &outputTrimRamp })
        ramp->prepare (sampleRate);

    // The rate-dependent parts of the mapping follow the new rate even when no setting changed.
    const auto current = settings();
    applySettings (current);
    reset();
}

void ChannelStrip::reset() noexcept
{
    mainSection.reset();
    keySection.takeHeldUpdates (heldKeyEq);
    keySection.reset();
    dynamics.resetDynamics();
    for (auto* ramp : { &inputTrimRamp, &trimCompensationRamp, &eqCompensationRamp, &outputTrimRamp })
        ramp->snapToTarget();
    snapFades();
    const auto& s = settings();
    sidechainSourceExternal = (s.sidechain_source == 1) ? 1 : 0;
    sidechainListen = (s.sidechain_listen == 1) ? 1 : 0;
    parameters::normaliseRoutingSwitches (routing, s);
    protection.reset();
}

void ChannelStrip::snapFades() noexcept
{
    // A reset or a new rate starts from rest: no fade carries over from the audio before it.
    bypassFade.snapTo (settings().bypass);
}

void ChannelStrip::applySettings (const parameters::SettingsSnapshot& newSettings) noexcept
{
    // The dynamics keep the copy of the settings that the strip reads too.
    dynamics.mapDynamicsSettings (newSettings);
    const auto& s = newSettings;
    parameters::normaliseRoutingSwitches (routing, s);
    // Both sections take the same settings: the key section takes the main section's designs. Its
    // equaliser runs only while routed to the key; until then its stages' updates may wait.
    auto* designs = sharedEqDesigns != nullptr ? sharedEqDesigns : &eqDesigns;
    if (routing.eqToSidechain == 1)
        keySection.takeHeldUpdates (heldKeyEq);
    mainSection.updateFromSettings (EqFilterSettings::fromSnapshot (s), designs, keySection,
                                    routing.eqToSidechain == 1 ? nullptr : &heldKeyEq);

    inputTrimRamp.setTarget (inputTrimTargetDb (s.input_trim_db, sampleRate));
    trimCompensationRamp.setTarget (trimCompensationDb (s.input_trim_db, sampleRate));
    eqCompensationRamp.setTarget (eqCompensationDb (s, sampleRate));
    outputTrimRamp.setTarget (outputTrimTargetDb (s.output_trim_db));

    sidechainSourceExternal = (s.sidechain_source == 1) ? 1 : 0;
    sidechainListen = (s.sidechain_listen == 1) ? 1 : 0;

    bypassFade.setTarget (s.bypass);
}

float ChannelStrip::inputTrimTargetDb (double trimDb, float rate) noexcept
{
    const auto t = validTrimDb (trimDb);
    if (t <= 0.0)
        return static_cast<float> (t);
    return static_cast<float> (t * (0.984 - 0.009 * rateWeight (rate)));
}

float ChannelStrip::trimCompensationDb (double trimDb, float rate) noexcept
{
    const auto t = validTrimDb (trimDb);
    if (t <= 0.0 || ! (rate > 48000.0f))
        return 0.0f;
    const auto c = clamp01 (t / 20.0);
    return static_cast<float> ((c * 0.16 - (1.0 - c) * 4.0 * c * 0.01) * rateWeight (rate));
}

float ChannelStrip::eqCompensationDb (const parameters::SettingsSnapshot& s, float rate) noexcept
{
    if (! (rate > 48000.0f))
        return 0.0f;

    auto sum = 0.0;

    if (const auto g = s.high_mid_gain_db; g > 0.0)
        sum += 0.1 * clamp01 ((1190.0 - s.high_mid_freq_hz) / 590.0) * clamp01 (g / 12.0);

    if (const auto g = s.low_gain_db; g > 0.0)
    {
        const auto v = clamp01 (g / 11.6);
        if (s.low_bell)
        {
            sum += 0.05 * v;
        }
        else
        {
            const auto f = s.low_freq_hz;
            const auto w = f <= 344.0 ? clamp01 ((f - 185.0) / 159.0) : clamp01 ((600.0 - f) / 256.0);
            sum += 0.05 * w * v + 0.15 * clamp01 ((g - 12.375) / 4.125);
        }
    }

    if (const auto g = s.low_mid_gain_db; g > 0.0)
    {
        const auto f = s.low_mid_freq_hz;
        const auto a = f <= 360.0 ? clamp01 ((f - 200.0) / 160.0) : clamp01 ((770.0 - f) / 410.0);
        const auto c = f <= 800.0 ? clamp01 ((f - 600.0) / 170.0) : clamp01 ((1000.0 - f) / 200.0);
        const auto d = clamp01 ((s.low_mid_q - 0.6666667) / 0.8333333);
        sum += (0.05 * c * d + 0.22 * a) * clamp01 (g / 12.0);
    }

    return static_cast<float> (sum * rateWeight (rate));
}

float ChannelStrip::outputTrimTargetDb (double trimDb) noexcept
{
    return static_cast<float> (validTrimDb (trimDb));
}
} // namespace quenfold::trell::processor
