// Loads the built CLAP module through its exported clap_entry, as a CLAP host does.
#include "host/X11HostWindow.h"
#include "support/ClapTestHost.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace velmora::test;

// The only id the factory creates a plug-in for; near-misses of it are checked one by one further
// down.
constexpr const char* pluginId = "com.quenfold.velmorachannelstrip";

// Walks up from the test executable's folder to the first one holding CMakeCache.txt and appends
// the module's build-relative path to it. If no such folder exists, the walk stops at the
// filesystem root, dlopen then fails, and the first test prints the path it tried.
juce::File builtModule()
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    while (! dir.isRoot() && ! dir.getChildFile ("CMakeCache.txt").existsAsFile())
        dir = dir.getParentDirectory();
    return dir.getChildFile (VELMORA_BUILD_RELATIVE_CLAP);
}

// The module stays loaded for the whole run: a host initialises an entry once.
struct Module
{
    // Any failure leaves the later pointers null instead of throwing. Each test then asserts on
    // the pointer it needs, so a broken module gives readable failures, not a crash. RTLD_NOW
    // resolves every symbol at load time, and RTLD_LOCAL keeps the module's symbols out of the
    // global namespace.
    Module()
    {
        const auto path = builtModule().getFullPathName().toStdString();
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        // The factory is requested only after init succeeds, because CLAP requires init before
        // get_factory.
        if (entry != nullptr && entry->init (path.c_str()))
            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    // A function-local static, built on first use and never unloaded, so entry->init runs once per
    // process however many tests call get().
    static Module& get()
    {
        static Module module;
        return module;
    }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

// One plug-in instance with the extensions a host uses.
struct Instance
{
    // Each step needs the one before it. If creation or init fails, the extension pointers stay
    // null and ready() reports false. host.get() hands the plug-in this Instance's own TestHost,
    // so its callbacks, such as rescans, are recorded per instance.
    Instance()
    {
        auto* factory = Module::get().factory;
        if (factory == nullptr)
            return;
        plugin = factory->create_plugin (factory, host.get(), pluginId);
        if (plugin == nullptr || ! plugin->init (plugin))
            return;
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        ports = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
    }

    // Deactivates before destroying, because CLAP requires a plug-in to be deactivated before
    // destroy.
    ~Instance()
    {
        if (plugin == nullptr)
            return;
        if (active)
            plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    bool ready() const { return params != nullptr && ports != nullptr && state != nullptr && latency != nullptr; }

    bool activate (double sampleRate, uint32_t maxFrames)
    {
        // activate is given a minimum of 1 and a maximum of maxFrames frames per block. Because &&
        // short-circuits, start_processing runs only after a successful activate, and active is
        // true only if both succeed.
        active = plugin->activate (plugin, sampleRate, 1, maxFrames) && plugin->start_processing (plugin);
        return active;
    }

    void deactivate()
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        active = false;
    }

    std::vector<clap_param_info_t> parameterInfos() const
    {
        // Sizes the vector from the plug-in's count and fills it in index order, so infos[i] is
        // host index i. A failed get_info is recorded as a failure, but its slot stays in place.
        std::vector<clap_param_info_t> infos (params->count (plugin));
        for (uint32_t i = 0; i < infos.size(); ++i)
            EXPECT_TRUE (params->get_info (plugin, i, &infos[i]));
        return infos;
    }

    TestHost host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    bool active = false;
};

// Writes a 997 Hz tone: a sine on the left, a cosine on the right and odd harmonics on the
// sidechain. offset is the block's first frame in the stream, so blocks given b x size continue
// one waveform. At 48 kHz, frame 48 of the first block has phase 2 x pi x 997 x 48 / 48000, about
// 6.26 rad.
void fillSine (AudioBlock& block, uint32_t offset, double sampleRate)
{
    for (uint32_t i = 0; i < block.frames; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 997.0 * (double) (offset + i) / sampleRate;
        block.setInput (0, i, (float) (0.5 * std::sin (phase)));
        block.setInput (1, i, (float) (0.4 * std::cos (phase)));
        block.setSidechain (0, i, (float) (0.3 * std::sin (3.0 * phase)));
        block.setSidechain (1, i, (float) (0.3 * std::sin (5.0 * phase)));
    }
}

bool outputIsFinite (const AudioBlock& block)
{
    // Checks both output channels of every frame for NaN or infinity.
    for (uint32_t i = 0; i < block.frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (! std::isfinite (block.output (ch, i)))
                return false;
    return true;
}

TEST (ClapModule, EntryAnswersThePluginFactoryOnly)
{
    auto& module = Module::get();
    // dlerror adds the loader's own reason to the message when dlopen failed.
    ASSERT_NE (module.handle, nullptr) << builtModule().getFullPathName() << ": " << dlerror();
    ASSERT_NE (module.entry, nullptr);
    EXPECT_EQ (module.entry->clap_version.major, CLAP_VERSION_MAJOR);
    EXPECT_EQ (module.entry->clap_version.minor, CLAP_VERSION_MINOR);
    EXPECT_EQ (module.entry->clap_version.revision, CLAP_VERSION_REVISION);
    ASSERT_NE (module.factory, nullptr);
    // An unknown factory id must give null; only the plug-in factory is offered.
    EXPECT_EQ (module.entry->get_factory ("clap.plugin-factory.nope"), nullptr);
}

TEST (ClapModule, FactoryAnswersTheSameDescriptorForEveryIndex)
{
    const auto* factory = Module::get().factory;
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->get_plugin_count (factory), 1u);

    const auto* first = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (first, nullptr);
    // Indexes past the single plug-in still answer the first descriptor, pointer for pointer.
    for (const uint32_t index : { 1u, 5u, 1000u })
        EXPECT_EQ (factory->get_plugin_descriptor (factory, index), first) << index;

    EXPECT_TRUE (clap_version_is_compatible (first->clap_version));
    EXPECT_EQ (first->clap_version.minor, CLAP_VERSION_MINOR);
    EXPECT_STREQ (first->id, pluginId);
    EXPECT_STREQ (first->name, "VelmoraChannelStrip");
    EXPECT_STREQ (first->vendor, "Quenfold");
    EXPECT_STREQ (first->version, "1.1.0");
    EXPECT_STREQ (first->description, "VelmoraChannelStrip");
    EXPECT_STREQ (first->manual_url, "");
    EXPECT_STREQ (first->support_url, "");
    ASSERT_NE (first->features, nullptr);
    std::vector<std::string> features;
    // features is a null-terminated array, so the walk stops at the first null entry.
    for (auto** f = first->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "equalizer", "compressor" }));
}

