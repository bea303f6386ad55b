/*
 * Stands in for a CLAP host in tests. TestHost fills the host structure and its params, latency,
 * state and gui tables with callbacks that count or record each plug-in request, and the other
 * classes wrap the event lists, streams and audio buffers a plug-in reads during process and state
 * calls. Every class stores this in the structure's context field and recovers itself from it in
 * static callbacks, so each object must stay at one address while the plug-in holds its pointer,
 * which is why copying is deleted throughout.
 */
#pragma once

// A small CLAP host for tests: the host callbacks with what the plug-in asked of them, event lists,
// streams and audio blocks built the way a host hands them over.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{
// Counters and the rescan list are plain members that the test reads after a call; only resize
// requests are locked, since that callback may come from another thread.
class TestHost
{
public:
    TestHost()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Velmora test host";
        host.vendor = "Quenfold";
        host.url = "";
        host.version = "1.0.0";
        // Answers with the host's own tables: params only while offerParams is true, latency,
        // state and gui always, and nullptr for any other id.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = of (h);
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return self.offerParams ? &self.params : nullptr;
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                return &self.latency;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &self.state;
            if (std::strcmp (id, CLAP_EXT_GUI) == 0)
                return &self.gui;
            return nullptr;
        };
        // Restart and callback requests are only counted, so any on-main-thread call a plug-in
        // asks for is left to the test.
        host.request_restart = [] (const clap_host_t* h) { ++of (h).restartRequests; };
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { ++of (h).callbackRequests; };

        // Each rescan keeps its flags in arrival order; clear is accepted and ignored.
        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) { of (h).rescans.push_back (flags); };
        params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [] (const clap_host_t* h) { ++of (h).flushRequests; };
        latency.changed = [] (const clap_host_t* h) { ++of (h).latencyChanges; };
        state.mark_dirty = [] (const clap_host_t* h) { ++of (h).dirtyMarks; };

        gui.resize_hints_changed = [] (const clap_host_t*) {};
        // A plug-in may ask from any thread.
        gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = of (h);
            const std::scoped_lock lock (self.guiMutex);
            self.resizeRequests.emplace_back (width, height);
            return true;
        };
        gui.request_show = [] (const clap_host_t*) { return false; };
        gui.request_hide = [] (const clap_host_t*) { return false; };
        gui.closed = [] (const clap_host_t*, bool) {};
    }

    TestHost (const TestHost&) = delete;
    TestHost& operator= (const TestHost&) = delete;

    const clap_host_t* get() const { return &host; }

    // Returns every recorded resize and empties the list in one locked step, so a request arriving
    // meanwhile lands in this result or the next one, never lost.
    std::vector<std::pair<uint32_t, uint32_t>> takeResizeRequests()
    {
        const std::scoped_lock lock (guiMutex);
        return std::exchange (resizeRequests, {});
    }

    // Read at the moment the plug-in asks for an extension, so it must be set before that lookup.
    bool offerParams = true;
    std::vector<clap_param_rescan_flags> rescans;
    int flushRequests = 0;
    int callbackRequests = 0;
    int restartRequests = 0;
    int latencyChanges = 0;
    int dirtyMarks = 0;

private:
    static TestHost& of (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }

    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_latency_t latency {};
    clap_host_state_t state {};
    clap_host_gui_t gui {};
    std::mutex guiMutex;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
};

// Parameter value events in time order, as a host passes them in.
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) { return (uint32_t) of (l).events.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        {
            auto& stored = of (l).events;
            return index < stored.size() ? &stored[index].header : nullptr;
        };
    }

    InputEvents (const InputEvents&) = delete;
    InputEvents& operator= (const InputEvents&) = delete;

    // Appends without sorting, so calls must come in ascending time. Note, port, channel and key
    // are -1, the CLAP wildcard, so the value applies to the parameter as a whole. Returns the
    // list for chaining, as in value (0, id, 0.5).value (32, id, 1.0).
    InputEvents& value (uint32_t time, clap_id id, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID)
    {
        clap_event_param_value_t event {};
        event.header = { sizeof (event), time, space, CLAP_EVENT_PARAM_VALUE, 0 };
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        events.push_back (event);
        return *this;
    }

    const clap_input_events_t* get() const { return &list; }

