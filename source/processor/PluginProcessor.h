#pragma once

#include "processor/ChannelStripLane.h"
#include "processor/ProcessingTimer.h"
#include "processor/RealtimeParameter.h"
#include "processor/SettingsSnapshot.h"
#include "processor/SpectrumAnalyser.h"
#include "processor/StateText.h"
#include "processor/ThreadMarkers.h"
#include "processor/TrellCheckedState.h"
#include "processor/dsp/SwitchCrossfade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quenfold::trell::plugin
{
// One lane's meters as the editor reads them.
struct LaneMeterValues
{
    float inputLevelDb = -300.0f;
    float outputLevelDb = -300.0f;
    float compressorGainReductionDb = 0.0f;
    float gateGainReductionDb = 0.0f;
};

// Linear input and output peaks of both channels, 0..1.
struct IoPeakValues
{
    float inputPeakLeft = 0.0f;
    float inputPeakRight = 0.0f;
    float outputPeakLeft = 0.0f;
    float outputPeakRight = 0.0f;
};

class PluginProcessor final : public juce::AudioProcessor, public processor::TrellCheckedState, private juce::Timer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;

    // The name the preset bar shows, shared by factory programs and user presets.
    juce::String getCurrentPresetName();
    void setCurrentPresetName (const juce::String& name);

    bool undo();
    bool redo();

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool canProcessWithoutCallbackLock() override { return true; }
    bool setStateInformationChecked (const void* data, int sizeInBytes) override;
    bool setHostStateInformation (const void* data, int sizeInBytes, int shownProgram) override;
    bool isCurrentProgramInForce() override;

    // Who loads a whole state: the host (its project, never an undo step) or the user in the editor
    // (recorded in the undo step the editor opened for it).
    enum class StateOrigin
    {
        host,
        user
    };

    // Applies a state text; true when it was applied. A checked restore refuses an unusable text.
    // Once it is applied, shownProgram (when it names a program) is the current program again.
    bool restoreState (const void* data, int sizeInBytes, bool checked, StateOrigin origin, int shownProgram = -1);

    // Applies factory program index. The host's choice (its program list) goes in without the undo
    // manager, as its state loads do; the user's is one step named after the program.
    void loadProgram (int index, StateOrigin origin);

    // Tells its listeners, on the message thread, that the host selected a program.
    juce::ChangeBroadcaster& getHostProgramChanges() noexcept { return hostProgramChanges; }

    // The state text factory program index gives, without applying it; empty outside 0..60.
    juce::MemoryBlock getProgramState (int index);

    // Message thread: values the host set (automation, a state load on another thread) that the
    // state tree does not hold yet go into it without the undo manager, so that no later flush of
    // the tree records them in the user's last undo step.
    void writeHostChangesToStateTree();
    // Tests only: runs on the message thread while it writes host changes into the state tree,
    // between reading a value and writing it.
    std::function<void()> betweenHostChangeReadAndWrite;
    processor::StateParseResult parseState (std::string_view text) const;

    // Read by the editor on the message thread; each value may belong to a different block.
    LaneMeterValues getLaneMeters (bool laneB) const noexcept;
    IoPeakValues getInputOutputPeaks() const noexcept;
    float getCpuLoadPercent() const noexcept { return cpuLoadPercent.load (std::memory_order_relaxed); }
    int getOutputChannelCount() const noexcept { return outputChannelCount.load (std::memory_order_relaxed); }
    float getSideLevelDb() const noexcept;
    processor::SpectrumAnalyser& getSpectrumAnalyser (bool laneB) noexcept;
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // Takes a consistent copy of the realtime values (unless a bulk write is running), applies the
    // gain links and offers each lane its settings; returns the cached snapshot.
    parameters::SettingsSnapshot refreshSettingsSnapshot() noexcept;

    // The 20 ms timer's work: held-back notifications, delivered under the state lock.
    void flushPendingNotifications();

    // Called by the coupled parameters after their value changed (the coupling of quality mode, gain
    // links and the lane copy); any other parameter changes nothing here.
    void handleParameterChange (int parameterIndex, float normalisedValue);
    void onProcessingModeChanging (float oldPlainValue, float newPlainValue);
    void copyLaneAToLaneB();

    // Writes a whole setting into the parameters: gain links first, then schema order.
    static void applySnapshotToParameters (juce::AudioProcessorValueTreeState& state,
                                           const parameters::SettingsSnapshot& snapshot);

    processor::ThreadMarkers& getThreadMarkers() noexcept { return threadMarkers; }
    std::recursive_mutex& getStateMutex() noexcept { return stateMutex; }
    processor::SnapshotGeneration& getSnapshotGeneration() noexcept { return snapshotGeneration; }
    processor::RealtimeParameterState* getRealtimeState (int parameterIndex) const noexcept;

    // The largest magnitude of one channel over the block, 0..1; a non-finite sample counts as 0.
    static float channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept;
    // The CPU load after one block: the block's load (processing time / block duration) in percent,
    // clamped to 0..100, approached by a fifth.
    static float smoothCpuLoad (float previousPercent, float blockLoad) noexcept;

private:
    // The levels go as linear peaks: their decibels are worked out by the reader, off the audio thread.
    struct AtomicLaneMeters
    {
        std::atomic<float> inputPeak { 0.0f };
        std::atomic<float> outputPeak { 0.0f };
        std::atomic<float> compressorGainReductionDb { 0.0f };
        std::atomic<float> gateGainReductionDb { 0.0f };
    };

    // Hears every value the state tree hears and marks those that came from the host; marked values
    // are written into the tree at once on the message thread, else as soon as it runs.
    // It listens to the processor, whose listeners hear a parameter after the tree's adapter has:
    // a value the adapter took moved the adapter's value (the first one always counts, as it does
    // for the tree's own listeners), without the cost of being one of those listeners.
    class HostChangeRecorder final : public juce::AudioProcessorListener, private juce::AsyncUpdater
    {
    public:
        explicit HostChangeRecorder (PluginProcessor& owner);
        ~HostChangeRecorder() override;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void writePending();

    private:
        void handleAsyncUpdate() override;

        PluginProcessor& owner;
        // Each parameter's value in the tree's adapter, and its bits when last heard.
        std::array<const std::atomic<float>*, parameters::kNumParameters> adapterValues {};
        std::array<std::atomic<std::uint32_t>, parameters::kNumParameters> heardBits {};
        std::array<std::atomic<bool>, parameters::kNumParameters> heard {};
        std::array<std::atomic<bool>, parameters::kNumParameters> pending {};
        std::atomic<bool> anyPending { false };
    };

    void timerCallback() override;
    void processorLayoutsChanged() override;
    void stateTextFrom (std::array<const std::atomic<float>*, parameters::kNumParameters> pointers,
                        juce::MemoryBlock& destData) const;
    void clearExtraOutputs (juce::AudioBuffer<float>& buffer) const noexcept;
    void clearExtraOutputs (juce::AudioBuffer<double>& buffer) const noexcept;
    void keepLatencyZero();
    const parameters::SettingsSnapshot& refreshSettings() noexcept;
    // The largest finite magnitudes of each channel over a block, as it came in and as it goes out,
    // gathered where the samples pass anyway; outputMissed when a chunk changed a channel after that.
    struct ChannelPeaks
    {
        float input[2] {};
        float output[2] {};
        bool outputMissed = false;
    };
    void processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& sidechain, int numChannels,
                       const parameters::SettingsSnapshot& snapshot, int start, int length,
                       ChannelPeaks& peaks) noexcept;
    void applyChannelListen (const parameters::SettingsSnapshot& snapshot, float* first, float* second,
                             int length) noexcept;
    // measurePeaks false: the output peaks are already known.
    void updateOutputMeters (const juce::AudioBuffer<float>& main, int numChannels, float load,
                             bool measurePeaks) noexcept;
    static void publishLaneMeters (const processor::ChannelStripLane& lane, AtomicLaneMeters& target) noexcept;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState valueTreeState;

    juce::AudioParameterBool* bypassParameter = nullptr;
    juce::RangedAudioParameter* qualityModeParameter = nullptr;
    juce::RangedAudioParameter* inputGainLinkParameter = nullptr;
    juce::RangedAudioParameter* outputGainLinkParameter = nullptr;
    juce::RangedAudioParameter* inputTrimParameter = nullptr;
    juce::RangedAudioParameter* laneBInputTrimParameter = nullptr;
    juce::RangedAudioParameter* outputTrimParameter = nullptr;
    juce::RangedAudioParameter* laneBOutputTrimParameter = nullptr;

    struct ChangeContext
    {
        PluginProcessor* processor = nullptr;
        int parameterIndex = -1;
    };

    struct LanePair
    {
        juce::RangedAudioParameter* laneA = nullptr;
        juce::RangedAudioParameter* laneB = nullptr;
    };

    static void changeTrampoline (void* context, float newPlainValue);
    static void processingModeTrampoline (void* context, float oldPlainValue, float newPlainValue);
    void wireParameters();
    void applyGainLinkChange (bool linkOn, bool linkChanged, int parameterIndex, juce::RangedAudioParameter* laneATrim,
                              juce::RangedAudioParameter* laneBTrim, juce::RangedAudioParameter* link);
    void followReplayedGainLink (juce::RangedAudioParameter* link, juce::RangedAudioParameter* trimA,
                                 juce::RangedAudioParameter* trimB, float trimABefore, float trimBBefore);
    bool replayUndoStep (bool forward);
    // On the message thread: the host's program parameter follows the current program.
    void tellHostTheCurrentProgram();

    processor::ThreadMarkers threadMarkers;
    std::recursive_mutex stateMutex;
    std::array<ChangeContext, parameters::kNumParameters> changeContexts {};
    std::array<processor::RealtimeParameterState*, parameters::kNumParameters> realtimeStates {};
    processor::SnapshotGeneration snapshotGeneration;
    juce::RangedAudioParameter* processingModeParameter = nullptr;
    std::array<LanePair, parameters::kNumLaneBParameters> lanePairs {};
    std::array<bool, parameters::kNumLaneBParameters> lanePairIsSwitch {};
    std::size_t numLanePairs = 0;
    std::atomic<std::int32_t> currentProcessingMode { 0 };
    std::atomic<processor::ThreadId> pendingCopyThread { nullptr };

    parameters::SettingsSnapshot cachedSnapshot;
    // The values cachedSnapshot was made from, and the lanes' settings serials after the last offer:
    // a block in which neither moved skips making and offering the settings.
    parameters::SettingsSnapshot::RawValues cachedRawValues {};
    // The record made of cachedRawValues, before the gain links; only what moved is made again.
    parameters::SettingsSnapshot rawSnapshot;
    bool cachedRawValuesKnown = false;
    // The realtime values stored into since cachedRawValues were read.
    processor::StoreMarks storeMarks;
    std::uint64_t offeredSerialA = 0;
    std::uint64_t offeredSerialB = 0;
    bool offered = false;
    std::array<const std::atomic<float>*, parameters::kNumParameters> realtimeValues {};

    processor::ChannelStripLane laneA;
    processor::ChannelStripLane laneB;
    // Both lanes' equaliser designs: a linked pair (and lanes set alike) designs each value once.
    processor::EqDesignMemo eqDesigns;

    std::vector<float> sidechainMid;
    std::vector<float> sidechainSide;

    // Where a bus lies in the process buffer (its first channel and its channel count, 0 when it is
    // absent or disabled), found when the layout changes rather than with every block.
    struct BusChannels
    {
        std::atomic<int> first { 0 };
        std::atomic<int> count { 0 };
    };
    BusChannels mainBusChannels;
    BusChannels sidechainBusChannels;

    // Channel listen silences one lane's channel at once; bypass lets both through again, fading in
    // step with the lanes' own bypass crossfade. true: the channel is heard.
    processor::SwitchCrossfade firstChannelHeard { true };
    processor::SwitchCrossfade secondChannelHeard { true };
    int channelListenSelection = 0; // 0 none, 1 lane A only, 2 lane B only

    processor::ProcessingTimer processingTimer;
    std::atomic<float> cpuLoadPercent { 0.0f };
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<int> outputChannelCount { 2 };
    std::atomic<double> sideRms { 0.0 };

    processor::SpectrumAnalyser spectrumAnalyserA;
    processor::SpectrumAnalyser spectrumAnalyserB;

    AtomicLaneMeters laneAMeters;
    AtomicLaneMeters laneBMeters;

    std::atomic<int> currentProgramIndex { 0 };
    // Set once a restore, a program, a preset name or an undo step has set the settings.
    std::atomic<bool> settingsWritten { false };
    std::string currentPresetName;
    juce::ChangeBroadcaster hostProgramChanges;

    bool prepared = false;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;

    // Last, so that it stops listening before anything it writes goes.
    std::unique_ptr<HostChangeRecorder> hostChangeRecorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace quenfold::trell::plugin
