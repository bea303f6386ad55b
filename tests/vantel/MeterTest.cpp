/*
 * Checks the meter drawing helpers, the SmallMeter level and peak timing, and the MeterPair
 * component. Painter tests render into images with ts::renderPainting and sample single pixels,
 * using a style whose unlit and peak colours can be told apart from the background. SmallMeter
 * tests inject a ManualClock through setClock and step it by hand, so decay and peak hold are
 * checked at exact millisecond times. MeterPair tests set bounds and feed synthetic mouse events
 * to check layout, readout text, target sanitising, drag callbacks and tooltips.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/controls/MeterPainters.h"
#include "vantel/controls/MeterPair.h"
#include "vantel/controls/SmallMeter.h"

#include <cmath>
#include <limits>

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// These two fixed probe colours are what the pixel checks compare against to find unlit segments
// and the peak marker.
const juce::Colour unlit { 0xff0000ff };
const juce::Colour peakGreen { 0xff00ff00 };

// litAlpha 1 makes lit segments opaque, which the alpha > 200 check below relies on.
MeterBarStyle probeStyle()
{
    MeterBarStyle style;
    style.unlitColour = unlit;
    style.peakColour = peakGreen;
    style.litAlpha = 1.0f;
    return style;
}

// A clock the test moves by hand.
struct ManualClock
{
    // Milliseconds, as the step tables below use.
    double now = 1000.0;
    // The returned function captures this, so the clock must outlive every meter that calls it.
    SmallMeter::Clock function()
    {
        return [this] { return now; };
    }
};
} // namespace

// Maps low..high onto 0..1 and clamps: −18 in −48..12 is 30 / 60 = 0.5. Non-finite values, and
// ranges where low is not below high, give 0.
TEST (MeterPainters, NormalisedInRange)
{
    const struct
    {
        float value, low, high, expected;
    } cases[] = {
        { -18.0f, -48.0f, 12.0f, 0.5f }, { -60.0f, -48.0f, 12.0f, 0.0f }, { 20.0f, -48.0f, 12.0f, 1.0f },
        { kNaN, -48.0f, 12.0f, 0.0f },   { kInf, -48.0f, 12.0f, 0.0f },   { -kInf, -48.0f, 12.0f, 0.0f },
        { 0.5f, 1.0f, 1.0f, 0.0f },      { 0.5f, 2.0f, 1.0f, 0.0f },      { 0.25f, 0.0f, 1.0f, 0.25f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (normalisedInRange (c.value, c.low, c.high), c.expected)
            << c.value << " in " << c.low << ".." << c.high;
}

// Mode 0 blends through three stops at 0, 0.72 and 1, so 0.36 and 0.86 are the midpoints of its
// two spans. Mode 1 blends between two stops. Fractions outside 0..1 clamp to the end stops, and
// NaN takes the first stop.
TEST (MeterPainters, LevelColourStops)
{
    const auto mix = [] (juce::uint32 a, juce::uint32 b, float t)
    { return juce::Colour (a).interpolatedWith (juce::Colour (b), t); };
    const struct
    {
        float fraction;
        int mode;
        juce::Colour expected;
    } cases[] = {
        { 0.0f, 0, juce::Colour (0xff52dc73) },           { 0.72f, 0, juce::Colour (0xffffd13f) },
        { 1.0f, 0, juce::Colour (0xffff4d4f) },           { 0.36f, 0, mix (0xff52dc73, 0xffffd13f, 0.5f) },
        { 0.86f, 0, mix (0xffffd13f, 0xffff4d4f, 0.5f) }, { -1.0f, 0, juce::Colour (0xff52dc73) },
        { 2.0f, 0, juce::Colour (0xffff4d4f) },           { kNaN, 0, juce::Colour (0xff52dc73) },
        { 0.0f, 1, juce::Colour (0xffc24b48) },           { 1.0f, 1, juce::Colour (0xffff5451) },
        { 0.5f, 1, mix (0xffc24b48, 0xffff5451, 0.5f) },  { 3.0f, 1, juce::Colour (0xffff5451) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (ts::coloursNear (levelColour (c.fraction, c.mode), c.expected, 1))
            << c.fraction << " mode " << c.mode << ": " << levelColour (c.fraction, c.mode).toDisplayString (true);
}

// With 24 unlit segments, a 96-wide bar has a 4-pixel pitch with 3 pixels drawn and a 1-pixel gap.
// At 48 wide the 2-pixel pitch is fully drawn, and at 24 wide each segment is a single pixel.
TEST (MeterPainters, HorizontalSegmentSpacingFollowsTheWidth)
{
    const struct
    {
        int width;
        int pitch, drawn;
    } cases[] = { { 96, 4, 3 }, { 48, 2, 2 }, { 24, 1, 1 } };

    for (const auto& c : cases)
    {
        const auto image = ts::renderPainting (
            c.width, 10,
            [&] (juce::Graphics& g) {
                paintHorizontalMeterBar (g, { 0, 0, c.width, 10 }, 0.0f, 24, 0.0f, probeStyle());
            },
            juce::Colours::black);
        for (int x = 0; x < c.width; ++x)
        {
            const bool inSegment = x % c.pitch < c.drawn;
            EXPECT_EQ (ts::coloursNear (image.getPixelAt (x, 5), unlit), inSegment)
                << "width " << c.width << " x " << x;
        }
    }
}

TEST (MeterPainters, LitSegmentsRoundTiesToEven)
{
    const struct
    {
        int segments;
        float level;
        int lit;
    } cases[] = { { 24, 0.5f, 12 }, { 24, 1.0f, 24 }, { 24, 0.0f, 0 }, { 5, 0.5f, 2 },
                  { 5, 0.7f, 4 },   { 24, 2.0f, 24 }, { 24, kNaN, 0 }, { 0, 1.0f, 1 } };

    for (const auto& c : cases)
    {
        // Mirrors the painter's minimum of one segment, so the image gives every segment 10
        // pixels.
        const int n = juce::jmax (1, c.segments);
        const int width = n * 10;
        for (const bool vertical : { false, true })
        {
            const auto image = ts::renderPainting (
                vertical ? 10 : width, vertical ? width : 10,
                [&] (juce::Graphics& g)
                {
                    if (vertical)
                        paintVerticalMeterBar (g, { 0, 0, 10, width }, c.level, c.segments, 0.0f, false, probeStyle());
                    else
                        paintHorizontalMeterBar (g, { 0, 0, width, 10 }, c.level, c.segments, 0.0f, probeStyle());
                },
                juce::Colours::black);
            int lit = 0;
            for (int i = 0; i < n; ++i)
            {
                // Segment i from the start of the bar (the bottom for an upward vertical bar).
                const auto pixel =
                    vertical ? image.getPixelAt (5, width - 10 * i - 5) : image.getPixelAt (10 * i + 4, 5);
                // A segment counts as lit when it differs from the unlit colour and is nearly
                // opaque. Lit segments must be the first c.lit counted from the start of the bar.
                if (! ts::coloursNear (pixel, unlit) && pixel.getAlpha() > 200)
                {
                    ++lit;
                    EXPECT_LT (i, c.lit) << "segment " << i << " lit out of order";
                }
            }
            EXPECT_EQ (lit, c.lit) << c.segments << " segments at " << c.level << (vertical ? " vertical" : "");
        }
    }
}

// With the bar full, segment i takes the level colour of its top edge, (i + 1) / 24, so segment 23
// shows the colour for 1.0.
TEST (MeterPainters, LitSegmentsTakeTheColourOfTheirPosition)
{
    const auto image = ts::renderPainting (
        240, 10,
        [] (juce::Graphics& g) {
            paintHorizontalMeterBar (g, { 0, 0, 240, 10 }, 1.0f, 24, 0.0f, probeStyle());
        },
        juce::Colours::black);
    for (const int i : { 0, 11, 23 })
        EXPECT_TRUE (ts::coloursNear (image.getPixelAt (10 * i + 4, 5), levelColour ((float) (i + 1) / 24.0f, 0), 2))
            << "segment " << i;
}

// On a 96-pixel bar the 2-pixel marker starts at peak × 94, so 0.5 gives 47 and 1.0 gives 94, and
// larger peaks clamp to 94. A peak of 0.0005 draws no marker, while 0.002 draws one at x 0.
TEST (MeterPainters, PeakMarkerPositionAndLimits)
{
    const struct
    {
        float peak;
        int firstX; // -1: no marker
    } cases[] = { { 0.5f, 47 }, { 1.0f, 94 }, { 0.0005f, -1 }, { 0.002f, 0 }, { 5.0f, 94 } };

    for (const auto& c : cases)
    {
        auto style = probeStyle();
        style.peakColour = peakGreen;
        const auto image = ts::renderPainting (
            96, 10,
            [&] (juce::Graphics& g) {
                paintHorizontalMeterBar (g, { 0, 0, 96, 10 }, 0.0f, 24, c.peak, style);
            },
            juce::Colours::black);
        // Counts pixels with a green channel above 200 along row 5 and expects exactly the
        // marker's two.
        const int greens = ts::countPixels (image, { 0, 5, 96, 1 }, [] (juce::Colour p) { return p.getGreen() > 200; });
        if (c.firstX < 0)
        {
            EXPECT_EQ (greens, 0) << c.peak;
            continue;
        }
        EXPECT_EQ (greens, 2) << c.peak;
        EXPECT_GT (image.getPixelAt (c.firstX, 5).getGreen(), 200) << c.peak;
        EXPECT_GT (image.getPixelAt (c.firstX + 1, 5).getGreen(), 200) << c.peak;
    }

    // Vertical, from the top: the marker row follows the peak downwards.
    const auto image = ts::renderPainting (
        10, 96,
        [] (juce::Graphics& g) {
            paintVerticalMeterBar (g, { 0, 0, 10, 96 }, 0.0f, 24, 0.5f, true, probeStyle());
        },
        juce::Colours::black);
    // Peak 0.5, measured from the top, puts the marker on rows 47 and 48, and row 50 stays clear
    // of it.
    EXPECT_GT (image.getPixelAt (5, 47).getGreen(), 200);
    EXPECT_GT (image.getPixelAt (5, 48).getGreen(), 200);
    EXPECT_LT (image.getPixelAt (5, 50).getGreen(), 100);
}

// Zero-width and zero-height areas draw nothing, not even the enabled background, so the whole
// image stays transparent.
TEST (MeterPainters, EmptyAreaDrawsNothing)
{
    auto style = probeStyle();
    style.drawBackground = true;
    style.backgroundColour = juce::Colours::white;
    const auto image = ts::renderPainting (20, 20,
                                           [&] (juce::Graphics& g)
                                           {
                                               paintHorizontalMeterBar (g, { 5, 5, 0, 10 }, 1.0f, 24, 1.0f, style);
                                               paintVerticalMeterBar (g, { 5, 5, 10, 0 }, 1.0f, 24, 1.0f, true, style);
                                           });
    EXPECT_TRUE (ts::areaIsUniform (image, image.getBounds(), juce::Colours::transparentBlack));
}

TEST (SmallMeter, LinearToMeterDb)
{
    const struct
    {
        float linear, db;
    } cases[] = { { 0.0f, -48.0f }, { 0.000001f, -48.0f }, { -1.0f, -48.0f },    { kNaN, -48.0f },
                  { 1.0f, 0.0f },   { 0.1f, -20.0f },      { 0.01f, -40.0f },    { 0.001f, -48.0f },
                  { 10.0f, 12.0f }, { kInf, 12.0f },       { 0.5f, -6.0205999f } };
    for (const auto& c : cases)
        EXPECT_NEAR (linearToMeterDb (c.linear), c.db, 1.0e-4f) << c.linear;
}

// Rises are immediate and falls run at 36 dB per second. At 3000 the level is −6.0206 − 18 =
// −24.0206, meaning 500 ms counted from the backward step at 2500. The peak set at 1000 holds
// until 3000 and then falls 20 dB per second, reaching −10 at 3500. The 6.0206 peak from 4100
// holds until 6100 and reaches −13.9794 at 7100.
TEST (SmallMeter, FallsAt36DbPerSecondAndHoldsThePeakForTwoSeconds)
{
    const struct
    {
        double atMs;
        float linear;
        float level, peak;
    } steps[] = {
        { 1000.0, 1.0f, 0.0f, 0.0f }, // rises at once
        { 2000.0, 0.0f, -36.0f, 0.0f }, // one second later: 36 dB lower, the peak stays
        { 2250.0, 0.0f, -45.0f, 0.0f }, // a quarter second: 9 dB more
        { 2500.0, 0.0f, -48.0f, 0.0f }, // stops at the floor
        { 2600.0, 0.5f, -6.0206f, 0.0f }, // rises at once again
        { 2500.0, 0.0f, -6.0206f, 0.0f }, // a clock stepping back lets no time pass
        { 3000.0, 0.0f, -24.0206f, 0.0f }, // two seconds after the peak it still holds
        { 3500.0, 0.0f, -42.0206f, -10.0f }, // then falls at 20 dB per second
        { 4000.0, 0.0f, -48.0f, -20.0f },    { 4100.0, 2.0f, 6.0206f, 6.0206f }, // a new peak holds again
        { 6100.0, 0.0f, -48.0f, 6.0206f },   { 7100.0, 0.0f, -48.0f, -13.9794f },
        { 7600.0, 0.1f, -20.0f, -20.0f }, // the falling hold meets the level and rests on it
        { 9100.0, 0.1f, -20.0f, -20.0f },    { 12000.0, 0.0f, -48.0f, -38.0f },
        { 13000.0, 0.0f, -48.0f, -48.0f }, // down to the floor
    };

    // At 7600 the falling hold would reach −23.98 but stops on the −20 level. The −38 at 12000
    // equals 900 ms of 20 dB-per-second fall after a two-second hold counted from the 9100 step.
    SmallMeter meter;
    ManualClock clock;
    meter.setClock (clock.function());
    for (const auto& s : steps)
    {
        clock.now = s.atMs;
        meter.setLevel (s.linear);
        EXPECT_NEAR (meter.getLevelDb(), s.level, 1.0e-3f) << "at " << s.atMs;
        EXPECT_NEAR (meter.getPeakHoldDb(), s.peak, 1.0e-3f) << "at " << s.atMs;
    }

    meter.resetPeak();
    EXPECT_FLOAT_EQ (meter.getPeakHoldDb(), -48.0f);
}

// The first setLevel only starts the clock, so no decay is applied for the time before it. 100 ms
// after the level reaches 0 dB, it has fallen 3.6 dB.
TEST (SmallMeter, FirstUpdateLetsNoTimePass)
{
    SmallMeter meter;
    ManualClock clock;
    clock.now = 50000.0;
    meter.setClock (clock.function());
    meter.setLevel (0.0f);
    EXPECT_FLOAT_EQ (meter.getLevelDb(), -48.0f);
    meter.setLevel (1.0f);
    clock.now += 100.0;
    meter.setLevel (0.0f);
    EXPECT_NEAR (meter.getLevelDb(), -3.6f, 1.0e-4f);
}

// The marker dB clamps to −48..12, but every non-finite value, +∞ included, gives −48. The clip
// state is kept as given until resetPeak clears both.
TEST (SmallMeter, MarkerIsSanitisedAndResetClearsIt)
{
    const struct
    {
        float db;
        int state;
        float expectedDb;
    } cases[] = { { -6.0f, 1, -6.0f }, { kNaN, 0, -48.0f },    { -kInf, 0, -48.0f },
                  { kInf, 2, -48.0f }, { -100.0f, 0, -48.0f }, { 20.0f, 2, 12.0f } };
    for (const auto& c : cases)
    {
        SmallMeter meter;
        meter.setMarker (c.db, c.state);
        EXPECT_FLOAT_EQ (meter.getMarkerDb(), c.expectedDb) << c.db;
        EXPECT_EQ (meter.getClipState(), c.state);
        meter.resetPeak();
        EXPECT_FLOAT_EQ (meter.getMarkerDb(), -48.0f);
        EXPECT_EQ (meter.getClipState(), 0);
    }
}

// Readouts show dB to one decimal, and "-" both before any level and at the −48 floor. setPeaks
// with final arguments 1 and 2 turns the readouts into CLIP and CLAMP, and resetPeaks brings the
// numbers back.
TEST (MeterPair, ReadoutTexts)
{
    MeterPair pair ("IN L", "IN R");
    EXPECT_EQ (pair.getReadoutText (0), "-"); // before any level
    pair.setLevels (0.000001f, 1.0f);
    EXPECT_EQ (pair.getReadoutText (0), "-");
    EXPECT_EQ (pair.getReadoutText (1), "0.0");
    pair.setLevels (0.5f, 0.25f);
    EXPECT_EQ (pair.getReadoutText (0), "-6.0");
    pair.setPeaks (3.0f, 1.0f, 1, 2);
    EXPECT_EQ (pair.getReadoutText (0), "CLIP");
    EXPECT_EQ (pair.getReadoutText (1), "CLAMP");
    pair.resetPeaks();
    EXPECT_EQ (pair.getReadoutText (0), "-6.0");
}

// Rows split the height below a 2-pixel top, so a height of 48 gives rows of 22 starting at y 2
// and y 24. Captions sit at x 4 and are 36 wide. Meters start at x 46, leave 50 pixels on the
// right (459 − 46 − 50 = 363), sit centred in the row at 11 high, and shrink to no less than 1 ×
// 1.
TEST (MeterPair, Layout)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> caption0, meter0, caption1, meter1;
    } cases[] = {
        { 459, 48, { 4, 2, 36, 22 }, { 46, 7, 363, 11 }, { 4, 24, 36, 22 }, { 46, 29, 363, 11 } },
        { 432, 48, { 4, 2, 36, 22 }, { 46, 7, 336, 11 }, { 4, 24, 36, 22 }, { 46, 29, 336, 11 } },
        { 100, 12, { 4, 2, 36, 4 }, { 46, 3, 4, 2 }, { 4, 6, 36, 4 }, { 46, 7, 4, 2 } },
        { 50, 8, { 4, 2, 36, 2 }, { 46, 2, 1, 1 }, { 4, 4, 36, 2 }, { 46, 4, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        MeterPair pair ("IN L", "IN R");
        pair.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (pair.getCaption (0).getBounds(), c.caption0) << c.width << "x" << c.height;
        EXPECT_EQ (pair.getMeter (0).getBounds(), c.meter0) << c.width << "x" << c.height;
        EXPECT_EQ (pair.getCaption (1).getBounds(), c.caption1) << c.width << "x" << c.height;
        EXPECT_EQ (pair.getMeter (1).getBounds(), c.meter1) << c.width << "x" << c.height;
    }
}

// A non-finite first target becomes 0.5, and a non-finite second takes the first's sanitised
// value. Finite targets clamp to 0..1.
TEST (MeterPair, TargetsAreSanitised)
{
    const struct
    {
        float first, second, expectedFirst, expectedSecond;
    } cases[] = { { kNaN, kNaN, 0.5f, 0.5f },
                  { kNaN, 0.3f, 0.5f, 0.3f },
                  { 0.2f, kInf, 0.2f, 0.2f },
                  { -1.0f, 2.0f, 0.0f, 1.0f },
                  { 0.25f, 0.75f, 0.25f, 0.75f } };
    for (const auto& c : cases)
    {
        MeterPair pair ("IN L", "IN R");
        pair.setTargets (c.first, c.second);
        EXPECT_FLOAT_EQ (pair.getTarget (0), c.expectedFirst);
        EXPECT_FLOAT_EQ (pair.getTarget (1), c.expectedSecond);
    }
}

// By default neither the pair nor its children take clicks, and a meter does not take them either.
TEST (MeterPair, IgnoresTheMouseUnlessEnabled)
{
    MeterPair pair ("IN L", "IN R");
    bool selfClicks = true, childClicks = true;
    pair.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
    pair.getMeter (0).getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
}

TEST (MeterPair, DraggingSetsTargets)
{
    // Meters at x 46..408 (width 363): t = (x - 46) / 362.
    const struct
    {
        bool linked;
        float pressY;
        float x;
        int index;
        float first, second;
    } cases[] = {
        { true, 15.0f, 46.0f + 90.5f, 0, 0.25f, 0.25f },
        { true, 35.0f, 408.0f, 0, 1.0f, 1.0f }, // the lower meter's area selects the shared target
        { false, 35.0f, 46.0f + 90.5f, 1, 0.5f, 0.25f },
        { false, 5.0f, 46.0f, 0, 0.0f, 0.5f },
        { false, 35.0f, 20.0f, -1, 0.5f, 0.5f }, // over the caption, left of the meter
    };

    // Linked targets move together, and a press in either row reports index 0. Unlinked, y 35 in
    // the lower row selects meter 1 and y 5 selects the upper meter, leaving the other target at
    // its 0.5 default. A press over the caption fires no callbacks. A press plus release reports
    // start, change and end, then clears the drag index.
    for (const auto& c : cases)
    {
        MeterPair pair ("IN L", "IN R");
        pair.setBounds (0, 0, 459, 48);
        pair.setTargetsLinked (c.linked);
        juce::StringArray calls;
        pair.onTargetDragStart = [&] (int i) { calls.add ("start " + juce::String (i)); };
        pair.onTargetChanged = [&] (int i, float t)
        { calls.add ("change " + juce::String (i) + " " + juce::String (t, 2)); };
        pair.onTargetDragEnd = [&] (int i) { calls.add ("end " + juce::String (i)); };

        const auto press = ts::mouseEventAt (pair, { c.x, c.pressY });
        pair.mouseDown (press);
        pair.mouseUp (press);

        EXPECT_FLOAT_EQ (pair.getTarget (0), c.first) << c.linked << " " << c.pressY;
        EXPECT_FLOAT_EQ (pair.getTarget (1), c.second) << c.linked << " " << c.pressY;
        if (c.index < 0)
        {
            EXPECT_TRUE (calls.isEmpty());
            continue;
        }
        const auto t = c.linked ? c.first : (c.index == 0 ? c.first : c.second);
        EXPECT_EQ (calls.joinIntoString ("|"), "start " + juce::String (c.index) + "|change " + juce::String (c.index)
                                                   + " " + juce::String (t, 2) + "|end " + juce::String (c.index));
        EXPECT_EQ (pair.getDragIndex(), -1);
    }
}

// y 35 is in the lower row (24..45), so the tooltip shows OUT R's target as a percentage until
// names are set, and the name afterwards. y 47.5 lies below both rows, and leaving the pair clears
// the tooltip.
TEST (MeterPair, TooltipNamesTheTarget)
{
    MeterPair pair ("OUT L", "OUT R");
    pair.setBounds (0, 0, 432, 48);
    pair.setTargetsLinked (false);
    pair.setTargets (0.25f, 0.5f);

    pair.mouseMove (ts::mouseEventAt (pair, { 100.0f, 35.0f }));
    EXPECT_EQ (pair.getTooltip(), "OUT R target: 50.0%");
    pair.setTargetNames ("Threshold", "Ceiling");
    pair.mouseMove (ts::mouseEventAt (pair, { 100.0f, 10.0f }));
    EXPECT_EQ (pair.getTooltip(), "OUT L target: Threshold");
    pair.mouseMove (ts::mouseEventAt (pair, { 100.0f, 47.5f }));
    EXPECT_EQ (pair.getTooltip(), "");
    pair.mouseMove (ts::mouseEventAt (pair, { 100.0f, 10.0f }));
    pair.mouseExit (ts::mouseEventAt (pair, { 100.0f, 10.0f }));
    EXPECT_EQ (pair.getTooltip(), "");
}