TEST (ClapModule, CreatesNothingForAnIdThatDiffersInAnyByte)
{
    const auto* factory = Module::get().factory;
    ASSERT_NE (factory, nullptr);
    TestHost host;
    // Covers an empty id, a truncation, an extra character, a trailing space, a case change and a
    // suffix, so matching must be exact.
    for (const char* wrongId : { "", "com.quenfold.velmorachannelstri", "com.quenfold.velmorachannelstripp",
                                 "com.quenfold.velmorachannelstrip ", "Com.quenfold.velmorachannelstrip",
                                 "com.quenfold.velmorachannelstrip.vst3" })
        EXPECT_EQ (factory->create_plugin (factory, host.get(), wrongId), nullptr) << '"' << wrongId << '"';
    // A null id must also give null.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), nullptr), nullptr);

    // The exact id still creates a plug-in that offers every extension this file uses, the GUI
    // included.
    Instance instance;
    ASSERT_NE (instance.plugin, nullptr);
    EXPECT_STREQ (instance.plugin->desc->id, pluginId);
    EXPECT_TRUE (instance.ready());
    EXPECT_NE (instance.plugin->get_extension (instance.plugin, CLAP_EXT_GUI), nullptr);
}

TEST (ClapModule, OffersStereoInputSidechainAndOutputPorts)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    auto* plugin = instance.plugin;
    // count(plugin, true) counts input ports: the main input and the sidechain. There is one
    // output.
    ASSERT_EQ (instance.ports->count (plugin, true), 2u);
    ASSERT_EQ (instance.ports->count (plugin, false), 1u);

    struct Expected
    {
        bool isInput;
        uint32_t index;
        const char* name;
        bool main;
    };
    for (const auto& expected : { Expected { true, 0, "Input", true }, Expected { true, 1, "Sidechain", false },
                                  Expected { false, 0, "Output", true } })
    {
        SCOPED_TRACE (expected.name);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (instance.ports->get (plugin, expected.index, expected.isInput, &info));
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, expected.main);
        // The main input pairs with output 0 for in-place processing; the sidechain has no
        // partner, so it reports CLAP_INVALID_ID.
        EXPECT_EQ (info.in_place_pair, expected.main ? 0u : CLAP_INVALID_ID);
    }
    clap_audio_port_info_t info {};
    // Index 2 is one past the last input port and must be refused.
    EXPECT_FALSE (instance.ports->get (plugin, 2, true, &info));
    EXPECT_EQ (instance.latency->get (plugin), 0u);
}

TEST (ClapModule, ActivatesAtEverySampleRateAndBlockSize)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    // Each rate and block size gets its own activate, process, reset and deactivate cycle on a
    // single instance, 28 cycles in all.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const uint32_t blockSize : { 1u, 2u, 31u, 64u, 512u, 4096u, 8192u })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize));
            ASSERT_TRUE (instance.activate (rate, blockSize));
            // A full block and a half block rounded up are processed: 31 gives 31 then 16, and 1
            // gives 1 then 1.
            for (const uint32_t frames : { blockSize, (blockSize + 1) / 2 })
            {
                // The second argument is the flag the in-place comparison below varies; here it is
                // set.
                AudioBlock block (frames, true);
                fillSine (block, 0, rate);
                InputEvents in;
                OutputEvents out;
                const auto process = block.process (in.get(), out.get());
                ASSERT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_CONTINUE);
                EXPECT_TRUE (outputIsFinite (block));
            }
            // reset runs while the plug-in is still active, then processing stops before
            // deactivation.
            instance.plugin->reset (instance.plugin);
            instance.deactivate();
        }
}

// Two fresh instances get the same 20 blocks of 256 frames at 48 kHz, one in place and one out of
// place. The collected output must match exactly, with no tolerance, so the result cannot depend
// on whether input and output share memory.
TEST (ClapModule, ProcessesInPlaceAndOutOfPlaceAlike)
{
    std::vector<std::vector<float>> results;
    for (const bool inPlace : { true, false })
    {
        Instance instance;
        ASSERT_TRUE (instance.ready());
        ASSERT_TRUE (instance.activate (48000.0, 256));
        std::vector<float> output;
        for (uint32_t b = 0; b < 20; ++b)
        {
            AudioBlock block (256, inPlace);
            fillSine (block, b * 256, 48000.0);
            InputEvents in;
            OutputEvents out;
            const auto process = block.process (in.get(), out.get());
            ASSERT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_CONTINUE);
            // Frames are interleaved left, right into one vector, so the two runs compare sample
            // for sample.
            for (uint32_t i = 0; i < block.frames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    output.push_back (block.output (ch, i));
        }
        results.push_back (std::move (output));
    }
    EXPECT_EQ (results[0], results[1]);
}

