// The plug-in's editor opened from a real processor: window sizes and limits, the scaled layout,
// the host's parameter-under-the-mouse question, the curve model, and how the whole window looks.
#include <gtest/gtest.h>

#include "plugin/EqDisplayModel.h"
#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/Snapshot.h"
#include "unit/plugin/OpenEditor.h"
#include "vantel/Theme.h"

#include <memory>

using quenfold::testsupport::OpenEditor;
using quenfold::trell::plugin::EqDisplayModel;
using quenfold::trell::plugin::PluginEditor;
using quenfold::trell::plugin::PluginProcessor;
namespace ts = quenfold::testsupport;
namespace parameters = quenfold::trell::parameters;

namespace
{
using Rect = juce::Rectangle<int>;

// Gives the point where the master frame's top-left corner lands in editor coordinates: the
// master's local origin is mapped through its transform, then offset by the editor's local bounds
// position. The centring cases below compare this point with the expected margins.
juce::Point<float> masterOrigin (const PluginEditor& editor, juce::Component& master)
{
    return juce::Point<float>().transformedBy (master.getTransform()) + editor.getLocalBounds().getPosition().toFloat();
}
} // namespace

// Opens an editor on a real processor and checks the state it starts in: minimum size, an
// editor-owned constrainer, a 30 Hz timer, and a design-size frame that is scaled down rather than
// laid out smaller.
TEST (PluginEditor, OpensAtTheMinimumSizeWithTheFrameScaledIntoIt)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    auto& editor = *open.editor;

    EXPECT_EQ (editor.getWidth(), 1254);
    EXPECT_EQ (editor.getHeight(), 713);
    EXPECT_EQ (PluginEditor::minimumSize(), Rect (0, 0, 1254, 713));
    EXPECT_TRUE (editor.isOpaque());
    EXPECT_TRUE (editor.isResizable());
    // The constrainer the host resizes through is the editor's own object, so limits set on it
    // reach host resizing.
    EXPECT_EQ (editor.getConstrainer(), &editor.getSizeConstrainer());
    // Integer division gives 1000 / 30 = 33 ms between ticks.
    EXPECT_EQ (editor.getTimerInterval(), 1000 / 30);

    // The frame is laid out at the design size and drawn at the height's scale, 713 / 951.
    auto& master = editor.getMaster();
    // The master keeps its design bounds, and only its transform shrinks it. The scale 713 / 951 ≈
    // 0.7497 fits the height, and 1672 × 0.7497 ≈ 1253.6 still fits inside the 1254 px width.
    EXPECT_EQ (master.getBounds(), Rect (0, 0, 1672, 951));
    EXPECT_FLOAT_EQ (editor.getLayoutScale(), 713.0f / 951.0f);
    // The editor's own bottom controls and chart area fill the frame's two slots, and the controls
    // take exactly the frame's control area.
    EXPECT_EQ (master.getControlSlotComponent(), &editor.getBottomControls());
    EXPECT_EQ (master.getChartSlotComponent(), &editor.getChartArea());
    EXPECT_EQ (editor.getBottomControls().getBounds(), master.getControlArea());

    // The side panels as the editor sets them up.
    EXPECT_TRUE (master.inputPanel.phaseButton.isVisible());
    // The editor shows the input panel's phase button and hides both auto buttons, whatever the
    // panels do by default.
    EXPECT_FALSE (master.inputPanel.autoButton.isVisible());
    EXPECT_FALSE (master.outputPanel.autoButton.isVisible());

    // Header texts from the header configuration.
    EXPECT_EQ (master.headerBar.getTitle(), "VelmoraChannelStrip");
    EXPECT_EQ (master.headerBar.getSubtitle(), "CONSOLE CHANNEL");
    EXPECT_EQ (master.presetSelector.displayText(), "-- Init --");
}

