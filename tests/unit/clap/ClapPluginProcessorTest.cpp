// The CLAP wrapper around the real processor, in-process, with this thread as the host's main
// thread and JUCE's message thread: host values, plug-in edits and the state as a host sees them.
#include "host/clap/ClapDescriptor.h"
#include "host/clap/ClapPluginWrapper.h"
#include "support/ClapTestHost.h"

#include <gtest/gtest.h>

// JUCE's Linux message queue, pumped by hand: this test build has no modal loops.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using quenfold::trell::host::ClapPluginWrapper;
using quenfold::trell::host::getClapDescriptor;
using namespace velmora::test;

// Each CLAP parameter id in these tests is the JUCE hash of the parameter's identifier string,
// cast to clap_id, so a host event can be addressed by identifier alone.
clap_id idOf (const char* parameterId)
{
    return (clap_id) juce::String (parameterId).hashCode();
}

struct ClapPluginProcessor : ::testing::Test
{
    // Builds the wrapper around the plug-in's real processor, which the wrapper takes ownership
    // of. init must succeed before the params and state extensions are fetched. The two extension
    // pointers are fetched once and reused by every test.
    ClapPluginProcessor()
    {
        wrapper = std::make_unique<ClapPluginWrapper> (host.get(), getClapDescriptor(),
                                                       std::unique_ptr<juce::AudioProcessor> (createPluginFilter()));
        // Non-owning pointer: the wrapper owns the processor and outlives every use of it in the
        // tests.
        processor = wrapper->getProcessor();
        plugin = wrapper->getClapPlugin();
        EXPECT_TRUE (plugin->init (plugin));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    }

    // Looks the parameter up by its paramID. When nothing matches, it records a test failure and
    // returns the first parameter, so the test body can run on.
    juce::AudioProcessorParameter& parameter (const char* id)
    {
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId->paramID == id)
                return *p;
        ADD_FAILURE() << id;
        return *processor->getParameters()[0];
    }

    // Runs the params extension's flush with the given host events. It collects whatever the
    // plug-in writes to the output list. Host values go in and queued plug-in edits come out in
    // the same call.
    std::vector<OutputEvents::Event> flush (const InputEvents& in)
    {
        OutputEvents out;
        params->flush (plugin, in.get(), out.get());
        return out.events;
    }

    std::vector<OutputEvents::Event> flush()
    {
        const InputEvents none;
        return flush (none);
    }

    // Lets the processor's timer deliver whatever notifications it held back.
    static void runMessageLoop()
    {
        // Dispatches queued messages for about 80 ms of wall clock. It sleeps a millisecond
        // whenever the queue is empty, so the loop does not spin.
        const auto end = juce::Time::getMillisecondCounter() + 80;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Declared before the wrapper, so the host is built first and destroyed last; the wrapper
    // holds the host's pointer.
    TestHost host;
    std::unique_ptr<ClapPluginWrapper> wrapper;
    juce::AudioProcessor* processor = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
};

// Uncoupled parameters: a trim would also move lane B's trim through its gain link, which is a
// change of the plug-in's own and is reported.
TEST_F (ClapPluginProcessor, HostValueIsNotSentBackButTheSameValueFromThePluginIs)
{
    InputEvents in;
    // 0.75 is a normalised value applied at sample offset 0.
    in.value (0, idOf ("comp_makeup_db"), 0.75);
    EXPECT_TRUE (flush (in).empty());
    runMessageLoop();
    EXPECT_TRUE (flush().empty()) << "the host's value came back later";
    EXPECT_FLOAT_EQ (parameter ("comp_makeup_db").getValue(), 0.75f);

    // The same value, now set from the plug-in side, must reach the host even though it equals
    // what the host just sent.
    parameter ("comp_makeup_db").setValueNotifyingHost (0.75f);
    runMessageLoop();
    const auto sent = flush();
    // A plug-in edit made without an explicit gesture still arrives wrapped: begin, one value,
    // end.
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (sent[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (sent[1].paramId, idOf ("comp_makeup_db"));
    EXPECT_DOUBLE_EQ (sent[1].value, 0.75);
    EXPECT_EQ (sent[2].type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F (ClapPluginProcessor, AutomationWhileProcessingIsNotSentBack)
{
    // 48 kHz with blocks of 1 to 256 frames.
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 256));
    ASSERT_TRUE (plugin->start_processing (plugin));
    for (int b = 0; b < 4; ++b)
    {
        AudioBlock block (256, true);
        InputEvents in;
        // The threshold moves to 0.1, 0.2, 0.3 and 0.4 at sample 17 of each block, and gate_mode
        // alternates between 0 and 1 at sample 100.
        in.value (17, idOf ("comp_threshold_db"), 0.1 * (b + 1)).value (100, idOf ("gate_mode"), b % 2);
        OutputEvents out;
        const auto process = block.process (in.get(), out.get());
        ASSERT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (out.events.empty());
    }
    runMessageLoop();
    EXPECT_TRUE (flush().empty()) << "automation came back as edits";
    // Only the last block's threshold value, 0.4, remains.
    EXPECT_NEAR (parameter ("comp_threshold_db").getValue(), 0.4f, 1e-6f);
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
}

TEST_F (ClapPluginProcessor, StateIsExactlyTheProcessorsState)
{
    // The edit makes the processor's state differ from its defaults before the two are compared.
    parameter ("comp_threshold_db").setValueNotifyingHost (0.2f);
    juce::MemoryBlock expected;
    processor->getStateInformation (expected);

    OutputStream stream (100);
    // The wrapper must add nothing around the processor's bytes: a save equals getStateInformation
    // byte for byte.
    ASSERT_TRUE (state->save (plugin, stream.get()));
    EXPECT_EQ (stream.data, std::string (static_cast<const char*> (expected.getData()), expected.getSize()));
}
} // namespace
