/*
 * Adapts one juce::AudioProcessor to a clap_plugin_t. The constructor fills the plug-in's function
 * table, and the static extension tables supply the rest; each entry recovers the wrapper from
 * plugin_data and forwards to a member or to the GUI object. Parameters are indexed once at
 * construction, each with a CLAP id and an entry in an id table sorted for lookup. Host values
 * arrive through process or flush and are applied at their sample offsets. Changes made inside the
 * plug-in reach the listener callbacks, pass through the lock-free queue and leave as output
 * events at the next process or flush. Work that needs the host's main thread is marked with
 * atomic flags and carried out in onMainThread after request_callback.
 */
#include "host/clap/ClapPluginWrapper.h"

#include "host/clap/ScopedMessageThreadLock.h"

#include "processor/TrellCheckedState.h"
#include "processor/WellFormedText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenfold::trell::host
{
namespace
{
// The wrapper delivering a host value on this thread: the processor's notification for that value
// is not sent back to the host.
thread_local const ClapPluginWrapper* currentSettingWrapper = nullptr;

// Set while this thread runs a process call; the host must not be asked to flush from there.
thread_local bool inProcessCall = false;

// The constructor stores this wrapper in plugin_data, so each callback recovers it with a single
// cast.
ClapPluginWrapper& wrapperOf (const clap_plugin_t* plugin)
{
    return *static_cast<ClapPluginWrapper*> (plugin->plugin_data);
}

// Returns null when the host has no get_extension or does not know the id.
template <typename Extension>
const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}

// Zero-fills the whole buffer before copying, so the text is terminated and unused bytes hold no
// leftover data. A zero size writes nothing.
void copyText (const juce::String& text, char* destination, size_t size)
{
    if (size == 0)
        return;
    std::memset (destination, 0, size);
    text.copyToUTF8 (destination, size);
}

// Each entry checks the host's out-pointers for null and returns false instead of dereferencing
// them.
constexpr clap_plugin_params_t paramsExtension {
    [] (const clap_plugin_t* p) { return wrapperOf (p).getParameterCount(); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    { return info != nullptr && wrapperOf (p).getParameterInfo (index, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    { return value != nullptr && wrapperOf (p).getParameterValue (id, *value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    { return display != nullptr && wrapperOf (p).parameterValueToText (id, value, display, size); },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    { return display != nullptr && value != nullptr && wrapperOf (p).parameterTextToValue (id, display, *value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { wrapperOf (p).flushParameters (in, out); },
};

constexpr clap_plugin_audio_ports_t audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) { return wrapperOf (p).getAudioPortCount (isInput); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return info != nullptr && wrapperOf (p).getAudioPortInfo (index, isInput, *info); },
};

constexpr clap_plugin_latency_t latencyExtension {
    [] (const clap_plugin_t* p) { return wrapperOf (p).getLatency(); },
};

constexpr clap_plugin_state_t stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return wrapperOf (p).stateSave (stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return wrapperOf (p).stateLoad (stream); },
};

ClapPluginGui& guiOf (const clap_plugin_t* plugin)
{
    return wrapperOf (plugin).getGui();
}

// Calls go to the wrapper's ClapPluginGui. getExtension hands this table out only when the
// processor has an editor.
constexpr clap_plugin_gui_t guiExtension {
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    { return guiOf (p).isApiSupported (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        // The preferred API is always the platform's embedded window, never a floating one.
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = ClapPluginGui::windowApi();
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { return guiOf (p).create (api, isFloating); },
    [] (const clap_plugin_t* p) { guiOf (p).destroy(); },
    [] (const clap_plugin_t* p, double scale) { return guiOf (p).setScale (scale); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && guiOf (p).getSize (*width, *height); },
    [] (const clap_plugin_t* p) { return guiOf (p).canResize(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    { return hints != nullptr && guiOf (p).getResizeHints (*hints); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && guiOf (p).adjustSize (*width, *height); },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) { return guiOf (p).setSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window)
    { return window != nullptr && guiOf (p).setParent (*window); },
    // Floating windows are not offered, so there is nothing to stay above or to title.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return guiOf (p).show(); },
    [] (const clap_plugin_t* p) { return guiOf (p).hide(); },
};
} // namespace

// stateLimit is the smaller of the caller's limit and maxStateBytes.
ClapPluginWrapper::ClapPluginWrapper (const clap_host_t* hostToUse, const clap_plugin_descriptor_t& descriptor,
                                      std::unique_ptr<juce::AudioProcessor> processorToWrap, uint64_t stateSizeLimit)
    : clapHost (hostToUse)
    , processor (std::move (processorToWrap))
    , stateLimit (std::min (stateSizeLimit, maxStateBytes))
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return wrapperOf (p).init(); };
    // Deletes the whole wrapper, including any class derived from it, so the plug-in pointer must
    // not be used after this call.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &wrapperOf (p); };
    plugin.activate = [] (const clap_plugin_t* p, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
    { return wrapperOf (p).activate (sampleRate, minFrames, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { wrapperOf (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return wrapperOf (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { wrapperOf (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { wrapperOf (p).reset(); };
    // A null process block is reported as an error instead of being dereferenced.
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? wrapperOf (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return wrapperOf (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { wrapperOf (p).onMainThread(); };

    // The GUI object exists from construction on, so the gui table always has a target. It looks
    // up the host's side only in init.
    gui = std::make_unique<ClapPluginGui> (clapHost, *processor);
    // Every bus is enabled before any channel count is read, so the ports reported to the host and
    // the channels bound in process cover all of them.
    processor->enableAllBuses();

    const auto& all = processor->getParameters();
    parameters.reserve ((size_t) all.size());
    for (int index = 0; index < all.size(); ++index)
    {
        auto* parameter = all[index];
        Parameter entry;
        entry.parameter = parameter;
        // A parameter with a string id gets that id's hash; any other parameter gets its index in
        // the processor's list.
        entry.id = parameterIdFor (*parameter, index);
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            entry.range = ranged->getNormalisableRange();
            // Only discrete and boolean ranged parameters travel in plain units. All others use
            // the normalised 0..1 value.
            entry.plainUnits = parameter->isDiscrete() || parameter->isBoolean();
        }
        // Pairs each id with its position in parameters. The sort below makes the table ready for
        // binary search in findParameter.
        parameterIndexById.emplace_back (entry.id, parameters.size());
        parameters.push_back (entry);
    }
    std::sort (parameterIndexById.begin(), parameterIndexById.end());
    // Two parameter identifiers with one hash would make one of them unreachable.
    jassert (std::adjacent_find (parameterIndexById.begin(), parameterIndexById.end(),
                                 [] (const auto& a, const auto& b) { return a.first == b.first; })
             == parameterIndexById.end());

    // One gesture flag per parameter, indexed like parameters. The listener is added last, so no
    // callback arrives before the tables are complete.
    inGesture = std::make_unique<std::atomic<bool>[]> (parameters.size());
    processor->addListener (this);
}

// If the host destroys a plug-in that is still active, the plug-in is deactivated first, so
// releaseResources still runs.
ClapPluginWrapper::~ClapPluginWrapper()
{
    if (active.load())
        deactivate();

    // The editor and the processor's timers run on JUCE's message thread; it must not be inside
    // them while they go. A host may destroy the plug-in with its editor still open.
    const ScopedMessageThreadLock lock;
    // Order matters. The editor refers to the processor, and the listener must be removed before
    // the processor it is registered on is destroyed.
    gui.reset();
    processor->removeListener (this);
    processor.reset();
}

clap_id ClapPluginWrapper::parameterIdFor (const juce::AudioProcessorParameter& parameter, int index)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return static_cast<clap_id> (withId->paramID.hashCode());
    return static_cast<clap_id> (index);
}

// Binary search over the sorted id table. An unknown id gives null.
const ClapPluginWrapper::Parameter* ClapPluginWrapper::findParameter (clap_id id) const noexcept
{
    const auto found = std::lower_bound (parameterIndexById.begin(), parameterIndexById.end(), id,
                                         [] (const auto& entry, clap_id wanted) { return entry.first < wanted; });
    if (found == parameterIndexById.end() || found->first != id)
        return nullptr;
    return &parameters[found->second];
}

const ClapPluginWrapper::Parameter*
    ClapPluginWrapper::findParameter (const clap_event_param_value_t& event) const noexcept
{
    // A cookie is followed only when it points exactly at an element of parameters. If each entry
    // took 40 bytes, with 10 entries only offsets 0, 40, ..., 360 would pass. A pointer below the
    // array wraps to a huge unsigned offset and fails the range test; anything else falls back to
    // the id.
    if (event.cookie != nullptr)
    {
        // Only a cookie this wrapper handed out is followed.
        const auto offset =
            reinterpret_cast<uintptr_t> (event.cookie) - reinterpret_cast<uintptr_t> (parameters.data());
        if (offset < parameters.size() * sizeof (Parameter) && offset % sizeof (Parameter) == 0)
            return &parameters[offset / sizeof (Parameter)];
    }
    return findParameter (event.param_id);
}

// Plain-unit parameters are converted through their range; for example, a linear range 0..4 at
// normalised 0.5 reports 2.0 to the host. Other parameters pass the normalised value unchanged.
double ClapPluginWrapper::toClapValue (const Parameter& p, float normalised) const noexcept
{
    return p.plainUnits ? (double) p.range.convertFrom0to1 (normalised) : (double) normalised;
}

// The inverse of toClapValue. A plain host value is normalised through the range; other values
// pass through as float.
float ClapPluginWrapper::fromClapValue (const Parameter& p, double clapValue) const noexcept
{
    const auto value = static_cast<float> (clapValue);
    return p.plainUnits ? p.range.convertTo0to1 (value) : value;
}

//==============================================================================
bool ClapPluginWrapper::init()
{
    // The host's extensions are looked up here rather than in the constructor, since the host may
    // answer only from init on. A missing extension stays null and disables the matching
    // notifications.
    hostParams = hostExtension<clap_host_params_t> (clapHost, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (clapHost, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (clapHost, CLAP_EXT_STATE);
    gui->init();
    return true;
}

// Refuses a second activation, a rate that is not finite and positive, and a zero maximum block.
// The processor is prepared for at most maxProcessorBlock frames, and process cuts larger host
// blocks into slices of that size.
bool ClapPluginWrapper::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (active.load() || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0)
        return false;

    preparedBlockSize = std::min (maxFrames, maxProcessorBlock);
    numInputChannels = processor->getTotalNumInputChannels();
    numOutputChannels = processor->getTotalNumOutputChannels();
    // JUCE processes inputs and outputs in one buffer, so it needs as many channels as the larger
    // side; for example, 2 inputs and 6 outputs give 6.
    numBufferChannels = std::max (numInputChannels, numOutputChannels);

    // Scratch holds, for one slice, the channels that have no host output buffer.
    scratch.setSize (numBufferChannels, (int) preparedBlockSize);
    scratch.clear();
    inputPointers.assign ((size_t) numInputChannels, nullptr);
    outputPointers.assign ((size_t) numOutputChannels, nullptr);
    sliceChannels.assign ((size_t) numBufferChannels, nullptr);
    // MIDI reaches the processor as an empty buffer, cleared for each slice; its storage is
    // reserved here rather than on the audio thread.
    midi.ensureSize (256);

    processor->setRateAndBufferSizeDetails (sampleRate, (int) preparedBlockSize);
    processor->prepareToPlay (sampleRate, (int) preparedBlockSize);
    // Set last, so process never sees the plug-in as active before the processor is prepared.
    active.store (true);
    return true;
}

void ClapPluginWrapper::deactivate()
{
    // The exchange makes a repeated call, such as the one from the destructor, do nothing.
    if (! active.exchange (false))
        return;
    processor->releaseResources();
}

// There is nothing to start beyond activation; processing is refused while the plug-in is
// inactive.
bool ClapPluginWrapper::startProcessing()
{
    return active.load();
}

void ClapPluginWrapper::stopProcessing() {}

void ClapPluginWrapper::reset()
{
    processor->reset();
}

const void* ClapPluginWrapper::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0 && processor->hasEditor())
        return &guiExtension;
    return nullptr;
}

void ClapPluginWrapper::onMainThread()
{
    // Each flag is cleared by exchange before its action runs. A request made in the meantime
    // therefore finds the flag clear and schedules another callback.
    if (auto* params = hostParams.load(); rescanValuesPending.exchange (false) && params != nullptr)
        params->rescan (clapHost, CLAP_PARAM_RESCAN_VALUES);

    if (latencyChangePending.exchange (false))
    {
        // Latency may only change while inactive; an active plug-in asks to be restarted.
        if (active.load())
            clapHost->request_restart (clapHost);
        else if (hostLatency != nullptr)
            hostLatency->changed (clapHost);
    }

    // Tells the host that state outside the parameters changed.
    if (stateDirtyPending.exchange (false) && hostState != nullptr)
        hostState->mark_dirty (clapHost);
}

void ClapPluginWrapper::requestMainThreadCallback()
{
    // Without a request_callback from the host, the request is silently dropped.
    if (clapHost != nullptr && clapHost->request_callback != nullptr)
        clapHost->request_callback (clapHost);
}

//==============================================================================
void ClapPluginWrapper::bindAudio (const clap_process_t& process)
{
    // Pointers from the previous block are cleared first, so a port the host leaves out now reads
    // as null.
    std::fill (inputPointers.begin(), inputPointers.end(), nullptr);
    std::fill (outputPointers.begin(), outputPointers.end(), nullptr);

    // Host ports follow the processor's buses one to one; a port the host leaves without buffers
    // reads as silence and writes into scratch.
    const auto bind = [this] (bool isInput, const clap_audio_buffer_t* buffers, uint32_t count, auto& pointers)
    {
        // first is the bus's offset in the flattened channel list; for example, buses of 2 and 1
        // channels map to channels 0-1 and 2.
        int first = 0;
        for (int bus = 0; bus < processor->getBusCount (isInput); ++bus)
        {
            const auto width = processor->getChannelCountOfBus (isInput, bus);
            if (buffers != nullptr && (uint32_t) bus < count && buffers[bus].data32 != nullptr)
            {
                const auto& buffer = buffers[bus];
                // Channels beyond those the host's buffer carries stay null.
                for (int ch = 0; ch < width && (uint32_t) ch < buffer.channel_count; ++ch)
                    pointers[(size_t) (first + ch)] = buffer.data32[ch];
            }
            first += width;
        }
    };
    bind (true, process.audio_inputs, process.audio_inputs_count, inputPointers);
    bind (false, process.audio_outputs, process.audio_outputs_count, outputPointers);
}

// Builds a JUCE buffer over host memory for one slice. Each channel is processed in the host's
// output buffer when there is one, and in scratch otherwise. Inputs are copied in first, or zeroed
// when missing, and the copy is skipped when the host processes in place.
void ClapPluginWrapper::processSlice (uint32_t start, uint32_t length)
{
    if (length == 0)
        return;

    for (int ch = 0; ch < numBufferChannels; ++ch)
    {
        const auto index = (size_t) ch;
        float* destination = ch < numOutputChannels && outputPointers[index] != nullptr ? outputPointers[index] + start
                                                                                        : scratch.getWritePointer (ch);
        if (ch < numInputChannels)
        {
            const float* source = inputPointers[index] != nullptr ? inputPointers[index] + start : nullptr;
            if (source == nullptr)
                std::fill (destination, destination + length, 0.0f);
            else if (source != destination)
                std::copy (source, source + length, destination);
        }
        sliceChannels[index] = destination;
    }

    // The buffer refers to the slice's memory rather than copying it.
    juce::AudioBuffer<float> buffer (sliceChannels.data(), numBufferChannels, (int) length);
    midi.clear();
    // A suspended processor produces silence for the slice.
    if (processor->isSuspended())
        buffer.clear();
    else
        processor->processBlock (buffer, midi);
}

clap_process_status ClapPluginWrapper::process (const clap_process_t& process)
{
    if (! active.load())
        return CLAP_PROCESS_ERROR;

    const juce::ScopedNoDenormals noDenormals;
    // Marks the thread so queueChange does not request a flush from inside process; the queue is
    // drained at the end of the block instead.
    const juce::ScopedValueSetter<bool> markProcessCall (inProcessCall, true);

    bindAudio (process);

    const auto frames = process.frames_count;
    // A missing event list counts as no events.
    const auto eventCount = process.in_events != nullptr ? process.in_events->size (process.in_events) : 0u;
    uint32_t position = 0;

    // Events split the block, so each value takes effect at its own sample.
    const auto processUpTo = [&] (uint32_t end)
    {
        while (position < end)
        {
            // For example, with preparedBlockSize 512, an event at frame 1200 is preceded by
            // slices of 512, 512 and 176 frames.
            const auto length = std::min (end - position, preparedBlockSize);
            processSlice (position, length);
            position += length;
        }
    };

    for (uint32_t i = 0; i < eventCount; ++i)
    {
        const auto* header = process.in_events->get (process.in_events, i);
        if (header == nullptr)
            continue;
        // Event times past the block are clamped to its end. An event no later than the current
        // position applies at once, because processUpTo then does nothing.
        processUpTo (std::min (header->time, frames));
        applyHostEvent (*header);
    }
    processUpTo (frames);

    // Changes queued during the block, including those the processor itself made, go out with this
    // block's output events.
    drainParameterChanges (process.out_events);
    return CLAP_PROCESS_CONTINUE;
}

//==============================================================================
void ClapPluginWrapper::applyHostEvent (const clap_event_header_t& header)
{
    // Only core-space parameter value events, large enough to be read as one, are applied. Every
    // other event is skipped.
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE
        || header.size < sizeof (clap_event_param_value_t))
        return;
    applyHostParameterValue (reinterpret_cast<const clap_event_param_value_t&> (header));
}

void ClapPluginWrapper::applyHostParameterValue (const clap_event_param_value_t& event)
{
    // Unknown parameters and non-finite values are ignored. A value equal to the current one is
    // skipped, so no notification goes out for it.
    const auto* entry = findParameter (event);
    if (entry == nullptr || ! std::isfinite (event.value))
        return;

    auto& parameter = *entry->parameter;
    const auto value = fromClapValue (*entry, event.value);
    if (juce::exactlyEqual (value, parameter.getValue()))
        return;

    // A parameter with the host hook applies the value and flags its notification as the host's
    // itself (holding it back while the plug-in is active); only one without it is set and
    // announced here.
    if (parameter.setValueFromHost (value, active.load()))
        return;

    // The thread-local marker makes this wrapper's own listener treat the resulting notification
    // as an echo, so the host's value is not sent back to it.
    parameter.setValue (value);
    const juce::ScopedValueSetter<const ClapPluginWrapper*> delivering (currentSettingWrapper, this);
    parameter.sendValueChangedMessageToListeners (value);
}

bool ClapPluginWrapper::isEchoOfHostValue() const noexcept
{
    // True while this wrapper is delivering a host value on this thread, or while JUCE flags a
    // host parameter change.
    return currentSettingWrapper == this || juce::inHostParameterChange;
}

// Turns a change made inside the plug-in into a queued event in host units. Outside a gesture, the
// value carries its own begin and end, so a single programmatic change reaches the host as one
// complete edit.
void ClapPluginWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (isEchoOfHostValue() || index < 0 || (size_t) index >= parameters.size())
        return;

    const auto& entry = parameters[(size_t) index];
    ClapParameterChange change;
    change.paramId = entry.id;
    change.plainValue = toClapValue (entry, newValue);
    change.parts = ClapParameterChange::value;
    if (! inGesture[(size_t) index].load())
        change.parts |= ClapParameterChange::beginGesture | ClapParameterChange::endGesture;
    queueChange (change);
}

void ClapPluginWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // The exchange makes a repeated begin send nothing. Likewise, an end without a matching begin
    // is dropped.
    if (index < 0 || (size_t) index >= parameters.size() || inGesture[(size_t) index].exchange (true))
        return;
    queueChange ({ parameters[(size_t) index].id, ClapParameterChange::beginGesture, 0.0 });
}

void ClapPluginWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index < 0 || (size_t) index >= parameters.size() || ! inGesture[(size_t) index].exchange (false))
        return;
    queueChange ({ parameters[(size_t) index].id, ClapParameterChange::endGesture, 0.0 });
}

void ClapPluginWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Only latency and non-parameter state changes are handled. A callback is requested only when
    // a flag goes from clear to set, so a burst of changes costs one request.
    if (isEchoOfHostValue())
        return;

    auto needsCallback = false;
    if (details.latencyChanged)
        needsCallback = ! latencyChangePending.exchange (true);
    if (details.nonParameterStateChanged)
        needsCallback = ! stateDirtyPending.exchange (true) || needsCallback;
    if (needsCallback)
        requestMainThreadCallback();
}

void ClapPluginWrapper::queueChange (const ClapParameterChange& change)
{
    // A full queue loses this change. Only the first loss since the last rescan requests a
    // callback; repeated losses just keep the rescan pending.
    if (! toHost.push (change))
    {
        // The host lost track of some values; have it read all of them again.
        if (! rescanValuesPending.exchange (true))
            requestMainThreadCallback();
        return;
    }

    // Outside process, the host is asked to flush so the change arrives without waiting for audio.
    // Inside process, the queue is drained at the end of the block anyway.
    if (auto* params = hostParams.load(); ! inProcessCall && params != nullptr)
        params->request_flush (clapHost);
}

bool ClapPluginWrapper::pushChangeEvents (const clap_output_events_t& out, ClapParameterChange& change)
{
    // Sends what is left of the change; parts the host took are cleared, so a full host list
    // resumes at the right part on the next call.
    if ((change.parts & ClapParameterChange::beginGesture) != 0)
    {
        clap_event_param_gesture_t gesture {};
        gesture.header = { sizeof (gesture), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0 };
        gesture.param_id = change.paramId;
        if (! out.try_push (&out, &gesture.header))
            return false;
        change.parts &= (uint8_t) ~ClapParameterChange::beginGesture;
    }
    if ((change.parts & ClapParameterChange::value) != 0)
    {
        clap_event_param_value_t value {};
        value.header = { sizeof (value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        value.param_id = change.paramId;
        value.cookie = nullptr;
        // Minus one is the wildcard, so the value applies to the parameter as a whole, not to a
        // single note, port, channel or key.
        value.note_id = -1;
        value.port_index = -1;
        value.channel = -1;
        value.key = -1;
        value.value = change.plainValue;
        if (! out.try_push (&out, &value.header))
            return false;
        change.parts &= (uint8_t) ~ClapParameterChange::value;
    }
    if ((change.parts & ClapParameterChange::endGesture) != 0)
    {
        clap_event_param_gesture_t gesture {};
        gesture.header = { sizeof (gesture), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_END, 0 };
        gesture.param_id = change.paramId;
        if (! out.try_push (&out, &gesture.header))
            return false;
        change.parts &= (uint8_t) ~ClapParameterChange::endGesture;
    }
    return true;
}

void ClapPluginWrapper::drainParameterChanges (const clap_output_events_t* out)
{
    // A change the host's list could not fully take is carried over and finished first, before
    // anything newer, so events keep their order and no part is sent twice.
    if (out == nullptr || out->try_push == nullptr)
        return;

    if (hasCarriedChange)
    {
        if (! pushChangeEvents (*out, carriedChange))
            return;
        hasCarriedChange = false;
    }

    ClapParameterChange change;
    while (toHost.pop (change))
    {
        if (! pushChangeEvents (*out, change))
        {
            carriedChange = change;
            hasCarriedChange = true;
            return;
        }
    }
}

//==============================================================================
uint32_t ClapPluginWrapper::getParameterCount() const
{
    return (uint32_t) parameters.size();
}

bool ClapPluginWrapper::getParameterInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= parameters.size())
        return false;

    const auto& entry = parameters[index];
    const auto& parameter = *entry.parameter;
    info = {};
    info.id = entry.id;
    // The cookie is the entry's address, which findParameter accepts back as a shortcut. It stays
    // valid because parameters is filled only in the constructor.
    info.cookie = const_cast<Parameter*> (&entry);
    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (parameter.isDiscrete() || parameter.isBoolean())
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (&parameter == processor->getBypassParameter())
        info.flags |= CLAP_PARAM_IS_BYPASS;
    // JUCE shortens the name to fit the field, and copyText zero-fills and terminates it.
    copyText (parameter.getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    // The reported range is the plain range for plain-unit parameters and 0..1 otherwise, matching
    // toClapValue.
    info.min_value = entry.plainUnits ? (double) entry.range.start : 0.0;
    info.max_value = entry.plainUnits ? (double) entry.range.end : 1.0;
    info.default_value = toClapValue (entry, parameter.getDefaultValue());
    return true;
}

bool ClapPluginWrapper::getParameterValue (clap_id id, double& value) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr)
        return false;
    value = toClapValue (*entry, entry->parameter->getValue());
    return true;
}

bool ClapPluginWrapper::parameterValueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr || size == 0 || ! std::isfinite (value))
        return false;
    // The host may ask about any value. It is converted to normalised form and clamped to 0..1
    // before formatting, so an out-of-range plain value shows as the nearest end.
    const auto normalised = juce::jlimit (0.0f, 1.0f, fromClapValue (*entry, value));
    copyText (entry->parameter->getText (normalised, (int) size - 1), display, size);
    return true;
}

bool ClapPluginWrapper::parameterTextToValue (clap_id id, const char* display, double& value) const
{
    const auto* entry = findParameter (id);
    // Malformed host text is refused before it becomes a string, which would read past its end.
    if (entry == nullptr || ! text::isWellFormedUtf8 (display))
        return false;
    const auto normalised = entry->parameter->getValueForText (juce::String::fromUTF8 (display));
    // A parse result that is not finite is refused.
    if (! std::isfinite (normalised))
        return false;
    value = toClapValue (*entry, normalised);
    return true;
}

void ClapPluginWrapper::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // Applies incoming host values and then sends queued changes: the same two steps process takes
    // around its audio, but without any audio. An input list missing either function is skipped.
    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* header = in->get (in, i))
                applyHostEvent (*header);
    }
    drainParameterChanges (out);
}