TEST (PluginEditor, HeaderConfiguration)
{
    // The configuration is built by a static function, so it is checked without opening an editor.
    const auto c = PluginEditor::makeHeaderConfig();
    EXPECT_EQ (c.brandText, "QUENFOLD");
    EXPECT_EQ (c.productName, "VelmoraChannelStrip");
    EXPECT_EQ (c.subtitle, "CONSOLE CHANNEL");
    EXPECT_EQ (c.versionText, "1.1.0");
    EXPECT_EQ (c.initialPresetName, "-- Init --");
    EXPECT_TRUE (c.showAbControl);
    EXPECT_FALSE (c.rightColumnVisible);
    EXPECT_FALSE (c.bandControlsVisible);
    EXPECT_FLOAT_EQ (c.splitRatio, 0.5f);
    EXPECT_EQ (c.laneBarHeight, 30);
    EXPECT_EQ (c.chartHeightReduction, 30);
    EXPECT_EQ (c.reservedWidth, 300);
    EXPECT_EQ (c.ioPanelMaxWidth, 190);
    EXPECT_FALSE (c.laneControlsVisible);
    EXPECT_FALSE (c.listenVisible);
}

TEST (PluginEditor, MaximumSizeFollowsThePrimaryDisplay)
{
    // With no display the limit is twice the design size: 2 × 1672 = 3344 and 2 × 951 = 1902.
    EXPECT_EQ (PluginEditor::maximumSizeFor (nullptr), Rect (0, 0, 3344, 1902));

    juce::Displays::Display display;
    display.userArea = { 0, 40, 1920, 1040 };
    // Only the size of the user area counts; its 40 px top offset does not move the result.
    EXPECT_EQ (PluginEditor::maximumSizeFor (&display), Rect (0, 0, 1920, 1040));

    display.userArea = { 0, 0, 1280, 720 };
    // A display smaller than the design still allows the full 1672 × 951 design.
    EXPECT_EQ (PluginEditor::maximumSizeFor (&display), Rect (0, 0, 1672, 951));

    // Width and height are taken apart.
    display.userArea = { 0, 0, 1600, 1200 };
    // Each axis is the larger of the display's and the design's size: width max(1600, 1672) =
    // 1672, height max(1200, 951) = 1200.
    EXPECT_EQ (PluginEditor::maximumSizeFor (&display), Rect (0, 0, 1672, 1200));
}

TEST (PluginEditor, DraggingTheCornerKeepsTheRatioAndTheMinimum)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    const auto maximum = PluginEditor::maximumSize();
    EXPECT_EQ (constrainer->getMinimumWidth(), 1254);
    EXPECT_EQ (constrainer->getMinimumHeight(), 713);
    EXPECT_EQ (constrainer->getMaximumWidth(), maximum.getWidth());
    EXPECT_EQ (constrainer->getMaximumHeight(), maximum.getHeight());
    // The fixed ratio is the design frame's own, 1672 / 951 ≈ 1.758, so the frame can scale
    // without distortion.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1672.0 / 951.0);

    const Rect previous { 0, 0, 1254, 713 };
    const Rect limits { 0, 0, 8000, 8000 };
    struct Case
    {
        Rect dragged;
    };
    // Three bottom-right corner drags: one under the minimum in both axes, one too wide for the
    // ratio at the minimum height, and one too tall for it.
    for (const auto& c : { Case { { 0, 0, 1000, 500 } }, Case { { 0, 0, 1500, 713 } }, Case { { 0, 0, 1300, 900 } } })
    {
        auto bounds = c.dragged;
        // The flags stretch only the bottom and right edges, as a corner drag does. The 8000 px
        // limits are far above the maximum, so only the constrainer's own rules shape the result.
        constrainer->checkBounds (bounds, previous, limits, false, false, true, true);
        SCOPED_TRACE (c.dragged.toString() + " -> " + bounds.toString());
        EXPECT_GE (bounds.getWidth(), 1254);
        EXPECT_GE (bounds.getHeight(), 713);
        // The 0.003 tolerance allows for rounding the bounds to whole pixels.
        EXPECT_NEAR (static_cast<double> (bounds.getWidth()) / bounds.getHeight(), 1672.0 / 951.0, 0.003);
    }
}

