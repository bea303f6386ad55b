// Host values through the built VST3 module: automation is not echoed back to the host, while a
// change the plug-in makes itself is reported with performEdit.
#include <gtest/gtest.h>

#include "host/Vst3Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

// JUCE's Linux message queue, pumped by hand: this test build has no modal loops.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadModule()
{
    return velmora::test::loadVst3 (48000.0, 256);
}

// The plug-in's edits arrive at the host as performEdit, which sets the host-side parameter.
struct EditRecorder final : juce::AudioProcessorParameter::Listener
{
    explicit EditRecorder (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~EditRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        const std::lock_guard lock (mutex);
        edits.push_back (newValue);
    }
    void parameterGestureChanged (int, bool) override {}

    std::vector<float> received()
    {
        const std::lock_guard lock (mutex);
        return edits;
    }

    juce::AudioProcessorParameter& parameter;
    std::mutex mutex;
    std::vector<float> edits;
};

void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void processBlocks (juce::AudioPluginInstance& instance, int blocks)
{
    juce::AudioBuffer<float> buffer (std::max (2, instance.getTotalNumInputChannels()), 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (128) == name)
            return p;
    return nullptr;
}
} // namespace

TEST (Vst3HostValues, AutomationWithProcessCallsIsNotEchoed)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    // Host values whose trip through the parameter's range (to plain and back) moves them: the
    // plug-in holds the moved value, and it must still know the value for the host's own.
    struct LinearRow
    {
        const char* name;
        float start, end;
    };
    const LinearRow linearRows[] = {
        { "Compressor Makeup", -20.0f, 20.0f },      { "Input Trim", -20.0f, 20.0f },
        { "Compressor Threshold", -20.0f, 10.0f },   { "Gate Threshold", -60.0f, 10.0f },
        { "Low-Mid EQ Frequency", 200.0f, 2000.0f }, { "High EQ Frequency", 1500.0f, 22000.0f },
    };
    std::map<juce::String, std::vector<float>> values {
        { "Compressor Makeup", { 0.6f, 0.65f, 0.7f, 0.01f, 0.07f } },
        { "Compressor Ratio", { 0.355f } }, // a flat stretch of the taper: held as 0.35495
        { "Compressor Release", { 0.22f } },
    };
    std::mt19937 random (21);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (const auto& row : linearRows)
    {
        const juce::NormalisableRange<float> range (row.start, row.end);
        auto& list = values[row.name];
        for (int added = 0; added < 8;)
        {
            const auto v = unit (random);
            if (! juce::exactlyEqual (range.convertTo0to1 (range.convertFrom0to1 (v)), v))
            {
                list.push_back (v);
                ++added;
            }
        }
    }

    std::vector<std::unique_ptr<EditRecorder>> recorders;
    for (const auto& [name, list] : values)
    {
        auto* parameter = parameterNamed (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        recorders.push_back (std::make_unique<EditRecorder> (*parameter));
        for (const auto v : list)
        {
            parameter->setValue (v);
            processBlocks (*instance, 2);
            // Some values wait for the next tick of the plug-in's notification timer.
            runMessagesFor (25);
        }
    }
    runMessagesFor (150);
    processBlocks (*instance, 1);
    runMessagesFor (60);

    for (const auto& recorder : recorders)
    {
        const auto edits = recorder->received();
        EXPECT_TRUE (edits.empty()) << recorder->parameter.getName (64) << ": the host's own value came back as "
                                    << edits.size() << " edits, first " << (edits.empty() ? 0.0f : edits.front());
    }
    auto* makeup = parameterNamed (*instance, "Compressor Makeup");
    EXPECT_NEAR (makeup->getValue(), values["Compressor Makeup"].back(), 1e-6f);
    instance->releaseResources();
}

