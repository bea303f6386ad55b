// The master editor frame: configuration, layout at the design size and at other sizes, the header
// slots, the slot components, the setters that reach its children, and how it looks.
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/PresetBrowserPopup.h"
#include "vantel/effect_editor_master/EffectEditorMaster.h"

#include <limits>

using quenfold::vantel::effect_editor_master::EffectEditorMaster;
namespace ts = quenfold::testsupport;

namespace
{
// What the plug-in's editor passes.
EffectEditorMaster::Config pluginConfig()
{
    // Each field set here drives the expectations below. splitRatio 0.5 and chartHeightReduction
    // 30 give the 362-row chart panel, and laneBarHeight 30 pushes the side panels down to y 490.
    // The false visibility flags keep the right column, the band selector and the lane controls
    // hidden unless a test turns them on.
    EffectEditorMaster::Config c;
    c.brandText = "QUENFOLD";
    c.productName = "VelmoraChannelStrip";
    c.subtitle = "CONSOLE CHANNEL";
    c.versionText = "1.1.0";
    c.initialPresetName = "-- Init --";
    c.showAbControl = true;
    c.splitRatio = 0.5f;
    c.rightColumnVisible = false;
    c.bandControlsVisible = false;
    c.laneBarHeight = 30;
    c.chartHeightReduction = 30;
    c.laneControlsVisible = false;
    c.listenVisible = false;
    return c;
}

using Rect = juce::Rectangle<int>;
} // namespace

TEST (EffectEditorMaster, PluginConfigurationAtTheDesignSize)
{
    EffectEditorMaster frame (pluginConfig());
    // The frame starts at the design size 1672 x 951 without any setSize call, so every rectangle
    // below is measured at that size.
    EXPECT_EQ (frame.getBounds(), Rect (0, 0, 1672, 951));
    EXPECT_TRUE (frame.isOpaque());

    EXPECT_EQ (frame.headerBar.getBounds(), Rect (0, 0, 1672, 68));
    // The footer is 56 rows tall with a 12-pixel margin on the left, right and bottom: 951 - 12 -
    // 56 = 883.
    EXPECT_EQ (frame.footer.getBounds(), Rect (12, 883, 1648, 56));
    // The body is everything between the header's 68 rows and the footer's top, 883 - 68 = 815
    // rows.
    EXPECT_EQ (frame.getBodyArea(), Rect (0, 68, 1672, 815));
    EXPECT_EQ (frame.getChartPanelBounds(), Rect (10, 78, 1652, 362)); // 785 x 0.5 = 392.5 -> 392, less 30
    EXPECT_EQ (frame.getChartArea(), Rect (10, 78, 1652, 362));
    // The control panel starts one 10-pixel gap below the chart (78 + 362 + 10 = 450) and ends 10
    // above the footer, 873 - 450 = 423 rows, so the 30 rows taken from the chart land here.
    EXPECT_EQ (frame.getControlPanelBounds(), Rect (10, 450, 1652, 423));
    // The side panels sit inside the control panel's 10-pixel inset, below the 30-row lane bar
    // area (460 + 30 = 490). They are 190 wide, and the output panel's x is 1652 - 190 = 1462.
    EXPECT_EQ (frame.inputPanel.getBounds(), Rect (20, 490, 190, 373));
    EXPECT_EQ (frame.outputPanel.getBounds(), Rect (1462, 490, 190, 373));
    // The control area fills the space between the side panels with 10-pixel gaps, from 20 + 190 +
    // 10 = 220 to 1462 - 10 = 1452. It still starts at y 460, over the rows of the hidden lane
    // bar.
    EXPECT_EQ (frame.getControlArea(), Rect (220, 460, 1232, 403));
    EXPECT_EQ (frame.getLaneBarArea(), Rect (20, 460, 1632, 30));
    // With the right column hidden, the left column is the whole inset body, chart and control
    // panels together, and the right panel bounds are empty.
    EXPECT_EQ (frame.getLeftColumnArea(), Rect (10, 78, 1652, 795));
    EXPECT_EQ (frame.getRightPanelBounds(), Rect());

    EXPECT_TRUE (frame.inputPanel.isVisible());
    EXPECT_TRUE (frame.outputPanel.isVisible());
    EXPECT_FALSE (frame.laneBar.isVisible());
    EXPECT_FALSE (frame.rightPanel.isVisible());
    EXPECT_FALSE (frame.globalPanel.isVisible());
    EXPECT_FALSE (frame.ioPanel.isVisible());
    // No slot component has been given, so the placeholder and the slot label stand in the chart
    // and control areas at exactly their bounds.
    EXPECT_TRUE (frame.chartPlaceholder.isVisible());
    EXPECT_EQ (frame.chartPlaceholder.getBounds(), Rect (10, 78, 1652, 362));
    EXPECT_TRUE (frame.controlSlotLabel.isVisible());
    EXPECT_EQ (frame.controlSlotLabel.getBounds(), Rect (220, 460, 1232, 403));
    // bandControlsVisible false reaches the band selector inside the lane bar even though the lane
    // bar itself is hidden.
    EXPECT_FALSE (frame.laneBar.laneBandSelector.isBandVisible());

    // Header texts, the preset bar and the footer version.
    EXPECT_EQ (frame.headerBar.getBrandText(), "QUENFOLD");
    EXPECT_EQ (frame.headerBar.getTitle(), "VelmoraChannelStrip");
    EXPECT_EQ (frame.headerBar.getSubtitle(), "CONSOLE CHANNEL");
    EXPECT_EQ (frame.headerBar.getPresetText(), "-- Init --");
    EXPECT_EQ (frame.presetSelector.displayText(), "-- Init --");
    // The footer puts a "v" in front of the configured version text.
    EXPECT_EQ (frame.footer.versionLabel.getText(), "v1.1.0");
}