TEST (PluginEditor, ResizingScalesAndCentresTheDesign)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& master = editor.getMaster();

    struct Case
    {
        int width, height;
        float scale;
        juce::Point<float> origin;
    };
    // In each case the scale is the smaller of width / 1672 and height / 951, and the design is
    // centred in the space left over. For example, 2000 × 951 gives min(1.196, 1.0) = 1.0 and
    // (2000 − 1672) / 2 = 164 px on each side. 1672 × 1200 gives (1200 − 951) / 2 = 124.5. 2508 ×
    // 1426 gives 1426 / 951 ≈ 1.4995, within 0.001 of 1.5. At 1254 × 713 the drawn width ≈ 1253.6
    // leaves about 0.2 px on each side.
    for (const auto& c :
         { Case { 2508, 1426, 1.5f, { 0.0f, 0.0f } }, Case { 2000, 951, 1.0f, { 164.0f, 0.0f } },
           Case { 1672, 1200, 1.0f, { 0.0f, 124.0f } }, Case { 1254, 713, 713.0f / 951.0f, { 0.2f, 0.0f } } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setBounds (0, 0, c.width, c.height);
        EXPECT_NEAR (editor.getLayoutScale(), c.scale, 0.001f);
        // In every case the master's bounds stay at the design size, so only its transform carries
        // the resize.
        EXPECT_EQ (master.getBounds(), Rect (0, 0, 1672, 951));
        const auto origin = masterOrigin (editor, master);
        EXPECT_NEAR (origin.x, c.origin.x, 0.5f);
        EXPECT_NEAR (origin.y, c.origin.y, 0.5f);
        // The far corner minus the origin is the drawn width, 1672 × scale, checked within 1.5 px.
        const auto corner = juce::Point<float> (1672.0f, 951.0f).transformedBy (master.getTransform());
        EXPECT_NEAR (corner.x - origin.x, 1672.0f * c.scale, 1.5f);
    }
}

TEST (PluginEditor, AnEmptyWindowGetsTheIdentityTransform)
{
    OpenEditor open;
    auto& editor = *open.editor;
    // A zero-sized window would give a scale of 0 / 951 = 0. The editor uses scale 1, an identity
    // transform and empty master bounds instead.
    editor.setBounds (0, 0, 0, 0);
    EXPECT_FLOAT_EQ (editor.getLayoutScale(), 1.0f);
    EXPECT_TRUE (editor.getMaster().getTransform().isIdentity());
    EXPECT_EQ (editor.getMaster().getBounds(), Rect());
}

TEST (PluginEditor, ParameterIndexUnderTheMouseWalksUpToTheEditor)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& knob = editor.getBottomControls().lowGainKnob;
    const auto& property = PluginEditor::hostParameterIndexProperty();
    EXPECT_EQ (property.toString(), "quenfoldHostParameterIndex");

    // The property set directly on the knob is found at the first step of the walk.
    knob.getProperties().set (property, 12);
    EXPECT_EQ (editor.getControlParameterIndex (knob), 12);

    // A child drawn inside the knob answers for it.
    ASSERT_GT (knob.getNumChildComponents(), 0);
    // The knob's child has no property of its own, so the walk finds the knob's 12 one level up.
    EXPECT_EQ (editor.getControlParameterIndex (*knob.getChildComponent (0)), 12);

    // Neither the header bar nor the editor itself carries the property, so both lookups answer
    // -1.
    EXPECT_EQ (editor.getControlParameterIndex (editor.getMaster().headerBar), -1);
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);

    // A negative value is no answer: the walk goes on to the parents.
    editor.getBottomControls().getProperties().set (property, 7);
    knob.getProperties().set (property, -1);
    // The knob's -1 is passed over, and the bottom controls' 7, one parent up, is the answer.
    EXPECT_EQ (editor.getControlParameterIndex (knob), 7);

    // Nothing above the editor counts.
    juce::Component host;
    host.getProperties().set (property, 3);
    host.addChildComponent (editor);
    // The host component above the editor holds 3, but the walk ends at the editor and still
    // answers -1.
    EXPECT_EQ (editor.getControlParameterIndex (editor.getMaster().headerBar), -1);
    // The editor is detached again so that it is not a child of host when host, declared after it,
    // is destroyed first.
    host.removeChildComponent (&editor);
}