// Automation that a process call brings is held until the plug-in's notification timer; the
// host's next value, set on its message thread before that tick, is its own as well.
TEST (Vst3HostValues, ControllerValueBeforeTheTickIsNotEchoed)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    runMessagesFor (60);

    struct Row
    {
        const char* name;
        float start, end;
        float automated; // moved by the range's round trip, so the process call applies it again
        float next; // survives the round trip, so no process call touches it
    };
    const Row rows[] = {
        { "Low-Mid EQ Frequency", 200.0f, 2000.0f, 0.46064648f, 0.5f },
        { "Compressor Makeup", -20.0f, 20.0f, 0.050773263f, 0.25f },
        { "Gate Threshold", -60.0f, 10.0f, 0.231212318f, 0.5f },
    };
    for (const auto& row : rows)
    {
        const juce::NormalisableRange<float> range (row.start, row.end);
        ASSERT_FALSE (juce::exactlyEqual (range.convertTo0to1 (range.convertFrom0to1 (row.automated)), row.automated));
        ASSERT_TRUE (juce::exactlyEqual (range.convertTo0to1 (range.convertFrom0to1 (row.next)), row.next));

        auto* parameter = parameterNamed (*instance, row.name);
        ASSERT_NE (parameter, nullptr) << row.name;
        EditRecorder recorder (*parameter);
        parameter->setValue (row.automated);
        processBlocks (*instance, 1);
        parameter->setValue (row.next);
        runMessagesFor (60);
        processBlocks (*instance, 1);
        runMessagesFor (60);

        const auto edits = recorder.received();
        EXPECT_TRUE (edits.empty()) << row.name << ": the host's own value came back as " << edits.size()
                                    << " edits, first " << (edits.empty() ? 0.0f : edits.front());
        EXPECT_EQ (parameter->getValue(), row.next) << row.name;
    }
    instance->releaseResources();
}

TEST (Vst3HostValues, ThePluginsOwnChangeIsReportedWithPerformEdit)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    auto* quality = parameterNamed (*instance, "Legacy Quality Mode");
    ASSERT_NE (quality, nullptr);
    EditRecorder recorder (*quality);

    // The host asks for "Legacy Mix (1x)"; the plug-in holds "Live (1x)" and says so.
    quality->setValue (2.0f / 3.0f);
    processBlocks (*instance, 2);
    for (int i = 0; i < 10 && recorder.received().empty(); ++i)
    {
        runMessagesFor (40);
        processBlocks (*instance, 1);
    }

    const auto edits = recorder.received();
    ASSERT_FALSE (edits.empty()) << "the value set back was not reported";
    EXPECT_EQ (edits.back(), 0.0f);
    EXPECT_EQ (quality->getValue(), 0.0f);
    instance->releaseResources();
}

// Values that are no numbers, from the host's automation or its controller: ignored, so the
// parameter keeps its value and nothing is sent back.
TEST (Vst3HostValues, NonFiniteHostValuesAreIgnored)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    auto* makeup = parameterNamed (*instance, "Compressor Makeup");
    ASSERT_NE (makeup, nullptr);
    makeup->setValue (0.7f); // +8.0 dB
    processBlocks (*instance, 2);
    runMessagesFor (60);

    EditRecorder recorder (*makeup);
    for (const auto v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() })
    {
        makeup->setValue (v);
        processBlocks (*instance, 2);
        runMessagesFor (40);
    }
    runMessagesFor (60);

    EXPECT_TRUE (recorder.received().empty()) << "a value came back, first " << recorder.received().front();

    // The plug-in's own record of the value: its saved state.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto text = velmora::test::componentChunkOf (saved).toString();
    const auto line =
        text.fromFirstOccurrenceOf ("id=\"comp_makeup_db\"", false, false).upToFirstOccurrenceOf ("/>", false, false);
    const auto value = line.fromFirstOccurrenceOf ("value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (value.isNotEmpty()) << text;
    EXPECT_NEAR (value.getDoubleValue(), 8.0, 1e-4);
    instance->releaseResources();
}

// Automation curves may overshoot the range by a hair: a host value just below 0 is held as 0,
// which is the host's own value, so nothing is sent back.
TEST (Vst3HostValues, HostValuesJustBelowTheRangeAreNotEchoed)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    const std::pair<const char*, float> rows[] = { { "Compressor Makeup", -1.0e-6f },
                                                   { "Input Trim", -0.001f },
                                                   { "Compressor Release", -0.25f } };
    for (const auto& [name, below] : rows)
    {
        auto* parameter = parameterNamed (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValue (0.5f);
        processBlocks (*instance, 2);
        runMessagesFor (60);

        EditRecorder recorder (*parameter);
        parameter->setValue (below);
        processBlocks (*instance, 2);
        runMessagesFor (60);
        processBlocks (*instance, 1);
        runMessagesFor (40);

        const auto edits = recorder.received();
        EXPECT_TRUE (edits.empty()) << name << ": the host's own value came back as " << edits.size()
                                    << " edits, first " << (edits.empty() ? 0.0f : edits.front());
    }
    instance->releaseResources();
}