TEST (EffectEditorMaster, HeaderControlsSitInTheirSlots)
{
    EffectEditorMaster frame (pluginConfig());
    ASSERT_NE (frame.abControl, nullptr);
    // Every header control is 32 rows tall at y 18, and neighbours are 8 pixels apart: 1106 + 8 =
    // 1114, 1400 + 8 = 1408, 1486 + 8 = 1494, 1564 + 8 = 1572. The menu ends 14 pixels from the
    // frame's right edge, at 1658.
    EXPECT_EQ (frame.bypassButton.getBounds(), Rect (1074, 18, 32, 32));
    EXPECT_EQ (frame.presetSelector.getBounds(), Rect (1114, 18, 286, 32));
    EXPECT_EQ (frame.undoRedo.getBounds(), Rect (1408, 18, 78, 32));
    EXPECT_EQ (frame.abControl->getBounds(), Rect (1494, 18, 70, 32));
    // Widened from 40 to the pair's 44 pixels, into the gap before the menu.
    EXPECT_EQ (frame.copyPaste.getBounds(), Rect (1572, 18, 44, 32));
    // Widening copy/paste leaves only 1616 to 1620 before the menu, and the test requires that gap
    // to stay open.
    EXPECT_LT (frame.copyPaste.getRight(), frame.menu.getX());
    EXPECT_EQ (frame.menu.getBounds(), Rect (1620, 18, 38, 32));
    // The close button shares the menu's right edge at 1658 and is hidden outside page mode.
    EXPECT_EQ (frame.closeButton.getBounds(), Rect (1626, 18, 32, 32));
    EXPECT_FALSE (frame.closeButton.isVisible());
    // Bypass latches its state on each click, while the close button only fires a click.
    EXPECT_TRUE (frame.bypassButton.getClickingTogglesState());
    EXPECT_FALSE (frame.closeButton.getClickingTogglesState());

    // Both halves of the pair reach their actions, up to the paste button's right edge.
    int copies = 0, pastes = 0;
    // Only the third and fourth of the six bindings count presses; the other four are left null.
    frame.copyPaste.setBindings ({ nullptr, nullptr, [&] { ++copies; }, [&] { ++pastes; }, nullptr, nullptr });
    // The frame is made visible so that getComponentAt can find the pair, because JUCE does not
    // hit-test invisible components.
    frame.setVisible (true);
    // x 1614 is 42 pixels into the 44-pixel pair. That is inside the 4 pixels gained by widening,
    // so at the old 40-pixel width this point would fall outside the pair.
    auto* hit = frame.getComponentAt (juce::Point<int> (1572 + 42, 30));
    ASSERT_EQ (hit, &frame.copyPaste);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The presses arrive as left-button mouse-ups at local x 42 and x 2, one in each half, and
    // each counter must rise exactly once.
    frame.copyPaste.mouseUp (ts::mouseEventAt (frame.copyPaste, { 42.0f, 12.0f }, left));
    frame.copyPaste.mouseUp (ts::mouseEventAt (frame.copyPaste, { 2.0f, 12.0f }, left));
    EXPECT_EQ (copies, 1);
    EXPECT_EQ (pastes, 1);

    // Building again replaces the A/B control and keeps one slot per control.
    const auto slots = frame.headerBar.getSlotCount();
    // The current A/B control is recorded so the test can show that rebuilding creates a new one
    // and that the header's slot count does not grow with each rebuild.
    auto* oldAb = frame.abControl.get();
    // The header and footer content can be rebuilt on a live frame, and the new A/B control is
    // parented to the header bar.
    frame.buildHeaderFooterContent();
    EXPECT_NE (frame.abControl.get(), oldAb);
    EXPECT_EQ (frame.headerBar.getSlotCount(), slots);
    EXPECT_EQ (frame.abControl->getParentComponent(), &frame.headerBar);
}

