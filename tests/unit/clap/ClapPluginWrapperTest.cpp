// The CLAP wrapper driven in-process around a small processor of known behaviour, so what the
// wrapper adds (event timing, echo suppression, gestures, queue, state streaming) is seen directly.
#include "host/clap/ClapPluginWrapper.h"
#include "host/clap/ClapDescriptor.h"
#include "processor/TrellCheckedState.h"
#include "support/ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using quenfold::trell::host::ClapPluginWrapper;
using quenfold::trell::host::getClapDescriptor;
using namespace velmora::test;

// A parameter that takes host values itself, recording how it was offered them.
class HookedParameter final : public juce::AudioParameterFloat
{
public:
    HookedParameter()
        : juce::AudioParameterFloat ({ "hooked", 1 }, "Hooked", 0.0f, 1.0f, 0.0f)
    {
    }

    // Records each value it is offered, together with the processing flag, in the order received.
    // It then sets the value directly through setValue, not setValueNotifyingHost, so the change
    // notifies no one.
    bool setValueFromHost (float newValue, bool fromAudioProcessing) override
    {
        offered.emplace_back (newValue, fromAudioProcessing);
        static_cast<juce::AudioProcessorParameter&> (*this).setValue (newValue);
        return true;
    }

    // Pairs of (value, fromAudioProcessing), oldest first.
    std::vector<std::pair<float, bool>> offered;
};

// Output = input x gain, sidechain added on channel 0 when "use_side" is on; state is "gain mode".
class GainProcessor final : public juce::AudioProcessor, public quenfold::trell::processor::TrellCheckedState
{
public:
    // A stereo main input, a stereo sidechain that starts disabled, and a stereo output.
    GainProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // Gain runs 0 to 2 with a default of 1. The host sees it normalised, so host 0.5 is plain
        // 1.0 and host 0.25 is plain 0.5.
        addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain", 0.0f, 2.0f, 1.0f));
        addParameter (mode = new juce::AudioParameterChoice ({ "mode", 1 }, "Mode", { "A", "B", "C" }, 0));
        addParameter (useSide = new juce::AudioParameterBool ({ "use_side", 1 }, "Use Side", false));
        addParameter (bypass = new juce::AudioParameterBool ({ "bypass", 1 }, "Bypass", false));
        addParameter (
            locked = new juce::AudioParameterChoice ({ "locked", 1 }, "Locked", { "X", "Y" }, 0,
                                                     juce::AudioParameterChoiceAttributes().withAutomatable (false)));
        addParameter (hooked = new HookedParameter());
    }

    const juce::String getName() const override { return "Gain"; }
    // Records the block size the wrapper prepares with, which shows the wrapper's cap on block
    // length.
    void prepareToPlay (double, int block) override { preparedBlock = block; }
    void releaseResources() override { ++releases; }
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    using juce::AudioProcessor::processBlock;

    // Channels 0 and 1 are the main pair and channels 2 and 3 the sidechain. With use_side on,
    // sidechain channel 2 is added to output channel 0 only. For example, input 1.0 with gain 0.5
    // and sidechain 0.5 gives 1.0.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The largest block ever passed in, used to check that the wrapper splits long host
        // blocks.
        largestBlock = std::max (largestBlock, buffer.getNumSamples());
        const auto g = gain->get();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto s = buffer.getSample (ch, i) * g;
                if (ch == 0 && useSide->get())
                    s += buffer.getSample (2, i);
                buffer.setSample (ch, i, s);
            }
        // Sidechain channels are the processor's to scribble on.
        buffer.clear (2, 0, buffer.getNumSamples());
        buffer.clear (3, 0, buffer.getNumSamples());
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Reported to the host as the bypass parameter, which adds CLAP_PARAM_IS_BYPASS to its flags.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    // The state is the text of stateText with no terminator. For example, gain 0.6 with mode index
    // 2 gives "0.600000 2".
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        destination.reset();
        destination.append (stateText().toRawUTF8(), stateText().getNumBytesAsUTF8());
    }

    // The checked result is dropped here; the wrapper is expected to use the checked form to learn
    // whether a load was refused.
    void setStateInformation (const void* data, int size) override { setStateInformationChecked (data, size); }

    bool canProcessWithoutCallbackLock() override { return true; }

    // Accepts exactly "<gain> <mode index>"; anything else changes nothing.
    bool setStateInformationChecked (const void* data, int size) override
    {
        const auto tokens =
            juce::StringArray::fromTokens (juce::String::fromUTF8 (static_cast<const char*> (data), size), " ", "");
        if (tokens.size() != 2 || ! tokens[1].containsOnly ("012") || tokens[1].length() != 1
            || ! tokens[0].containsOnly ("0123456789."))
            return false;
        *gain = tokens[0].getFloatValue();
        *mode = tokens[1].getIntValue();
        return true;
    }

    // Gain in plain units to six decimals, then the choice index.
    juce::String stateText() const { return juce::String (gain->get(), 6) + " " + juce::String (mode->getIndex()); }

    juce::AudioParameterFloat* gain;
    juce::AudioParameterChoice* mode;
    juce::AudioParameterBool* useSide;
    juce::AudioParameterBool* bypass;
    juce::AudioParameterChoice* locked;
    HookedParameter* hooked;
    int preparedBlock = 0;
    int largestBlock = 0;
    // Incremented on each releaseResources call, so deactivation can be counted.
    int releases = 0;
};

