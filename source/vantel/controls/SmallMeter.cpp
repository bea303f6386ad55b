/*
 * Converts linear peaks to decibels on the meter's -48..+12 scale and keeps a level, a peak hold
 * and a marker that paint draws as one horizontal bar. setLevel reads the injected clock on every
 * call: it lets the stored level fall by the elapsed time, rises at once to a louder input, and
 * lets the hold fall only after its hold time has run out. setMarker sets the marker and clip
 * state directly. setLevel and setMarker repaint only when a stored value changed; resetPeak
 * always repaints.
 */
#include "vantel/controls/SmallMeter.h"

#include "vantel/controls/MeterPainters.h"
#include "vantel/primitives/Primitives.h"

#include <cmath>

namespace quenfold::vantel::controls
{
float linearToMeterDb (float linear) noexcept
{
    // The negated test also sends NaN, zero and negative input to the floor; 0.0000005 gives -48.
    if (! (linear > 0.000001f))
        return SmallMeter::floorDb;
    // 1.0 gives 0 dB and 10.0 gives 20 dB, which is clamped to 12; an infinite input yields a
    // non-finite log and lands on the ceiling.
    const auto db = 20.0f * std::log10 (linear);
    return std::isfinite (db) ? juce::jlimit (SmallMeter::floorDb, SmallMeter::ceilingDb, db) : SmallMeter::ceilingDb;
}

SmallMeter::SmallMeter()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    setInterceptsMouseClicks (false, false);
}

SmallMeter::~SmallMeter() = default;

void SmallMeter::setClock (Clock newClock)
{
    // hasUpdated is cleared because lastUpdateMs came from the old clock, so the first reading of
    // the new one counts as no elapsed time.
    clock = newClock ? std::move (newClock) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); });
    hasUpdated = false;
}

void SmallMeter::setLevel (float linear)
{
    const auto db = linearToMeterDb (linear);
    const auto now = clock();
    // A clock that steps back counts as no time passed.
    const auto seconds = hasUpdated ? juce::jmax (0.0, now - lastUpdateMs) / 1000.0 : 0.0;
    // On the first update previousMs equals now, so the hold cannot fall in that call either.
    const auto previousMs = hasUpdated ? lastUpdateMs : now;
    lastUpdateMs = now;
    hasUpdated = true;

    // At -10 dB with 0.5 s elapsed the level falls 18 dB to -28; an input of -30 then leaves -28,
    // while an input of -5 lifts it to -5 at once.
    const auto fallen = static_cast<float> (static_cast<double> (levelDb) - fallDbPerSecond * seconds);
    const auto newLevel = juce::jmax (db, fallen);

    // The hold falls only for the part of the interval after its two seconds have run out.
    const auto holdEndMs = peakHeldSinceMs + peakHoldMs;
    // The fall starts at the later of the hold's end and the previous update, so time charged in
    // an earlier call is not charged again: held at 0 ms, previous update at 1500, now 3000 gives
    // 1 s and a 20 dB fall.
    const auto fallingSeconds = juce::jmax (0.0, now - juce::jmax (holdEndMs, previousMs)) / 1000.0;
    const auto heldPeak = static_cast<float> (static_cast<double> (peakHoldDb) - peakFallDbPerSecond * fallingSeconds);
    auto newPeak = juce::jmax (floorDb, heldPeak);
    // An input at or above the decayed hold takes over and restarts the hold from now.
    if (db >= newPeak)
    {
        newPeak = db;
        peakHeldSinceMs = now;
    }
    // Exact comparison lets a steady input, such as silence at the floor, skip the repaint.
    if (juce::exactlyEqual (newLevel, levelDb) && juce::exactlyEqual (newPeak, peakHoldDb))
        return;

    levelDb = newLevel;
    peakHoldDb = newPeak;
    repaint();
}

void SmallMeter::setMarker (float db, int state)
{
    // A non-finite marker goes to the floor, where paint hides it.
    const auto value = std::isfinite (db) ? juce::jlimit (floorDb, ceilingDb, db) : floorDb;
    if (juce::exactlyEqual (value, markerDb) && state == clipState)
        return;
    markerDb = value;
    clipState = state;
    repaint();
}

void SmallMeter::resetPeak()
{
    // The level and the hold's start time are left as they are.
    peakHoldDb = floorDb;
    markerDb = floorDb;
    clipState = noClip;
    repaint();
}

void SmallMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    primitives::drawMeterWell (g, bounds.toFloat().expanded (1.5f), 2.0f);

    MeterBarStyle style;
    style.colourMode = MeterBarStyle::levelColours;
    style.unlitColour = juce::Colour (0xff151b21);
    style.backgroundColour = juce::Colour (0xff070b0f);
    style.outlineColour = juce::Colour (0xff1e252c);
    style.peakColour = juce::Colours::white.withAlpha (0.88f);
    style.litAlpha = 0.9f;
    style.highlightAlpha = 0.1f;
    paintHorizontalMeterBar (g, bounds, normalisedInRange (levelDb, floorDb, ceilingDb), 24,
                             normalisedInRange (peakHoldDb, floorDb, ceilingDb), style);

    // A marker at the floor, as after resetPeak or a non-finite setMarker, is not drawn.
    if (markerDb > -47.9f)
    {
        const auto p = normalisedInRange (markerDb, floorDb, ceilingDb);
        const int w = bounds.getWidth();
        // The 2 px line stays inside the bar: with width 100, p = 1 gives X + 98 and p = 0 gives X
        // - 1, which is clamped up to X.
        const int x =
            juce::jlimit (bounds.getX(), juce::jmax (bounds.getX(), bounds.getX() + w - 2),
                          bounds.getX() + juce::roundToInt (static_cast<float> (juce::jmax (0, w - 1)) * p) - 1);
        const auto y = static_cast<float> (bounds.getY());
        const auto h = static_cast<float> (bounds.getHeight());
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // A dark 4 px backing extends one pixel either side of the line and 2 px above and below
        // the bar.
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x - 1), y - 2.0f, 4.0f, h + 4.0f));
        // Any clip state other than noClip draws the line red.
        g.setColour (clipState != noClip ? juce::Colour (0xffff5451).withAlpha (0.98f)
                                         : juce::Colours::white.withAlpha (0.88f));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x), y - 2.0f, 2.0f, h + 4.0f));
    }
}
} // namespace quenfold::vantel::controls