TEST (EffectEditorMaster, WithoutAbControlThereIsNone)
{
    auto config = pluginConfig();
    config.showAbControl = false;
    EffectEditorMaster frame (config);
    EXPECT_EQ (frame.abControl, nullptr);
    // Page mode on and off must still run without an A/B control, since page mode otherwise hides
    // and shows that control.
    frame.setPageMode (true, "SETTINGS");
    frame.setPageMode (false, {});
}

TEST (EffectEditorMaster, DefaultConfiguration)
{
    // A default-constructed Config supplies these values; its initial preset name is lower case,
    // unlike the plug-in's.
    EffectEditorMaster frame;
    const auto& c = frame.getConfig();
    EXPECT_EQ (c.productName, "Quenfold");
    EXPECT_EQ (c.initialPresetName, "-- init --");
    EXPECT_FLOAT_EQ (c.splitRatio, 0.618f);
    EXPECT_EQ (c.ioPanelMaxWidth, 190);
    EXPECT_EQ (frame.presetSelector.displayText(), "-- init --");
    // An empty version text leaves the footer label empty instead of showing a lone "v".
    EXPECT_EQ (frame.footer.versionLabel.getText(), "");
    EXPECT_TRUE (frame.laneBar.laneBandSelector.isBandVisible());
    // The default lane bar height is zero, so the lane bar area is an empty rectangle.
    EXPECT_EQ (frame.getLaneBarArea(), Rect()) << "no lane bar height";
}

//==============================================================================
struct RatioCase
{
    // given is the ratio passed in; stored is what getConfig reports afterwards.
    float given, stored;
};

class SplitRatio : public ::testing::TestWithParam<RatioCase>
{
};

// Both routes, the constructor's Config and setSplitRatio, must store the same value.
TEST_P (SplitRatio, IsClampedOrFallsBack)
{
    const auto& c = GetParam();
    auto config = pluginConfig();
    config.splitRatio = c.given;
    EffectEditorMaster frame (config);
    EXPECT_FLOAT_EQ (frame.getConfig().splitRatio, c.stored);

    EffectEditorMaster other (pluginConfig());
    other.setSplitRatio (c.given);
    EXPECT_FLOAT_EQ (other.getConfig().splitRatio, c.stored);
}

// Ratios are clamped to 0.25..0.82. Non-finite input, NaN or infinity, falls back to the default
// 0.618 instead of being clamped, and in-range values are kept unchanged.
INSTANTIATE_TEST_SUITE_P (EffectEditorMaster, SplitRatio,
                          ::testing::Values (RatioCase { 1.0f, 0.82f }, RatioCase { 0.1f, 0.25f },
                                             RatioCase { std::numeric_limits<float>::quiet_NaN(), 0.618f },
                                             RatioCase { std::numeric_limits<float>::infinity(), 0.618f },
                                             RatioCase { 0.5f, 0.5f }, RatioCase { 0.7f, 0.7f }));

// A negative reservedWidth is raised to 0, while an ioPanelMaxWidth of 0 is kept as it is and
// leaves no room for either side panel.
TEST (EffectEditorMaster, NegativeWidthsBecomeZero)
{
    auto config = pluginConfig();
    config.reservedWidth = -5;
    config.ioPanelMaxWidth = 0;
    EffectEditorMaster frame (config);
    EXPECT_EQ (frame.getConfig().reservedWidth, 0);
    EXPECT_EQ (frame.getConfig().ioPanelMaxWidth, 0);
    EXPECT_FALSE (frame.inputPanel.isVisible()) << "no room given to the side panels";
    // Without side panels the control area takes the control panel's whole inner width, from 20 to
    // 1652.
    EXPECT_EQ (frame.getControlArea(), Rect (20, 460, 1632, 403));
}

TEST (EffectEditorMaster, SplitRatioMovesThePanels)
{
    EffectEditorMaster frame (pluginConfig());
    frame.setSplitRatio (0.618f);
    // 785 x 0.618 = 485.13 -> 485, less 30.
    EXPECT_EQ (frame.getChartPanelBounds(), Rect (10, 78, 1652, 455));
    // The control panel then begins at 78 + 455 + 10 = 543 and keeps the rest down to 873, which
    // is 330 rows.
    EXPECT_EQ (frame.getControlPanelBounds(), Rect (10, 543, 1652, 330));
}