private:
    static InputEvents& of (const clap_input_events_t* l) { return *static_cast<InputEvents*> (l->ctx); }

    // get hands out pointers into this vector, so all events should be added before the list goes
    // to the plug-in.
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list {};
};

// What the plug-in sends to the host; refuses events beyond its capacity like a full host queue.
class OutputEvents
{
public:
    struct Event
    {
        uint16_t type;
        clap_id paramId;
        double value;
    };

    explicit OutputEvents (size_t capacityToUse = 100000)
        : capacity (capacityToUse)
    {
        list.ctx = this;
        // Refuses with false, recording nothing, once capacity events are stored or when the event
        // is outside the core space. A parameter value keeps its id and value, a gesture begin or
        // end its id with value 0, any other type only its type. With capacity 2 the third push
        // returns false and events keeps two entries.
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
        {
            auto& self = *static_cast<OutputEvents*> (l->ctx);
            if (self.events.size() >= self.capacity || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return false;
            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto& e = *reinterpret_cast<const clap_event_param_value_t*> (header);
                self.events.push_back ({ header->type, e.param_id, e.value });
            }
            else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto& e = *reinterpret_cast<const clap_event_param_gesture_t*> (header);
                self.events.push_back ({ header->type, e.param_id, 0.0 });
            }
            else
            {
                self.events.push_back ({ header->type, 0, 0.0 });
            }
            return true;
        };
    }

    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    const clap_output_events_t* get() const { return &list; }

    std::vector<Event> events;
    size_t capacity;

private:
    clap_output_events_t list {};
};

// Hands out a text in pieces of a fixed size; optionally fails, over-delivers or never ends.
class InputStream
{
public:
    enum class Mode
    {
        normal,
        failAfterFirstPiece,
        answerMoreThanAsked,
        endless
    };

    explicit InputStream (std::string dataToRead, size_t pieceSizeToUse = SIZE_MAX, Mode modeToUse = Mode::normal)
        : data (std::move (dataToRead))
        , pieceSize (pieceSizeToUse)
        , mode (modeToUse)
    {
        stream.ctx = this;
        // In normal mode a read copies min(request, pieceSize, remaining) bytes and returns 0 once
        // the text is used up. With ten bytes, pieceSize 4 and requests of 100 the answers are 4,
        // 4, 2, then 0. reads counts every call, failing ones included.
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<InputStream*> (s->ctx);
            ++self.reads;
            // The first read still takes the normal path; the second and later return -1.
            if (self.mode == Mode::failAfterFirstPiece && self.reads > 1)
                return -1;
            // Writes nothing and claims one byte more than the buffer holds.
            if (self.mode == Mode::answerMoreThanAsked)
                return (int64_t) size + 1;
            // Never returns 0, so only a reader with its own limit stops.
            if (self.mode == Mode::endless)
            {
                std::memset (buffer, 'x', (size_t) size);
                self.delivered += size;
                return (int64_t) size;
            }
            const auto n = std::min<uint64_t> ({ size, (uint64_t) self.pieceSize, self.data.size() - self.position });
            std::memcpy (buffer, self.data.data() + self.position, (size_t) n);
            self.position += (size_t) n;
            self.delivered += n;
            return (int64_t) n;
        };
    }

    InputStream (const InputStream&) = delete;
    InputStream& operator= (const InputStream&) = delete;

    const clap_istream_t* get() const { return &stream; }

    uint64_t delivered = 0;
    int reads = 0;

private:
    std::string data;
    size_t pieceSize;
    Mode mode;
    size_t position = 0;
    clap_istream_t stream {};
};

