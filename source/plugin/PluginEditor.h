#pragma once

#include "plugin/EqDisplayModel.h"
#include "plugin/EqNodeTable.h"
#include "plugin/TrellBottomControls.h"
#include "plugin/TrellChartArea.h"
#include "processor/PluginProcessor.h"
#include "processor/SpectrumAnalyser.h"
#include "vantel/chrome/AspectRatioExceptMaximizedConstrainer.h"
#include "vantel/controls/WheelGestureGrouper.h"
#include "vantel/effect_editor_master/EffectEditorMaster.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace quenfold::trell::plugin
{
class UserPresetStore;

// The plug-in's window: the toolkit's master frame drawn at one uniform scale, with the bottom
// controls and the chart area in its slots, every control bound to its parameter, and a 30 Hz timer
// that feeds readouts and charts. Message thread only.
//
// The constructor, layout and destruction live in PluginEditor.cpp; the bindings, the header
// actions, the feed, the presets and the menu each have a source file of their own.
class PluginEditor final : public juce::AudioProcessorEditor, public juce::Timer, private juce::ChangeListener
{
public:
    using EffectEditorMaster = vantel::effect_editor_master::EffectEditorMaster;

    explicit PluginEditor (PluginProcessor& processorToEdit);
    ~PluginEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& component) override;
    void timerCallback() override;

    static EffectEditorMaster::Config makeHeaderConfig();

    // The component property holding a bound knob's host parameter index.
    static const juce::Identifier& hostParameterIndexProperty();

    // 0.75 of the design size, each side rounded.
    static juce::Rectangle<int> minimumSize();
    // Per side the larger of the design size and the primary display's user area; twice the design
    // size without a primary display.
    static juce::Rectangle<int> maximumSize();
    static juce::Rectangle<int> maximumSizeFor (const juce::Displays::Display* primaryDisplay);

    float getLayoutScale() const noexcept { return layoutScale; }
    EffectEditorMaster& getMaster() noexcept { return master; }
    TrellBottomControls& getBottomControls() noexcept { return bottomControls; }
    TrellChartArea& getChartArea() noexcept { return chartArea; }
    const EqDisplayModel& getEqDisplayModel (bool laneB) const noexcept { return laneB ? eqModelB : eqModelA; }
    const vantel::chrome::AspectRatioExceptMaximizedConstrainer& getSizeConstrainer() const noexcept
    {
        return constrainer;
    }

    // Tests point the preset store at a folder (and a recycle bin) of their own, and catch the links
    // the menu would open in the browser.
    void setPresetStoreLocation (juce::File folder, std::function<bool (const juce::File&)> trash = {});
    void setLinkOpener (std::function<void (const juce::String& url)> opener) { linkOpener = std::move (opener); }

    // The user preset files in list order; the preset bar numbers them after the factory programs.
    const std::vector<juce::String>& getUserPresetFiles() const noexcept { return userPresetFiles; }

    // The preset dialogs ask; these write what the user answered (tests answer directly).
    // SAVE AS under the loaded user preset's own name rewrites that file; any other name writes a
    // new one. True when the name is the loaded user preset's own, so that SAVE AS asks first.
    void savePresetAs (const juce::String& name);
    bool savingAsReplacesLoadedPreset (const juce::String& name);
    // Export to the chosen path with the preset extension forced; when that final file exists and
    // is not the path the file dialog already warned about, the user confirms first.
    void exportPresetTo (const juce::File& chosen, const juce::File& userFile, const juce::String& name);
    void writeExport (const juce::File& target, const juce::File& userFile, const juce::String& name);
    void importPresetFrom (const juce::File& source);
    void renameUserPresetTo (const juce::File& file, const juce::File& chosen);

    // What the preset bar shows and the processor calls its preset; undo steps of preset loads
    // bring it back.
    struct PresetBarState
    {
        juce::String processorName;
        juce::String barName;
        int factoryIndex = -1;
        juce::File userFile;
    };
    PresetBarState currentPresetBarState();
    void showPresetBarState (const PresetBarState& state);
    // Shows slot (0 = A) as the active one; undo steps of slot switches bring it back.
    void showActiveAbSlot (int slot);

    // The whole settings the header keeps: the two A/B slots (0 = A) and the copy buffer.
    int getActiveAbSlot() const noexcept { return activeAbSlot; }
    juce::MemoryBlock& getAbSlotState (int slot) noexcept { return slot == 0 ? abSlotA : abSlotB; }
    juce::MemoryBlock& getCopyBuffer() noexcept { return copyBuffer; }

    // One parameter's value before and after an edit, plain values.
    struct ParameterEdit
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float oldValue = 0.0f;
        float newValue = 0.0f;
    };

    // An edit in progress on one control: opened on its first change, committed as one undo step.
    struct ParameterGesture
    {
        juce::RangedAudioParameter* parameter = nullptr;
        juce::ParameterAttachment* attachment = nullptr;
        float oldValue = 0.0f;
        float newValue = 0.0f;
        bool open = false;
    };

    struct GateCurveCache
    {
        float thresholdDb = 1.0e9f;
        float scaledRangeDb = 1.0e9f;
        bool gateMode = false;
        bool enabled = false;
    };

    struct DynamicsLevelCache
    {
        bool valid = false;
        float inputDb = 0.0f;
        float outputDb = 0.0f;
        float gainReductionDb = 0.0f;
        int repeatCount = 0;
        bool historySilent = true;
    };

    static constexpr int kCurvePoints = 128;
    using Curve = std::array<float, kCurvePoints>;

    struct EqChartCache
    {
        bool valid = false;
        parameters::SettingsSnapshot lastSnapshot;
        double sampleRate = 0.0;
        int laneColourIndex = 0;
        bool responseSent = false;
        Curve response {};
        bool eqOutGhostSent = false;
        Curve eqOutGhost {};
        bool keyGhostSent = false;
        Curve keyGhost {};
        bool nodesSent = false;
        std::vector<vantel::controls::SpectrumChart::EqNode> lastNodes;
    };

    // The settings and rate the compressor and gate curves of a lane were last drawn from.
    struct DynamicsCurveCache
    {
        bool valid = false;
        parameters::SettingsSnapshot snapshot;
        double sampleRate = 0.0;
    };

    // Frequency of point i of every drawn curve: 20 Hz to 20 kHz on a logarithmic grid.
    static float curveFrequency (int index) noexcept;

