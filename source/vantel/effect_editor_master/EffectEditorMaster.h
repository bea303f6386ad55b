#pragma once

#include "vantel/controls/ABControl.h"
#include "vantel/controls/CopyPasteControl.h"
#include "vantel/controls/EffectFooterControl.h"
#include "vantel/controls/EffectGlobalPanel.h"
#include "vantel/controls/InputOutputPanel.h"
#include "vantel/controls/MenuControl.h"
#include "vantel/controls/MenuItem.h"
#include "vantel/controls/OversamplingControl.h"
#include "vantel/controls/PowerButton.h"
#include "vantel/controls/PresetSelector.h"
#include "vantel/controls/UndoRedoControl.h"
#include "vantel/effect_editor_master/ChartActiveBar.h"
#include "vantel/effect_editor_master/EffectSideIoPanel.h"
#include "vantel/layout/HeaderBar.h"
#include "vantel/primitives/BackdropCachedImage.h"
#include "vantel/primitives/LayerCache.h"
#include "vantel/primitives/SidePanel.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace quenfold::vantel::effect_editor_master
{
// The toolkit's ready-made editor content at the design size: the header with its controls, the
// chart and control panels with the input/output side panels, the optional right column and the
// footer, plus two slots the plug-in editor fills with its own components. It shows only what its
// setters and the children the editor binds give it.
class EffectEditorMaster : public juce::Component
{
public:
    struct Config
    {
        juce::String productName { "Quenfold" };
        juce::String subtitle;
        juce::String versionText;
        juce::String initialPresetName { "-- init --" };
        juce::String brandText { "QUENFOLD" };
        bool showAbControl = true;
        float splitRatio = 0.618f;
        bool rightColumnVisible = false;
        int reservedWidth = 300;
        int ioPanelMaxWidth = 190;
        bool bandControlsVisible = true;
        int laneBarHeight = 0;
        int chartHeightReduction = 0;
        bool laneControlsVisible = false;
        bool listenVisible = false;
    };

    EffectEditorMaster();
    explicit EffectEditorMaster (Config configToUse);
    ~EffectEditorMaster() override;

    static float normaliseSplitRatio (float ratio) noexcept;
    const Config& getConfig() const noexcept { return config; }

    //==============================================================================
    void setProductTexts (const juce::String& title, const juce::String& subtitle);
    // The marker "-- init --" (any case, blanks around it) is shown as the name itself; any other
    // name as preset 1 of 1.
    void setPresetName (const juce::String& name);
    void setVersionText (const juce::String& text);
    void setBrandText (const juce::String& text);
    void setBrandCaption (const juce::String& text);
    // Page mode shows a caption and the close button instead of the title and the header controls.
    void setPageMode (bool on, const juce::String& caption);
    bool isPageMode() const noexcept { return pageMode; }

    void setSplitRatio (float ratio);
    void setRightColumnVisible (bool shouldBeVisible);
    void setBandControlsVisible (bool shouldBeVisible);

    void setFooterReadouts (double sampleRateHz, double latencyMs, float cpuPercent);
    void setOversamplingFactor (int factor);
    void setOversamplingBindings (controls::OversamplingControl::Bindings bindings);
    void clearOversamplingBindings();
    void setOutputMode (int mode);
    void setOutputModeKnobVisible (bool shouldBeVisible);

    void setMeterLevels (float inL, float inR, float outL, float outR);
    void setOutputMeterPeaks (float firstDb, float secondDb, int firstState, int secondState);
    void setInputMeterTargets (float first, float second);
    void setOutputMeterTargets (float first, float second);
    void setInputMeterTargetNames (const juce::String& first, const juce::String& second);
    void setOutputMeterTargetNames (const juce::String& first, const juce::String& second);
    void resetMeterPeaks();
    void setMeterTargetsLinked (bool shouldBeLinked);
    void setInputMeterTargetsLinked (bool shouldBeLinked);
    void setOutputMeterTargetsLinked (bool shouldBeLinked);
    void setMeterMidSideCaptions (bool midSide);

    void setInputGainLinked (bool shouldBeLinked);
    void setOutputGainLinked (bool shouldBeLinked);
    void setGainLinked (bool shouldBeLinked);
    void setInputAutoGain (bool shouldBeAuto);
    void setOutputAutoGain (bool shouldBeAuto);
    // Knob captions and link buttons of the side panels: 0 one "GAIN" knob, 1 to 3 "GAIN L" /
    // "GAIN R", 4 to 6 "GAIN M" / "GAIN S"; every mode but 0 shows the link buttons.
    void setIoGainLaneMode (int laneMode);
    void setIoAccentColour (juce::Colour colour);

    // The frame never owns or deletes slot components.
    void setChartSlotComponent (juce::Component* component);
    void clearChartSlotComponent();
    void setControlSlotComponent (juce::Component* component);
    void clearControlSlotComponent();
    juce::Component* getChartSlotComponent() const noexcept { return chartSlotComponent; }
    juce::Component* getControlSlotComponent() const noexcept { return controlSlotComponent; }

    void setResetToInitCallback (std::function<void()> callback);
    void triggerResetToInit();

    static controls::MenuItem makeHelpMenuItem (bool helpModeOn) { return controls::makeHelpMenuItem (helpModeOn); }

    // Places the header controls in their header slots (and makes the A/B control anew).
    void buildHeaderFooterContent();

    //==============================================================================
    juce::Rectangle<int> getBodyArea() const;
    juce::Rectangle<int> getChartPanelBounds() const { return chartPanel.getBounds(); }
    juce::Rectangle<int> getChartArea() const { return chartPanel.getBounds(); }
    juce::Rectangle<int> getControlPanelBounds() const { return controlPanel.getBounds(); }
    juce::Rectangle<int> getRightPanelBounds() const;
    juce::Rectangle<int> getLeftColumnArea() const;
    juce::Rectangle<int> getControlArea() const;
    juce::Rectangle<int> getLaneBarArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Gives a child that changes seldom a cache that holds the frame's background below it, so that
    // a repaint copies it.
    void cacheOverBackground (juce::Component& child);

    //==============================================================================
    std::function<void()> onCloseRequested;

private:
    Config config;

public:
    layout::HeaderBar headerBar;
    primitives::SidePanel chartPanel;
    primitives::SidePanel controlPanel;
    primitives::SidePanel rightPanel;
    ChartPlaceholderPanel chartPlaceholder;
    ChartActiveBar laneBar;
    juce::Label controlSlotLabel;

private:
    juce::Component* chartSlotComponent = nullptr;
    juce::Component* controlSlotComponent = nullptr;

public:
    EffectSideIoPanel inputPanel;
    EffectSideIoPanel outputPanel;
    controls::EffectGlobalPanel globalPanel;
    controls::InputOutputPanel ioPanel;
    controls::EffectFooterControl footer;
    controls::PresetSelector presetSelector;
    controls::UndoRedoControl undoRedo;
    std::unique_ptr<controls::ABControl> abControl;
    controls::CopyPasteControl copyPaste;
    controls::MenuControl menu;
    controls::PowerButton closeButton;
    controls::PowerButton bypassButton;

private:
    std::function<void()> resetToInitCallback;

    // The body's gradients and rules and the side panels: they change only with the layout.
    void paintBackground (juce::Graphics& g) const;
    struct PanelLayout
    {
        juce::Rectangle<int> bounds;
        int dividerX = -1, dividerTop = 0, dividerBottom = 0;
        bool operator== (const PanelLayout&) const = default;
    };
    struct BackgroundLayout
    {
        juce::Rectangle<int> body;
        std::array<PanelLayout, 3> panels;
        bool operator== (const BackgroundLayout&) const = default;
    };
    using SidePanelPtrs = std::array<const primitives::SidePanel*, 3>;
    primitives::LayerCache background;
    BackgroundLayout backgroundLayout;
    std::vector<juce::Component::SafePointer<juce::Component>> backgroundCachedChildren;
    void refreshBackgroundLayout();

    void applyLaneBarFlags();
    void layOutSlots();
    // The side-panel width for a control panel, 0 when there is no room.
    int sidePanelWidthFor (juce::Rectangle<int> controlPanelBounds) const;
    juce::Rectangle<int> controlAreaFor (juce::Rectangle<int> controlPanelBounds) const;
    void setSlotComponent (juce::Component*& slot, juce::Component* component);

    bool pageMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectEditorMaster)
};
} // namespace quenfold::vantel::effect_editor_master