TEST (EffectEditorMaster, RightColumn)
{
    EffectEditorMaster frame (pluginConfig());
    frame.setRightColumnVisible (true);
    // The right column is 260 wide against the inset body's right edge (1662 - 260 = 1402). The
    // chart narrows to end one 10-pixel gap before it, leaving 1402 - 10 - 10 = 1382.
    EXPECT_EQ (frame.getRightPanelBounds(), Rect (1402, 78, 260, 795));
    EXPECT_EQ (frame.getChartPanelBounds(), Rect (10, 78, 1382, 362));
    // Inside the column, the global and I/O panels share 795 - 20 - 10 = 765 rows: 382 above and
    // 383 below, with a 10-row gap between.
    EXPECT_EQ (frame.globalPanel.getBounds(), Rect (1412, 88, 240, 382));
    EXPECT_EQ (frame.ioPanel.getBounds(), Rect (1412, 480, 240, 383));
    EXPECT_TRUE (frame.globalPanel.isVisible());
    EXPECT_TRUE (frame.ioPanel.isVisible());

    // Hiding the column again must give the full width back to the chart.
    frame.setRightColumnVisible (false);
    EXPECT_EQ (frame.getRightPanelBounds(), Rect());
    EXPECT_FALSE (frame.globalPanel.isVisible());
    EXPECT_EQ (frame.getChartPanelBounds(), Rect (10, 78, 1652, 362));
}

TEST (EffectEditorMaster, LaneBarWhenLaneControlsAreShown)
{
    auto config = pluginConfig();
    config.laneControlsVisible = true;
    config.listenVisible = true;
    EffectEditorMaster frame (config);
    EXPECT_TRUE (frame.laneBar.isVisible());
    // The lane bar takes the control area's width and its top 30 rows, not the wider lane bar
    // area.
    EXPECT_EQ (frame.laneBar.getBounds(), Rect (220, 460, 1232, 30));
    EXPECT_TRUE (frame.laneBar.areLaneControlsShown());
    EXPECT_TRUE (frame.laneBar.isListenShown());
}

TEST (EffectEditorMaster, TinyFramesHideEverythingInTheBody)
{
    // One frame is too narrow for the 10-pixel insets. The other, at 108 rows, has less height
    // than the header and footer need. In both cases the body has no room.
    for (const auto& size : { juce::Point<int> (20, 951), juce::Point<int> (400, 108) })
    {
        EffectEditorMaster frame (pluginConfig());
        juce::Component chart, controls;
        // Slot components and the right column are set before the resize, so the layout must hide
        // them when resized, not only at construction.
        frame.setChartSlotComponent (&chart);
        frame.setControlSlotComponent (&controls);
        frame.setRightColumnVisible (true);
        frame.setSize (size.x, size.y);

        EXPECT_FALSE (frame.inputPanel.isVisible());
        EXPECT_FALSE (frame.outputPanel.isVisible());
        EXPECT_FALSE (frame.rightPanel.isVisible());
        EXPECT_FALSE (frame.globalPanel.isVisible());
        EXPECT_FALSE (frame.ioPanel.isVisible());
        EXPECT_FALSE (chart.isVisible());
        EXPECT_FALSE (controls.isVisible());
        // Hidden slot components also get empty bounds, and so does the placeholder.
        EXPECT_TRUE (chart.getBounds().isEmpty());
        EXPECT_TRUE (frame.chartPlaceholder.getBounds().isEmpty());

        // Clearing the slots on a tiny frame must not bring the placeholder or the label back into
        // view.
        frame.clearChartSlotComponent();
        frame.clearControlSlotComponent();
        EXPECT_FALSE (frame.chartPlaceholder.isVisible());
        EXPECT_FALSE (frame.controlSlotLabel.isVisible());
    }
}

//==============================================================================
TEST (EffectEditorMaster, SlotComponentsTakeTheirAreasAndAreNeverDeleted)
{
    EffectEditorMaster frame (pluginConfig());
    // These live on the stack, so if the frame deleted them their destructors would run twice when
    // the test ends.
    juce::Component chart, controls;

    frame.setChartSlotComponent (&chart);
    EXPECT_EQ (chart.getParentComponent(), &frame);
    EXPECT_EQ (chart.getBounds(), Rect (10, 78, 1652, 362));
    EXPECT_TRUE (chart.isVisible());
    EXPECT_FALSE (frame.chartPlaceholder.isVisible());
    const auto children = frame.getNumChildComponents();
    // Setting the same component again must not add a second child.
    frame.setChartSlotComponent (&chart);
    EXPECT_EQ (frame.getNumChildComponents(), children);

    frame.setControlSlotComponent (&controls);
    EXPECT_EQ (controls.getBounds(), Rect (220, 460, 1232, 403));
    EXPECT_FALSE (frame.controlSlotLabel.isVisible());
    // The side panels, footer and header stay in front of slot components.
    EXPECT_GT (frame.getIndexOfChildComponent (&frame.inputPanel), frame.getIndexOfChildComponent (&controls));
    EXPECT_EQ (frame.getIndexOfChildComponent (&frame.headerBar), frame.getNumChildComponents() - 1);

    juce::Component other;
    // Replacing the chart component detaches the previous one, which stays alive with no parent.
    frame.setChartSlotComponent (&other);
    EXPECT_EQ (chart.getParentComponent(), nullptr);
    EXPECT_EQ (frame.getChartSlotComponent(), &other);

    frame.clearChartSlotComponent();
    // Clearing twice is allowed; the second call finds the slot already empty.
    frame.clearChartSlotComponent();
    frame.clearControlSlotComponent();
    EXPECT_EQ (other.getParentComponent(), nullptr);
    EXPECT_EQ (controls.getParentComponent(), nullptr);
    // With both slots empty, the placeholder and the slot label are shown again.
    EXPECT_TRUE (frame.chartPlaceholder.isVisible());
    EXPECT_TRUE (frame.controlSlotLabel.isVisible());
}