clap_id idOf (const char* parameterId)
{
    return (clap_id) juce::String (parameterId).hashCode();
}

struct Fixture : ::testing::Test
{
    // The raw pointer is taken before ownership moves into the wrapper. stateLimit caps how much
    // state the wrapper reads from a host stream.
    Fixture()
    {
        auto owned = std::make_unique<GainProcessor>();
        processor = owned.get();
        wrapper = std::make_unique<ClapPluginWrapper> (host.get(), getClapDescriptor(), std::move (owned), stateLimit);
        plugin = wrapper->getClapPlugin();
        EXPECT_TRUE (plugin->init (plugin));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    }

    // Deactivates before the wrapper is destroyed, so tests that leave the plug-in active still
    // tear down in order. It is called whether or not activate ever ran.
    ~Fixture() override
    {
        if (wrapper != nullptr)
            plugin->deactivate (plugin);
    }

    // Returns -1 when get_value fails, and records that failure.
    double hostValue (const char* id)
    {
        double value = -1.0;
        EXPECT_TRUE (params->get_value (plugin, idOf (id), &value));
        return value;
    }

    std::vector<OutputEvents::Event> flush (const InputEvents& in)
    {
        OutputEvents out;
        params->flush (plugin, in.get(), out.get());
        return out.events;
    }

    std::vector<OutputEvents::Event> flush()
    {
        InputEvents none;
        return flush (none);
    }

    // 64 KiB. The endless-stream test allows reading this much plus 4096 bytes before the wrapper
    // must give up.
    static constexpr uint64_t stateLimit = 64 * 1024;
    // Declared first, so it outlives the wrapper that points at it.
    TestHost host;
    GainProcessor* processor = nullptr;
    std::unique_ptr<ClapPluginWrapper> wrapper;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
};

using ClapWrapperParameters = Fixture;
using ClapWrapperProcessing = Fixture;
using ClapWrapperState = Fixture;

// Texts a host may hand over that are not UTF-8; each sits in a buffer of its own size, as a
// host's would, so that a read past it is caught.
std::vector<std::vector<char>> malformedHostTexts()
{
    // Each string is copied together with its terminator into a vector exactly that long. The
    // text's end is therefore the allocation's end.
    std::vector<std::vector<char>> texts;
    for (const auto& bytes :
         { std::string ("\xff"), std::string ("\xc3"), std::string ("\xe2\x82"), std::string ("On\xc3"),
           std::string ("\xdd\xdd"), std::string (27, '\xdd'), std::string ("\xc0\xaf"), std::string ("\xed\xa0\x80"),
           std::string ("\xf4\x90\x80\x80"), std::string ("\xf0\x80\x80\x80") + "1" })
        texts.emplace_back (bytes.c_str(), bytes.c_str() + bytes.size() + 1);
    return texts;
}

