#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace quenfold::vantel::controls
{
// The footer's "OS:" readout of the processing factor. Bound to a mode getter and setter it opens
// a list of the four processing modes; setting a factor or a mode directly unbinds it.
class OversamplingControl : public juce::Component
{
public:
    struct Bindings
    {
        std::function<int()> getMode;
        std::function<void (int)> setMode;
        std::function<bool()> isEnabled; // missing counts as enabled
    };

    class Popup;

    static constexpr std::array<int, 4> popupModeOrder { 3, 2, 1, 0 };
    static int factorForMode (int mode) noexcept;
    static juce::String modeName (int mode);
    // "Live (1x)" and so on.
    static juce::String modeLabel (int mode);

    OversamplingControl();
    ~OversamplingControl() override;

    std::function<void()> onPopupOpened;
    std::function<void()> onPopupClosed;

    void setFactor (int newFactor);
    void setMode (int newMode);
    void setBindings (Bindings newBindings);
    void clearBindings();
    void refresh();

    int getMode() const noexcept { return mode; }
    int getFactor() const noexcept { return factor; }
    bool isInteractive() const;
    // What the value line shows: "1x", "2x", ...
    juce::String getValueText() const;

    void openPopup();
    void closePopup();
    void togglePopup();
    bool isPopupOpen() const noexcept { return popupOpen; }
    Popup* getPopup() const noexcept { return popup.get(); }

    // Applies a mode as a popup pick would; true when the mode was handed to the binding.
    bool selectMode (int newMode);

    // The popup list in the coordinates of its parent, from the control's bounds in them.
    static juce::Rectangle<int> popupListBounds (juce::Rectangle<int> control, juce::Rectangle<int> parentBounds);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    bool isBindingEnabled() const;

    Bindings bindings;
    int mode = 1;
    int factor = 2;
    bool popupOpen = false;
    bool hovered = false;
    std::unique_ptr<Popup> popup;

    friend class Popup;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingControl)
};

class OversamplingControl::Popup : public juce::Component
{
public:
    explicit Popup (OversamplingControl& owner);

    juce::Rectangle<int> listBounds() const;
    juce::Rectangle<int> rowBounds (int row) const;
    // Row index (0 = mode 3 ... 3 = mode 0) under the point, -1 for none.
    int rowAt (juce::Point<int> point) const;
    int getHoveredRow() const noexcept { return hoveredRow; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    OversamplingControl& owner;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
};
} // namespace quenfold::vantel::controls
