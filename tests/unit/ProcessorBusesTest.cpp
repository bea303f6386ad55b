/*
 * Checks the plug-in processor's bus setup: the names and default state of its two input buses and
 * one output bus, and which input and output layouts isBusesLayoutSupported accepts. The layouts
 * come from a table of channel-set lists turned into BusesLayout values by a small helper. Each
 * test makes its own PluginProcessor.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

using quenfold::trell::plugin::PluginProcessor;

namespace
{
using Set = juce::AudioChannelSet;

// Adds the channel sets to each side in the order given. An empty list leaves that side with no
// buses, which is how the "no input" case is built.
juce::AudioProcessor::BusesLayout layout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout l;
    for (const auto& s : inputs)
        l.inputBuses.add (s);
    for (const auto& s : outputs)
        l.outputBuses.add (s);
    return l;
}
} // namespace

TEST (ProcessorBuses, NamesAndDefaults)
{
    PluginProcessor processor;
    // Two inputs, main and sidechain, and one output; the sidechain starts disabled.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
}

TEST (ProcessorBuses, LayoutTable)
{
    PluginProcessor processor;
    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
        const char* what;
    };
    // Together the cases require the main input to match the main output and to be mono or stereo.
    // The sidechain may be absent, disabled, mono or stereo, whatever the main width. A surround
    // bus anywhere is rejected, and so is a second output bus.
    const Case cases[] = {
        { layout ({ Set::stereo() }, { Set::stereo() }), true, "stereo without sidechain bus" },
        { layout ({ Set::mono() }, { Set::mono() }), true, "mono" },
        { layout ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true, "disabled sidechain" },
        { layout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true, "mono sidechain" },
        { layout ({ Set::mono(), Set::stereo() }, { Set::mono() }), true, "stereo sidechain, mono main" },
        { layout ({ Set::mono() }, { Set::stereo() }), false, "main in differs from main out" },
        { layout ({ Set::create5point1() }, { Set::create5point1() }), false, "surround" },
        { layout ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false, "surround sidechain" },
        { layout ({}, { Set::stereo() }), false, "no input" },
        { layout ({ Set::stereo() }, { Set::stereo(), Set::stereo() }), false, "two outputs" },
    };
    // The streamed description names the case whenever one fails.
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.supported) << c.what;
}