// The identifier's 32-bit string hash: hash x 31 + code point, from 0.
clap_id hashOf (const char* identifier)
{
    // Each byte is added as an unsigned char from 0 to 255, and overflow wraps modulo 2^32. For
    // "ab": 0 x 31 + 97 = 97, then 97 x 31 + 98 = 3105.
    uint32_t hash = 0;
    for (auto* c = identifier; *c != 0; ++c)
        hash = hash * 31u + (uint32_t) (unsigned char) *c;
    return hash;
}

TEST (ClapModule, ParametersCarryTheirIdentifierHashAndHostFlags)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    const auto infos = instance.parameterInfos();
    // 83 parameters in all; the expectations below sample indices from the first to the last.
    ASSERT_EQ (infos.size(), 83u);

    // Casting once gives flag constants that can be OR-ed together inside the braced initialisers.
    constexpr auto automatable = (clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE;
    constexpr auto stepped = (clap_param_info_flags) CLAP_PARAM_IS_STEPPED;
    struct Expected
    {
        size_t index;
        const char* id;
        const char* name;
        clap_param_info_flags flags;
        double min, max, def;
    };
    for (const auto& expected : {
             Expected { 0, "bypass", "Bypass", automatable | stepped | CLAP_PARAM_IS_BYPASS, 0, 1, 0 },
             Expected { 1, "input_trim_db", "Input Trim", automatable, 0, 1, 0.5 },
             Expected { 18, "eq_style", "EQ Style", automatable | stepped, 0, 1, 1 },
             Expected { 32, "gate_mode", "Expander/Gate", automatable | stepped, 0, 1, 0 },
             Expected { 40, "quality_mode", "Legacy Quality Mode", stepped, 0, 3, 0 },
             Expected { 41, "processing_mode", "Processing Mode", automatable | stepped, 0, 2, 0 },
             Expected { 63, "lane_b_comp_ratio", "Lane B Compressor Ratio", automatable, 0, 1, -1 },
             Expected { 82, "output_gain_link", "Output Gain Link", automatable | stepped, 0, 1, 1 },
         })
    {
        SCOPED_TRACE (expected.id);
        const auto& info = infos[expected.index];
        EXPECT_EQ (info.id, hashOf (expected.id));
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_EQ (info.flags, expected.flags);
        EXPECT_DOUBLE_EQ (info.min_value, expected.min);
        EXPECT_DOUBLE_EQ (info.max_value, expected.max);
        // A negative expected default skips the default check; lane_b_comp_ratio uses -1 for this.
        if (expected.def >= 0.0)
            EXPECT_DOUBLE_EQ (info.default_value, expected.def);
    }
}

// Through the built module: malformed host text is refused for every parameter, before the
// framework's strings read past it; each parameter's own texts, and multi-byte ones, still parse.
TEST (ClapModule, MalformedHostTextIsRefusedForEveryParameter)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    const auto* plugin = instance.plugin;

    std::vector<std::vector<char>> malformed;
    for (const auto& bytes :
         { std::string ("\xff"), std::string ("\xc3"), std::string ("\xe2\x82"), std::string ("On\xc3"),
           std::string ("\xdd\xdd"), std::string (27, '\xdd'), std::string ("6\x80"), std::string ("\xc0\xaf"),
           std::string ("\xed\xa0\x80"), std::string ("\xf4\x90\x80\x80"), std::string ("\xf0\x80\x80\x80") + "1" })
        malformed.emplace_back (bytes.c_str(), bytes.c_str() + bytes.size() + 1);

    for (const auto& info : instance.parameterInfos())
    {
        SCOPED_TRACE (info.name);
        for (const auto& text : malformed)
        {
            // Starting at -1 shows that a refused text leaves the output value untouched.
            double value = -1.0;
            EXPECT_FALSE (instance.params->text_to_value (plugin, info.id, text.data(), &value));
            EXPECT_EQ (value, -1.0);
        }

        // The texts value_to_text produces for the minimum, the default and the maximum must parse
        // back, so refusing malformed text must not also refuse the plug-in's own labels.
        for (const auto shown : { info.min_value, info.default_value, info.max_value })
        {
            char text[CLAP_NAME_SIZE] {};
            ASSERT_TRUE (instance.params->value_to_text (plugin, info.id, shown, text, sizeof (text)));
            double value = -1.0;
            EXPECT_TRUE (instance.params->text_to_value (plugin, info.id, text, &value)) << text;
        }
    }

    double value = -1.0;
    // A valid multi-byte character between the number and the unit is accepted; value_to_text then
    // writes the value back in the plug-in's own format with a plain space.
    ASSERT_TRUE (instance.params->text_to_value (plugin, hashOf ("input_trim_db"),
                                                 (std::string ("+3.5\xc2\xa0") + "dB").c_str(), &value));
    char text[CLAP_NAME_SIZE] {};
    ASSERT_TRUE (instance.params->value_to_text (plugin, hashOf ("input_trim_db"), value, text, sizeof (text)));
    EXPECT_STREQ (text, "+3.5 dB");
}