TEST_F (ClapWrapperParameters, DescribesEachParameterByItsIdentifierHash)
{
    // Six parameters are counted, but the table checks only the first five; the hooked parameter
    // has no row.
    ASSERT_EQ (params->count (plugin), 6u);

    struct Expected
    {
        const char* id;
        const char* name;
        clap_param_info_flags flags;
        double min, max, def;
    };
    // A continuous parameter is given to the host normalised: gain is 0 to 1 with default 0.5,
    // which is plain 1.0. Discrete ones are given in steps: mode is 0 to 2.
    const Expected table[] {
        { "gain", "Gain", CLAP_PARAM_IS_AUTOMATABLE, 0.0, 1.0, 0.5 },
        { "mode", "Mode", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, 0.0, 2.0, 0.0 },
        { "use_side", "Use Side", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, 0.0, 1.0, 0.0 },
        { "bypass", "Bypass", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS, 0.0, 1.0, 0.0 },
        { "locked", "Locked", CLAP_PARAM_IS_STEPPED, 0.0, 1.0, 0.0 },
    };
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (table[i].id);
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (plugin, i, &info));
        EXPECT_EQ (info.id, idOf (table[i].id));
        EXPECT_STREQ (info.name, table[i].name);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.flags, table[i].flags);
        EXPECT_DOUBLE_EQ (info.min_value, table[i].min);
        EXPECT_DOUBLE_EQ (info.max_value, table[i].max);
        EXPECT_DOUBLE_EQ (info.default_value, table[i].def);
    }
    clap_param_info_t info {};
    // Index 6 is one past the last parameter, so get_info fails. An id no parameter hashes to
    // makes get_value fail.
    EXPECT_FALSE (params->get_info (plugin, 6, &info));
    double value = 0.0;
    EXPECT_FALSE (params->get_value (plugin, idOf ("nope"), &value));
}

TEST_F (ClapWrapperParameters, ConvertsValuesToTextAndBack)
{
    char text[64] {};
    // Mode value 2.0 is step 2, so its text is "C". Text goes back the same way: "B" is 1.0. Gain
    // text is in plain units, so "1.5" becomes 1.5 / 2 = 0.75 normalised.
    ASSERT_TRUE (params->value_to_text (plugin, idOf ("mode"), 2.0, text, sizeof (text)));
    EXPECT_STREQ (text, "C");
    double value = -1.0;
    ASSERT_TRUE (params->text_to_value (plugin, idOf ("mode"), "B", &value));
    EXPECT_DOUBLE_EQ (value, 1.0);
    ASSERT_TRUE (params->text_to_value (plugin, idOf ("gain"), "1.5", &value));
    EXPECT_NEAR (value, 0.75, 1e-6);

    // A host buffer too small for the text still gets a terminated string.
    char tiny[3] { 'x', 'x', 'x' };
    ASSERT_TRUE (params->value_to_text (plugin, idOf ("gain"), 0.5, tiny, sizeof (tiny)));
    // With three bytes, at most two characters fit before the terminator in the last byte.
    EXPECT_EQ (tiny[2], '\0');
    EXPECT_FALSE (params->value_to_text (plugin, idOf ("nope"), 0.5, text, sizeof (text)));
}

TEST_F (ClapWrapperParameters, HostValuesApplyWithoutEchoAndDiscreteOnesArriveInPlainUnits)
{
    InputEvents in;
    // Gain 0.25 normalised is plain 0.5. Mode 1.0 is a step index, so it selects "B".
    in.value (0, idOf ("gain"), 0.25).value (0, idOf ("mode"), 1.0);
    const auto sent = flush (in);

    EXPECT_TRUE (sent.empty()) << "a host value was sent back to the host";
    // Nothing was queued for the host, so the plug-in made no flush request either.
    EXPECT_EQ (host.flushRequests, 0);
    EXPECT_FLOAT_EQ (processor->gain->get(), 0.5f);
    EXPECT_EQ (processor->mode->getIndex(), 1);
    EXPECT_DOUBLE_EQ (hostValue ("mode"), 1.0);
}

