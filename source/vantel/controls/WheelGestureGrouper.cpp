/*
 * Keeps at most one active gesture id and brackets it with onGestureBegin and onGestureEnd. Each
 * begin or continue for the active id restarts the idle timer. The gesture ends when that timer
 * expires, when another id begins, on a mouse press in the watched component, or on destruction.
 */
#include "vantel/controls/WheelGestureGrouper.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::controls
{
WheelGestureGrouper::~WheelGestureGrouper()
{
    endGesture();
    detach();
}

bool WheelGestureGrouper::beginGesture (int id)
{
    if (id < 0)
        return false;

    // The old gesture's end callback always fires before the new id's begin.
    if (activeId >= 0 && activeId != id)
        endGesture();

    bool began = false;
    if (activeId < 0)
    {
        activeId = id;
        if (onGestureBegin)
            onGestureBegin (id);
        began = true;
    }

    // Beginning the active id again only restarts the timer and returns false.
    if (activeId == id)
        idleTimer.startTimer (knobMetrics().wheelIdleMs);

    return began;
}

void WheelGestureGrouper::continueGesture (int id)
{
    if (id >= 0 && id == activeId)
        idleTimer.startTimer (knobMetrics().wheelIdleMs);
}

void WheelGestureGrouper::endGesture()
{
    if (activeId < 0)
        return;

    const auto ended = activeId;
    // Clearing the id before the callback makes any nested endGesture return early.
    activeId = -1;
    idleTimer.stopTimer();
    if (onGestureEnd)
        onGestureEnd (ended);
}

void WheelGestureGrouper::attachTo (juce::Component& component)
{
    detach();
    watched = &component;
    // Passing true also reports presses in the component's children.
    component.addMouseListener (this, true);
}

void WheelGestureGrouper::detach()
{
    if (auto* component = watched.get())
        component->removeMouseListener (this);
    watched = nullptr;
}

void WheelGestureGrouper::mouseDown (const juce::MouseEvent&)
{
    endGesture();
}
} // namespace quenfold::vantel::controls