TEST (ClapModule, DiscreteHostValuesArriveInPlainUnits)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    auto* plugin = instance.plugin;
    InputEvents in;
    // Stepped parameters receive plain step numbers from the host rather than normalised values,
    // and get_value must return them unchanged.
    in.value (0, hashOf ("gate_mode"), 1.0).value (0, hashOf ("processing_mode"), 2.0);
    OutputEvents out;
    // flush applies the values while the plug-in is inactive, without any audio.
    instance.params->flush (plugin, in.get(), out.get());

    char text[CLAP_NAME_SIZE] {};
    double value = 0.0;
    ASSERT_TRUE (instance.params->get_value (plugin, hashOf ("gate_mode"), &value));
    EXPECT_DOUBLE_EQ (value, 1.0);
    ASSERT_TRUE (instance.params->value_to_text (plugin, hashOf ("gate_mode"), value, text, sizeof (text)));
    EXPECT_STREQ (text, "Gate");
    ASSERT_TRUE (instance.params->get_value (plugin, hashOf ("processing_mode"), &value));
    EXPECT_DOUBLE_EQ (value, 2.0);
    // Text parses to a step number: "L/R" is step 1 of processing_mode.
    ASSERT_TRUE (instance.params->text_to_value (plugin, hashOf ("processing_mode"), "L/R", &value));
    EXPECT_DOUBLE_EQ (value, 1.0);
}

// In "L/R" mode, listening to lane A silences the right channel from the event's sample on.
TEST (ClapModule, ValuesTakeEffectAtTheirSampleOffsetAndOtherEventSpacesAreIgnored)
{
    constexpr uint32_t frames = 256;
    constexpr uint32_t offset = 100;
    // The first pass uses the core event space; the second uses space 1, whose event the plug-in
    // must ignore entirely.
    for (const uint16_t space : { (uint16_t) CLAP_CORE_EVENT_SPACE_ID, (uint16_t) 1 })
    {
        SCOPED_TRACE (space);
        Instance instance;
        ASSERT_TRUE (instance.ready());
        InputEvents setUp;
        // Lane mode 1 is set through flush before activation, so it is in place from the first
        // sample.
        setUp.value (0, hashOf ("processing_mode"), 1.0);
        OutputEvents ignored;
        instance.params->flush (instance.plugin, setUp.get(), ignored.get());
        ASSERT_TRUE (instance.activate (48000.0, frames));

        AudioBlock block (frames, false);
        // Constant 0.5 on both inputs, so any silent sample in the output comes from the listen
        // switch.
        for (uint32_t i = 0; i < frames; ++i)
        {
            block.setInput (0, i, 0.5f);
            block.setInput (1, i, 0.5f);
        }
        InputEvents in;
        in.value (offset, hashOf ("channel_listen"), 1.0, space);
        OutputEvents out;
        const auto process = block.process (in.get(), out.get());
        ASSERT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_CONTINUE);

        for (uint32_t i = 0; i < frames; ++i)
        {
            EXPECT_NE (block.output (0, i), 0.0f) << i;
            // The left channel is never silent. The right channel is silent from frame 100 on, and
            // only for a core-space event: frame 99 still carries signal and frame 100 is zero.
            const auto silenced = space == CLAP_CORE_EVENT_SPACE_ID && i >= offset;
            EXPECT_EQ (block.output (1, i) == 0.0f, silenced) << i;
        }
        double listen = -1.0;
        ASSERT_TRUE (instance.params->get_value (instance.plugin, hashOf ("channel_listen"), &listen));
        // An ignored event must not change the stored value either, so it stays 0.
        EXPECT_DOUBLE_EQ (listen, space == CLAP_CORE_EVENT_SPACE_ID ? 1.0 : 0.0);
    }
}

TEST (ClapModule, ParametersHaveDistinctIdsAndTakeHostValuesWithoutEcho)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    auto* plugin = instance.plugin;
    const auto infos = instance.parameterInfos();

    std::set<clap_id> ids;
    for (const auto& info : infos)
    {
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        // set::insert returns false in .second for an id already present, which flags a duplicate.
        EXPECT_TRUE (ids.insert (info.id).second) << info.name;
        EXPECT_STREQ (info.module, "");
        // Every default must lie inside its range.
        EXPECT_LE (info.min_value, info.default_value) << info.name;
        EXPECT_LE (info.default_value, info.max_value) << info.name;
    }

    // Sends one value and collects what the plug-in reports until its held-back notifications (20 ms
    // timer) have had time to arrive. Changes the plug-in makes itself (a lane copy, a refused value
    // set back) are reported and allowed; the host's own value coming back for its parameter is not.
    const auto sendAndSettle = [&] (clap_id id, double value, int rounds)
    {
        InputEvents in;
        in.value (0, id, value);
        std::vector<OutputEvents::Event> reported;
        for (int round = 0; round < rounds; ++round)
        {
            OutputEvents out;
            // Only the first round carries the value; later rounds flush with no input so the
            // plug-in can report notifications its timer has released since. Eight rounds of 5 ms
            // sleeps span about 40 ms, two periods of the 20 ms timer.
            instance.params->flush (plugin, round == 0 ? in.get() : InputEvents().get(), out.get());
            reported.insert (reported.end(), out.events.begin(), out.events.end());
            juce::Thread::sleep (5);
        }
        return reported;
    };

    for (const auto& info : infos)
    {
        SCOPED_TRACE (info.name);
        double current = 0.0;
        ASSERT_TRUE (instance.params->get_value (plugin, info.id, &current));

        // The current value again changes nothing and sends nothing back.
        for (const auto& e : sendAndSettle (info.id, current, 1))
            EXPECT_NE (e.paramId, info.id) << "type " << e.type << " value " << e.value;

        // For a stepped parameter the target is the opposite end of its range (the minimum if it
        // is at the maximum); otherwise it is a quarter of the way up. On a 0..1 range that is
        // 0.25.
        const auto target = (info.flags & CLAP_PARAM_IS_STEPPED) != 0
                                ? (current == info.max_value ? info.min_value : info.max_value)
                                : info.min_value + 0.25 * (info.max_value - info.min_value);
        for (const auto& e : sendAndSettle (info.id, target, 8))
            EXPECT_FALSE (e.paramId == info.id && e.type == CLAP_EVENT_PARAM_VALUE
                          && std::abs (e.value - target) <= 1.0e-4 * (info.max_value - info.min_value))
                << "the host's value was sent back: type " << e.type << " value " << e.value;

        double now = 0.0;
        ASSERT_TRUE (instance.params->get_value (plugin, info.id, &now));
        char text[CLAP_NAME_SIZE] {};
        // Whatever value the parameter ends on must still format as text.
        EXPECT_TRUE (instance.params->value_to_text (plugin, info.id, now, text, sizeof (text)));
    }
}