//==============================================================================
uint32_t ClapPluginWrapper::getAudioPortCount (bool isInput) const
{
    return (uint32_t) processor->getBusCount (isInput);
}

bool ClapPluginWrapper::getAudioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    // Port ids are the bus indices, and only bus 0 is flagged as main. A port type is given only
    // for 1 or 2 channels; other widths leave it null.
    const auto* bus = processor->getBus (isInput, (int) index);
    if (bus == nullptr)
        return false;

    info = {};
    info.id = index;
    copyText (bus->getName(), info.name, sizeof (info.name));
    info.flags = index == 0 ? (uint32_t) CLAP_AUDIO_PORT_IS_MAIN : 0u;
    info.channel_count = (uint32_t) bus->getNumberOfChannels();
    info.port_type = info.channel_count == 1 ? CLAP_PORT_MONO : info.channel_count == 2 ? CLAP_PORT_STEREO : nullptr;

    // The main input and output share their buffers when the host processes in place.
    const auto* opposite = processor->getBus (! isInput, 0);
    // For example, a stereo main input and a stereo main output form an in-place pair; a mono
    // input with a stereo output does not.
    info.in_place_pair =
        index == 0 && opposite != nullptr && opposite->getNumberOfChannels() == bus->getNumberOfChannels()
            ? 0u
            : CLAP_INVALID_ID;
    return true;
}

