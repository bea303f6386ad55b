// Factory programs and state as a VST3 host meets them in the built module.
#include <gtest/gtest.h>

#include "host/Vst3Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadModule()
{
    auto instance = velmora::test::loadVst3 (48000.0, 512);
    if (instance != nullptr)
        instance->prepareToPlay (48000.0, 512);
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (128) == name)
            return p;
    return nullptr;
}

void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (instance.getTotalNumInputChannels(), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}
} // namespace

TEST (Vst3ProgramsState, HostListsTheSixtyOnePrograms)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 61);
    EXPECT_EQ (instance->getProgramName (0), "Blank Console");
    EXPECT_EQ (instance->getProgramName (25), "Kick - Deep Well");
    EXPECT_EQ (instance->getProgramName (60), "Lead Voice - Front Row");
}

TEST (Vst3ProgramsState, SelectingAProgramThroughTheProgramParameterAppliesIt)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    auto* program = parameterNamed (*instance, "Program");
    auto* hpf = parameterNamed (*instance, "HPF Frequency");
    auto* laneBLowGain = parameterNamed (*instance, "Lane B Low EQ Gain");
    ASSERT_NE (program, nullptr);
    ASSERT_NE (hpf, nullptr);
    ASSERT_NE (laneBLowGain, nullptr);

    program->setValueNotifyingHost (25.0f / 60.0f);
    processOneBlock (*instance);

    EXPECT_EQ (instance->getCurrentProgram(), 25);
    EXPECT_EQ (hpf->getText (hpf->getValue(), 32), "29 Hz");
    EXPECT_EQ (laneBLowGain->getText (laneBLowGain->getValue(), 32), "+9.5 dB");
}

TEST (Vst3ProgramsState, HostStateSaveAndRestoreRoundTripsTheSetting)
{
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    const std::pair<const char*, float> changes[] = {
        { "Processing Mode", 1.0f },   { "Input Gain Link", 0.0f }, { "Lane B Input Trim", 0.8f },
        { "Compressor Ratio", 0.75f }, { "HPF Frequency", 0.2f },   { "Gate In", 1.0f },
    };
    for (const auto& [name, value] : changes)
    {
        auto* p = parameterNamed (*source, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }
    processOneBlock (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadModule();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processOneBlock (*restored);

    const auto& a = source->getParameters();
    const auto& b = restored->getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < 83; ++i)
        EXPECT_EQ (b[i]->getText (b[i]->getValue(), 64), a[i]->getText (a[i]->getValue(), 64)) << a[i]->getName (64);

    // The host keeps the component's chunk (the state text and the wrapper's trailer) in its own
    // wrapping: the restored instance saves the same bytes.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again, state);
}

// A host hands back a component chunk whose trailer is damaged: the size in front of the wrapper's
// "JUCEPrivateData" mark does not fit the chunk. The chunk is refused whole and the settings stay.
TEST (Vst3ProgramsState, ChunksWhoseTrailerSizeDoesNotFitAreRefusedWhole)
{
    constexpr char mark[] = "JUCEPrivateData";
    constexpr std::uint64_t markSize = sizeof (mark) - 1;
    constexpr std::uint64_t framing = markSize + 2 * sizeof (std::uint64_t); // padding, size, mark

    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
    ASSERT_TRUE (velmora::test::setParameterText (*source, "HPF Frequency", "120 Hz"));
    processOneBlock (*source);
    juce::MemoryBlock sourceState;
    source->getStateInformation (sourceState);
    const auto chunk = velmora::test::componentChunkOf (sourceState);
    const auto total = static_cast<std::uint64_t> (chunk.getSize());
    ASSERT_GT (total, framing);
    ASSERT_EQ (std::memcmp (chunk.begin() + total - markSize, mark, markSize), 0);

    const auto withTrailerSize = [&] (std::uint64_t size)
    {
        auto damaged = chunk;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
        std::memcpy (damaged.begin() + total - markSize - sizeof (size), &littleEndian, sizeof (size));
        return damaged;
    };
    juce::MemoryBlock markOnly (sizeof (std::uint64_t), true); // a zero size, but no room for the padding
    markOnly.append (mark, markSize);

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "the chunk's own size", withTrailerSize (total) },
        { "far too large", withTrailerSize (total * 1000) },
        { "all ones", withTrailerSize (~std::uint64_t {}) },
        { "one byte more than the text before it", withTrailerSize (total - framing + 1) },
        // The old subtraction made this a length of about 2 GB from the chunk's start.
        { "past the end", withTrailerSize (total - framing - 0x7ffffff0u + (std::uint64_t { 1 } << 32)) },
        { "zero, without the padding", markOnly },
    };

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*target, "Compressor Threshold", "+5.0 dB"));
    processOneBlock (*target);
    juce::MemoryBlock before;
    target->getStateInformation (before);
    const auto settingsBefore = velmora::test::componentChunkOf (before);
    auto* threshold = parameterNamed (*target, "Compressor Threshold");
    ASSERT_NE (threshold, nullptr);

    for (const auto& [what, damaged] : cases)
    {
        SCOPED_TRACE (what);
        const auto hostState = velmora::test::withComponentChunk (sourceState, damaged);
        ASSERT_FALSE (hostState.isEmpty());
        target->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        processOneBlock (*target);
        juce::MemoryBlock after;
        target->getStateInformation (after);
        EXPECT_EQ (velmora::test::componentChunkOf (after), settingsBefore);
        EXPECT_EQ (threshold->getText (threshold->getValue(), 32), "+5.0 dB");
    }

    // The intact chunk (a trailer of size zero) loads.
    target->setStateInformation (sourceState.getData(), static_cast<int> (sourceState.getSize()));
    processOneBlock (*target);
    EXPECT_EQ (threshold->getText (threshold->getValue(), 32), "-3.0 dB");
}