TEST (PluginEditor, TimerTicksAndClosingWithNothingHeldAddNoUndoStep)
{
    OpenEditor open;
    // In a real window (Xvfb in the test run), as a host shows it.
    open.editor->addToDesktop (0);
    open.editor->setVisible (true);
    ASSERT_TRUE (open.editor->isOnDesktop());

    auto& undo = *open.processor.getValueTreeState().undoManager;
    // The history is cleared so that only what the ticks and the close add could show up.
    undo.clearUndoHistory();
    for (int i = 0; i < 3; ++i)
        static_cast<juce::Timer&> (*open.editor).timerCallback();
    // The processor is told before the editor is destroyed, the order JUCE expects when an editor
    // goes away.
    open.processor.editorBeingDeleted (open.editor.get());
    open.editor.reset();
    EXPECT_FALSE (undo.canUndo());
}

TEST (PluginEditor, LooksLikeAChannelStrip)
{
    OpenEditor open;
    auto& editor = *open.editor;
    // The snapshot is taken at the design size, so the scale is exactly 1 and the frame fills the
    // whole image.
    const auto image = ts::snapshot (editor, 1672, 951, "plugin_editor");
    EXPECT_FLOAT_EQ (editor.getLayoutScale(), 1.0f);

    // Background, then the frame: the header starts at the top left and the bottom controls sit in
    // the control slot.
    EXPECT_FALSE (
        ts::areaIsUniform (image, editor.getBottomControls().getBounds(), quenfold::vantel::theme().background));
    // The top 68 px strip, where the header starts, holds more than the plain background colour.
    EXPECT_FALSE (ts::areaIsUniform (image, { 0, 0, 1672, 68 }, quenfold::vantel::theme().background));

    // At a wider window the bars beside the design show the editor's background.
    const auto wide = ts::snapshot (editor, 2000, 951, "plugin_editor_wide");
    // At 2000 px wide the design sits 164 px in from each side, so the 160 px strips checked here
    // fall inside those bars. The right strip, from 1840 to 2000, stops 900 px down, above the
    // corner.
    EXPECT_TRUE (ts::areaIsUniform (wide, { 0, 0, 160, 951 }, quenfold::vantel::theme().background));
    // (The window's resize corner sits at the bottom right.)
    EXPECT_TRUE (ts::areaIsUniform (wide, { 1840, 0, 160, 900 }, quenfold::vantel::theme().background));
}

