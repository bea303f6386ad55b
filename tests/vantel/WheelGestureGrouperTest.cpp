/*
 * Tests WheelGestureGrouper, which brackets a run of wheel events for one control id between
 * onGestureBegin and onGestureEnd. A gesture ends when another id begins, when its idle timer
 * expires, on endGesture, on a mouse press anywhere in an attached component, or when the grouper
 * is destroyed. Log records the ids each callback receives, so the tests compare the order of
 * begin and end calls.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/controls/WheelGestureGrouper.h"

#include <memory>

using quenfold::vantel::controls::WheelGestureGrouper;
namespace ts = quenfold::testsupport;

namespace
{
// The callbacks capture this, so a Log must outlive every use of the grouper it is attached to;
// the last test declares it outside the grouper's scope for that reason.
struct Log
{
    std::vector<int> begun, ended;

    void attach (WheelGestureGrouper& g)
    {
        g.onGestureBegin = [this] (int id) { begun.push_back (id); };
        g.onGestureEnd = [this] (int id) { ended.push_back (id); };
    }
};
} // namespace

TEST (WheelGestureGrouper, BeginsContinuesAndSwitchesById)
{
    WheelGestureGrouper grouper;
    Log log;
    log.attach (grouper);

    // beginGesture returns true only when it starts a new gesture; the same id again just keeps it
    // running.
    EXPECT_TRUE (grouper.beginGesture (3));
    EXPECT_FALSE (grouper.beginGesture (3));
    EXPECT_TRUE (grouper.isIdleTimerRunning());
    // A new id first ends the running gesture, which is why 3 shows up in the ended list.
    EXPECT_TRUE (grouper.beginGesture (4));
    EXPECT_EQ (log.begun, (std::vector<int> { 3, 4 }));
    EXPECT_EQ (log.ended, (std::vector<int> { 3 }));

    // Id -1 is rejected and leaves the running gesture alone.
    EXPECT_FALSE (grouper.beginGesture (-1));
    EXPECT_EQ (grouper.getActiveId(), 4);

    grouper.continueGesture (7); // not the active id: nothing
    EXPECT_EQ (grouper.getActiveId(), 4);

    // Expiring the timer by hand ends the gesture and stops the timer without waiting.
    grouper.expireIdleTimer();
    EXPECT_EQ (grouper.getActiveId(), -1);
    EXPECT_EQ (log.ended, (std::vector<int> { 3, 4 }));
    EXPECT_FALSE (grouper.isIdleTimerRunning());

    grouper.endGesture(); // nothing running: no callback
    EXPECT_EQ (log.ended.size(), 2u);
}

TEST (WheelGestureGrouper, APressAnywhereInTheWatchedComponentEndsTheGestureInAWindow)
{
    juce::Component area, child, grandchild;
    area.addAndMakeVisible (child);
    child.addAndMakeVisible (grandchild);
    child.setBounds (10, 10, 60, 60);
    grandchild.setBounds (10, 10, 20, 20);
    // A real desktop window gives the area a peer, so presses go through JUCE's hit-testing as a
    // user's would.
    ts::ScopedDesktopWindow window (area, 100, 100);

    WheelGestureGrouper grouper;
    Log log;
    log.attach (grouper);
    grouper.attachTo (area);

    // Presses go through the window like a user's: on the area, on a child, on a nested child.
    auto* peer = area.getPeer();
    ASSERT_NE (peer, nullptr);
    // mutable keeps t between calls, so each down or up event is 500 ms later than the last.
    auto press = [peer, t = juce::int64 (1000)] (juce::Point<float> at) mutable
    {
        using MIS = juce::MouseInputSource;
        peer->handleMouseEvent (MIS::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                MIS::defaultPressure, MIS::defaultOrientation, t += 500);
        peer->handleMouseEvent (MIS::InputSourceType::mouse, at, juce::ModifierKeys(), MIS::defaultPressure,
                                MIS::defaultOrientation, t += 500);
    };

    // (90, 90) hits only the area, (15, 15) the child at 10..70, and (25, 25) the grandchild at
    // 20..40.
    const std::pair<int, juce::Point<float>> presses[] = { { 1, { 90.0f, 90.0f } },
                                                           { 2, { 15.0f, 15.0f } },
                                                           { 3, { 25.0f, 25.0f } } };
    std::vector<int> expected;
    for (const auto& [id, at] : presses)
    {
        grouper.beginGesture (id);
        press (at);
        expected.push_back (id);
        EXPECT_EQ (log.ended, expected) << at.toString();
        EXPECT_EQ (grouper.getActiveId(), -1);
    }

    // Once detached, presses no longer end anything.
    grouper.detach();
    grouper.beginGesture (4);
    press ({ 25.0f, 25.0f });
    EXPECT_EQ (grouper.getActiveId(), 4);
    // Ends gesture 4 by hand so that nothing is still running when the grouper goes away.
    grouper.endGesture();
}

TEST (WheelGestureGrouper, IdleEndWithTheRealTimerAndEndOnDestruction)
{
    Log log;
    {
        WheelGestureGrouper grouper;
        log.attach (grouper);
        grouper.beginGesture (8);
        // Running the message loop for 700 ms lets the real idle timer fire and end gesture 8.
        ts::runMessageLoopFor (700);
        EXPECT_EQ (log.ended, (std::vector<int> { 8 }));

        grouper.beginGesture (9);
    }
    // Destroying the grouper ends the still-running gesture 9.
    EXPECT_EQ (log.ended, (std::vector<int> { 8, 9 }));
}
