#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::controls
{
// Groups wheel edits that do not come from a knob (chart nodes) into gestures by a target id: a
// gesture ends after a quiet spell, when another id begins, or on any mouse press inside the
// watched component.
class WheelGestureGrouper : public juce::MouseListener
{
public:
    WheelGestureGrouper() = default;
    ~WheelGestureGrouper() override;

    std::function<void (int)> onGestureBegin;
    std::function<void (int)> onGestureEnd;

    // True when the id began a new gesture; false for a negative id or the id already active.
    bool beginGesture (int id);
    void continueGesture (int id);
    void endGesture();
    int getActiveId() const noexcept { return activeId; }

    void attachTo (juce::Component& component);
    void detach();

    void mouseDown (const juce::MouseEvent&) override;

    // Test seams: whether the idle timer runs, and its expiry without waiting for it.
    bool isIdleTimerRunning() const { return idleTimer.isTimerRunning(); }
    void expireIdleTimer() { idleTimer.timerCallback(); }

    struct IdleTimer : public juce::Timer
    {
        explicit IdleTimer (WheelGestureGrouper& g)
            : grouper (g)
        {
        }
        void timerCallback() override { grouper.endGesture(); }
        WheelGestureGrouper& grouper;
    };

private:
    IdleTimer idleTimer { *this };
    int activeId = -1;
    juce::WeakReference<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE (WheelGestureGrouper)
};
} // namespace quenfold::vantel::controls