uint32_t ClapPluginWrapper::getLatency() const
{
    // A negative latency from the processor is reported as 0.
    return (uint32_t) std::max (0, processor->getLatencySamples());
}

//==============================================================================
bool ClapPluginWrapper::stateSave (const clap_ostream_t* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    // The processor is serialised into the shared chunk under stateLock. The chunk is then written
    // in as many calls as the stream needs; a write that returns 0, an error, or more than was
    // offered fails the save.
    const juce::ScopedLock lock (stateLock);
    stateChunk.reset();
    processor->getStateInformation (stateChunk);

    const auto* data = static_cast<const char*> (stateChunk.getData());
    const auto size = (uint64_t) stateChunk.getSize();
    uint64_t written = 0;
    while (written < size)
    {
        const auto remaining = size - written;
        const auto result = stream->write (stream, data + written, remaining);
        if (result < 1 || (uint64_t) result > remaining)
            return false;
        written += (uint64_t) result;
    }
    return true;
}

bool ClapPluginWrapper::stateLoad (const clap_istream_t* stream)
{
    if (processor == nullptr || stream == nullptr || stream->read == nullptr)
        return false;

    // The whole stream is read into the chunk under the lock. Reads larger than requested, a total
    // beyond stateLimit, and an empty state are all refused.
    bool accepted = false;
    {
        const juce::ScopedLock lock (stateLock);
        stateChunk.reset();

        char piece[4096];
        for (;;)
        {
            const auto result = stream->read (stream, piece, sizeof (piece));
            // A read of zero bytes ends the stream.
            if (result == 0)
                break;
            if (result < 0 || result > (int64_t) sizeof (piece))
                return false;
            // Stop at the limit rather than reading an endless stream into memory.
            if (stateChunk.getSize() + (uint64_t) result > stateLimit)
                return false;
            stateChunk.append (piece, (size_t) result);
        }

        if (stateChunk.isEmpty())
            return false;

        // Only a processor that can refuse a state gets one from the host, so the host learns of
        // a refusal instead of the settings being reset.
        auto* checked = dynamic_cast<quenfold::trell::processor::TrellCheckedState*> (processor.get());
        if (checked == nullptr)
            return false;

        // The host set these values itself; it is told to read them again, not sent 83 edits.
        const juce::ScopedValueSetter<const ClapPluginWrapper*> delivering (currentSettingWrapper, this);
        // The checked setter reports whether the processor accepted the state. With the marker
        // set, any parameter notifications it triggers are treated as echoes.
        accepted = checked->setStateInformationChecked (stateChunk.getData(), (int) stateChunk.getSize());
    }

    // The rescan is sent after the lock is released, and only when the state was accepted.
    if (auto* params = hostParams.load(); accepted && params != nullptr)
        params->rescan (clapHost, CLAP_PARAM_RESCAN_VALUES);
    return accepted;
}
} // namespace quenfold::trell::host