// Host values that the parameter's range moves on their way to plain and back (by a few ulp, or
// onto the middle of a flat stretch of a taper): the plug-in holds the moved value and must still
// know it for the host's own, while inactive (parameter flush) and while processing.
TEST (ClapModule, HostValuesThatTheRangeMovesAreNotEchoed)
{
    // Four hand-picked values plus 12 seeded random ones for each of 8 parameters, 100 candidates
    // in all. The fixed seed gives the same sequence on every run.
    std::vector<std::pair<const char*, double>> candidates {
        { "comp_makeup_db", 0.01 },
        { "comp_makeup_db", 0.07 },
        { "comp_ratio", 0.355 },
        { "comp_release", 0.22 },
    };
    std::mt19937 random (21);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (const auto* id : { "comp_makeup_db", "input_trim_db", "comp_threshold_db", "gate_threshold_db",
                            "low_mid_freq_hz", "high_freq_hz", "low_mid_q", "gate_release_s" })
        for (int i = 0; i < 12; ++i)
            candidates.emplace_back (id, (double) (float) unit (random));

    // One pass sends the values through flush while inactive, the other through process while
    // active; exchange picks the path.
    for (const bool active : { false, true })
    {
        SCOPED_TRACE (active ? "active" : "inactive");
        Instance instance;
        ASSERT_TRUE (instance.ready());
        auto* plugin = instance.plugin;
        if (active)
            ASSERT_TRUE (instance.activate (48000.0, 256));
        AudioBlock block (256, false);

        std::vector<OutputEvents::Event> reported;
        const auto exchange = [&] (const InputEvents& in)
        {
            OutputEvents out;
            if (active)
            {
                const auto process = block.process (in.get(), out.get());
                EXPECT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_CONTINUE);
            }
            else
            {
                instance.params->flush (plugin, in.get(), out.get());
            }
            reported.insert (reported.end(), out.events.begin(), out.events.end());
        };

        std::set<clap_id> sentIds;
        int moved = 0, sent = 0;
        for (const auto& [id, value] : candidates)
        {
            InputEvents in;
            in.value (0, hashOf (id), value);
            exchange (in);
            sentIds.insert (hashOf (id));

            double held = 0.0;
            ASSERT_TRUE (instance.params->get_value (plugin, hashOf (id), &held));
            // Counts the values the plug-in holds differently from what was sent.
            if (held != value)
                ++moved;
            if (std::string_view (id) == "comp_ratio")
                EXPECT_NE (held, value) << "0.355 lies in a flat stretch of the ratio taper";
            // Let the plug-in's notification timer run between values now and then.
            if (++sent % 5 == 0)
                juce::Thread::sleep (25);
        }
        // Eight more empty exchanges, 10 ms apart, let held-back notifications come out before
        // anything is checked.
        for (int round = 0; round < 8; ++round)
        {
            juce::Thread::sleep (10);
            exchange (InputEvents());
        }

        // More than 20 of the 100 values must have moved, or the moved-value path would hardly
        // have been exercised.
        EXPECT_GT (moved, 20);
        for (const auto& e : reported)
            EXPECT_FALSE (e.type == CLAP_EVENT_PARAM_VALUE && sentIds.count (e.paramId) != 0)
                << "the host's value came back for parameter " << e.paramId << ": " << e.value;
    }
}

