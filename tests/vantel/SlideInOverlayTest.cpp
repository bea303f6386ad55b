/*
 * Drives SlideInOverlay with a hand-stepped clock and checks its slide animation, its state
 * changes and callbacks, closing by Escape or by a click on the dimmed area, content deleted while
 * shown, and its dimming. The overlay reads time only through the lambda it is built with.
 * OverlayRig moves that clock and then calls timerCallback directly, so each progress value is
 * exact and no message loop runs. Content slides in from the right edge: its x is the window width
 * times the distance still to go, and it reaches 0 when fully shown.
 */
#include <gtest/gtest.h>

#include "vantel/PointerEvents.h"
#include "vantel/overlays/SlideInOverlay.h"

#include <memory>
#include <vector>

using quenfold::vantel::overlays::SlideInOverlay;
using quenfold::vantel::testing::mouseEventAt;

namespace
{
// An overlay over a 1000 x 600 window, driven by a hand-stepped clock.
struct OverlayRig
{
    // Starts above zero and is declared before overlay, so it is already set if the overlay reads
    // the clock while it is being built.
    double nowMs = 1000.0;
    juce::Component window;
    // The clock lambda captures this, so a rig must stay where it was built; every test here
    // creates its rig in place and never copies or moves it.
    SlideInOverlay overlay { [this] { return nowMs; } };
    juce::Component first, second;
    std::vector<juce::String> events;

    OverlayRig()
    {
        window.setSize (1000, 600);
        // addChildComponent adds the overlay hidden, and it becomes visible only through show,
        // which the state test checks first.
        window.addChildComponent (overlay);
        overlay.setBounds (window.getLocalBounds());
        first.setName ("first");
        second.setName ("second");
        // Each report is logged as text with the content's name, so a test can compare the whole
        // order of reports; a null content is logged as "null".
        overlay.onShown = [this] (juce::Component* c) { events.push_back ("shown " + name (c)); };
        overlay.onHidden = [this] (juce::Component* c) { events.push_back ("hidden " + name (c)); };
    }

    static juce::String name (juce::Component* c) { return c != nullptr ? c->getName() : juce::String ("null"); }

    void advance (double ms)
    {
        // One call gives exactly one animation step at the new elapsed time; a negative ms moves
        // the clock backwards.
        nowMs += ms;
        overlay.timerCallback();
    }

    // Runs the running animation to its end.
    void settle() { advance (1000.0); }
};
} // namespace

// One timing row: whether the overlay first opens fully and then starts closing, the time since
// that open or close began, and the expected progress, content x and animating flag.
struct OverlayTimingCase
{
    bool closing;
    double elapsedMs;
    float progress;
    int contentX;
    bool animating;
};

class OverlayTiming : public ::testing::TestWithParam<OverlayTimingCase>
{
};

// The content keeps the window's full 1000 x 600 size during the slide; only its x moves.
TEST_P (OverlayTiming, EasesTowardsTarget)
{
    const auto& c = GetParam();
    OverlayRig rig;
    rig.overlay.show (&rig.first);
    if (c.closing)
    {
        rig.settle();
        rig.overlay.hide();
    }

    rig.advance (c.elapsedMs);

    EXPECT_NEAR (rig.overlay.getProgress(), c.progress, 1.0e-4f);
    EXPECT_EQ (rig.first.getX(), c.contentX);
    EXPECT_EQ (rig.first.getWidth(), 1000);
    EXPECT_EQ (rig.first.getHeight(), 600);
    EXPECT_EQ (rig.overlay.isAnimating(), c.animating);
}

// Opening at 100 of 200 ms is t = 0.5, giving 1 - 0.5³ = 0.875 and x = 1000 × 0.125 = 125; at 150
// ms 1 - 0.25³ = 0.984375, x = 15.625 read as 15. Closing at 120 of 160 ms is t = 0.75, progress 1
// - 0.75³ and x = 421.875 read as 421. Animating turns false only at the full duration.
INSTANTIATE_TEST_SUITE_P (SlideInOverlay, OverlayTiming,
                          ::testing::Values (
                              // Opening: 200 ms, ease-out cubic.
                              OverlayTimingCase { false, 0.0, 0.0f, 1000, true },
                              OverlayTimingCase { false, 100.0, 0.875f, 125, true },
                              OverlayTimingCase { false, 150.0, 0.984375f, 15, true },
                              OverlayTimingCase { false, 199.0, 1.0f - 0.005f * 0.005f * 0.005f, 0, true },
                              OverlayTimingCase { false, 200.0, 1.0f, 0, false },
                              // Closing: 160 ms, ease-in cubic.
                              OverlayTimingCase { true, 0.0, 1.0f, 0, true },
                              OverlayTimingCase { true, 80.0, 0.875f, 125, true },
                              OverlayTimingCase { true, 120.0, 1.0f - 0.421875f, 421, true },
                              OverlayTimingCase { true, 160.0, 0.0f, 1000, false }));

