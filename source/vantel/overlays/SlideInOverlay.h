#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::overlays
{
// A full-size layer that dims what lies beneath it and slides one content component in from the
// right edge. It never owns its contents: they are added as children and removed again.
class SlideInOverlay : public juce::Component, public juce::Timer, public juce::KeyListener
{
public:
    // Milliseconds, monotonic; injectable so the animation can be stepped without waiting.
    using Clock = std::function<double()>;

    static constexpr double openingDurationMs = 200.0;
    static constexpr double closingDurationMs = 160.0;
    static constexpr float maximumDimAlpha = 0.55f;

    explicit SlideInOverlay (Clock clock = {});
    ~SlideInOverlay() override;

    void show (juce::Component* c);
    void hide();
    void toggle (juce::Component* c);

    // Called with the content once it is fully in.
    std::function<void (juce::Component*)> onShown;
    // Called with the content once it is fully out; null when its owner deleted it while shown.
    std::function<void (juce::Component*)> onHidden;

    juce::Component* getContent() const noexcept { return content.getComponent(); }
    juce::Component* getPendingContent() const noexcept { return pendingContent.getComponent(); }
    float getProgress() const noexcept { return progress; }
    bool isAnimating() const noexcept { return animating; }
    bool isOpening() const noexcept { return opening; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void timerCallback() override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

private:
    void startAnimation (bool shouldOpen);
    void applyProgress();
    void finishAnimation();
    void grabFocusIfPossible (juce::Component& target);

    Clock clock;
    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> pendingContent;
    float progress = 0.0f;
    bool animating = false;
    bool opening = false;
    double animationStartMs = 0.0;
    float startProgress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideInOverlay)
};
} // namespace quenfold::vantel::overlays
