/*
 * Adapts a juce::AudioProcessor to the CLAP plug-in interface. The public methods mirror the
 * clap_plugin, params, audio-ports, latency and state entry points, and `plugin` is the struct
 * handed to the host through getClapPlugin. Parameter changes made on the JUCE side arrive through
 * the private AudioProcessorListener overrides and are queued in `toHost`, to be drained into host
 * output events. Host events travel the other way through applyHostEvent and
 * applyHostParameterValue. Flags set on one thread and read on another are atomics, and bindAudio
 * with processSlice feeds the processor blocks of at most maxProcessorBlock frames.
 */
#pragma once

#include "host/clap/ClapParameterQueue.h"
#include "host/clap/ClapPluginGui.h"
#include "processor/TrellCheckedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace quenfold::trell::host
{
// Exposes a juce::AudioProcessor as one CLAP plug-in instance: lifecycle, audio ports, parameters,
// state, latency and the editor. The JUCE runtime (message manager and message thread) is the module's
// business, not this class's, so the class can also be driven in-process.
class ClapPluginWrapper : private juce::AudioProcessorListener
{
public:
    // stateSizeLimit is kept in stateLimit and caps how many bytes stateLoad accepts from a host;
    // it defaults to the shared maxStateBytes bound.
    ClapPluginWrapper (const clap_host_t* host, const clap_plugin_descriptor_t& descriptor,
                       std::unique_ptr<juce::AudioProcessor> processor, uint64_t stateSizeLimit = maxStateBytes);
    ~ClapPluginWrapper() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    // Dereferences gui with no check, so it relies on gui holding an editor object for the
    // wrapper's whole life.
    ClapPluginGui& getGui() noexcept { return *gui; }

    // clap_plugin
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // clap.params
    uint32_t getParameterCount() const;
    bool getParameterInfo (uint32_t index, clap_param_info_t& info) const;
    bool getParameterValue (clap_id id, double& value) const;
    bool parameterValueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool parameterTextToValue (clap_id id, const char* display, double& value) const;
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    // clap.audio-ports
    uint32_t getAudioPortCount (bool isInput) const;
    bool getAudioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;

    // clap.latency
    uint32_t getLatency() const;

    // clap.state
    bool stateSave (const clap_ostream_t* stream);
    bool stateLoad (const clap_istream_t* stream);

    // Largest state read from a host: the VST3 wrapper's bound too.
    static constexpr uint64_t maxStateBytes = processor::maxHostStateBytes;
    // Guarantees that any state size within the bound converts to int without overflow, since JUCE
    // stream and block sizes are commonly int.
    static_assert (maxStateBytes <= (uint64_t) std::numeric_limits<int>::max());
    // Largest block handed to the processor at once; larger host blocks are split.
    static constexpr uint32_t maxProcessorBlock = 8192;

private:
    // One exposed parameter: the JUCE parameter, the CLAP id the host sees, and, for plainUnits
    // entries, the range used to convert between plain and normalised values.
    struct Parameter
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap_id id = 0;
        // Discrete parameters with a range travel in plain units (choice index, 0/1).
        bool plainUnits = false;
        juce::NormalisableRange<float> range;
    };

    static clap_id parameterIdFor (const juce::AudioProcessorParameter& parameter, int index);
    const Parameter* findParameter (clap_id id) const noexcept;
    const Parameter* findParameter (const clap_event_param_value_t& event) const noexcept;
    // The two conversions go between JUCE's normalised 0..1 value and the value the host sees; for
    // plainUnits entries they pass through range, otherwise the value stays normalised.
    double toClapValue (const Parameter& p, float normalised) const noexcept;
    float fromClapValue (const Parameter& p, double clapValue) const noexcept;

    void applyHostEvent (const clap_event_header_t& header);
    void applyHostParameterValue (const clap_event_param_value_t& event);
    void drainParameterChanges (const clap_output_events_t* out);
    bool pushChangeEvents (const clap_output_events_t& out, ClapParameterChange& change);
    void queueChange (const ClapParameterChange& change);
    void requestMainThreadCallback();

    void bindAudio (const clap_process_t& process);
    void processSlice (uint32_t start, uint32_t length);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    bool isEchoOfHostValue() const noexcept;

    const clap_host_t* clapHost;
    // Read by whichever thread changes a parameter, so it is published atomically by init.
    std::atomic<const clap_host_params_t*> hostParams { nullptr };
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapPluginGui> gui;
    clap_plugin_t plugin {};

    std::vector<Parameter> parameters;
    // Pairs a CLAP id with a position in parameters, so a host id can be turned into a Parameter
    // without a linear search.
    std::vector<std::pair<clap_id, size_t>> parameterIndexById;
    // Held as a raw array because std::atomic can be neither copied nor moved, so a std::vector of
    // atomics could not be resized.
    std::unique_ptr<std::atomic<bool>[]> inGesture;

    // Fixed capacity of 4096 changes between the listener callbacks and the drain into host output
    // events.
    ClapParameterQueue<4096> toHost;
    // Holds a valid change only while hasCarriedChange is true.
    ClapParameterChange carriedChange;
    bool hasCarriedChange = false;

    // Guards stateChunk, which several threads may reach through save, load and state-change
    // paths.
    juce::CriticalSection stateLock;
    juce::MemoryBlock stateChunk;
    const uint64_t stateLimit;

    // Atomic because it is written by activate and deactivate and may be read from the audio and
    // listener threads.
    std::atomic<bool> active { false };
    std::atomic<bool> rescanValuesPending { false };
    std::atomic<bool> latencyChangePending { false };
    std::atomic<bool> stateDirtyPending { false };

    // Audio binding, sized at activation.
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int numBufferChannels = 0;
    uint32_t preparedBlockSize = 0;
    // Sized at activation, so process needs no allocation while it runs.
    juce::AudioBuffer<float> scratch;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float*> sliceChannels;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapPluginWrapper)
};
} // namespace quenfold::trell::host