// A clock reading earlier than the start counts as zero elapsed, never as negative progress, and
// the animation keeps running.
TEST (SlideInOverlay, ClockGoingBackwardsCountsAsStart)
{
    OverlayRig rig;
    rig.overlay.show (&rig.first);
    rig.advance (-50.0);
    EXPECT_EQ (rig.overlay.getProgress(), 0.0f);
    EXPECT_TRUE (rig.overlay.isAnimating());
}

TEST (SlideInOverlay, OpensAndClosesThroughItsStates)
{
    OverlayRig rig;
    EXPECT_FALSE (rig.overlay.isVisible());

    rig.overlay.show (&rig.first);
    EXPECT_TRUE (rig.overlay.isVisible());
    EXPECT_EQ (rig.first.getParentComponent(), &rig.overlay);
    EXPECT_TRUE (rig.first.isVisible());
    // Reports wait for the animation to end; show alone reports nothing.
    EXPECT_TRUE (rig.events.empty());

    rig.settle();
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "shown first" }));

    // Showing the fully shown content again changes nothing; toggling it closes it.
    rig.overlay.show (&rig.first);
    EXPECT_FALSE (rig.overlay.isAnimating());
    rig.overlay.toggle (&rig.first);
    EXPECT_TRUE (rig.overlay.isAnimating());
    EXPECT_FALSE (rig.overlay.isOpening());

    rig.settle();
    EXPECT_FALSE (rig.overlay.isVisible());
    EXPECT_FALSE (rig.first.isVisible());
    EXPECT_EQ (rig.overlay.getContent(), nullptr);
    EXPECT_EQ (rig.first.getParentComponent(), &rig.overlay) << "contents stay children, hidden";
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "shown first", "hidden first" }));

    // Hidden with no content: hiding again is a no-op.
    rig.overlay.hide();
    EXPECT_FALSE (rig.overlay.isAnimating());
}

// Showing other content over fully shown content runs the first one's close and holds the new
// content pending and hidden until that close ends.
TEST (SlideInOverlay, SecondContentWaitsForFirstToSlideOut)
{
    OverlayRig rig;
    rig.overlay.show (&rig.first);
    rig.settle();

    rig.overlay.show (&rig.second);
    EXPECT_EQ (rig.overlay.getContent(), &rig.first);
    EXPECT_EQ (rig.overlay.getPendingContent(), &rig.second);
    EXPECT_FALSE (rig.overlay.isOpening());
    EXPECT_FALSE (rig.second.isVisible());

    // Exactly the close duration ends the close in one step, and that same step swaps in the
    // pending content at progress 0 and starts opening it.
    rig.advance (160.0);
    // The first one's close is reported before the second one starts opening.
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "shown first", "hidden first" }));
    EXPECT_EQ (rig.overlay.getContent(), &rig.second);
    EXPECT_EQ (rig.overlay.getPendingContent(), nullptr);
    EXPECT_TRUE (rig.overlay.isOpening());
    EXPECT_TRUE (rig.overlay.isVisible());
    EXPECT_EQ (rig.overlay.getProgress(), 0.0f);

    rig.settle();
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "shown first", "hidden first", "shown second" }));
    EXPECT_EQ (rig.second.getX(), 0);
}

// Closed for 80 ms, the progress is 0.875. Reversing keeps that progress and eases only the
// remaining 0.125 over the opening curve, so 100 ms later it is 0.875 + 0.125 × 0.875. The close
// never finished, so no hidden report comes between the two shown reports.
TEST (SlideInOverlay, ShowWhileClosingReversesFromCurrentProgress)
{
    OverlayRig rig;
    rig.overlay.show (&rig.first);
    rig.settle();
    rig.overlay.hide();
    rig.advance (80.0);
    ASSERT_NEAR (rig.overlay.getProgress(), 0.875f, 1.0e-4f);

    rig.overlay.show (&rig.first);
    EXPECT_TRUE (rig.overlay.isOpening());
    rig.advance (100.0);
    EXPECT_NEAR (rig.overlay.getProgress(), 0.875f + 0.125f * 0.875f, 1.0e-4f);
    rig.settle();
    EXPECT_EQ (rig.overlay.getProgress(), 1.0f);
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "shown first", "shown first" }));
}