// The host's program list selects a program also when its index is the current one, as long as
// the settings in force did not come from that program; the controller's own sync of the program
// parameter after a restore applies none.
TEST (Vst3ProgramsState, HostSelectsTheCurrentProgramWhenTheSettingsAreNotItsOwn)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    auto* program = parameterNamed (*instance, "Program");
    auto* threshold = parameterNamed (*instance, "Compressor Threshold");
    auto* hpf = parameterNamed (*instance, "HPF Frequency");
    ASSERT_NE (program, nullptr);
    ASSERT_NE (threshold, nullptr);
    ASSERT_NE (hpf, nullptr);
    const auto text = [] (juce::AudioProcessorParameter* p) { return p->getText (p->getValue(), 32); };
    const auto select = [&] (int index)
    {
        program->setValueNotifyingHost (static_cast<float> (index) / 60.0f);
        processOneBlock (*instance);
    };

    // A fresh instance holds the defaults under program index 0.
    ASSERT_EQ (text (threshold), "-8.0 dB");
    select (0);
    EXPECT_EQ (instance->getCurrentProgram(), 0);
    EXPECT_EQ (text (threshold), "+10.0 dB") << "\"Blank Console\" was not applied";

    // A project saved elsewhere, restored into a fresh instance: the resync of the program
    // parameter that follows the restore leaves the restored settings alone.
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
    ASSERT_TRUE (velmora::test::setParameterText (*source, "HPF Frequency", "120 Hz"));
    processOneBlock (*source);
    juce::MemoryBlock project;
    source->getStateInformation (project);

    auto restored = loadModule();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    processOneBlock (*restored);
    auto* restoredThreshold = parameterNamed (*restored, "Compressor Threshold");
    ASSERT_NE (restoredThreshold, nullptr);
    EXPECT_EQ (text (restoredThreshold), "-3.0 dB");

    // Here too: after a restore under program 25, selecting 25 applies it again.
    select (25);
    EXPECT_EQ (text (hpf), "29 Hz");
    instance->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    processOneBlock (*instance);
    EXPECT_EQ (text (threshold), "-3.0 dB");
    EXPECT_EQ (text (hpf), "120 Hz");
    EXPECT_EQ (instance->getCurrentProgram(), 25);
    select (25);
    EXPECT_EQ (text (hpf), "29 Hz");
    EXPECT_EQ (text (threshold), "+2.2 dB");
}
