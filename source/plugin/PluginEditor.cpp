/*
 * Builds the plug-in editor: an EffectEditorMaster shell holding the bottom controls and the chart
 * area, bound to the processor's parameters, drawn at a fixed design size and scaled to the
 * window. The constructor wires panels, realtime value pointers, attachments and callbacks, feeds
 * the charts once, sets the size limits, and then starts a 30 Hz timer that keeps the readouts,
 * charts and undo and copy controls current. The destructor undoes this in the reverse order: open
 * gestures first, then callbacks, attachments and slot components. getControlParameterIndex lets a
 * host map any child control to a parameter through a component property.
 */
#include "plugin/PluginEditor.h"

#include "plugin/ProductInfo.h"
#include "processor/ParameterSchema.h"
#include "vantel/Theme.h"

#include <cmath>

namespace quenfold::trell::plugin
{
namespace
{
constexpr int kTimerHz = 30;
constexpr int kTooltipDelayMs = 700;
} // namespace

PluginEditor::PluginEditor (PluginProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , master (makeHeaderConfig())
{
    // An opaque editor must paint every pixel; paint does this with a full background fill.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (master);
    // The master shell keeps pointers to bottomControls and chartArea; the destructor clears them
    // again before these members are destroyed.
    master.setControlSlotComponent (&bottomControls);
    // The controls change only when one of them does: a full repaint copies them.
    master.cacheOverBackground (bottomControls);
    master.setChartSlotComponent (&chartArea);

    setUpSidePanels();
    // Runs before the bindings and the first chart feed, so the realtimeValues table is complete
    // by the time they run.
    fillRealtimeValues();
    bindAll();

    // The first chart feed: lane A's dynamics curves, lane B's when shown, the equaliser display.
    refreshCharts();

    // The constrainer is in place before setSize below, and the initial size, the minimum, lies
    // within its limits.
    setUpSizes();

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, kTooltipDelayMs);

    // One poll before the timer starts, so the readouts show values before the first tick, about
    // 33 ms later at 30 Hz.
    pollProcessorReadouts();
    startTimerHz (kTimerHz);
    const auto initial = minimumSize();
    setSize (initial.getWidth(), initial.getHeight());
}

PluginEditor::~PluginEditor()
{
    // The tooltip window was created with this editor as its parent, so it is removed first.
    tooltipWindow.reset();
    // The base editor keeps a pointer to the member constrainer, which is destroyed with this
    // editor.
    setConstrainer (nullptr);
    // Stops timerCallback from touching charts and controls while they are being torn down.
    stopTimer();

    // Open edits are recorded as undo steps before anything they refer to goes.
    wheelGrouper.endGesture();
    wheelGrouper.detach();
    wheelGrouper.onGestureBegin = nullptr;
    wheelGrouper.onGestureEnd = nullptr;
    endEqNodeDrag();
    closeKnobGestures();
    clearToolkitCallbacks();
    closeKneeGestures();
    kneeAttachments = {};

    // Attachments are released only after every callback has been nulled, so no control change can
    // reach a deleted attachment.
    deleteAttachments();
    rebinders.clear();
    master.clearChartSlotComponent();
    master.clearControlSlotComponent();
}

//==============================================================================
PluginEditor::EffectEditorMaster::Config PluginEditor::makeHeaderConfig()
{
    EffectEditorMaster::Config config;
    config.brandText = "QUENFOLD";
    config.productName = "VelmoraChannelStrip";
    config.subtitle = "CONSOLE CHANNEL";
    // The version text comes from the same productInfo used by the menu's version line.
    config.versionText = productInfo().version;
    config.initialPresetName = "-- Init --";
    config.showAbControl = true;
    config.rightColumnVisible = false;
    config.bandControlsVisible = false;
    config.splitRatio = 0.5f;
    config.laneBarHeight = 30;
    config.chartHeightReduction = 30;
    return config;
}

const juce::Identifier& PluginEditor::hostParameterIndexProperty()
{
    // A function-local static, built on first use and shared by every editor instance.
    static const juce::Identifier id { "quenfoldHostParameterIndex" };
    return id;
}

juce::Rectangle<int> PluginEditor::minimumSize()
{
    const auto& base = vantel::designBaseSize();
    // Three quarters of the design size, rounded; a design size of 1200 × 800 gives 900 × 600.
    return { juce::roundToInt (base.width * 0.75), juce::roundToInt (base.height * 0.75) };
}

juce::Rectangle<int> PluginEditor::maximumSize()
{
    return maximumSizeFor (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
}

juce::Rectangle<int> PluginEditor::maximumSizeFor (const juce::Displays::Display* primaryDisplay)
{
    const auto& base = vantel::designBaseSize();
    // With no primary display, the limit is twice the design size.
    if (primaryDisplay == nullptr)
        return { base.width * 2, base.height * 2 };

    const auto user = primaryDisplay->userArea;
    // Never below the design size: a 1024 × 700 user area with a 1200 × 800 design gives 1200 ×
    // 800, so the maximum always stays above the minimum.
    return { juce::jmax (base.width, user.getWidth()), juce::jmax (base.height, user.getHeight()) };
}

//==============================================================================
void PluginEditor::setUpSidePanels()
{
    for (auto* panel : { &master.inputPanel, &master.outputPanel })
    {
        panel->setAutoGainVisible (false);
        panel->setKnobRowAtTop (true);
    }
    master.inputPanel.setPhaseVisible (true);
    master.setOversamplingFactor (1);
}

void PluginEditor::fillRealtimeValues()
{
    auto& state = processor.getValueTreeState();
    for (size_t i = 0; i < parameters::kNumParameters; ++i)
    {
        const auto& row = parameters::kParameterSchema[i];
        // Cleared first, so rows that make no parameter, or whose parameter is not a
        // RealtimeParameterState, stay nullptr.
        realtimeValues[i] = nullptr;
        if (! row.makesParameter())
            continue;

        const auto id = juce::String (row.id.data(), row.id.size());
        // The pointer refers into a parameter the value tree state owns, which lives as long as
        // the processor.
        if (auto* realtime = dynamic_cast<processor::RealtimeParameterState*> (state.getParameter (id)))
            realtimeValues[i] = &realtime->realtimeValue;
    }
}

void PluginEditor::bindAll()
{
    auto& controls = bottomControls;

    bindIoSection();
    bindLaneKnob ("hpf_hz", controls.loCutKnob, hpfAttachment);
    bindLaneKnob ("lpf_hz", controls.hiCutKnob, lpfAttachment);
    bindLaneButton ("filters_to_input", controls.filtersInputButton, filtersToInputAttachment);
    bindLaneButton ("filters_to_sidechain", controls.filtersScButton, filtersToSidechainAttachment);
    bindEqSection();
    bindCompSection();
    bindLaneKnob ("gate_threshold_db", controls.gateThresholdKnob, gateThresholdAttachment);
    bindLaneKnob ("gate_range_db", controls.gateRangeKnob, gateRangeAttachment);
    bindLaneKnob ("gate_release_s", controls.gateReleaseKnob, gateReleaseAttachment);
    bindLaneKnob ("gate_hold_s", controls.gateHoldKnob, gateHoldAttachment);
    bindLaneButton ("gate_in", controls.gateInButton, gateInAttachment);
    bindLaneButton ("gate_fast_attack", controls.gateFastAttackButton, gateFastAttackAttachment);
    bindGateSection();
    bindSidechainButtons();
    bindHeaderSection();
    bindPresetSection();
    bindLaneBand();
    // Both lanes get a node overlay: false binds lane A and true binds lane B.
    bindEqNodeOverlay (false);
    bindEqNodeOverlay (true);
    bindEqNodeWheel();
    // A press anywhere in the window ends a wheel gesture.
    wheelGrouper.attachTo (*this);
    // The knee controls are numbered 0 to 3 in the order compressor A, gate A, compressor B, gate
    // B; the boolean selects lane B.
    bindDynamicsKneeControl (chartArea.compA, false, "comp_threshold_db", 0);
    bindDynamicsKneeControl (chartArea.gateA, false, "gate_threshold_db", 1);
    bindDynamicsKneeControl (chartArea.compB, true, "comp_threshold_db", 2);
    bindDynamicsKneeControl (chartArea.gateB, true, "gate_threshold_db", 3);
}

void PluginEditor::setUpSizes()
{
    const auto minimum = minimumSize();
    const auto maximum = maximumSize();
    const auto& base = vantel::designBaseSize();

    // setResizeLimits sets up the editor's own default constrainer; the member constrainer then
    // gets the same limits plus the design aspect ratio and replaces it.
    setResizable (true, true);
    setResizeLimits (minimum.getWidth(), minimum.getHeight(), maximum.getWidth(), maximum.getHeight());
    constrainer.setSizeLimits (minimum.getWidth(), minimum.getHeight(), maximum.getWidth(), maximum.getHeight());
    constrainer.setFixedAspectRatio (static_cast<double> (base.width) / static_cast<double> (base.height));
    setConstrainer (&constrainer);
}

void PluginEditor::clearToolkitCallbacks()
{
    // Nulls every knob callback, so no lambda that captures this editor can run during teardown.
    for (auto* knob :
         { &master.inputPanel.firstGainKnob,   &master.inputPanel.secondGainKnob, &master.outputPanel.firstGainKnob,
           &master.outputPanel.secondGainKnob, &bottomControls.loCutKnob,         &bottomControls.hiCutKnob,
           &bottomControls.lowGainKnob,        &bottomControls.lowFreqKnob,       &bottomControls.loMidGainKnob,
           &bottomControls.loMidFreqKnob,      &bottomControls.loMidQKnob,        &bottomControls.hiMidGainKnob,
           &bottomControls.hiMidFreqKnob,      &bottomControls.hiMidQKnob,        &bottomControls.highGainKnob,
           &bottomControls.highFreqKnob,       &bottomControls.compThresholdKnob, &bottomControls.compRatioKnob,
           &bottomControls.compReleaseKnob,    &bottomControls.compMakeupKnob,    &bottomControls.gateThresholdKnob,
           &bottomControls.gateRangeKnob,      &bottomControls.gateReleaseKnob,   &bottomControls.gateHoldKnob })
    {
        knob->onDragStart = nullptr;
        knob->onValueChange = nullptr;
        knob->onDragEnd = nullptr;
        knob->onDoubleClick = nullptr;
        knob->onTextEntered = nullptr;
    }
    // Cleared only after the callbacks that use it are gone.
    knobGestures.clear();

    for (auto* button : { static_cast<juce::Button*> (&bottomControls.eqStyleButton),
                          static_cast<juce::Button*> (&bottomControls.gateModeButton),
                          static_cast<juce::Button*> (&bottomControls.linkButton),
                          static_cast<juce::Button*> (&bottomControls.midSideButton),
                          static_cast<juce::Button*> (&master.bypassButton) })
        button->onClick = nullptr;

    bottomControls.channelListen.onSelectionChange = nullptr;
    bottomControls.laneSelector.clearBindings();
    master.setResetToInitCallback (nullptr);
    // The A/B control may be absent, so it is checked before its bindings are cleared.
    if (master.abControl != nullptr)
        master.abControl->clearBindings();
    master.copyPaste.clearBindings();
    master.undoRedo.clearBindings();
    master.menu.onItemSelected = nullptr;
    chartArea.onLaneClicked = nullptr;
    for (auto* spectrum : { &chartArea.spectrumA, &chartArea.spectrumB })
    {
        spectrum->onNodeSelected = nullptr;
        spectrum->onNodeDragStarted = nullptr;
        spectrum->onNodeDragged = nullptr;
        spectrum->onNodeDragEnded = nullptr;
        spectrum->onNodeWheel = nullptr;
        spectrum->onWheelActivity = nullptr;
        spectrum->onNodeDoubleClicked = nullptr;
    }
    for (auto* chart : { &chartArea.compA, &chartArea.gateA, &chartArea.compB, &chartArea.gateB })
    {
        chart->onThresholdDragStarted = nullptr;
        chart->onThresholdDragged = nullptr;
        chart->onThresholdDragEnded = nullptr;
    }
    clearPresetSectionCallbacks();
}

void PluginEditor::deleteAttachments()
{
    for (auto* slot : { &bypassAttachment,
                        &inputTrimAttachment,
                        &outputTrimAttachment,
                        &laneBInputTrimAttachment,
                        &laneBOutputTrimAttachment,
                        &hpfAttachment,
                        &lpfAttachment,
                        &lowGainAttachment,
                        &lowFreqAttachment,
                        &lowMidGainAttachment,
                        &lowMidFreqAttachment,
                        &lowMidQAttachment,
                        &highMidGainAttachment,
                        &highMidFreqAttachment,
                        &highMidQAttachment,
                        &highGainAttachment,
                        &highFreqAttachment,
                        &eqStyleAttachment,
                        &compThresholdAttachment,
                        &compRatioAttachment,
                        &compReleaseAttachment,
                        &compMakeupAttachment,
                        &signalOrderTextAttachment,
                        &laneADynamicsOrderAttachment,
                        &laneBDynamicsOrderAttachment,
                        &gateThresholdAttachment,
                        &gateRangeAttachment,
                        &gateReleaseAttachment,
                        &gateHoldAttachment,
                        &gateModeAttachment,
                        &processingModeAttachment,
                        &editTargetAttachment,
                        &channelListenAttachment,
                        &nodeFrequencyAttachment,
                        &nodeGainAttachment,
                        &wheelAttachment })
        slot->reset();

    // A second list because std::initializer_list needs one element type, and these slots hold a
    // different attachment type from the first list.
    for (auto* slot : { &inputGainLinkAttachment, &outputGainLinkAttachment, &phaseInvertAttachment,
                        &filtersToInputAttachment, &filtersToSidechainAttachment, &lowBellAttachment,
                        &highBellAttachment, &eqInAttachment, &eqToSidechainAttachment, &compFastAttackAttachment,
                        &compPeakAttachment, &dynamicsInAttachment, &dynamicsPreEqAttachment, &gateInAttachment,
                        &gateFastAttackAttachment, &sidechainSourceAttachment, &sidechainListenAttachment })
        slot->reset();
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (vantel::theme().background);
}

void PluginEditor::resized()
{
    const auto bounds = getLocalBounds();
    const auto& base = vantel::designBaseSize();

    // A zero-sized window or design leaves no scale to compute, so master falls back to the
    // window's bounds with no transform.
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1 || base.width < 1 || base.height < 1)
    {
        layoutScale = 1.0f;
        master.setTransform ({});
        master.setBounds (bounds);
        return;
    }

    layoutScale = vantel::layoutScaleFor (bounds);
    const auto fitted = vantel::fitDesignBounds (bounds);

    // Laid out once at the design size and drawn through one transform.
    master.setTransform ({});
    master.setBounds (0, 0, base.width, base.height);
    // The scale applies first and the translation after it, so the fitted offset is in window
    // pixels rather than design pixels.
    master.setTransform (juce::AffineTransform::scale (layoutScale)
                             .translated (static_cast<float> (fitted.getX()), static_cast<float> (fitted.getY())));
}

int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    // Walks from the component up through its parents and returns the first non-negative index
    // found; negative values are skipped and the search goes on upward.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        const auto* value = c->getProperties().getVarPointer (hostParameterIndexProperty());
        if (value != nullptr)
        {
            const auto index = static_cast<int> (*value);
            if (index >= 0)
                return index;
        }

        // Stops at the editor, so components above it in the host's window are never consulted.
        if (c == this)
            break;
    }
    // No index found on the path: the control maps to no host parameter.
    return -1;
}

void PluginEditor::timerCallback()
{
    pollProcessorReadouts();
    refreshCharts();
    master.undoRedo.refresh();
    master.copyPaste.refresh();
}
} // namespace quenfold::trell::plugin