TEST_F (ClapWrapperParameters, HookedParameterIsOfferedHostValuesWithTheActiveFlag)
{
    InputEvents in;
    in.value (0, idOf ("hooked"), 0.25);
    // Applied during flush, outside processing, so the parameter is offered it with the flag
    // false.
    flush (in);

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 64));
    AudioBlock block (64, true);
    InputEvents during;
    // Applied during process at sample 3, so it is offered with the flag true.
    during.value (3, idOf ("hooked"), 0.5);
    OutputEvents out;
    const auto p = block.process (during.get(), out.get());
    ASSERT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);

    const std::vector<std::pair<float, bool>> expected { { 0.25f, false }, { 0.5f, true } };
    EXPECT_EQ (processor->hooked->offered, expected);
    EXPECT_TRUE (out.events.empty());
}

TEST_F (ClapWrapperParameters, ChangesMadeWhileTheHostFlagIsSetAreNotSent)
{
    {
        // Sets the flag for this block only and restores the old value at the closing brace. The
        // 0.1 edit inside the block is not queued, while the later 0.2 edit arrives as a gesture
        // of three events.
        const juce::ScopedValueSetter<bool> fromHost (juce::inHostParameterChange, true);
        processor->gain->setValueNotifyingHost (0.1f);
    }
    EXPECT_TRUE (flush().empty());
    processor->gain->setValueNotifyingHost (0.2f);
    EXPECT_EQ (flush().size(), 3u);
}

TEST_F (ClapWrapperParameters, UnchangedValueChangesAndSendsNothing)
{
    // Gain starts at plain 1.0, which is normalised 0.5. Host value 0.5 is therefore no change and
    // must not notify listeners.
    int notifications = 0;
    struct Counter final : juce::AudioProcessorParameter::Listener
    {
        explicit Counter (int& c)
            : count (c)
        {
        }
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int& count;
    } counter { notifications };
    processor->gain->addListener (&counter);

    InputEvents in;
    in.value (0, idOf ("gain"), 0.5);
    EXPECT_TRUE (flush (in).empty());
    EXPECT_EQ (notifications, 0);
    processor->gain->removeListener (&counter);
}

TEST_F (ClapWrapperParameters, EventsOfAnotherSpaceOrUnknownIdsAreIgnored)
{
    InputEvents in;
    // Three events that must all be dropped: one built with the extra argument 7, one with an id
    // no parameter hashes to, and one carrying NaN. Gain keeps its default of 1.0.
    in.value (0, idOf ("gain"), 0.1, 7).value (0, 12345u, 0.1).value (0, idOf ("gain"), std::nan (""));
    flush (in);
    EXPECT_FLOAT_EQ (processor->gain->get(), 1.0f);
}

TEST_F (ClapWrapperParameters, PluginSideChangesReachTheHostInsideGestures)
{
    // convertTo0to1 (2) is normalised 1.0. The host sees it as step 2.0, and the edit alone
    // requests a flush.
    processor->mode->setValueNotifyingHost (processor->mode->convertTo0to1 (2.0f));
    EXPECT_GE (host.flushRequests, 1);

    // One explicit gesture around two values gives begin, two values and end, not two separate
    // gestures.
    processor->gain->beginChangeGesture();
    processor->gain->setValueNotifyingHost (0.25f);
    processor->gain->setValueNotifyingHost (0.75f);
    processor->gain->endChangeGesture();

    const auto sent = flush();
    // Mode has no explicit gesture, so it gets a gesture of its own. Gain values are reported
    // normalised: 0.25 and 0.75 for plain 0.5 and 1.5.
    const std::vector<std::tuple<uint16_t, clap_id, double>> expected {
        { CLAP_EVENT_PARAM_GESTURE_BEGIN, idOf ("mode"), 0.0 }, { CLAP_EVENT_PARAM_VALUE, idOf ("mode"), 2.0 },
        { CLAP_EVENT_PARAM_GESTURE_END, idOf ("mode"), 0.0 },   { CLAP_EVENT_PARAM_GESTURE_BEGIN, idOf ("gain"), 0.0 },
        { CLAP_EVENT_PARAM_VALUE, idOf ("gain"), 0.25 },        { CLAP_EVENT_PARAM_VALUE, idOf ("gain"), 0.75 },
        { CLAP_EVENT_PARAM_GESTURE_END, idOf ("gain"), 0.0 },
    };
    ASSERT_EQ (sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].type, std::get<0> (expected[i])) << i;
        EXPECT_EQ (sent[i].paramId, std::get<1> (expected[i])) << i;
        EXPECT_NEAR (sent[i].value, std::get<2> (expected[i]), 1e-6) << i;
    }
    // The first flush emptied the queue.
    EXPECT_TRUE (flush().empty());
}