//==============================================================================
struct PresetNameCase
{
    // name is passed to setPresetName; shown and index are the selector's expected display text
    // and current index.
    const char* name;
    const char* shown;
    int index;
};

class FramePresetName : public ::testing::TestWithParam<PresetNameCase>
{
};

// Whatever the selector shows, the header text and the stored initialPresetName keep the name
// exactly as given.
TEST_P (FramePresetName, MarkerOrPresetOneOfOne)
{
    const auto& c = GetParam();
    EffectEditorMaster frame (pluginConfig());
    frame.setPresetName (c.name);
    EXPECT_EQ (frame.presetSelector.displayText(), juce::String (c.shown));
    EXPECT_EQ (frame.presetSelector.getCurrentIndex(), c.index);
    EXPECT_EQ (frame.headerBar.getPresetText(), juce::String (c.name));
    EXPECT_EQ (frame.getConfig().initialPresetName, juce::String (c.name));
}

// An init marker is recognised regardless of case and surrounding spaces. It is shown as given,
// with no preset selected (index -1). Any other name, including the incomplete "-- Init", becomes
// preset 01 of a one-entry list at index 0.
INSTANTIATE_TEST_SUITE_P (EffectEditorMaster, FramePresetName,
                          ::testing::Values (PresetNameCase { "  -- INIT --  ", "  -- INIT --  ", -1 },
                                             PresetNameCase { "-- init --", "-- init --", -1 },
                                             PresetNameCase { "Warm Bus", "01  Warm Bus", 0 },
                                             PresetNameCase { "-- Init", "01  -- Init", 0 }));

struct LaneModeCase
{
    // mode is passed to setIoGainLaneMode; an empty second caption means no second knob is
    // expected.
    int mode;
    const char* first;
    const char* second;
    bool linkShown;
};

class IoGainLaneMode : public ::testing::TestWithParam<LaneModeCase>
{
};

TEST_P (IoGainLaneMode, CaptionsAndLinkButtons)
{
    const auto& c = GetParam();
    EffectEditorMaster frame (pluginConfig());
    frame.setIoGainLaneMode (c.mode);
    // Both side panels must follow the same mode.
    for (auto* panel : { &frame.inputPanel, &frame.outputPanel })
    {
        EXPECT_EQ (panel->firstGainKnob.getTitle(), juce::String (c.first));
        EXPECT_EQ (panel->isSecondKnobVisible(), juce::String (c.second).isNotEmpty());
        if (panel->isSecondKnobVisible())
        {
            EXPECT_EQ (panel->secondGainKnob.getTitle(), juce::String (c.second));
        }
        EXPECT_EQ (panel->linkButton.isVisible(), c.linkShown);
    }
}

// Modes 1 and 3 give L/R captions, and modes 4 and 6 give M/S. Mode 0 gives one knob with no link
// button. Modes 7 and -1 also give one GAIN knob but still show the link button.
INSTANTIATE_TEST_SUITE_P (
    EffectEditorMaster, IoGainLaneMode,
    ::testing::Values (LaneModeCase { 0, "GAIN", "", false }, LaneModeCase { 1, "GAIN L", "GAIN R", true },
                       LaneModeCase { 3, "GAIN L", "GAIN R", true }, LaneModeCase { 4, "GAIN M", "GAIN S", true },
                       LaneModeCase { 6, "GAIN M", "GAIN S", true }, LaneModeCase { 7, "GAIN", "", true },
                       LaneModeCase { -1, "GAIN", "", true }));

TEST (EffectEditorMaster, GainLinkAndAutoReachTheSidePanels)
{
    EffectEditorMaster frame (pluginConfig());
    // The per-side setter changes only the input panel; the output panel keeps its default linked
    // state.
    frame.setInputGainLinked (false);
    EXPECT_FALSE (frame.inputPanel.isLinked());
    EXPECT_FALSE (frame.inputPanel.linkButton.getToggleState());
    EXPECT_TRUE (frame.outputPanel.isLinked());
    // setGainLinked sets both side panels and also reaches the right column's I/O panel.
    frame.setGainLinked (true);
    EXPECT_TRUE (frame.inputPanel.isLinked());
    EXPECT_TRUE (frame.ioPanel.isInputLinked());
    EXPECT_TRUE (frame.ioPanel.isOutputLinked());

    // Auto gain on the output hides that panel's first gain knob and leaves the input panel's auto
    // gain off.
    frame.setOutputAutoGain (true);
    EXPECT_TRUE (frame.outputPanel.isAutoGain());
    EXPECT_TRUE (frame.ioPanel.isOutputAuto());
    EXPECT_FALSE (frame.outputPanel.firstGainKnob.isVisible());
    EXPECT_FALSE (frame.inputPanel.isAutoGain());
}