// Collects what the plug-in writes, taking at most a fixed number of bytes per write; optionally
// refuses after a number of bytes.
class OutputStream
{
public:
    explicit OutputStream (size_t maxPerWriteToUse = SIZE_MAX, size_t refuseAfterToUse = SIZE_MAX)
        : maxPerWrite (maxPerWriteToUse)
        , refuseAfter (refuseAfterToUse)
    {
        stream.ctx = this;
        // refuseAfter is checked before a write, so the total can pass it: with maxPerWrite 4 and
        // refuseAfter 10, writes take 4, 4, 4 and the fourth returns -1 with twelve bytes kept.
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<OutputStream*> (s->ctx);
            if (self.data.size() >= self.refuseAfter)
                return -1;
            const auto n = std::min<uint64_t> (size, (uint64_t) self.maxPerWrite);
            self.data.append (static_cast<const char*> (buffer), (size_t) n);
            return (int64_t) n;
        };
    }

    OutputStream (const OutputStream&) = delete;
    OutputStream& operator= (const OutputStream&) = delete;

    const clap_ostream_t* get() const { return &stream; }

    std::string data;

private:
    size_t maxPerWrite;
    size_t refuseAfter;
    clap_ostream_t stream {};
};

// Stereo main input and output plus a stereo sidechain, in place or out of place.
class AudioBlock
{
public:
    // Every channel starts silent. In place, the output pointers are the main input's channels, so
    // output() reads what the plug-in wrote over the input and mainOut stays unused.
    AudioBlock (uint32_t framesToUse, bool inPlace)
        : frames (framesToUse)
    {
        for (auto* channels : { &mainIn, &mainOut, &side })
            channels->assign (2, std::vector<float> (frames, 0.0f));

        for (int ch = 0; ch < 2; ++ch)
        {
            inPointers[ch] = mainIn[(size_t) ch].data();
            outPointers[ch] = inPlace ? mainIn[(size_t) ch].data() : mainOut[(size_t) ch].data();
            sidePointers[ch] = side[(size_t) ch].data();
        }
        // Input port 0 is the main bus and port 1 the sidechain, each with two 32-bit channels,
        // zero latency and constant mask 0.
        inputs[0] = { inPointers, nullptr, 2, 0, 0 };
        inputs[1] = { sidePointers, nullptr, 2, 0, 0 };
        outputs[0] = { outPointers, nullptr, 2, 0, 0 };
    }

    AudioBlock (const AudioBlock&) = delete;
    AudioBlock& operator= (const AudioBlock&) = delete;

    // Builds a fresh structure over the same buffers each call; steady_time -1 tells the plug-in
    // no steady time is known.
    clap_process_t process (const clap_input_events_t* in, const clap_output_events_t* out)
    {
        clap_process_t p {};
        p.steady_time = -1;
        p.frames_count = frames;
        p.transport = nullptr;
        p.audio_inputs = inputs;
        p.audio_outputs = outputs;
        p.audio_inputs_count = 2;
        p.audio_outputs_count = 1;
        p.in_events = in;
        p.out_events = out;
        return p;
    }

    // ch must be 0 or 1 and i below frames; neither is checked.
    float input (int ch, uint32_t i) const { return inPointers[ch][i]; }
    float output (int ch, uint32_t i) const { return outPointers[ch][i]; }
    void setInput (int ch, uint32_t i, float v) { inPointers[ch][i] = v; }
    void setSidechain (int ch, uint32_t i, float v) { sidePointers[ch][i] = v; }

    const uint32_t frames;

private:
    std::vector<std::vector<float>> mainIn, mainOut, side;
    float* inPointers[2] {};
    float* outPointers[2] {};
    float* sidePointers[2] {};
    clap_audio_buffer_t inputs[2] {};
    clap_audio_buffer_t outputs[1] {};
};
} // namespace velmora::test