TEST_F (ClapWrapperParameters, HostValueIsNotQueuedBackButTheSameValueFromThePluginIs)
{
    InputEvents in;
    in.value (0, idOf ("gain"), 0.25);
    EXPECT_TRUE (flush (in).empty());

    // The same value the host just sent, this time from the plug-in, must be queued.
    processor->gain->setValueNotifyingHost (0.25f);
    const auto sent = flush();
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_DOUBLE_EQ (sent[1].value, 0.25);
}

TEST_F (ClapWrapperParameters, FullHostListResumesWhereItStopped)
{
    // Four edits, 1/8 to 4/8, each without a gesture, so 4 × 3 = 12 events wait in the queue.
    for (int i = 1; i <= 4; ++i)
        processor->gain->setValueNotifyingHost ((float) i / 8.0f);

    std::vector<OutputEvents::Event> all;
    for (int round = 0; round < 20; ++round)
    {
        InputEvents none;
        // The output list is built with 2, so each flush comes back short and the queue must
        // resume mid-group. Twenty rounds leave more than enough room for all twelve events.
        OutputEvents out (2);
        params->flush (plugin, none.get(), out.get());
        all.insert (all.end(), out.events.begin(), out.events.end());
    }
    ASSERT_EQ (all.size(), 12u);
    for (size_t i = 0; i < all.size(); i += 3)
    {
        EXPECT_EQ (all[i].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (all[i + 1].type, CLAP_EVENT_PARAM_VALUE);
        // Group k, counting from 1, carries k / 8, so i / 3 + 1 recovers k from the event index.
        EXPECT_DOUBLE_EQ (all[i + 1].value, (double) (i / 3 + 1) / 8.0);
        EXPECT_EQ (all[i + 2].type, CLAP_EVENT_PARAM_GESTURE_END);
    }
}

TEST_F (ClapWrapperParameters, OverflowingQueueAsksTheHostToRescanValues)
{
    // Far more edits than the queue is expected to hold. The overflow must produce one callback
    // request, not one per lost edit.
    for (int i = 0; i < 5000; ++i)
        processor->gain->setValueNotifyingHost ((float) (i % 100) / 100.0f);

    EXPECT_EQ (host.callbackRequests, 1);
    EXPECT_TRUE (host.rescans.empty());
    // The rescan is only issued from on_main_thread, and it asks the host to reread values.
    plugin->on_main_thread (plugin);
    ASSERT_EQ (host.rescans.size(), 1u);
    EXPECT_EQ (host.rescans[0], (clap_param_rescan_flags) CLAP_PARAM_RESCAN_VALUES);
}

TEST_F (ClapWrapperProcessing, ValuesTakeEffectAtTheirSampleOffsets)
{
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 64));
    ASSERT_TRUE (plugin->start_processing (plugin));

    // Out-of-place buffers, with every input sample 1.0.
    AudioBlock block (64, false);
    for (uint32_t i = 0; i < 64; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setInput (ch, i, 1.0f);

    InputEvents in;
    // The later of two events at the same offset wins, so the gain is 0 from sample 10. Host 1.0
    // at sample 40 is plain gain 2.0. The event at 500 lies past the 64-frame end; host 0.1 is
    // plain 0.2.
    in.value (10, idOf ("gain"), 0.25)
        .value (10, idOf ("gain"), 0.0)
        .value (40, idOf ("gain"), 1.0)
        .value (500, idOf ("gain"), 0.1);
    OutputEvents out;
    const auto p = block.process (in.get(), out.get());
    EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);

    for (uint32_t i = 0; i < 64; ++i)
    {
        const auto expected = i < 10 ? 1.0f : i < 40 ? 0.0f : 2.0f;
        EXPECT_FLOAT_EQ (block.output (0, i), expected) << i;
        EXPECT_FLOAT_EQ (block.output (1, i), expected) << i;
    }
    // An event past the block's end applies after its last sample.
    EXPECT_NEAR (processor->gain->get(), 0.2f, 1e-6f);
    EXPECT_TRUE (out.events.empty());
}