private:
    using ParameterAttachmentPtr = std::unique_ptr<juce::ParameterAttachment>;
    using ButtonAttachmentPtr = std::unique_ptr<juce::ButtonParameterAttachment>;

    //==============================================================================
    // Construction steps (PluginEditor.cpp).
    void setUpSidePanels();
    void fillRealtimeValues();
    void bindAll();
    void setUpSizes();
    void clearToolkitCallbacks();
    void deleteAttachments();

    //==============================================================================
    // Control bindings and edit target (PluginEditorBindings.cpp).
    juce::RangedAudioParameter* findLaneParameter (std::string_view id, bool laneB) const;
    void addRebinder (std::function<void()> rebinder);
    void bindLaneKnob (std::string_view id, vantel::controls::KnobControl& knob, ParameterAttachmentPtr& slot);
    void bindLaneButton (std::string_view id, juce::Button& button, ButtonAttachmentPtr& slot);
    void bindKnob (const juce::String& id, vantel::controls::KnobControl& knob, ParameterAttachmentPtr& slot);
    void bindButton (const juce::String& id, juce::Button& button, ButtonAttachmentPtr& slot);
    void bindIoSection();
    void bindEqSection();
    void bindCompSection();
    void bindGateSection();
    void bindSidechainButtons();
    void bindLaneBand();
    void applyEditTarget();
    void selectEditLane (bool laneB);
    void bindEqNodeOverlay (bool laneB);
    void bindEqNodeWheel();
    void bindDynamicsKneeControl (vantel::controls::CompressorChartComponent& chart, bool laneB, std::string_view id,
                                  int slot);
    int currentProcessingMode() const;
    void bindTextButton (std::string_view id, vantel::controls::OnOffButton& button, ParameterAttachmentPtr& slot,
                         const juce::String& onText, const juce::String& offText, bool refreshChartsOnClick);
    void showChartSignalOrder();
    void startModeStep (const juce::String& parameterId);
    int laneColourIndexFor (bool laneB) const;
    juce::UndoManager* undoManager() const;
    static const parameters::ParameterSchemaEntry* findSchemaEntry (std::string_view id);
    static float currentPlainValue (const juce::RangedAudioParameter& parameter);
    static juce::String formatValueText (const juce::RangedAudioParameter& parameter, float normalisedValue);
    // Mirrors a parameter's value into the state tree at once, so the tree's own later flush
    // records no undo step of its own.
    static void writeParameterState (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter);

    //==============================================================================
    // Header actions (PluginEditorHeaderActions.cpp), presets (PluginEditorPresets.cpp) and the menu
    // (PluginEditorMenu.cpp).
    void bindHeaderSection();
    void bindPresetSection();
    void bindMenuSection();
    void clearPresetSectionCallbacks();
    // A program the host selected.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Preset store (PluginEditorPresets.cpp).
    juce::String presetIdentity() const;
    juce::File presetsFolder() const;
    UserPresetStore presetStore() const;
    bool writeUserPresetFile (const juce::File& target, const juce::String& name, const juce::MemoryBlock& state) const;
    juce::MemoryBlock currentState();
    int selectedPresetIndex() const;
    juce::File userPresetFileAt (int index);
    void showCurrentPreset (int index, int count, const juce::String& name);
    // The processor's preset name, on its factory program's row when it names one.
    void showProcessorPreset();
    void refreshPresetList();
    void loadPresetAt (int index);
    // action names the dialog or button the user saved through; a failed write is told under it.
    void saveSelectedPreset (const juce::String& action);
    void saveNewUserPreset (const juce::String& name, const juce::String& action);
    void duplicateSelectedPreset();
    void deleteSelectedPreset();
    void askSavePresetAs();
    void askToReplace (const juce::String& title, const juce::String& message, std::function<void()> replace);
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                       std::function<void()> confirmed);
    // Tells the user that an action they asked for did not happen, titled with the action's name:
    // "<subject>" cannot be <failure>. <outcome>
    void tellFailure (const juce::String& action, const juce::String& subject, const juce::String& failure,
                      const juce::String& outcome);
    void userPresetRemoved (const juce::File& file);
    void renameSelectedUserPreset();
    void importUserPreset();
    void exportSelectedPreset();

    // Header actions (PluginEditorHeaderActions.cpp).
    void bindBypassButton();
    void switchAbSlot (int slot);
    void loadWholeState (const juce::MemoryBlock& state);
    void resetToInit();
    // Records what the state tree has not recorded yet in the steps it belongs to (the host's
    // changes in none), so that the next step holds only its own changes.
    void recordPendingChanges();
    // One user action as one named undo step: pending changes first, then the step is opened,
    // written and recorded before anything else can begin one.
    void recordUserStep (const juce::String& name, const std::function<void()>& write);
    // Adds the preset bar's change to the open step, so that its undo brings the bar back.
    void recordPresetBarChange (const PresetBarState& before);

    //==============================================================================
    // Readout poll and chart feed (PluginEditorFeed.cpp).
    void pollProcessorReadouts();
    void refreshCharts();
    void refreshEqDisplay();
    void refreshEqChart (bool laneB, const parameters::SettingsSnapshot& snapshot);
    std::vector<vantel::controls::SpectrumChart::EqNode> buildEqNodes (bool laneB,
                                                                       const parameters::SettingsSnapshot& snapshot);
    static juce::String eqNodeHoverText (const EqNodeRow& row, int displayType, juce::RangedAudioParameter* frequency,
                                         juce::RangedAudioParameter* gain, juce::RangedAudioParameter* q,
                                         float frequencyHz, float gainDb, float qValue);
    void pushCompressorCurve (vantel::controls::CompressorChartComponent& chart, bool laneB);
    void pushGateCurve (vantel::controls::CompressorChartComponent& chart, bool laneB, GateCurveCache& cache);
    void pushDynamicsCurveFunctions (bool laneB);
    parameters::SettingsSnapshot laneSnapshot (bool laneB) const;
    void pushDynamicsLevels (vantel::controls::CompressorChartComponent& chart, int slot, float inputDb, float outputDb,
                             float gainReductionDb);
    void pushSpectrum (int lane, const std::vector<processor::SpectrumPoint>& frame);
    // A lane parameter's plain value; the fallback when the parameter is missing.
    float lanePlainValue (std::string_view id, bool laneB, float fallback = 0.0f) const;

    //==============================================================================
    // Gestures and undo steps (PluginEditorGestures.cpp).
    void endEqNodeDrag();
    void closeKnobGestures();
    void closeKneeGestures();
    void commitParameterEdits (juce::String name, std::vector<ParameterEdit> edits, bool force);
    void openGesture (ParameterGesture& gesture, juce::RangedAudioParameter& parameter,
                      juce::ParameterAttachment& attachment);
    void updateGesture (ParameterGesture& gesture, float plainValue);
    void closeGesture (ParameterGesture& gesture, const juce::String& name, bool force);
    static juce::String adjustStepName (const ParameterGesture& gesture);
    void installKnobGestureCallbacks (juce::RangedAudioParameter& parameter, vantel::controls::KnobControl& knob,
                                      ParameterAttachmentPtr& slot);
    void resetEqNode (bool laneB, int index);
    void turnEqNodeQ (bool laneB, int index, int steps);
    void beginWheelGesture (int id);
    void endWheelGesture (int id);

    // Parameter names in undo step names are cut to this length.
    static constexpr int kMaxNameLength = 64;

    //==============================================================================
    PluginProcessor& processor;
    EffectEditorMaster master;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    TrellBottomControls bottomControls;
    TrellChartArea chartArea;
    float layoutScale = 1.0f;
    vantel::chrome::AspectRatioExceptMaximizedConstrainer constrainer;

    // Readout poll.
    int sideSilenceCount = 0;

    // Header actions.
    ParameterAttachmentPtr bypassAttachment;
    int activeAbSlot = 0;
    juce::MemoryBlock abSlotA;
    juce::MemoryBlock abSlotB;
    juce::MemoryBlock copyBuffer;

    // Preset store.
    std::vector<juce::String> userPresetFiles;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::AlertWindow> presetNameDialog;
    juce::ScopedMessageBox confirmation; // the one open question (replace, delete for good)
    juce::ScopedMessageBox failureNotice; // the one open notice of a failed action
    juce::File presetsFolderOverride;
    std::function<bool (const juce::File&)> presetTrash; // moves a file to the recycle bin
    std::function<void (const juce::String& url)> linkOpener;

    // One attachment per bound control.
    ParameterAttachmentPtr inputTrimAttachment, outputTrimAttachment, laneBInputTrimAttachment,
        laneBOutputTrimAttachment;
    ButtonAttachmentPtr inputGainLinkAttachment, outputGainLinkAttachment, phaseInvertAttachment;
    ParameterAttachmentPtr hpfAttachment, lpfAttachment;
    ButtonAttachmentPtr filtersToInputAttachment, filtersToSidechainAttachment;
    ParameterAttachmentPtr lowGainAttachment, lowFreqAttachment, lowMidGainAttachment, lowMidFreqAttachment,
        lowMidQAttachment, highMidGainAttachment, highMidFreqAttachment, highMidQAttachment, highGainAttachment,
        highFreqAttachment;
    ButtonAttachmentPtr lowBellAttachment, highBellAttachment, eqInAttachment, eqToSidechainAttachment;
    ParameterAttachmentPtr eqStyleAttachment;
    ParameterAttachmentPtr compThresholdAttachment, compRatioAttachment, compReleaseAttachment, compMakeupAttachment;
    ButtonAttachmentPtr compFastAttackAttachment, compPeakAttachment, dynamicsInAttachment, dynamicsPreEqAttachment;
    ParameterAttachmentPtr signalOrderTextAttachment, laneADynamicsOrderAttachment, laneBDynamicsOrderAttachment;
    ParameterAttachmentPtr gateThresholdAttachment, gateRangeAttachment, gateReleaseAttachment, gateHoldAttachment;
    ButtonAttachmentPtr gateInAttachment, gateFastAttackAttachment;
    ParameterAttachmentPtr gateModeAttachment;
    ButtonAttachmentPtr sidechainSourceAttachment, sidechainListenAttachment;
    ParameterAttachmentPtr processingModeAttachment, editTargetAttachment, channelListenAttachment;

    // Edit target.
    int lastProcessingMode = 0;
    bool processingModeSeen = false;
    int editLane = 0; // 0 both lanes linked, 1 lane A, 2 lane B

    // Chart feed.
    GateCurveCache gateCacheA, gateCacheB;
    std::array<DynamicsCurveCache, 2> dynamicsCurveCaches;
    // The last frame of each lane's analyser, and in "Stereo" the louder of the two per point.
    std::array<std::vector<processor::SpectrumPoint>, 2> analyserFrames;
    std::vector<processor::SpectrumPoint> combinedFrame;
    EqDisplayModel eqModelA, eqModelB;
    std::array<const std::atomic<float>*, parameters::kNumParameters> realtimeValues {};
    double lastDisplaySampleRate = 0.0;
    EqChartCache eqChartCacheA, eqChartCacheB;
    std::array<std::vector<processor::SpectrumPoint>, 2> lastSpectrum;
    std::array<bool, 2> frameSent { false, false };
    // The toolkit's copy of the frame last handed to a spectrum chart.
    std::vector<vantel::controls::SpectrumPoint> chartSpectrumPoints;
    std::array<DynamicsLevelCache, 4> dynamicsLevelCaches;

    // Equaliser node drag.
    int selectedNode = -1;
    bool selectedNodeLaneB = false;
    int selectedNodeColourIndex = 0;
    ParameterAttachmentPtr nodeFrequencyAttachment, nodeGainAttachment;
    ParameterGesture nodeFrequencyGesture, nodeGainGesture;

    // Wheel Q of a node.
    int wheelGestureId = -1;
    int wheelBand = -1;
    bool wheelLaneB = false;
    int wheelColourIndex = 0;
    ParameterAttachmentPtr wheelAttachment;
    ParameterGesture wheelGesture;

    vantel::controls::WheelGestureGrouper wheelGrouper;

    // Threshold handles of the four dynamics charts.
    std::array<ParameterAttachmentPtr, 4> kneeAttachments;
    std::array<ParameterGesture, 4> kneeGestures;

    std::map<vantel::controls::KnobControl*, ParameterGesture> knobGestures;
    std::vector<std::function<void()>> rebinders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace quenfold::trell::plugin