TEST (SlideInOverlay, EscapeAndClickOnDimmedAreaClose)
{
    OverlayRig rig;
    rig.overlay.show (&rig.first);
    rig.settle();

    // keyPressed returns false and does nothing for other keys, and returns true for Escape, which
    // starts a close.
    EXPECT_FALSE (rig.overlay.keyPressed (juce::KeyPress ('a'), &rig.overlay));
    EXPECT_FALSE (rig.overlay.isAnimating());
    EXPECT_TRUE (rig.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &rig.overlay));
    EXPECT_FALSE (rig.overlay.isOpening());
    rig.settle();
    EXPECT_FALSE (rig.overlay.isVisible());

    rig.overlay.show (&rig.first);
    rig.settle();
    const auto click = [] (juce::Component& target) { return mouseEventAt (target); };
    // A click that reached the content (forwarded by a listener, say) does not close.
    rig.overlay.mouseDown (click (rig.first));
    EXPECT_FALSE (rig.overlay.isAnimating());
    // A click whose target is the overlay itself counts as a click on the dimmed area and starts a
    // close.
    rig.overlay.mouseDown (click (rig.overlay));
    EXPECT_TRUE (rig.overlay.isAnimating());
    EXPECT_FALSE (rig.overlay.isOpening());
}

TEST (SlideInOverlay, ClosesWhenItsContentWasDeletedWhileShown)
{
    OverlayRig rig;
    auto sheet = std::make_unique<juce::Component> ("sheet");
    rig.overlay.show (sheet.get());
    rig.settle();

    // Once the content is deleted, getContent returns null, but the overlay stays visible and
    // keeps dimming.
    sheet.reset();
    EXPECT_EQ (rig.overlay.getContent(), nullptr);
    ASSERT_TRUE (rig.overlay.isVisible());

    // Still dimming and catching clicks: closing must work and take the layer away.
    rig.overlay.hide();
    // hide still runs a full close, and onHidden then receives null.
    EXPECT_TRUE (rig.overlay.isAnimating());
    rig.settle();
    EXPECT_FALSE (rig.overlay.isVisible());
    EXPECT_EQ (rig.events, (std::vector<juce::String> { "shown sheet", "hidden null" }));

    rig.overlay.hide();
    EXPECT_FALSE (rig.overlay.isAnimating());
}

// Content deleted partway through opening is not reported as shown when the opening ends; hide
// still takes the overlay away afterwards.
TEST (SlideInOverlay, ContentDeletedWhileOpeningIsNotReportedShown)
{
    OverlayRig rig;
    auto sheet = std::make_unique<juce::Component> ("sheet");
    rig.overlay.show (sheet.get());
    rig.advance (50.0);
    sheet.reset();
    rig.settle();
    EXPECT_TRUE (rig.events.empty());
    rig.overlay.hide();
    rig.settle();
    EXPECT_FALSE (rig.overlay.isVisible());
}

TEST (SlideInOverlay, OwnerMayDeleteOverlayFromHiddenCallback)
{
    auto window = std::make_unique<juce::Component>();
    double now = 0.0;
    auto overlay = std::make_unique<SlideInOverlay> ([&now] { return now; });
    juce::Component first, second;
    window->addAndMakeVisible (*overlay);
    overlay->setBounds (0, 0, 400, 300);
    // first is fully shown and second is pending. The next step finishes the close, and onHidden
    // deletes the overlay inside timerCallback. The step must return without using the deleted
    // overlay, and neither content may keep it as parent.
    overlay->show (&first);
    now += 500.0;
    overlay->timerCallback();
    overlay->show (&second);
    overlay->onHidden = [&] (juce::Component*) { overlay.reset(); };
    now += 500.0;
    overlay->timerCallback();
    EXPECT_EQ (overlay, nullptr);
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_EQ (second.getParentComponent(), nullptr);
}

TEST (SlideInOverlay, DestructionReleasesContentWithoutDeletingIt)
{
    juce::Component sheet;
    {
        // sheet outlives the overlay in the outer scope; destroying the overlay detaches the
        // content without deleting it.
        SlideInOverlay overlay;
        overlay.setSize (300, 200);
        overlay.show (&sheet);
        EXPECT_EQ (sheet.getParentComponent(), &overlay);
    }
    EXPECT_EQ (sheet.getParentComponent(), nullptr);
}

TEST (SlideInOverlay, DimsWithProgress)
{
    OverlayRig rig;
    rig.overlay.setOpaque (false);
    // Painting over a white 20 x 20 image measures the dim: hidden leaves white, and fully shown
    // darkens each channel to about 45% of 255, with red equal to blue so the tint is grey.
    const auto dimmedWhite = [&]
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        rig.overlay.paint (g);
        return image.getPixelAt (10, 10);
    };
    EXPECT_EQ (dimmedWhite(), juce::Colours::white);

    rig.overlay.show (&rig.first);
    rig.settle();
    const auto full = dimmedWhite();
    EXPECT_NEAR (full.getRed(), 255 * 0.45, 2.0);
    EXPECT_EQ (full.getRed(), full.getBlue());
}
