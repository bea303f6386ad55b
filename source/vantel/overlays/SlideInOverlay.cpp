/*
 * A full-size dimming layer that slides a content component in from its right edge and back out. A
 * 60 Hz timer reads an injectable millisecond clock to drive it. show, hide and toggle all go
 * through startAnimation; timerCallback eases progress toward 1 or 0, and applyProgress places the
 * content and repaints the dim. finishAnimation fires onShown or onHidden and, after a close,
 * shows any content that show queued while other content was open. A click on the dim layer or the
 * Escape key closes it.
 */
#include "vantel/overlays/SlideInOverlay.h"

namespace quenfold::vantel::overlays
{
namespace
{
constexpr int animationHz = 60;
constexpr int escapeKeyCode = 27;
} // namespace

SlideInOverlay::SlideInOverlay (Clock clockToUse)
    : clock (clockToUse ? std::move (clockToUse) : Clock { [] { return juce::Time::getMillisecondCounterHiRes(); } })
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    setVisible (false);
}

SlideInOverlay::~SlideInOverlay()
{
    // The timer stops first so no animation step runs during teardown. Content is detached only if
    // it is still this overlay's child.
    stopTimer();
    removeKeyListener (this);
    if (auto* c = content.getComponent(); c != nullptr && c->getParentComponent() == this)
        removeChildComponent (c);
    content = nullptr;
    pendingContent = nullptr;
    onShown = nullptr;
    onHidden = nullptr;
}

void SlideInOverlay::show (juce::Component* c)
{
    if (c == nullptr)
        return;

    auto* current = content.getComponent();
    // Content that is already fully open and settled is a no-op. Mid-animation, the same content
    // re-opens from its current progress.
    if (current == c && progress >= 1.0f && ! animating)
        return;

    if (current != nullptr && current != c)
    {
        // Other content is queued while the current one slides out; finishAnimation shows it once
        // the close completes.
        pendingContent = c;
        hide();
        return;
    }

    if (c->getParentComponent() != this)
        addChildComponent (c);

    content = c;
    pendingContent = nullptr;
    c->setVisible (true);
    setVisible (true);
    toFront (true);
    startAnimation (true);
    grabFocusIfPossible (*this);
}

void SlideInOverlay::hide()
{
    // A content deleted by its owner while shown must not strand a visible, click-eating layer.
    if (content == nullptr && ! animating && ! isVisible())
        return;

    // Starts from the current progress, so hiding mid-open reverses smoothly.
    startAnimation (false);
}

void SlideInOverlay::toggle (juce::Component* c)
{
    // Closes only when this same content is fully open and settled. Otherwise it shows the
    // content, and show ignores null.
    if (c != nullptr && content.getComponent() == c && progress >= 1.0f && ! animating)
        hide();
    else
        show (c);
}

void SlideInOverlay::startAnimation (bool shouldOpen)
{
    opening = shouldOpen;
    animationStartMs = clock();
    // The start time and progress are recorded so the motion continues from where it is instead of
    // jumping.
    startProgress = progress;
    animating = true;
    startTimerHz (animationHz);
    applyProgress();
}

void SlideInOverlay::timerCallback()
{
    const auto duration = opening ? openingDurationMs : closingDurationMs;
    const auto target = opening ? 1.0f : 0.0f;
    // The elapsed fraction of the duration for the current direction.
    const auto t = (clock() - animationStartMs) / duration;

    if (t >= 1.0)
    {
        progress = target;
        finishAnimation();
        return;
    }

    const auto u = static_cast<float> (juce::jmax (0.0, t));
    // Ease-out cubic when opening and ease-in cubic when closing. E.g. u 0.5 gives 0.875 opening
    // and 0.125 closing.
    const auto eased = opening ? 1.0f - std::pow (1.0f - u, 3.0f) : u * u * u;
    // Interpolates from the start progress, e.g. closing from 0.4 at u 0.5 gives 0.4 - 0.4*0.125 =
    // 0.35.
    progress = juce::jlimit (0.0f, 1.0f, startProgress + (target - startProgress) * eased);
    applyProgress();
}

void SlideInOverlay::applyProgress()
{
    if (auto* c = content.getComponent())
    {
        const auto width = getWidth();
        // The content is as large as the overlay and offset by the unrevealed share, e.g. progress
        // 0.25 on width 800 puts it at x 600.
        const auto left = static_cast<int> ((1.0f - progress) * static_cast<float> (width));
        c->setBounds (left, 0, width, getHeight());
    }
    repaint();
}

void SlideInOverlay::finishAnimation()
{
    stopTimer();
    animating = false;
    applyProgress();
    repaint();

    // The callbacks below may delete the overlay, so it is checked before any further member use.
    const juce::Component::SafePointer<SlideInOverlay> self (this);

    if (opening)
    {
        auto* shown = content.getComponent();
        // Content deleted during the animation gets no onShown.
        if (shown == nullptr)
            return;

        if (onShown)
            onShown (shown);

        if (self != nullptr && content != nullptr)
            grabFocusIfPossible (*content);
        return;
    }

    // The content and overlay are hidden and content is cleared before onHidden, so the callback
    // sees the closed state. closed is null if the content was deleted.
    auto* closed = content.getComponent();
    if (closed != nullptr)
        closed->setVisible (false);
    content = nullptr;
    setVisible (false);

    if (onHidden)
        onHidden (closed);

    if (self == nullptr)
        return;

    // The queued content is cleared either way and, when it still exists, shown.
    if (auto* next = pendingContent.getComponent())
    {
        pendingContent = nullptr;
        show (next);
    }
    else
    {
        pendingContent = nullptr;
    }
}

void SlideInOverlay::grabFocusIfPossible (juce::Component& target)
{
    // Asks for focus only for a component that is on screen.
    if (target.isShowing() || target.isOnDesktop())
        target.grabKeyboardFocus();
}

void SlideInOverlay::paint (juce::Graphics& g)
{
    // The dim deepens with progress up to maximumDimAlpha.
    const auto alpha = progress * maximumDimAlpha;
    if (alpha > 0.0f)
        g.fillAll (juce::Colours::black.withAlpha (alpha));
}

void SlideInOverlay::resized()
{
    applyProgress();
}

void SlideInOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks on the dim layer itself close the overlay, not clicks on the content.
    if (e.eventComponent == this)
        hide();
}

bool SlideInOverlay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other keys return false so they pass on to other listeners.
    if (key.getKeyCode() != escapeKeyCode)
        return false;

    hide();
    return true;
}
} // namespace quenfold::vantel::overlays