TEST (EffectEditorMaster, PageModeSwapsTheHeaderControlsForTheCloseButton)
{
    EffectEditorMaster frame (pluginConfig());
    int closes = 0;
    frame.onCloseRequested = [&closes] { ++closes; };

    // Page mode puts the given caption in the brand area and blanks the title and subtitle.
    frame.setPageMode (true, "SETTINGS");
    EXPECT_EQ (frame.headerBar.getBrandCaption(), "SETTINGS");
    EXPECT_EQ (frame.headerBar.getTitle(), "");
    EXPECT_EQ (frame.headerBar.getSubtitle(), "");
    for (juce::Component* c : { (juce::Component*) &frame.presetSelector, (juce::Component*) &frame.undoRedo,
                                (juce::Component*) frame.abControl.get(), (juce::Component*) &frame.copyPaste,
                                (juce::Component*) &frame.bypassButton, (juce::Component*) &frame.menu })
        EXPECT_FALSE (c->isVisible());
    EXPECT_TRUE (frame.closeButton.isVisible());
    // JUCE's triggerClick posts the click as a message, so the message loop runs briefly for the
    // callback to arrive.
    frame.closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (closes, 1);

    // Leaving page mode restores the texts from the configuration and hides the close button.
    frame.setPageMode (false, {});
    EXPECT_EQ (frame.headerBar.getBrandCaption(), "");
    EXPECT_EQ (frame.headerBar.getTitle(), "VelmoraChannelStrip");
    EXPECT_EQ (frame.headerBar.getSubtitle(), "CONSOLE CHANNEL");
    EXPECT_TRUE (frame.presetSelector.isVisible());
    EXPECT_TRUE (frame.abControl->isVisible());
    EXPECT_FALSE (frame.closeButton.isVisible());
}

TEST (EffectEditorMaster, InitInThePresetBarResetsThroughTheCallback)
{
    EffectEditorMaster frame (pluginConfig());
    // With no reset callback set, the click on INIT at (10, 10) and the direct trigger must both
    // still run.
    frame.presetSelector.mouseUp (ts::mouseEventAt (frame.presetSelector, { 10.0f, 10.0f }));
    frame.triggerResetToInit();

    int resets = 0;
    // Once a callback is set, the INIT click and triggerResetToInit each reach it once, giving two
    // counts.
    frame.setResetToInitCallback ([&resets] { ++resets; });
    frame.presetSelector.mouseUp (ts::mouseEventAt (frame.presetSelector, { 10.0f, 10.0f }));
    frame.triggerResetToInit();
    EXPECT_EQ (resets, 2);
}

TEST (EffectEditorMaster, TextsReachHeaderAndFooter)
{
    EffectEditorMaster frame (pluginConfig());
    // setProductTexts also updates the stored productName.
    frame.setProductTexts ("Title", "Sub");
    frame.setBrandText ("BRAND");
    frame.setBrandCaption ("CAPTION");
    frame.setVersionText ("2.0.0");
    EXPECT_EQ (frame.headerBar.getTitle(), "Title");
    EXPECT_EQ (frame.headerBar.getSubtitle(), "Sub");
    EXPECT_EQ (frame.headerBar.getBrandText(), "BRAND");
    EXPECT_EQ (frame.headerBar.getBrandCaption(), "CAPTION");
    EXPECT_EQ (frame.footer.versionLabel.getText(), "v2.0.0");
    EXPECT_EQ (frame.getConfig().productName, "Title");

    // Mid/side captions rename the meter captions: input caption 0 becomes IN M and output caption
    // 1 becomes OUT S.
    frame.setMeterMidSideCaptions (true);
    EXPECT_EQ (frame.footer.inputMeters.getCaption (0).getText(), "IN M");
    EXPECT_EQ (frame.footer.outputMeters.getCaption (1).getText(), "OUT S");
    frame.setOutputMode (2);
    EXPECT_EQ (frame.footer.outputModeReadout.getMode(), 2);
}

//==============================================================================
namespace
{
// Compares two colours within a tolerance, using the test support helper.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return ts::coloursNear (a, b, tolerance);
}
} // namespace

