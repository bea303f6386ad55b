#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace quenfold::vantel::controls
{
// Shows which lane (and optionally which band) the editor's controls edit; a click on a part opens
// a list over the whole window. The control keeps no model: it reads and reports through bindings.
class LaneBandSelectorControl : public juce::Component
{
public:
    struct Bindings
    {
        std::function<int()> getLane;
        std::function<void (int)> setLane;
        std::function<int()> getBand;
        std::function<void (int)> setBand;
        std::function<bool()> isEnabled; // missing counts as enabled
    };

    struct Row
    {
        const char* key;
        const char* label;
        int value;
    };

    enum Part
    {
        lanePart = 0,
        bandPart = 1
    };

    class Popup;

    static constexpr int height = 32;
    static constexpr int iconWidthWithCaption = 42;
    static constexpr int iconWidthWithoutCaption = 28;
    static constexpr int laneTextWidthWithCaption = 82;
    static constexpr int laneTextWidthWithoutCaption = 64;
    static constexpr int bandTextWidthWithCaption = 112;
    static constexpr int bandTextWidthWithoutCaption = 94;
    static constexpr int separatorWidthWithCaption = 18;
    static constexpr int separatorWidthWithoutCaption = 12;
    static constexpr int popupRowHeight = 30;
    static constexpr int popupListWidth = 188;

    static const std::array<Row, 7>& laneRows();
    static const std::array<Row, 3>& bandRows();
    static juce::String laneLabel (int lane);
    static juce::String bandLabel (int band);
    // Which of the three icon dots are filled (left, middle, right).
    static std::array<bool, 3> laneDots (int lane);
    static std::array<bool, 3> bandDots (int band);

    LaneBandSelectorControl();
    ~LaneBandSelectorControl() override;

    void setBindings (Bindings newBindings);
    void clearBindings();
    void refresh();

    void setLane (int newLane);
    void setBand (int newBand);
    int getLane() const noexcept { return lane; }
    int getBand() const noexcept { return band; }

    void setAccentColours (juce::Colour laneColour, juce::Colour bandColour);
    void setLaneAccentColour (juce::Colour colour);
    void setBandAccentColour (juce::Colour colour);
    juce::Colour getAccentColour (int part) const noexcept { return part == bandPart ? bandAccent : laneAccent; }

    void setBandVisible (bool shouldBeVisible);
    void setReadOnly (bool shouldBeReadOnly);
    void setCaptionVisible (bool shouldBeVisible);
    bool isBandVisible() const noexcept { return bandVisible; }
    bool isReadOnly() const noexcept { return readOnly; }
    bool isCaptionVisible() const noexcept { return captionVisible; }
    bool isBindingEnabled() const noexcept { return enabled; }

    static int preferredWidth (bool withCaption, bool withBand) noexcept;
    juce::Rectangle<int> getPreferredBounds() const;

    // Hit areas in local coordinates; empty when the part is not shown.
    juce::Rectangle<int> lanePartArea() const;
    juce::Rectangle<int> bandPartArea() const;
    // The popup list's rectangle in its parent, from the part's anchor in that parent.
    static juce::Rectangle<int> popupListBounds (juce::Rectangle<int> anchor, int rowCount,
                                                 juce::Rectangle<int> parentBounds);

    // Applies a value as a pick from the popup would.
    void selectValue (int part, int value);
    void openPopup (int part);
    void togglePopup (int part);
    void closePopup();
    bool isPopupOpen() const noexcept { return popupOpen; }
    int getPopupPart() const noexcept { return popupPart; }
    Popup* getPopup() const noexcept { return popup.get(); }

    static void drawDownChevron (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                                 float thickness = 1.5f);
    static void drawControlBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour accent, bool on, bool hovered,
                                bool pressed, bool error, float cornerRadius);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    bool isActive() const;
    juce::Rectangle<int> anchorFor (int part) const;

    Bindings bindings;
    int lane = 0;
    int band = 1;
    bool bandVisible = true;
    bool enabled = true;
    bool readOnly = false;
    bool captionVisible = true;
    bool laneHovered = false;
    bool bandHovered = false;
    juce::Colour laneAccent { 0xfff67f2d };
    juce::Colour bandAccent { 0xfff67f2d };
    int popupPart = lanePart;
    bool popupOpen = false;
    std::unique_ptr<Popup> popup;

    friend class Popup;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneBandSelectorControl)
};

// The list of lane or band values, covering the whole window; a pick or a click outside closes it.
class LaneBandSelectorControl::Popup : public juce::Component
{
public:
    Popup (LaneBandSelectorControl& owner, int part);

    int getPart() const noexcept { return part; }
    int getHoveredRow() const noexcept { return hoveredRow; }
    int rowCount() const noexcept;
    int rowValue (int row) const noexcept;
    juce::Rectangle<int> listBounds() const;
    juce::Rectangle<int> rowBounds (int row) const;
    int rowAt (juce::Point<int> point) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    LaneBandSelectorControl& owner;
    int part;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
};
} // namespace quenfold::vantel::controls