TEST_F (ClapWrapperProcessing, ProcessesInPlaceAndOutOfPlaceWithTheSidechain)
{
    // Plain gain becomes 0.5. The flush drains these two edits, so they cannot mix with the
    // processing that follows.
    processor->useSide->setValueNotifyingHost (1.0f);
    processor->gain->setValueNotifyingHost (0.25f);
    flush();

    for (const bool inPlace : { true, false })
    {
        SCOPED_TRACE (inPlace ? "in place" : "out of place");
        ASSERT_TRUE (plugin->activate (plugin, 44100.0, 1, 32));
        AudioBlock block (32, inPlace);
        for (uint32_t i = 0; i < 32; ++i)
        {
            block.setInput (0, i, 1.0f);
            block.setInput (1, i, -1.0f);
            block.setSidechain (0, i, 0.5f);
        }
        InputEvents in;
        OutputEvents out;
        const auto p = block.process (in.get(), out.get());
        ASSERT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
        for (uint32_t i = 0; i < 32; ++i)
        {
            // Channel 0 is 1.0 × 0.5 plus sidechain 0.5, which gives 1.0. Channel 1 is -1.0 × 0.5.
            EXPECT_FLOAT_EQ (block.output (0, i), 0.5f + 0.5f);
            EXPECT_FLOAT_EQ (block.output (1, i), -0.5f);
        }
        if (! inPlace)
        {
            // The processor scales its input and clears its sidechain in its own buffer. Out of
            // place, the host's input must still read as it was written.
            EXPECT_FLOAT_EQ (block.input (0, 5), 1.0f) << "the host's input was written to";
        }
        plugin->deactivate (plugin);
    }
}

TEST_F (ClapWrapperProcessing, BlocksAboveTheProcessorLimitAreSplit)
{
    // The host asks for up to 20000 frames, but the processor is prepared with 8192, the wrapper's
    // cap.
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 20000));
    EXPECT_EQ (processor->preparedBlock, 8192);

    AudioBlock block (20000, true);
    for (uint32_t i = 0; i < block.frames; ++i)
        block.setInput (0, i, 1.0f);
    InputEvents in;
    // The event lies past the first 8192-frame split, yet it must still take effect exactly at
    // sample 15000 of the host's block.
    in.value (15000, idOf ("gain"), 0.0);
    OutputEvents out;
    const auto p = block.process (in.get(), out.get());
    ASSERT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (processor->largestBlock, 8192);
    EXPECT_FLOAT_EQ (block.output (0, 14999), 1.0f);
    EXPECT_FLOAT_EQ (block.output (0, 15000), 0.0f);
}

TEST_F (ClapWrapperProcessing, RefusesUnusableActivationAndProcessingWhileInactive)
{
    // Sample rate 0, a NaN rate and a maximum of zero frames are each refused. Since no activation
    // succeeded, process then reports CLAP_PROCESS_ERROR.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, std::nan (""), 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 0));

    AudioBlock block (16, true);
    InputEvents in;
    OutputEvents out;
    const auto p = block.process (in.get(), out.get());
    EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_ERROR);

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 512));
    plugin->deactivate (plugin);
    // A single successful activate and deactivate releases resources once.
    EXPECT_EQ (processor->releases, 1);
}