// Each mode gets a fresh processor whose values are set before the editor is created, so the
// charts show what the editor fed them on opening. Mode 0 leaves lane B with a default curve and
// no gate function; mode 2 feeds both lanes.
TEST (PluginEditor, OpeningFeedsTheDynamicsCurvesOfTheShownLanesOnly)
{
    using Curve = quenfold::vantel::controls::CompressorChartComponent::Curve;
    // A default-constructed curve, used to recognise a lane the editor left unfed.
    const Curve untouched;

    struct Case
    {
        float processingMode;
        bool laneBFed;
    };
    for (const auto& c : { Case { 0.0f, false }, Case { 2.0f, true } })
    {
        SCOPED_TRACE (c.processingMode);
        PluginProcessor processor;
        auto& state = processor.getValueTreeState();
        for (const auto& [id, value] :
             { std::pair { "processing_mode", c.processingMode }, std::pair { "comp_threshold_db", -12.0f },
               std::pair { "lane_b_comp_threshold_db", -6.0f } })
        {
            auto* parameter = state.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // Values are given in plain units and converted to the parameter's 0–1 range before
            // they are set.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // createEditor returns a base-class pointer; the cast gives the editor's own accessors,
        // and the unique_ptr owns the editor.
        std::unique_ptr<PluginEditor> editor (dynamic_cast<PluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        auto& area = editor->getChartArea();
        EXPECT_FLOAT_EQ (area.compA.getCurve().thresholdDb, -12.0f);
        EXPECT_TRUE (area.gateA.hasCurveFunction());
        if (c.laneBFed)
        {
            EXPECT_FLOAT_EQ (area.compB.getCurve().thresholdDb, -6.0f);
            EXPECT_TRUE (area.gateB.hasCurveFunction());
        }
        else
        {
            EXPECT_FLOAT_EQ (area.compB.getCurve().thresholdDb, untouched.thresholdDb);
            EXPECT_FLOAT_EQ (area.compB.getCurve().ratio, untouched.ratio);
            EXPECT_FALSE (area.gateB.hasCurveFunction());
        }
        // The processor is told before the unique_ptr destroys the editor at the end of the loop
        // body.
        processor.editorBeingDeleted (editor.get());
    }
}

//==============================================================================
TEST (EqDisplayModel, EqualSnapshotsReconfigureOnce)
{
    // A new model starts unconfigured, with no changes counted, an internal key and a 48 kHz rate.
    EqDisplayModel model;
    EXPECT_FALSE (model.configured);
    EXPECT_EQ (model.changeCount, 0u);
    EXPECT_TRUE (model.internalKey);
    EXPECT_FLOAT_EQ (model.sampleRate, 48000.0f);

    parameters::SettingsSnapshot snapshot;
    snapshot.low_mid_gain_db = 6.0;
    snapshot.eq_in = true;
    snapshot.filters_to_input = 1;
    snapshot.eq_to_sidechain = 7; // not a switch value: counts as off
    snapshot.sidechain_source = 1;
    // The display section is prepared at the model's 48 kHz before the first update.
    model.section.prepare (48000.0);

    model.update (snapshot);
    EXPECT_TRUE (model.configured);
    EXPECT_EQ (model.changeCount, 1u);
    EXPECT_TRUE (model.filtersToInput);
    EXPECT_EQ (model.routing.filtersToInput, 1);
    EXPECT_FALSE (model.eqToSidechain);
    EXPECT_EQ (model.routing.eqToSidechain, 0);
    // A sidechain source of 1 turns the internal key off.
    EXPECT_FALSE (model.internalKey);
    // The applied snapshot is kept, and later updates compare against it.
    EXPECT_EQ (model.configuredFrom, snapshot);

    // The glides have reached the settings: the curve is that of a section left to settle for a
    // second, and not flat.
    quenfold::trell::processor::EqFilterSection settled;
    settled.prepare (48000.0);
    settled.updateFromSettings (snapshot);
    // 48000 samples of silence at 48 kHz is one second, run through the filter stage and then the
    // EQ stage, so the glides have time to finish.
    for (int i = 0; i < 48000; ++i)
        static_cast<void> (settled.processEqSample (settled.processFilterSample (0.0f)));
    for (const double hz : { 100.0, 800.0, 5000.0 })
        EXPECT_NEAR (model.section.getMagnitude (hz, true, true), settled.getMagnitude (hz, true, true), 1.0e-4f) << hz;
    // Checked at the low-mid band's own frequency, where the 6 dB boost set above lifts the curve
    // above 1.2.
    EXPECT_GT (model.section.getEqMagnitude (snapshot.low_mid_freq_hz), 1.2f);

    model.update (snapshot);
    // An equal snapshot does not reconfigure the model, so the count stays at 1.
    EXPECT_EQ (model.changeCount, 1u);

    snapshot.low_mid_gain_db = -3.0;
    model.update (snapshot);
    // One differing field is enough: changing the gain from 6 dB to −3 dB raises the count to 2.
    EXPECT_EQ (model.changeCount, 2u);
}