TEST (ClapModule, TenSecondsWithSidechainAndAutomationStayFinite)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    constexpr double rate = 48000.0;
    constexpr uint32_t blockSize = 480;
    ASSERT_TRUE (instance.activate (rate, blockSize));
    const auto infos = instance.parameterInfos();

    std::mt19937 random (42);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // 10 s at 48 kHz in 480-frame blocks gives 480000 / 480 = 1000 blocks, alternating in-place
    // and out-of-place buffers.
    for (uint32_t b = 0; b < (uint32_t) (10.0 * rate) / blockSize; ++b)
    {
        AudioBlock block (blockSize, b % 2 == 0);
        fillSine (block, b * blockSize, rate);

        InputEvents in;
        if (! infos.empty())
            for (uint32_t time = 0; time < blockSize; time += 60)
            {
                const auto& info = infos[(size_t) random() % infos.size()];
                if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0)
                    continue;
                auto value = info.min_value + unit (random) * (info.max_value - info.min_value);
                if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
                    value = std::round (value);
                in.value (time, info.id, value);
            }
        OutputEvents out;
        const auto process = block.process (in.get(), out.get());
        ASSERT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (outputIsFinite (block)) << "block " << b;
    }
}
} // namespace

namespace
{
// The second argument is the largest piece the stream takes per write. Saving in 100-byte pieces
// and saving in one piece must give the same text.
std::string saveState (Instance& instance, size_t bytesPerWrite = SIZE_MAX)
{
    OutputStream stream (bytesPerWrite);
    EXPECT_TRUE (instance.state->save (instance.plugin, stream.get()));
    return stream.data;
}

// A setting away from the defaults, given by the host.
void setSomeValues (Instance& instance)
{
    // Four host values away from the defaults; gate_mode is stepped, so 1.0 is a step number.
    InputEvents in;
    in.value (0, hashOf ("comp_makeup_db"), 0.8)
        .value (0, hashOf ("gate_mode"), 1.0)
        .value (0, hashOf ("hpf_hz"), 0.3)
        .value (0, hashOf ("lane_b_eq_style"), 0.0);
    OutputEvents out;
    instance.params->flush (instance.plugin, in.get(), out.get());
}

TEST (ClapModule, SavedStateReloadsIdenticallyWhateverTheStreamPieces)
{
    Instance source;
    ASSERT_TRUE (source.ready());
    setSomeValues (source);
    const auto saved = saveState (source, 100);
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the version-2 root element.
    ASSERT_EQ (saved.rfind ("<TrellState schema_version=\"2\">\n", 0), 0u) << saved.substr (0, 40);
    EXPECT_EQ (saved, saveState (source));

    // Loading must work whether the text arrives in one read, in 1000-byte reads or one byte at a
    // time.
    for (const size_t pieceSize : { (size_t) SIZE_MAX, (size_t) 1000, (size_t) 1 })
    {
        SCOPED_TRACE (pieceSize);
        Instance target;
        ASSERT_TRUE (target.ready());
        InputStream stream (saved, pieceSize);
        ASSERT_TRUE (target.state->load (target.plugin, stream.get()));
        // Saving the loaded state must give back the original bytes.
        EXPECT_EQ (saveState (target), saved);

        // The host is told to read the values again instead of receiving them as edits.
        ASSERT_EQ (target.host.rescans.size(), 1u);
        EXPECT_EQ (target.host.rescans[0], (clap_param_rescan_flags) CLAP_PARAM_RESCAN_VALUES);
        OutputEvents out;
        InputEvents none;
        // A flush after the load must report nothing, since the rescan has already told the host.
        target.params->flush (target.plugin, none.get(), out.get());
        EXPECT_TRUE (out.events.empty());

        double value = 0.0;
        ASSERT_TRUE (target.params->get_value (target.plugin, hashOf ("gate_mode"), &value));
        EXPECT_DOUBLE_EQ (value, 1.0);
    }
}

TEST (ClapModule, UnusableStatesAreRefusedAndLeaveTheSettings)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    setSomeValues (instance);
    const auto saved = saveState (instance);

    std::mt19937 random (7);
    std::string noise (3000, '\0');
    for (auto& c : noise)
        c = (char) (random() & 0xff);
    auto future = saved;
    // 18 is the length of schema_version="2", so only the version digit changes, to 3.
    future.replace (future.find ("schema_version=\"2\""), 18, "schema_version=\"3\"");
    // Texts that give no parameter a readable value would only set everything to its default.
    const auto unreadable = std::regex_replace (saved, std::regex ("value=\"[^\"]*\""), "value=\"zz\"");
    // Checks that the regex matched at least once, so this case really differs from the saved
    // text.
    ASSERT_NE (unreadable, saved);

    struct Case
    {
        const char* what;
        std::string text;
    };
    for (const auto& bad :
         { Case { "empty", "" }, Case { "random bytes", noise },
           Case { "truncated", saved.substr (0, saved.size() / 2) }, Case { "future version", future },
           Case { "every value unreadable", unreadable },
           Case { "no parameter",
                  "<TrellState schema_version=\"2\">\n  <parameters>\n  </parameters>\n</TrellState>\n" },
           Case { "a bare root", "<TrellState schema_version=\"2\"></TrellState>" } })
    {
        SCOPED_TRACE (bad.what);
        // Each case is read in 1000-byte pieces. A refused load must leave the earlier settings,
        // which must still save byte for byte.
        InputStream stream (bad.text, 1000);
        EXPECT_FALSE (instance.state->load (instance.plugin, stream.get()));
        EXPECT_EQ (saveState (instance), saved);
    }
    // No refused load may ask the host to rescan.
    EXPECT_TRUE (instance.host.rescans.empty());
}