TEST_F (ClapWrapperState, SavedStateReloadsWhateverTheStreamPieceSize)
{
    // Gain becomes plain 0.6 and mode step 2, so saved holds the text of those values.
    processor->gain->setValueNotifyingHost (0.3f);
    processor->mode->setValueNotifyingHost (1.0f);
    flush();
    const auto saved = processor->stateText().toStdString();

    // The stream hands over the saved bytes in pieces of this size: all at once, 1000 at a time,
    // or one byte at a time.
    for (const size_t pieceSize : { (size_t) SIZE_MAX, (size_t) 1000, (size_t) 1 })
    {
        SCOPED_TRACE (pieceSize);
        *processor->gain = 0.0f;
        *processor->mode = 0;
        flush();
        host.rescans.clear();

        OutputStream written (100);
        ASSERT_TRUE (state->save (plugin, written.get()));
        InputStream stream (saved, pieceSize);
        ASSERT_TRUE (state->load (plugin, stream.get()));
        EXPECT_EQ (processor->stateText().toStdString(), saved);
        // A loaded state is reported to the host as one value rescan, not as parameter edits.
        EXPECT_TRUE (flush().empty()) << "a host's state load came back as edits";
        ASSERT_EQ (host.rescans.size(), 1u);
        EXPECT_EQ (host.rescans[0], (clap_param_rescan_flags) CLAP_PARAM_RESCAN_VALUES);
    }
}

TEST_F (ClapWrapperState, SaveWritesTheProcessorStateThroughShortWrites)
{
    OutputStream stream (100);
    ASSERT_TRUE (state->save (plugin, stream.get()));
    EXPECT_EQ (stream.data, processor->stateText().toStdString());

    // A stream built with 0 accepts nothing, so save must report failure.
    OutputStream refusing (SIZE_MAX, 0);
    EXPECT_FALSE (state->save (plugin, refusing.get()));
}

TEST_F (ClapWrapperState, BrokenStreamsAreRefused)
{
    const auto before = processor->stateText();
    // Each broken load must return false: an empty stream, a stream that fails after its first
    // piece, one that claims more bytes than asked for, an endless one, a null stream, and text
    // the processor refuses.
    InputStream empty ("");
    EXPECT_FALSE (state->load (plugin, empty.get()));

    InputStream failing ("0.5 1", 2, InputStream::Mode::failAfterFirstPiece);
    EXPECT_FALSE (state->load (plugin, failing.get()));

    InputStream overDelivering ("0.5 1", SIZE_MAX, InputStream::Mode::answerMoreThanAsked);
    EXPECT_FALSE (state->load (plugin, overDelivering.get()));

    InputStream endless ("", SIZE_MAX, InputStream::Mode::endless);
    EXPECT_FALSE (state->load (plugin, endless.get()));
    // Reading must stop near stateLimit, not drain an endless stream.
    EXPECT_LE (endless.delivered, stateLimit + 4096) << "kept reading past the limit";

    EXPECT_FALSE (state->load (plugin, nullptr));

    InputStream refusedByProcessor ("not a state");
    EXPECT_FALSE (state->load (plugin, refusedByProcessor.get()));
    // None of the failed loads changed the processor's state or triggered a rescan.
    EXPECT_EQ (processor->stateText(), before);
    EXPECT_TRUE (host.rescans.empty());
}
// Malformed host text is refused for every parameter; the framework's strings would otherwise
// read past it (an on/off parameter lowers its case). Well-formed text, multi-byte too, parses.
TEST_F (ClapWrapperParameters, MalformedHostTextIsRefused)
{
    // Every malformed text is tried for every parameter. Each must be refused and leave the output
    // value at its -1 sentinel.
    for (const auto& text : malformedHostTexts())
        for (const auto* id : { "gain", "mode", "use_side", "bypass", "locked", "hooked" })
        {
            double value = -1.0;
            EXPECT_FALSE (params->text_to_value (plugin, idOf (id), text.data(), &value)) << id;
            EXPECT_EQ (value, -1.0) << id;
        }

    double value = -1.0;
    ASSERT_TRUE (params->text_to_value (plugin, idOf ("mode"), "C", &value));
    EXPECT_EQ (value, 2.0);
    // Gain text followed by multi-byte characters still parses to a positive value.
    ASSERT_TRUE (params->text_to_value (plugin, idOf ("gain"), "1.5\xc2\xa0\xe2\x9c\x93", &value));
    EXPECT_GT (value, 0.0);
    // "On" for an on/off parameter is 1.0.
    ASSERT_TRUE (params->text_to_value (plugin, idOf ("bypass"), "On", &value));
    EXPECT_EQ (value, 1.0);
}

} // namespace