TEST (EffectEditorMasterSnapshot, WholeFrameAtTheDesignSize)
{
    EffectEditorMaster frame (pluginConfig());
    frame.setIoGainLaneMode (1);
    // Mode 1 gives each side panel two gain knobs and a link button in the snapshot.
    const auto image = ts::snapshot (frame, 1672, 951, "editor_frame_1672x951");

    // Black outside the body rows, the body gradient inside the 10-pixel gaps.
    const auto gapColour = ts::pixelAt (image, 5, 300);
    // x 5 and x 1667 fall inside the left and right 10-pixel gaps on the same row, so they should
    // match.
    EXPECT_TRUE (near (ts::pixelAt (image, 1667, 300), gapColour, 2));
    // The gap colour must be no darker than the given colour's brightness, less 0.01.
    EXPECT_GT (gapColour.getBrightness(), juce::Colour (0xff090c10).getBrightness() - 0.01f);
    // Row 68 is the first row after the header's 68 rows.
    EXPECT_TRUE (near (ts::pixelAt (image, 800, 68), juce::Colour (0xff2d3540).withAlpha (1.0f), 40))
        << "the line under the header";

    // The chart placeholder fills the chart panel; the gap rows around it show the body.
    const auto placeholder = juce::Colour (0xff0d1115);
    EXPECT_TRUE (near (ts::pixelAt (image, 400, 200), placeholder, 6));
    // Row 435 is still inside the chart panel, which ends at 440. Row 445 lies in the 10-row gap
    // before the control panel at 450, and x 8 is left of the chart's x 10.
    EXPECT_TRUE (near (ts::pixelAt (image, 400, 435), placeholder, 12)) << "the chart panel's last rows";
    EXPECT_FALSE (near (ts::pixelAt (image, 400, 445), placeholder, 2)) << "the gap to the control panel";
    EXPECT_FALSE (near (ts::pixelAt (image, 8, 200), placeholder, 2)) << "left of the chart panel";

    // The footer body starts at y 883, 12 pixels in from the sides.
    const auto& footerBar = quenfold::vantel::footerBarMetrics();
    // x 60 is inside the footer body, while x 6 lies in its 12-pixel side margin.
    EXPECT_TRUE (near (ts::pixelAt (image, 60, 930), footerBar.body, 12));
    EXPECT_FALSE (near (ts::pixelAt (image, 6, 930), footerBar.body, 2));

    // "CONTROL SLOT" is written in the control area, not outside it.
    const auto labelInk = [&image] (Rect area)
    { return ts::countPixels (image, area, [] (juce::Colour p) { return p.getBrightness() > 0.2f; }); };
    // The rectangle is centred on the control area's centre, (836, 661), and more than 30 bright
    // pixels there count as the label's text.
    EXPECT_GT (labelInk ({ 700, 640, 272, 40 }), 30);

    // The side panels' titles: "INPUT" and "OUTPUT" in the accent above their knobs.
    const auto accent = quenfold::vantel::colourForId (16);
    // Pixels within 60 of the colour for id 16 count as accent ink.
    const auto accentInk = [&image, accent] (Rect area)
    { return ts::countPixels (image, area, [accent] (juce::Colour p) { return near (p, accent, 60); }); };
    // The top 60 rows of each side panel are where their titles are drawn.
    EXPECT_GT (accentInk ({ 20, 490, 190, 60 }), 10);
    EXPECT_GT (accentInk ({ 1462, 490, 190, 60 }), 10);
    // Columns 215 to 218 lie in the 10-pixel gap between the input panel's right edge at 210 and
    // the control area at 220.
    EXPECT_EQ (accentInk ({ 215, 600, 4, 200 }), 0) << "nothing between the input panel and the control area";

    // Header controls: INIT in the accent at the preset bar, the A/B underline under "A".
    EXPECT_GT (accentInk ({ 1114, 18, 56, 32 }), 15);
    // x 1508 and y 45 are the A/B control's left edge plus 14 and its bottom, 18 + 32, less 5.
    EXPECT_TRUE (near (ts::pixelAt (image, 1494 + 14, 18 + 32 - 5), accent, 12));
}

