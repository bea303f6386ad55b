/*
 * Declares a component that lies over a chart plot and edits a three-band split. Two crossover
 * handles divide its width, and each is paired with a draggable frequency tag. Each band has its
 * own mute, solo, HR and clip buttons and a mix value. Per-band state lives in parallel
 * std::arrays indexed by Band, and every per-band setter and getter takes that index.
 * Notifications go out through std::function callbacks that the owner assigns. A clip menu opened
 * by showClipMenu hands its chosen item to applyClipMenuResult.
 */
#pragma once

#include "vantel/charts/DraggableCrossoverHandle.h"
#include "vantel/chrome/PopupMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quenfold::vantel::controls
{
// A transparent layer over a chart's plot that splits the frequency axis into three bands with two
// draggable crossovers, and shows per band a mix line and small mute, solo, HR and clip buttons.
// The overlay lays out its handles over its whole width and paints without clipping.
class MultibandChartOverlay : public juce::Component
{
public:
    // Each enumerator is the index for that band in every per-band array below; validBand accepts
    // exactly 0 to 2.
    enum Band
    {
        lowBand = 0,
        midBand = 1,
        highBand = 2
    };

    // Sizes every per-band std::array, but the braced initialisers of bandMixes, bandColours and
    // the button arrays list one entry per band and must grow along with it.
    static constexpr int numBands = 3;
    // The crossovers stay at least half an octave apart.
    static constexpr float minimumCrossoverRatio = 1.4142135f;
    // Equals the 9 pixels that SpectrumChart::placeOverlay adds above and below the plot when it
    // sizes this overlay.
    static constexpr int edgeMargin = 9;

    MultibandChartOverlay();
    ~MultibandChartOverlay() override;

    // Each callback stays empty until the owner assigns it; band is a Band index, and mode is a
    // clip mode from 0 to 2, the range applyClipMenuResult produces.
    std::function<void (int band, int mode)> onBandClipModeChanged;
    std::function<void (int band, bool muted)> onBandMuteChanged;
    std::function<void (int band, bool soloed)> onBandSoloChanged;
    std::function<void (int band, bool on)> onBandHrChanged;
    // Takes a single flag covering all bands rather than a band index.
    std::function<void (bool anyOn)> onAnyBandHrChanged;
    std::function<void (float hz)> onLowCrossoverChanged;
    std::function<void (float hz)> onHighCrossoverChanged;
    std::function<void (int band, float percent)> onBandMixChanged;
    std::function<void (int band)> onBandSelected;
    std::function<void()> onCrossoverDragStarted;
    std::function<void()> onCrossoverDragEnded;

    // The crossover frequencies are held as the handles' values, not in separate fields here.
    float getLowCrossoverHz() const noexcept { return lowHandle.getValue(); }
    float getHighCrossoverHz() const noexcept { return highHandle.getValue(); }

    // Takes both frequencies in one call, so the pair is set together rather than one crossover at
    // a time.
    void setCrossovers (float lowHz, float highHz);

    void setBandMix (int band, float percent);
    float getBandMix (int band) const noexcept;
    void setMixVisible (bool visible);
    bool isMixVisible() const noexcept { return mixVisible; }

    void setBandMuted (int band, bool muted);
    bool isBandMuted (int band) const noexcept;
    void setBandSoloed (int band, bool soloed);
    bool isBandSoloed (int band) const noexcept;
    void setSingleBandButtonsAllowed (bool allowed);
    bool areSingleBandButtonsAllowed() const noexcept { return singleBandButtonsAllowed; }

    void setClipButtonsVisible (bool visible);
    // The silent form; the notifying form also calls onBandClipModeChanged.
    void setBandClipMode (int band, int mode);
    void setBandClipMode (int band, int mode, bool notify);
    int getBandClipMode (int band) const noexcept;

    void setHrButtonsVisible (bool visible);
    void setBandHr (int band, bool on);
    bool getBandHr (int band) const noexcept;
    void setAllBandsHr (bool on);
    bool anyBandHr() const noexcept;

    void setSelectedBand (int band);
    int getSelectedBand() const noexcept { return selectedBand; }
    void setBandHighlightVisible (bool visible);
    void setSingleBandHighlight (bool single);

    void setBandColours (juce::Colour low, juce::Colour mid, juce::Colour high);
    juce::Colour getBandColour (int band) const noexcept;

    bool isBandSilent (int band) const noexcept;
    // The band's x span over the overlay's full height; empty for an unknown band.
    juce::Rectangle<int> getBandRange (int band) const noexcept;

    bool isMuteSoloShown (int band) const noexcept;
    juce::Rectangle<int> getMuteButtonBounds (int band) const noexcept;
    juce::Rectangle<int> getSoloButtonBounds (int band) const noexcept;
    bool isHrButtonShown (int band) const noexcept;
    juce::Rectangle<int> getHrButtonBounds (int band) const noexcept;
    bool isClipButtonShown (int band) const noexcept;
    juce::Rectangle<int> getClipButtonBounds (int band) const noexcept;
    juce::String getClipButtonText (int band) const;

    juce::Rectangle<int> getMixLabelBounds (int band) const noexcept;
    float mixLineY (int band) const noexcept;
    juce::Rectangle<int> getTagBounds (int crossover) const noexcept;
    juce::String getTagText (int crossover) const;

    DraggableCrossoverHandle& getLowHandle() noexcept { return lowHandle; }
    DraggableCrossoverHandle& getHighHandle() noexcept { return highHandle; }

    // Opens the clip-mode menu at the band's clip button; its answer goes to applyClipMenuResult.
    void showClipMenu (int band);
    // A clip menu answer: 0 (dismissed) changes nothing, ids 1..3 set clip modes 0..2.
    void applyClipMenuResult (int band, int itemId);

    // The tag text of a crossover frequency.
    static juce::String frequencyTagText (float hz);
    static juce::String clipModeText (int mode);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // A DraggableCrossoverHandle whose only change is its own hitTest override, which decides
    // which points of the handle take the mouse.
    class HitForwardingHandle : public DraggableCrossoverHandle
    {
    public:
        bool hitTest (int x, int y) override;
    };

    // A small child component that shows one crossover frequency and turns presses, drags and
    // releases into its three callbacks; onDrag passes an x position in overlay coordinates.
    class FrequencyTag : public juce::Component
    {
    public:
        FrequencyTag();
        ~FrequencyTag() override;

        std::function<void()> onPress;
        std::function<void (int overlayX)> onDrag;
        std::function<void()> onRelease;

        void setFrequency (float hz);
        float getFrequency() const noexcept { return frequency; }
        // Where inside the tag the press landed, kept from mouseDown and read back here.
        int getPressOffset() const noexcept { return pressX; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        // Starts at 20 Hz until setFrequency is called.
        float frequency = 20.0f;
        int pressX = 0;
    };

    // A labelled on/off button used for the mute, solo and HR rows. Its text is fixed at
    // construction, and pressedInside carries the state of a press from mouseDown to mouseUp.
    class BandToggleButton : public juce::Component
    {
    public:
        explicit BandToggleButton (juce::String buttonText);
        ~BandToggleButton() override;

        std::function<void()> onClick;

        void setColour (juce::Colour newColour);
        void setOn (bool shouldBeOn);
        bool isOn() const noexcept { return on; }
        const juce::String& getText() const noexcept { return text; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
        juce::Colour colour { 0xfff67f2d };
        bool on = false;
        bool pressedInside = false;
    };

    // The per-band clip button, holding an integer clip mode instead of an on/off state; mode
    // starts at 0, as clipModes does.
    class BandClipButton : public juce::Component
    {
    public:
        BandClipButton();
        ~BandClipButton() override;

        std::function<void()> onClick;

        void setColour (juce::Colour newColour);
        void setMode (int newMode);
        int getMode() const noexcept { return mode; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        juce::Colour colour { 0xfff67f2d };
        int mode = 0;
        bool pressedInside = false;
    };

    // Static, so index checks need no instance; negative and too-large bands both fail.
    static bool validBand (int band) noexcept { return band >= 0 && band < numBands; }
    int lowLineX() const noexcept;
    int highLineX() const noexcept;
    bool bandCounts (int band) const noexcept;
    int countingBands() const noexcept;
    int mixLabelAt (juce::Point<float> position) const noexcept;
    // One routine serves both crossovers: the caller passes the matching handle and tag, and low
    // says which one it is.
    void crossoverMoved (HitForwardingHandle& handle, FrequencyTag& tag, float hz, bool low);
    void applyCouplingLimits();
    void placeTagsAndButtons();
    void dragTag (HitForwardingHandle& handle, FrequencyTag& tag, int overlayX);

    HitForwardingHandle lowHandle;
    HitForwardingHandle highHandle;
    FrequencyTag lowTag;
    FrequencyTag highTag;
    // Mix percentages, all starting at 100.
    std::array<float, numBands> bandMixes { 100.0f, 100.0f, 100.0f };
    bool mixVisible = true;
    // The low and high bands start in the same colour; setBandColours replaces all three.
    std::array<juce::Colour, numBands> bandColours { juce::Colour (0xff8a92a0), juce::Colour (0xfff67f2d),
                                                     juce::Colour (0xff8a92a0) };
    // Starts on midBand.
    int selectedBand = 1;
    bool bandHighlightVisible = true;
    bool singleBandHighlight = false;
    bool clipButtonsVisible = true;
    // Starts at -1, outside every valid band index.
    int mixDragBand = -1;
    // Each element is built from a BandToggleButton prvalue, which C++17 constructs in place, so
    // the non-copyable component type needs no copy or move.
    std::array<BandToggleButton, numBands> muteButtons { BandToggleButton ("M"), BandToggleButton ("M"),
                                                         BandToggleButton ("M") };
    std::array<BandToggleButton, numBands> soloButtons { BandToggleButton ("S"), BandToggleButton ("S"),
                                                         BandToggleButton ("S") };
    // Two pairs of crossover frequencies and a flag; all start at zero and unset.
    float rememberedLowHz = 0.0f;
    float rememberedHighHz = 0.0f;
    float resultingLowHz = 0.0f;
    float resultingHighHz = 0.0f;
    bool crossoversRemembered = false;
    // Value-initialised to false for every band.
    std::array<bool, numBands> muted {};
    std::array<bool, numBands> soloed {};
    bool singleBandButtonsAllowed = false;
    std::array<BandToggleButton, numBands> hrButtons { BandToggleButton ("HR"), BandToggleButton ("HR"),
                                                       BandToggleButton ("HR") };
    std::array<bool, numBands> hr {};
    bool hrButtonsVisible = false;
    // Default-constructed, so every clip button and every stored clip mode starts at mode 0.
    std::array<BandClipButton, numBands> clipButtons;
    std::array<int, numBands> clipModes {};
    // Owned here so the menu look-and-feel lasts as long as the overlay; JUCE requires a
    // LookAndFeel to outlive anything drawing with it.
    chrome::PopupMenuLookAndFeel clipMenuLookAndFeel;

    // Lets juce::WeakReference holders detect that the overlay has been deleted.
    JUCE_DECLARE_WEAK_REFERENCEABLE (MultibandChartOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandChartOverlay)
};
} // namespace quenfold::vantel::controls