// Two state loads 0 to 200 us apart, as a host undoing a preset load sends them: once the module's
// own message thread has done its part, every parameter holds the second state's value.
TEST (ClapModule, BackToBackStateLoadsEndOnTheLastOne)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    const auto defaults = saveState (instance);
    InputEvents away;
    for (const auto& info : instance.parameterInfos())
        away.value (0, info.id, info.default_value < info.max_value ? info.max_value : info.min_value);
    OutputEvents out;
    instance.params->flush (instance.plugin, away.get(), out.get());
    const auto moved = saveState (instance);
    ASSERT_NE (moved, defaults);

    const auto load = [&] (const std::string& text)
    {
        InputStream stream (text);
        return instance.state->load (instance.plugin, stream.get());
    };
    // Waits 5 ms, then polls every 1 ms up to 100 times for the saved text to match, so a round
    // fails only after more than about 105 ms.
    const auto settledOn = [&] (const std::string& text)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        for (int wait = 0; wait < 100 && saveState (instance) != text; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return saveState (instance) == text;
    };

    std::mt19937 random (5);
    int mixed = 0;
    constexpr int rounds = 500;
    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_TRUE (load (moved));
        // Spins on the clock for 0 to 200 us, with random() % 201 choosing the gap, instead of
        // sleeping between the two loads.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (random() % 201);
        while (std::chrono::steady_clock::now() < until)
        {
        }
        ASSERT_TRUE (load (defaults));
        // Counts the rounds that never settle on the defaults within the wait.
        mixed += settledOn (defaults) ? 0 : 1;
    }
    EXPECT_EQ (mixed, 0) << "of " << rounds << " rounds";
}

// A state stream that never ends is refused once it passes a bound far above any real state (a
// real one is about 5 KB; the bound is the largest preset file, 4 MiB), not read on into memory.
TEST (ClapModule, EndlessStateStreamIsRefusedAtItsBound)
{
    Instance instance;
    ASSERT_TRUE (instance.ready());
    setSomeValues (instance);
    const auto saved = saveState (instance);

    // 4 MiB is 4194304 bytes; the check below allows 4096 bytes past it.
    constexpr uint64_t bound = 4 * 1024 * 1024;
    InputStream endless ("", SIZE_MAX, InputStream::Mode::endless);
    EXPECT_FALSE (instance.state->load (instance.plugin, endless.get()));
    EXPECT_LE (endless.delivered, bound + 4096) << "kept reading past the bound";
    EXPECT_EQ (saveState (instance), saved);
    EXPECT_TRUE (instance.host.rescans.empty());
}
} // namespace

namespace
{
using Size = std::pair<uint32_t, uint32_t>;

// The plug-in's editor as a CLAP host on Linux shows it: embedded into an X11 window of the host's.
struct GuiInstance : Instance
{
    // The GUI extension is fetched only when the base Instance managed to create a plug-in.
    GuiInstance()
    {
        if (plugin != nullptr)
            gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    }

    Size size() const
    {
        Size result { 0, 0 };
        EXPECT_TRUE (gui->get_size (plugin, &result.first, &result.second));
        return result;
    }

    // Builds a CLAP X11 window handle that names the host window's id, for set_parent to embed
    // into.
    clap_window_t windowOf (const X11HostWindow& hostWindow) const
    {
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = hostWindow.id();
        return window;
    }

    const clap_plugin_gui_t* gui = nullptr;
};

// The third field is the visibility the host window waits for: true once shown, false while only
// embedded.
X11HostWindow::Child shown (Size size)
{
    return { (int) size.first, (int) size.second, true };
}

// Sizes the host offers while dragging are turned into ones the editor takes, within its limits
// and at its aspect ratio when it keeps one; the editor's window follows each one applied.
void dragResize (GuiInstance& instance, const X11HostWindow& hostWindow, Size initial)
{
    auto* gui = instance.gui;
    auto* plugin = instance.plugin;
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));

    // Three offers relative to the initial size. For 1000 x 600 they are 1250 x 900, 1500 x 600
    // and 800 x 420.
    for (const auto& [wide, tall] : { std::pair { 1.25, 1.5 }, std::pair { 1.5, 1.0 }, std::pair { 0.8, 0.7 } })
    {
        const Size wanted { (uint32_t) (initial.first * wide), (uint32_t) (initial.second * tall) };
        SCOPED_TRACE (juce::String (wanted.first) + " x " + juce::String (wanted.second));
        auto adjusted = wanted;
        ASSERT_TRUE (gui->adjust_size (plugin, &adjusted.first, &adjusted.second));
        // Adjusting an already adjusted size must leave it unchanged, so a host that reapplies it
        // does not drift.
        auto again = adjusted;
        ASSERT_TRUE (gui->adjust_size (plugin, &again.first, &again.second));
        EXPECT_EQ (again, adjusted);
        if (hints.preserve_aspect_ratio)
        {
            // Within a pixel of the ratio, and inside what the host offered where the limits allow.
            const auto w = (double) adjusted.first, h = (double) adjusted.second;
            // The tolerance is 1 / min(w, h), a pixel's worth: for 1250 x 900 it is about 0.0011.
            EXPECT_NEAR (w / h, (double) hints.aspect_ratio_width / hints.aspect_ratio_height, 1.0 / std::min (w, h));
        }

        ASSERT_TRUE (gui->set_size (plugin, adjusted.first, adjusted.second));
        EXPECT_EQ (instance.size(), adjusted);
        EXPECT_TRUE (hostWindow.waitForChildren ({ shown (adjusted) }));
    }
    // Back to the initial size, which the caller checks next.
    ASSERT_TRUE (gui->set_size (plugin, initial.first, initial.second));
}