TEST (EffectEditorMasterSnapshot, WholeFrameThroughAThreeQuarterTransform)
{
    juce::Component editor;
    // 1254 x 713 is the design size at 0.75: 1672 x 0.75 = 1254, and 951 x 0.75 = 713.25,
    // truncated.
    editor.setSize (1254, 713);
    EffectEditorMaster frame (pluginConfig());
    editor.addAndMakeVisible (frame);
    frame.setTransform (juce::AffineTransform::scale (0.75f));
    const auto image = ts::snapshot (editor, 1254, 713, "editor_frame_scaled_0_75");

    // Everything lands at three quarters of its design position.
    const auto placeholder = juce::Colour (0xff0d1115);
    // (300, 150) is design (400, 200) inside the chart, and 334 / 0.75 is about 445, the design
    // gap row.
    EXPECT_TRUE (near (ts::pixelAt (image, 300, 150), placeholder, 6));
    EXPECT_FALSE (near (ts::pixelAt (image, 300, 334), placeholder, 2)) << "the gap at design y 445";
    const auto accent = quenfold::vantel::colourForId (16);
    // The rectangle is the design INIT area (1114, 18, 56, 32) at 0.75, rounded to (835, 13, 42,
    // 24).
    EXPECT_GT (ts::countPixels (image, { 835, 13, 42, 24 }, [accent] (juce::Colour p) { return near (p, accent, 60); }),
               8)
        << "INIT";
    EXPECT_TRUE (near (ts::pixelAt (image, 45, 697), quenfold::vantel::footerBarMetrics().body, 14))
        << "the footer at design (60, 930)";

    // The preset browser opens in the frame, under the bar, and is drawn at the frame's scale.
    frame.presetSelector.openBrowser();
    const auto* browser = frame.presetSelector.getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), &frame);
    const auto onEditor = editor.getLocalArea (browser, browser->getLocalBounds());
    EXPECT_NEAR (onEditor.getWidth(), 789, 1); // 1052 x 0.75
    EXPECT_NEAR (onEditor.getHeight(), 495, 1); // 660 x 0.75
    // It must open at or below the preset bar's bottom and stay within the editor's width.
    EXPECT_GE (onEditor.getY(),
               editor.getLocalArea (&frame.presetSelector, frame.presetSelector.getLocalBounds()).getBottom());
    EXPECT_LE (onEditor.getRight(), 1254);
    frame.presetSelector.closeBrowser();
}

TEST (EffectEditorMasterSnapshot, EveryDesignRectangleHasVisibleEdges)
{
    EffectEditorMaster frame (pluginConfig());
    const auto image = ts::renderComponent (frame, 1672, 951);

    // Across each edge of each rectangle the colour changes: the panel starts exactly there.
    const auto differs = [&image] (juce::Point<int> inside, juce::Point<int> outside) {
        return ! ts::coloursNear (ts::pixelAt (image, inside.x, inside.y), ts::pixelAt (image, outside.x, outside.y),
                                  3);
    };

    // These are the chart panel, the control panel, the two side panels and the footer at their
    // design rectangles.
    for (const auto& r : { Rect (10, 78, 1652, 362), Rect (10, 450, 1652, 423), Rect (20, 490, 190, 373),
                           Rect (1462, 490, 190, 373), Rect (12, 883, 1648, 56) })
    {
        const auto c = r.getCentre();
        EXPECT_TRUE (differs ({ r.getX(), c.y }, { r.getX() - 1, c.y })) << "left edge of " << r.toString();
        // getRight and getBottom are one past the last pixel, so the inside pixel is taken at
        // right - 1 and bottom - 1.
        EXPECT_TRUE (differs ({ r.getRight() - 1, c.y }, { r.getRight(), c.y })) << "right edge of " << r.toString();
        EXPECT_TRUE (differs ({ c.x, r.getY() }, { c.x, r.getY() - 1 })) << "top edge of " << r.toString();
        EXPECT_TRUE (differs ({ c.x, r.getBottom() - 1 }, { c.x, r.getBottom() })) << "bottom edge of " << r.toString();
    }
}

TEST (EffectEditorMasterSnapshot, FooterChangesAfterAPaintReachTheScreen)
{
    // The footer keeps a copy of itself between paints: every change it shows must still arrive. A
    // part drawn again on its own may differ from the whole in the last bit of its edge smoothing.
    const auto change = [] (EffectEditorMaster& frame)
    {
        frame.setFooterReadouts (96000.0, 12.5, 37.0f);
        frame.setMeterLevels (-6.0f, -12.0f, -3.0f, -40.0f);
        frame.setOutputMeterPeaks (-1.0f, 0.5f, 0, 2);
        frame.setOutputMode (2);
        frame.setMeterMidSideCaptions (true);
        frame.setVersionText ("9.9.9");
    };

    EffectEditorMaster painted (pluginConfig());
    // This first render paints the footer before any change, so the copy it keeps between paints
    // exists when the changes arrive.
    ts::renderComponent (painted, 1672, 951);
    change (painted);
    const auto afterChange = ts::renderComponent (painted, 1672, 951);

    EffectEditorMaster fresh (pluginConfig());
    change (fresh);
    const auto expected = ts::renderComponent (fresh, 1672, 951);

    // Every pixel of the footer must match within 2, so any pixel that lags behind a change makes
    // the test fail.
    const auto footer = painted.footer.getBounds();
    auto differing = 0;
    for (int y = footer.getY(); y < footer.getBottom(); ++y)
        for (int x = footer.getX(); x < footer.getRight(); ++x)
            differing += ts::coloursNear (afterChange.getPixelAt (x, y), expected.getPixelAt (x, y), 2) ? 0 : 1;
    EXPECT_EQ (differing, 0);
}
