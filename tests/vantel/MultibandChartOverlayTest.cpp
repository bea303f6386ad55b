/*
 * Exercises MultibandChartOverlay and its DraggableCrossoverHandle through their public API and
 * direct mouse calls. OverlayRig sizes an overlay and records every callback as a short string, so
 * tests can check the order and values of started, changed and ended events. Frequencies sit on a
 * log axis from 20 Hz to 20 kHz across the width minus one pixel, with a 9 px margin top and
 * bottom, and many expected positions follow from that mapping. The last test renders a snapshot
 * and probes pixels for band tint, mix labels and a filled mute button.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/charts/MultibandChartOverlay.h"

#include <cmath>
#include <vector>

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
// Square root of 2, the frequency ratio of half an octave: 1000 Hz divided by it gives 707.1 Hz,
// the ceiling the low crossover hits below.
constexpr float halfOctave = 1.4142135f;

// An overlay of a given size with its callbacks recorded.
struct OverlayRig
{
    MultibandChartOverlay overlay;
    // Each callback appends one entry, and Hz and mix values are printed with one decimal, so
    // 707.106 is recorded as low 707.1.
    std::vector<juce::String> events;

    // The callbacks capture this, so the rig must stay where it was built for events to land in
    // its own vector.
    explicit OverlayRig (int width = 600, int height = 200)
    {
        overlay.setBounds (0, 0, width, height);
        overlay.onCrossoverDragStarted = [this] { events.push_back ("started"); };
        overlay.onCrossoverDragEnded = [this] { events.push_back ("ended"); };
        overlay.onLowCrossoverChanged = [this] (float hz) { events.push_back ("low " + juce::String (hz, 1)); };
        overlay.onHighCrossoverChanged = [this] (float hz) { events.push_back ("high " + juce::String (hz, 1)); };
        overlay.onBandSelected = [this] (int band) { events.push_back ("select " + juce::String (band)); };
        overlay.onBandMixChanged = [this] (int band, float mix)
        { events.push_back ("mix " + juce::String (band) + " " + juce::String (mix, 1)); };
        overlay.onBandClipModeChanged = [this] (int band, int mode)
        { events.push_back ("clip " + juce::String (band) + " " + juce::String (mode)); };
    }

    // The overlay's child drawn as the tag of a crossover, or nullptr.
    juce::Component* tag (int index)
    {
        // Matches children by exact bounds against getTagBounds. If several match, the last in
        // child order wins, and nullptr means no child sits there.
        juce::Component* found = nullptr;
        for (auto* child : overlay.getChildren())
            if (child->getBounds() == overlay.getTagBounds (index))
                found = child;
        return found;
    }

    // Presses the handle's grip, drags it to an overlay x and releases.
    void dragHandle (DraggableCrossoverHandle& handle, float toX)
    {
        // The grip centre is in handle coordinates, and the target is converted from overlay x by
        // subtracting the handle's x, so toX works wherever the handle sits.
        const auto grip = handle.getGripBounds().getCentre().toFloat();
        handle.mouseDown (ts::mouseEventAt (handle, grip));
        handle.mouseDrag (ts::mouseEventAt (handle, { toX - (float) handle.getX(), grip.y }));
        handle.mouseUp (ts::mouseEventAt (handle, { toX - (float) handle.getX(), grip.y }));
    }
};
} // namespace

// Resizing, even to zero, must not move the crossovers off the axis ends. At those ends both tags
// read Create band.
TEST (MultibandChartOverlay, StartsAtTheEndsOfTheAxisAlsoAfterResizing)
{
    MultibandChartOverlay overlay;
    EXPECT_FLOAT_EQ (overlay.getLowCrossoverHz(), 20.0f);
    EXPECT_FLOAT_EQ (overlay.getHighCrossoverHz(), 20000.0f);
    for (const auto& size : { juce::Point<int> (600, 200), juce::Point<int> (10, 10), juce::Point<int> (0, 0) })
    {
        overlay.setSize (size.x, size.y);
        EXPECT_FLOAT_EQ (overlay.getLowCrossoverHz(), 20.0f) << size.toString();
        EXPECT_FLOAT_EQ (overlay.getHighCrossoverHz(), 20000.0f) << size.toString();
    }
    EXPECT_EQ (overlay.getTagText (0), "Create band");
    EXPECT_EQ (overlay.getTagText (1), "Create band");
}

TEST (MultibandChartOverlay, HandlesSpanTheOverlayInsideItsMargins)
{
    OverlayRig rig (600, 200);
    // Handles fill the width and leave 9 px above and below, so 200 minus 18 gives 182. At an
    // overlay height of 18 nothing is left and the height is 0, not negative.
    EXPECT_EQ (rig.overlay.getLowHandle().getBounds(), juce::Rectangle<int> (0, 9, 600, 182));
    rig.overlay.setSize (600, 18);
    EXPECT_EQ (rig.overlay.getLowHandle().getHeight(), 0);
}

TEST (MultibandChartOverlay, DraggingTheLowCrossoverStopsHalfAnOctaveBelowTheHighOne)
{
    OverlayRig rig;
    rig.overlay.setCrossovers (100.0f, 1000.0f);
    rig.events.clear();

    // Overlay x 590 lies near the top of the axis, so the value is clamped at 1000 / sqrt 2 =
    // 707.1 Hz, with exactly one change between started and ended.
    rig.dragHandle (rig.overlay.getLowHandle(), 590.0f);
    EXPECT_NEAR (rig.overlay.getLowCrossoverHz(), 1000.0f / halfOctave, 0.01f);
    EXPECT_FLOAT_EQ (rig.overlay.getHighCrossoverHz(), 1000.0f);
    ASSERT_EQ (rig.events.size(), 3u);
    EXPECT_EQ (rig.events[0], "started");
    EXPECT_EQ (rig.events[1], "low 707.1");
    EXPECT_EQ (rig.events[2], "ended");

    // The high crossover is now held half an octave above the low one.
    // A tag dragged past the limit reports the clamped value too.
    rig.events.clear();
    auto* tag = rig.tag (0);
    ASSERT_NE (tag, nullptr);
    // (11, 30) is the centre of the 22 px wide tag. Dragging it to overlay x 590 hits the same
    // limit; without a release there is no ended event, hence two entries.
    tag->mouseDown (ts::mouseEventAt (*tag, { 11.0f, 30.0f }));
    tag->mouseDrag (ts::mouseEventAt (*tag, { 590.0f - (float) tag->getX(), 30.0f }));
    ASSERT_EQ (rig.events.size(), 2u);
    EXPECT_EQ (rig.events[1], "low 707.1");

    // Dragging the high handle to x 0 stops it at the low crossover times sqrt 2.
    rig.dragHandle (rig.overlay.getHighHandle(), 0.0f);
    EXPECT_NEAR (rig.overlay.getHighCrossoverHz(), rig.overlay.getLowCrossoverHz() * halfOctave, 0.01f);
}

TEST (MultibandChartOverlay, APressOutsideTheGripDoesNotDrag)
{
    OverlayRig rig;
    rig.overlay.setCrossovers (100.0f, 1000.0f);
    auto& handle = rig.overlay.getLowHandle();
    const auto lineX = (float) handle.xForValue (handle.getValue());
    // A press 7 px right of the line misses the grip, so the drag changes nothing and fires no
    // callback. hitTest then shows 7 px lies outside the grip and 5 px inside.
    handle.mouseDown (ts::mouseEventAt (handle, { lineX + 7.0f, 20.0f }));
    handle.mouseDrag (ts::mouseEventAt (handle, { 300.0f, 20.0f }));
    EXPECT_FLOAT_EQ (rig.overlay.getLowCrossoverHz(), 100.0f);
    EXPECT_FALSE (handle.hitTest ((int) lineX + 7, 20));
    EXPECT_TRUE (handle.hitTest ((int) lineX + 5, 20));
    EXPECT_TRUE (rig.events.empty());
}

TEST (MultibandChartOverlay, DraggingATagMovesItsCrossover)
{
    OverlayRig rig;
    rig.overlay.setCrossovers (100.0f, 5000.0f);
    rig.events.clear();
    auto* tag = rig.tag (0);
    ASSERT_NE (tag, nullptr);

    // Pressed at its centre and dragged so the centre lands on the middle of the axis.
    tag->mouseDown (ts::mouseEventAt (*tag, { 11.0f, 30.0f }));
    const auto target = 300.0f;
    tag->mouseDrag (ts::mouseEventAt (*tag, { target - (float) tag->getX(), 30.0f }));
    tag->mouseUp (ts::mouseEventAt (*tag, { target - (float) tag->getX(), 30.0f }));

    // Overlay x 300 on the 599 px log axis maps to 20 * 1000^(300/599), about 636 Hz. The tag was
    // pressed at its centre, so its centre, and with it the line, lands there. The 1 Hz tolerance
    // covers pixel rounding.
    EXPECT_NEAR (rig.overlay.getLowCrossoverHz(), 20.0f * std::pow (1000.0f, target / 599.0f), 1.0f);
    EXPECT_EQ (rig.events.front(), "started");
    EXPECT_EQ (rig.events.back(), "ended");
    EXPECT_TRUE (rig.events[1].startsWith ("low "));
    // After a drag, the tag shows whatever frequencyTagText gives for the new value.
    EXPECT_EQ (rig.overlay.getTagText (0), MultibandChartOverlay::frequencyTagText (rig.overlay.getLowCrossoverHz()));
}

TEST (MultibandChartOverlay, TagTexts)
{
    const struct
    {
        float hz;
        const char* text;
    } cases[] = { { 1500.0f, "1.50 kHz" },  { 15000.0f, "15.0 kHz" },
                  { 440.0f, "440 Hz" },     { 20.0f, "Create band" },
                  { 20.5f, "Create band" }, { 20.6f, "21 Hz" },
                  { 999.4f, "999 Hz" },     { 19999.5f, "Create band" },
                  { 19999.0f, "20.0 kHz" }, { std::nanf (""), "Create band" } };
    // Below 1 kHz whole hertz are shown; kHz values keep three significant digits here. Values
    // that round to an axis end (20.5, 19999.5) and NaN read Create band, while 20.6 rounds to 21
    // Hz and 19999 reads 20.0 kHz.
    for (const auto& c : cases)
        EXPECT_EQ (MultibandChartOverlay::frequencyTagText (c.hz), c.text) << c.hz;
}

TEST (MultibandChartOverlay, TagsStayInsideTheOverlay)
{
    OverlayRig rig (600, 200);
    rig.overlay.setCrossovers (20.0f, 20000.0f);
    // At 20 Hz the 22 px tag would centre on x 0, so it is pushed right to start at 0. At 20 kHz
    // it ends at 599, the last axis pixel. Away from the edges, near 632 Hz, its centre matches
    // the line.
    EXPECT_EQ (rig.overlay.getTagBounds (0), juce::Rectangle<int> (0, 15, 22, 74));
    EXPECT_EQ (rig.overlay.getTagBounds (1), juce::Rectangle<int> (577, 15, 22, 74));
    rig.overlay.setCrossovers (632.0f, 5000.0f);
    const auto lineX = rig.overlay.getLowHandle().xForValue (rig.overlay.getLowCrossoverHz());
    EXPECT_EQ (rig.overlay.getTagBounds (0).getCentreX(), lineX);
}

TEST (MultibandChartOverlay, SilentBands)
{
    const struct
    {
        bool solo[3], mute[3], silent[3];
    } cases[] = {
        { { false, true, false }, { true, false, false }, { true, false, true } },
        { { false, false, false }, { true, false, false }, { true, false, false } },
        { { false, false, false }, { false, false, false }, { false, false, false } },
        { { true, true, false }, { false, true, false }, { false, true, true } },
    };
    // A mute silences a band even when it is soloed. Once any band is soloed, every unsoloed band
    // is silent. In the last case bands 0 and 1 are soloed but 1 is muted, so only band 0 is
    // heard.
    for (const auto& c : cases)
    {
        MultibandChartOverlay overlay;
        overlay.setSize (600, 200);
        overlay.setCrossovers (200.0f, 2000.0f);
        for (int band = 0; band < 3; ++band)
        {
            overlay.setBandSoloed (band, c.solo[band]);
            overlay.setBandMuted (band, c.mute[band]);
        }
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (overlay.isBandSilent (band), c.silent[band]) << "band " << band;
    }
    // Band indices outside 0..2 report not silent.
    MultibandChartOverlay overlay;
    EXPECT_FALSE (overlay.isBandSilent (3));
    EXPECT_FALSE (overlay.isBandSilent (-1));
}

TEST (MultibandChartOverlay, ClipMenuAnswers)
{
    OverlayRig rig;
    rig.overlay.setCrossovers (200.0f, 2000.0f);
    // A menu result is the clip mode plus one, so result 2 sets mode 1, SOFT, and notifies once.
    // Result 0 keeps the mode and fires nothing.
    rig.overlay.applyClipMenuResult (1, 2);
    EXPECT_EQ (rig.overlay.getBandClipMode (1), 1);
    EXPECT_EQ (rig.overlay.getClipButtonText (1), "SOFT");
    ASSERT_EQ (rig.events.size(), 1u);
    EXPECT_EQ (rig.events[0], "clip 1 1");

    rig.overlay.applyClipMenuResult (1, 0);
    EXPECT_EQ (rig.overlay.getBandClipMode (1), 1);
    EXPECT_EQ (rig.events.size(), 1u);

    // setBandClipMode notifies only when its third argument is true. After asking for mode 7 the
    // mode reads 0.
    rig.overlay.setBandClipMode (2, 2);
    EXPECT_EQ (rig.overlay.getClipButtonText (2), "HARD");
    EXPECT_EQ (rig.events.size(), 1u);
    rig.overlay.setBandClipMode (2, 0, true);
    EXPECT_EQ (rig.events.back(), "clip 2 0");
    rig.overlay.setBandClipMode (2, 7, true);
    EXPECT_EQ (rig.overlay.getBandClipMode (2), 0);
}

TEST (MultibandChartOverlay, BandButtonsNeedRoomAndHeight)
{
    MultibandChartOverlay overlay;
    // At a height of 38, no band shows mute, solo, HR or clip buttons.
    overlay.setSize (600, 38);
    overlay.setCrossovers (200.0f, 2000.0f);
    overlay.setHrButtonsVisible (true);
    for (int band = 0; band < 3; ++band)
    {
        EXPECT_FALSE (overlay.isMuteSoloShown (band));
        EXPECT_FALSE (overlay.isHrButtonShown (band));
        EXPECT_FALSE (overlay.isClipButtonShown (band));
    }

    overlay.setSize (600, 200);
    const auto mid = overlay.getBandRange (1);
    ASSERT_GT (mid.getWidth(), 96);
    EXPECT_TRUE (overlay.isMuteSoloShown (1));
    // The buttons run inward from the band's right edge, each 15 px high at y 15 with 3 px gaps.
    // Solo ends 14 px before the edge, followed by mute, the 39 px HR button, and the 34 px clip
    // button starting 132 px in.
    EXPECT_EQ (overlay.getMuteButtonBounds (1), juce::Rectangle<int> (mid.getRight() - 53, 15, 18, 15));
    EXPECT_EQ (overlay.getSoloButtonBounds (1), juce::Rectangle<int> (mid.getRight() - 32, 15, 18, 15));
    EXPECT_TRUE (overlay.isHrButtonShown (1));
    EXPECT_EQ (overlay.getHrButtonBounds (1), juce::Rectangle<int> (mid.getRight() - 95, 15, 39, 15));
    EXPECT_TRUE (overlay.isClipButtonShown (1));
    EXPECT_EQ (overlay.getClipButtonBounds (1), juce::Rectangle<int> (mid.getRight() - 132, 15, 34, 15));

    // Alone, a band shows no mute and solo buttons unless single-band buttons are allowed.
    overlay.setCrossovers (20.0f, 20000.0f);
    overlay.setHrButtonsVisible (false);
    EXPECT_FALSE (overlay.isMuteSoloShown (1));
    EXPECT_TRUE (overlay.isClipButtonShown (1));
    // With the middle band spanning the whole axis and HR hidden, the clip button sits 48 px from
    // the right edge.
    EXPECT_EQ (overlay.getClipButtonBounds (1).getX(), overlay.getBandRange (1).getRight() - 48);
    overlay.setSingleBandButtonsAllowed (true);
    EXPECT_TRUE (overlay.isMuteSoloShown (1));
    EXPECT_FALSE (overlay.isMuteSoloShown (0));
    // An unknown band gives an empty rectangle.
    EXPECT_EQ (overlay.getMuteButtonBounds (5), juce::Rectangle<int>());
}

TEST (MultibandChartOverlay, PressesSelectBandsAndDragMixes)
{
    OverlayRig rig (600, 200);
    rig.overlay.setCrossovers (200.0f, 2000.0f);
    rig.events.clear();

    // A press selects the band under its x: about 11 kHz at x 550, above the 2 kHz crossover, and
    // below 200 Hz at x 5.
    rig.overlay.mouseDown (ts::mouseEventAt (rig.overlay, { 550.0f, 150.0f }));
    EXPECT_EQ (rig.overlay.getSelectedBand(), 2);
    rig.overlay.mouseDown (ts::mouseEventAt (rig.overlay, { 5.0f, 150.0f }));
    EXPECT_EQ (rig.overlay.getSelectedBand(), 0);
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "select 2", "select 0" }));
    rig.events.clear();

    // A mix of 100 % sits on the top line; its label is moved below the line.
    EXPECT_FLOAT_EQ (rig.overlay.mixLineY (1), 9.0f);
    const auto label = rig.overlay.getMixLabelBounds (1);
    EXPECT_GE (label.getY(), 9);
    EXPECT_TRUE (rig.overlay.hitTest (label.getCentreX(), label.getCentreY()));
    rig.overlay.mouseDown (ts::mouseEventAt (rig.overlay, label.getCentre().toFloat()));
    rig.overlay.mouseDrag (ts::mouseEventAt (rig.overlay, { 300.0f, 9.0f + 91.0f }));
    EXPECT_FLOAT_EQ (rig.overlay.getBandMix (1), 50.0f);
    rig.overlay.mouseDrag (ts::mouseEventAt (rig.overlay, { 300.0f, 500.0f }));
    EXPECT_FLOAT_EQ (rig.overlay.getBandMix (1), 0.0f);
    rig.overlay.mouseUp (ts::mouseEventAt (rig.overlay, { 300.0f, 500.0f }));
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "mix 1 50.0", "mix 1 0.0" }));
    // Dragging a mix label only reports mix changes, so the selection stays on band 0.
    EXPECT_EQ (rig.overlay.getSelectedBand(), 0);

    // Only the margins let presses through, apart from the mix labels.
    EXPECT_FALSE (rig.overlay.hitTest (300, 8));
    EXPECT_TRUE (rig.overlay.hitTest (300, 9));
    EXPECT_FALSE (rig.overlay.hitTest (300, 191));
    rig.overlay.setMixVisible (false);
    rig.overlay.setBandMix (1, 100.0f);
    EXPECT_FALSE (rig.overlay.hitTest (label.getCentreX(), 5));
}

TEST (MultibandChartOverlay, SettersClampAndIgnoreUnknownBands)
{
    MultibandChartOverlay overlay;
    // Mix is clamped to 0..100 and NaN ends at 0. Writes to an unknown band are ignored and it
    // reads 0.
    overlay.setBandMix (0, 140.0f);
    EXPECT_FLOAT_EQ (overlay.getBandMix (0), 100.0f);
    overlay.setBandMix (0, -3.0f);
    EXPECT_FLOAT_EQ (overlay.getBandMix (0), 0.0f);
    overlay.setBandMix (0, std::nanf (""));
    EXPECT_FLOAT_EQ (overlay.getBandMix (0), 0.0f);
    overlay.setBandMix (3, 50.0f);
    EXPECT_FLOAT_EQ (overlay.getBandMix (3), 0.0f);

    overlay.setBandHr (2, true);
    EXPECT_TRUE (overlay.anyBandHr());
    overlay.setAllBandsHr (false);
    EXPECT_FALSE (overlay.anyBandHr());
    // After asking for band 7 the selection reads 1, the same band the paint test finds selected
    // with no call.
    overlay.setSelectedBand (7);
    EXPECT_EQ (overlay.getSelectedBand(), 1);

    const auto red = juce::Colours::red;
    overlay.setBandColours (red, red, red);
    EXPECT_EQ (overlay.getBandColour (2), red);
    // Unknown bands return a default-constructed Colour.
    EXPECT_EQ (overlay.getBandColour (3), juce::Colour());
}

TEST (DraggableCrossoverHandle, RangeLimitsAndAxis)
{
    DraggableCrossoverHandle handle;
    // A new handle is 12 by 200. Kind 1 and kind 0 start at 2500 Hz and 250 Hz.
    EXPECT_EQ (handle.getBounds(), juce::Rectangle<int> (0, 0, 12, 200));
    handle.setSize (1000, 100);
    handle.setKind (1);
    EXPECT_FLOAT_EQ (handle.getValue(), 2500.0f);
    handle.setKind (0);
    EXPECT_FLOAT_EQ (handle.getValue(), 250.0f);

    // x spans width minus one pixel on a log scale: 20 Hz at 0 and 20 kHz at 999. A third of 999
    // gives 20 * 1000^(1/3) = 200 Hz. Inputs off the axis clamp to its ends.
    EXPECT_EQ (handle.xForValue (20.0f), 0);
    EXPECT_EQ (handle.xForValue (20000.0f), 999);
    EXPECT_EQ (handle.xForValue (5.0f), 0);
    EXPECT_NEAR (handle.valueForX (999.0f / 3.0f), 200.0f, 0.01f);
    EXPECT_FLOAT_EQ (handle.valueForX (-50.0f), 20.0f);

    // Arguments beyond 20 Hz..20 kHz are pulled back to the axis ends, both for the range and for
    // the limits.
    handle.setRange (0.0f, -5.0f, 30000.0f, 10.0f);
    EXPECT_FLOAT_EQ (handle.getMinimum(), 20.0f);
    EXPECT_FLOAT_EQ (handle.getMaximum(), 20000.0f);
    EXPECT_FLOAT_EQ (handle.getLowerLimit(), 20.0f);
    EXPECT_FLOAT_EQ (handle.getUpperLimit(), 20000.0f);

    // From (1000, 500) the lower limit becomes 500, and the current value 250 is raised to it.
    handle.setLimits (1000.0f, 500.0f);
    EXPECT_FLOAT_EQ (handle.getLowerLimit(), 500.0f);
    EXPECT_FLOAT_EQ (handle.getValue(), 500.0f);

    std::vector<juce::String> events;
    handle.onDragStarted = [&] { events.push_back ("started"); };
    handle.onValueChanged = [&] (float hz) { events.push_back (juce::String (hz)); };
    handle.onDragEnded = [&] { events.push_back ("ended"); };
    // Each notifying set is wrapped in started and ended. 9000 is clamped to the upper limit 1000,
    // and setting the current value again brings no change event between them.
    handle.setValueNotifying (800.0f);
    handle.setValueNotifying (9000.0f);
    EXPECT_EQ (events, (std::vector<juce::String> { "started", "800", "ended", "started", "1000", "ended" }));
    events.clear();
    handle.setValueNotifying (1000.0f);
    EXPECT_EQ (events, (std::vector<juce::String> { "started", "ended" }));
}

TEST (MultibandChartOverlay, PaintsBandsMixLinesTagsAndButtons)
{
    MultibandChartOverlay overlay;
    overlay.setSize (600, 200);
    overlay.setCrossovers (200.0f, 2000.0f);
    overlay.setHrButtonsVisible (true);
    overlay.setBandMix (0, 50.0f);
    overlay.setBandMuted (0, true);
    overlay.setBandSoloed (1, true);
    overlay.setBandClipMode (2, 1);

    const auto background = juce::Colour (0xff0d1115);
    const auto image = ts::snapshot (overlay, 600, 200, "multiband-overlay", background);

    // The selected middle band is tinted with its colour, the others are not.
    const auto mid = overlay.getBandRange (1);
    // Band 1 is selected without a call, so its area is tinted. At x 60, inside band 0, the
    // background shows through.
    const auto tinted = ts::pixelAt (image, mid.getCentreX(), 150);
    EXPECT_GT (tinted.getRed(), background.getRed() + 10);
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 60, 150), background, 2));

    // Mix labels and the M button of the muted low band (filled in its colour) are drawn.
    const auto isLabelFill = [] (juce::Colour c) { return ts::coloursNear (c, juce::Colour (0xff0a0d11), 2); };
    EXPECT_GT (ts::countPixels (image, overlay.getMixLabelBounds (1), isLabelFill), 200);
    const auto mute = overlay.getMuteButtonBounds (0);
    // A pixel two in from the mute button's corner shows its fill.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, mute.getX() + 2, mute.getY() + 2), juce::Colour (0xff8a92a0), 3));
}