TEST (ClapModuleGui, EmbedsTheEditorIntoAHostWindowAgainAndAgain)
{
    X11HostWindow hostWindow (2400, 1600);
    ASSERT_TRUE (hostWindow.isOpen()) << "an X display is needed (xvfb-run)";
    GuiInstance instance;
    ASSERT_NE (instance.gui, nullptr);
    auto* gui = instance.gui;
    auto* plugin = instance.plugin;

    // Only embedded X11 is offered: no floating window and no Wayland, and create with floating
    // set to true must fail.
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, true));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    const auto window = instance.windowOf (hostWindow);
    // Two full create-to-destroy cycles on the same instance and host window.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (gui->set_scale (plugin, 1.0));
        const auto initial = instance.size();
        ASSERT_GT (initial.first, 0u);
        ASSERT_GT (initial.second, 0u);

        ASSERT_TRUE (gui->set_parent (plugin, &window));
        // After set_parent the editor is a child of the host window, but stays unshown until show.
        EXPECT_TRUE (hostWindow.waitForChildren ({ { (int) initial.first, (int) initial.second, false } }));
        ASSERT_TRUE (gui->show (plugin));
        EXPECT_TRUE (hostWindow.waitForChildren ({ shown (initial) }));
        EXPECT_EQ (instance.size(), initial);

        if (gui->can_resize (plugin))
            dragResize (instance, hostWindow, initial);
        else
            EXPECT_TRUE (gui->set_size (plugin, initial.first, initial.second));
        EXPECT_EQ (instance.size(), initial);

        // A new scale while shown: the editor grows and asks the host for the room.
        instance.host.takeResizeRequests();
        ASSERT_TRUE (gui->set_scale (plugin, 2.0));
        const Size doubled { initial.first * 2, initial.second * 2 };
        EXPECT_EQ (instance.size(), doubled);
        // Exactly one request, for twice the initial size.
        EXPECT_EQ (instance.host.takeResizeRequests(), (std::vector<Size> { doubled }));
        EXPECT_TRUE (hostWindow.waitForChildren ({ shown (doubled) }));
        ASSERT_TRUE (gui->set_scale (plugin, 1.0));
        EXPECT_EQ (instance.size(), initial);

        ASSERT_TRUE (gui->hide (plugin));
        EXPECT_TRUE (hostWindow.waitForChildren ({ { (int) initial.first, (int) initial.second, false } }));
        gui->destroy (plugin);
        EXPECT_TRUE (hostWindow.waitForChildren ({}));
        Size none;
        // With the editor destroyed there is no size left to report.
        EXPECT_FALSE (gui->get_size (plugin, &none.first, &none.second));
    }
}

TEST (ClapModuleGui, EditorGoesUnshownWithThePluginAndAfterItsHostWindow)
{
    X11HostWindow hostWindow (2400, 1600);
    ASSERT_TRUE (hostWindow.isOpen()) << "an X display is needed (xvfb-run)";
    {
        GuiInstance instance;
        ASSERT_NE (instance.gui, nullptr);
        auto* gui = instance.gui;
        auto* plugin = instance.plugin;
        const auto window = instance.windowOf (hostWindow);

        // Created and destroyed without a window, then embedded and destroyed without being shown.
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        gui->destroy (plugin);
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        EXPECT_TRUE (
            hostWindow.waitForChildren ({ { (int) instance.size().first, (int) instance.size().second, false } }));
        gui->destroy (plugin);
        EXPECT_TRUE (hostWindow.waitForChildren ({}));

        // The host destroys the plug-in with the editor still open, while it processes.
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        ASSERT_TRUE (gui->show (plugin));
        EXPECT_TRUE (hostWindow.waitForChildren ({ shown (instance.size()) }));
        // Activating and processing with the editor shown means destruction happens with both
        // audio and GUI live.
        ASSERT_TRUE (instance.activate (48000.0, 256));
        AudioBlock block (256, true);
        fillSine (block, 0, 48000.0);
        InputEvents in;
        OutputEvents out;
        const auto process = block.process (in.get(), out.get());
        EXPECT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_CONTINUE);
    }
    EXPECT_TRUE (hostWindow.waitForChildren ({}));

    // A host that closes its window before it destroys the editor; the module is sound afterwards.
    GuiInstance next;
    ASSERT_NE (next.gui, nullptr);
    ASSERT_TRUE (next.gui->create (next.plugin, CLAP_WINDOW_API_X11, false));
    {
        X11HostWindow closing (1200, 800);
        ASSERT_TRUE (closing.isOpen());
        const auto window = next.windowOf (closing);
        ASSERT_TRUE (next.gui->set_parent (next.plugin, &window));
        ASSERT_TRUE (next.gui->show (next.plugin));
        EXPECT_TRUE (closing.waitForChildren ({ shown (next.size()) }));
    }
    // Destroying the editor after its parent window is gone, then embedding a new one into the
    // first host window, must work as usual.
    next.gui->destroy (next.plugin);
    ASSERT_TRUE (next.gui->create (next.plugin, CLAP_WINDOW_API_X11, false));
    const auto window = next.windowOf (hostWindow);
    ASSERT_TRUE (next.gui->set_parent (next.plugin, &window));
    ASSERT_TRUE (next.gui->show (next.plugin));
    EXPECT_TRUE (hostWindow.waitForChildren ({ shown (next.size()) }));
    next.gui->destroy (next.plugin);
    EXPECT_TRUE (hostWindow.waitForChildren ({}));
}
} // namespace
