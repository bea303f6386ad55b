// Factory programs and state as a VST3 host meets them in the built module.
#include <gtest/gtest.h>

#include "host/Vst3Host.h"
#include "host/X11HostWindow.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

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

// Hands a host's stream to the module's component as a host's setState does (and nothing to its
// controller); its answer.
Steinberg::tresult setComponentState (juce::AudioPluginInstance& instance, Steinberg::IBStream& stream)
{
    struct FindComponent final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } find;
    instance.getExtensions (find);
    auto* component = find.component;
    if (component == nullptr)
        return Steinberg::kInternalError;
    return component->setState (&stream);
}

// The same with a component chunk in a stream that tells its size.
Steinberg::tresult setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
{
    auto bytes = chunk;
    Steinberg::MemoryStream stream (bytes.getData(), static_cast<Steinberg::TSize> (bytes.getSize()));
    return setComponentState (instance, stream);
}

juce::MemoryBlock componentChunk (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    return velmora::test::componentChunkOf (hostState);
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

// Damaged component chunks as a host may hand them over (noise, a chunk cut in half, chunks with a
// few bytes changed): one the plug-in cannot read is refused whole, with the settings kept; none
// sets every setting back to its default while setState answers success.
TEST (Vst3ProgramsState, UnreadableChunksAreRefusedWholeAndReadableOnesLoad)
{
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
    ASSERT_TRUE (velmora::test::setParameterText (*source, "HPF Frequency", "120 Hz"));
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Gate In", "On"));
    processOneBlock (*source);
    const auto chunk = componentChunk (*source);
    ASSERT_GT (chunk.getSize(), 1000u);

    auto defaults = loadModule();
    ASSERT_NE (defaults, nullptr);
    const auto defaultChunk = componentChunk (*defaults);

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*target, "Compressor Threshold", "+5.0 dB"));
    processOneBlock (*target);
    auto* threshold = parameterNamed (*target, "Compressor Threshold");
    ASSERT_NE (threshold, nullptr);

    std::mt19937 random (34);
    juce::MemoryBlock noise (1024);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (random() & 0xff);
    const juce::MemoryBlock half (chunk.getData(), chunk.getSize() / 2);

    for (const auto& [what, damaged] :
         { std::pair<const char*, const juce::MemoryBlock&> { "1024 random bytes", noise },
           std::pair<const char*, const juce::MemoryBlock&> { "the first half", half } })
    {
        SCOPED_TRACE (what);
        const auto before = componentChunk (*target);
        EXPECT_EQ (setComponentState (*target, damaged), Steinberg::kResultFalse);
        EXPECT_EQ (componentChunk (*target), before);
    }

    // A few bytes changed anywhere: refused with the settings kept, or read with what it still says.
    int refused = 0;
    constexpr int rounds = 400;
    for (int round = 0; round < rounds; ++round)
    {
        auto mutated = chunk;
        for (auto n = 1 + random() % 4; n > 0; --n)
            mutated[random() % mutated.getSize()] = static_cast<char> (random() & 0xff);
        const auto before = componentChunk (*target);
        const auto answer = setComponentState (*target, mutated);
        const auto after = componentChunk (*target);
        if (answer == Steinberg::kResultFalse)
        {
            ++refused;
            EXPECT_EQ (after, before) << "round " << round;
        }
        else
        {
            EXPECT_EQ (answer, Steinberg::kResultTrue) << "round " << round;
            EXPECT_NE (after, defaultChunk) << "round " << round << ": every setting went back to its default";
        }
    }
    EXPECT_GT (refused, 0);

    // The intact chunk, and a version 1 text of the older layout (its ratio a step index), load;
    // the host's own restore of the latter shows its values.
    EXPECT_EQ (setComponentState (*target, chunk), Steinberg::kResultTrue);
    EXPECT_EQ (componentChunk (*target), chunk);
    auto text = juce::String::fromUTF8 (static_cast<const char*> (defaultChunk.getData()),
                                        static_cast<int> (defaultChunk.getSize()))
                    .upToFirstOccurrenceOf ("</TrellState>\n", true, false);
    ASSERT_TRUE (text.contains ("schema_version=\"2\"")) << text;
    text = text.replace ("schema_version=\"2\"", "schema_version=\"1\"")
               .replace ("<parameter id=\"comp_ratio\" value=\"6\"/>", "<parameter id=\"comp_ratio\" value=\"1\"/>");
    const juce::MemoryBlock versionOne (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_EQ (setComponentState (*target, versionOne), Steinberg::kResultTrue);
    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);
    const auto versionOneState = velmora::test::withComponentChunk (hostState, versionOne);
    target->setStateInformation (versionOneState.getData(), static_cast<int> (versionOneState.getSize()));
    processOneBlock (*target);
    auto* ratio = parameterNamed (*target, "Compressor Ratio");
    ASSERT_NE (ratio, nullptr);
    EXPECT_EQ (ratio->getText (ratio->getValue(), 32), "1.9:1");
    EXPECT_EQ (threshold->getText (threshold->getValue(), 32), "-8.0 dB");
}

// The host's program list selects program 0 also when its index is the current one on a fresh
// instance, whose defaults are not that program's; the controller's own sync of the program
// parameter after a restore applies none, and after a restore the shown program is in force.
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

    // A project restored over program 25 comes back on the program it was saved on (0 here), and
    // selecting that one changes nothing; selecting another program applies it.
    select (25);
    EXPECT_EQ (text (hpf), "29 Hz");
    instance->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    processOneBlock (*instance);
    EXPECT_EQ (text (threshold), "-3.0 dB");
    EXPECT_EQ (text (hpf), "120 Hz");
    EXPECT_EQ (instance->getCurrentProgram(), 0);
    select (0);
    EXPECT_EQ (text (threshold), "-3.0 dB");
    EXPECT_EQ (text (hpf), "120 Hz");
    select (25);
    EXPECT_EQ (text (hpf), "29 Hz");
    EXPECT_EQ (text (threshold), "+2.2 dB");
}

namespace
{
std::vector<juce::String> settingsOf (juce::AudioPluginInstance& instance)
{
    std::vector<juce::String> texts;
    const auto& all = instance.getParameters();
    for (int i = 0; i < 83 && i < all.size(); ++i)
        texts.push_back (all[i]->getName (64) + ": " + all[i]->getText (all[i]->getValue(), 64));
    return texts;
}

void sendShownProgram (juce::AudioPluginInstance& instance)
{
    auto* program = parameterNamed (instance, "Program");
    ASSERT_NE (program, nullptr);
    program->setValueNotifyingHost (program->getValue());
    processOneBlock (instance);
}
} // namespace

// A session (eight knobs moved, on program 0 or 5) restored into a new instance, then the host
// sends what it shows, as hosts do: (a) every saved value again, the program among them; (b) after
// playing, the program once; (c) setCurrentProgram with the current one; (d) after two restores
// back to back, the program. None changes a setting, and the session comes back on its program.
TEST (Vst3ProgramsState, HostSendingTheShownProgramAfterARestoreChangesNothing)
{
    for (const int savedProgram : { 0, 5 })
    {
        SCOPED_TRACE (savedProgram);
        auto source = loadModule();
        ASSERT_NE (source, nullptr);
        if (savedProgram != 0)
        {
            source->setCurrentProgram (savedProgram);
            processOneBlock (*source);
        }
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>> {
                 { "Compressor Threshold", "-3.0 dB" },
                 { "HPF Frequency", "120 Hz" },
                 { "Gate In", "On" },
                 { "Low-Mid EQ Gain", "5" },
                 { "Lane B High EQ Gain", "-7" },
                 { "Compressor Ratio", "limit" },
                 { "Lane B Input Trim", "4" },
                 { "Processing Mode", "L/R" },
             })
            ASSERT_TRUE (velmora::test::setParameterText (*source, name, value)) << name;
        processOneBlock (*source);
        ASSERT_EQ (source->getCurrentProgram(), savedProgram);
        juce::MemoryBlock session;
        source->getStateInformation (session);
        const auto saved = settingsOf (*source);

        auto other = loadModule();
        ASSERT_NE (other, nullptr);
        other->setCurrentProgram (44);
        processOneBlock (*other);
        juce::MemoryBlock otherSession;
        other->getStateInformation (otherSession);

        const auto restoreInto = [] (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
        {
            instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            processOneBlock (instance);
        };
        const std::vector<std::pair<const char*, std::function<void (juce::AudioPluginInstance&)>>> sequences {
            { "(a) every saved value again",
              [&] (juce::AudioPluginInstance& instance)
              {
                  const auto& from = source->getParameters();
                  const auto& to = instance.getParameters();
                  ASSERT_EQ (from.size(), to.size());
                  for (int i = 0; i < to.size(); ++i)
                      to[i]->setValueNotifyingHost (from[i]->getValue());
                  processOneBlock (instance);
              } },
            { "(b) plays, then the shown program",
              [] (juce::AudioPluginInstance& instance)
              {
                  for (int block = 0; block < 8; ++block)
                      processOneBlock (instance);
                  sendShownProgram (instance);
              } },
            { "(c) the current program selected",
              [] (juce::AudioPluginInstance& instance)
              {
                  instance.setCurrentProgram (instance.getCurrentProgram());
                  processOneBlock (instance);
              } },
            { "(d) two restores, then the shown program",
              [&] (juce::AudioPluginInstance& instance)
              {
                  restoreInto (instance, otherSession);
                  restoreInto (instance, session);
                  sendShownProgram (instance);
              } },
        };

        for (const auto& [what, hostSends] : sequences)
        {
            SCOPED_TRACE (what);
            auto restored = loadModule();
            ASSERT_NE (restored, nullptr);
            restoreInto (*restored, session);
            EXPECT_EQ (restored->getCurrentProgram(), savedProgram);
            ASSERT_EQ (settingsOf (*restored), saved);
            hostSends (*restored);
            EXPECT_EQ (settingsOf (*restored), saved);
            EXPECT_EQ (restored->getCurrentProgram(), savedProgram);
        }
    }
}

// A chunk of an older build, without the program in its trailer, restores as it always did: the
// settings, and the instance's own program index.
TEST (Vst3ProgramsState, ChunksWithoutTheShownProgramRestoreTheSettingsOnly)
{
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "HPF Frequency", "120 Hz"));
    processOneBlock (*source);
    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);
    const auto chunk = velmora::test::componentChunkOf (hostState);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), static_cast<int> (chunk.getSize()))
            .upToFirstOccurrenceOf ("</TrellState>\n", true, false);
    // The trailer of a build that kept no private data: padding, a size of zero, the mark.
    juce::MemoryBlock older (text.toRawUTF8(), text.getNumBytesAsUTF8());
    older.append (juce::MemoryBlock (2 * sizeof (std::uint64_t), true).getData(), 2 * sizeof (std::uint64_t));
    older.append ("JUCEPrivateData", 15);

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    target->setCurrentProgram (25);
    processOneBlock (*target);
    EXPECT_EQ (setComponentState (*target, older), Steinberg::kResultTrue);
    const auto olderState = velmora::test::withComponentChunk (hostState, older);
    target->setStateInformation (olderState.getData(), static_cast<int> (olderState.getSize()));
    auto* hpf = parameterNamed (*target, "HPF Frequency");
    ASSERT_NE (hpf, nullptr);
    EXPECT_EQ (hpf->getText (hpf->getValue(), 32), "120 Hz");
    processOneBlock (*target);
    EXPECT_EQ (target->getCurrentProgram(), 25);
}

namespace
{
// A host's stream. It goes back to its start (and nowhere else) and hands out its bytes in pieces
// of at most `piece`, answering countFor (delivered, asked) as the read count (the bytes delivered
// when not given). Unless it tells its size (ISizeableStream, tell), it cannot be asked for it. An
// endless one goes on with 'x's past its bytes; so that the old code fails here instead of running
// out of memory, it stops after 64 MiB, far past any bound.
class HostStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    using CountFor = std::function<Steinberg::int32 (Steinberg::int32 delivered, Steinberg::int32 asked)>;

    HostStream (juce::MemoryBlock bytesToRead, bool tellsSizeToUse, Steinberg::int32 pieceToUse,
                CountFor countForToUse = {}, bool endlessToUse = false)
        : bytes (std::move (bytesToRead))
        , tellsSize (tellsSizeToUse)
        , piece (pieceToUse)
        , countFor (std::move (countForToUse))
        , endless (endlessToUse)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            addRef();
            *object = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }
        if (tellsSize && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            addRef();
            *object = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override
    {
        constexpr std::uint64_t stopAfter = 64 * 1024 * 1024;
        const auto total = endless ? stopAfter : static_cast<std::uint64_t> (bytes.getSize());
        const auto n =
            std::min<std::uint64_t> ({ static_cast<std::uint64_t> (std::max (numBytes, 0)),
                                       static_cast<std::uint64_t> (piece), total - std::min (position, total) });
        for (std::uint64_t i = 0; i < n; ++i)
            static_cast<char*> (buffer)[i] = position + i < bytes.getSize() ? bytes[position + i] : 'x';
        position += n;
        delivered += n;
        const auto count = static_cast<Steinberg::int32> (n);
        if (numBytesRead != nullptr)
            *numBytesRead = countFor ? countFor (count, numBytes) : count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override
    {
        return Steinberg::kNotImplemented;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        if (mode != kIBSeekSet || pos != 0)
            return Steinberg::kResultFalse;
        position = 0;
        if (result != nullptr)
            *result = 0;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (! tellsSize)
            return Steinberg::kResultFalse;
        if (pos != nullptr)
            *pos = static_cast<Steinberg::int64> (position);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = static_cast<Steinberg::int64> (bytes.getSize());
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    std::uint64_t delivered = 0;

private:
    juce::MemoryBlock bytes;
    bool tellsSize;
    Steinberg::int32 piece;
    CountFor countFor;
    bool endless;
    std::uint64_t position = 0;
    Steinberg::uint32 references = 1;
};

// The chunk with spaces inside its state text (which reads past them), grown to the given size.
juce::MemoryBlock paddedTo (const juce::MemoryBlock& chunk, size_t size)
{
    const auto text = chunk.toString();
    const auto at = static_cast<size_t> (text.indexOf ("<parameters>") + 12);
    juce::MemoryBlock padded (chunk.getData(), at);
    padded.append (std::string (size - chunk.getSize(), ' ').data(), size - chunk.getSize());
    padded.append (chunk.begin() + at, chunk.getSize() - at);
    return padded;
}
} // namespace

// A component state larger than the bound (far above any real one, as on the CLAP side) is
// refused with the settings kept, whether the stream tells its size or not; one that never ends
// is not read on past the bound. A state of exactly the bound loads.
TEST (Vst3ProgramsState, ComponentStatesPastTheBoundAreRefusedUnread)
{
    constexpr std::uint64_t bound = 4 * 1024 * 1024;
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
    processOneBlock (*source);
    const auto chunk = componentChunk (*source);
    ASSERT_TRUE (chunk.toString().contains ("<parameters>"));

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*target, "Compressor Threshold", "+5.0 dB"));
    processOneBlock (*target);
    const auto before = componentChunk (*target);
    ASSERT_NE (before, chunk);

    {
        SCOPED_TRACE ("a stream that never ends");
        HostStream endless ({}, false, 4096, {}, true);
        EXPECT_EQ (setComponentState (*target, endless), Steinberg::kResultFalse);
        EXPECT_LE (endless.delivered, bound + 4096) << "kept reading past the bound";
        EXPECT_EQ (componentChunk (*target), before);
    }

    const auto tooLarge = paddedTo (chunk, bound + 1);
    {
        SCOPED_TRACE ("one byte past the bound, size untold");
        HostStream stream (tooLarge, false, 4096);
        EXPECT_EQ (setComponentState (*target, stream), Steinberg::kResultFalse);
        EXPECT_LE (stream.delivered, bound + 4096);
        EXPECT_EQ (componentChunk (*target), before);
    }
    {
        SCOPED_TRACE ("one byte past the bound, size told");
        EXPECT_EQ (setComponentState (*target, tooLarge), Steinberg::kResultFalse);
        EXPECT_EQ (componentChunk (*target), before);
    }

    // The restored settings save as the chunk they came from, without the spaces.
    const auto atTheBound = paddedTo (chunk, bound);
    {
        SCOPED_TRACE ("at the bound, size untold");
        HostStream stream (atTheBound, false, 4096);
        EXPECT_EQ (setComponentState (*target, stream), Steinberg::kResultTrue);
        EXPECT_EQ (componentChunk (*target), chunk);
    }
    EXPECT_EQ (setComponentState (*target, before), Steinberg::kResultTrue);
    ASSERT_EQ (componentChunk (*target), before);
    {
        SCOPED_TRACE ("at the bound, size told");
        EXPECT_EQ (setComponentState (*target, atTheBound), Steinberg::kResultTrue);
        EXPECT_EQ (componentChunk (*target), chunk);
    }
}

// A chunk that is only the wrapper's trailer has an empty state text: no state, refused like
// other unusable texts, with the settings and the program kept.
TEST (Vst3ProgramsState, ChunksThatAreOnlyTheTrailerAreRefused)
{
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    source->setCurrentProgram (5);
    processOneBlock (*source);
    const auto chunk = componentChunk (*source);
    const auto textEnd = chunk.toString().indexOf ("</TrellState>\n");
    ASSERT_GT (textEnd, 0);
    const auto trailerStart = static_cast<size_t> (textEnd) + 14;
    const juce::MemoryBlock programTrailer (chunk.begin() + trailerStart, chunk.getSize() - trailerStart);
    juce::MemoryBlock emptyTrailer (2 * sizeof (std::uint64_t), true); // padding and a size of zero
    emptyTrailer.append ("JUCEPrivateData", 15);

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    target->setCurrentProgram (25);
    processOneBlock (*target);
    ASSERT_TRUE (velmora::test::setParameterText (*target, "Compressor Threshold", "+5.0 dB"));
    processOneBlock (*target);
    const auto before = componentChunk (*target);

    for (const auto& [what, trailer] :
         { std::pair<const char*, const juce::MemoryBlock&> { "an empty trailer", emptyTrailer },
           std::pair<const char*, const juce::MemoryBlock&> { "the trailer of a chunk on program 5", programTrailer } })
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (setComponentState (*target, trailer), Steinberg::kResultFalse);
        EXPECT_EQ (componentChunk (*target), before);
        EXPECT_EQ (target->getCurrentProgram(), 25);
    }
}

// A host that restores only the component (no setComponentState), rereads what the controller
// shows and sends that program again changes nothing, whichever program it showed before.
TEST (Vst3ProgramsState, HostRestoringOnlyTheComponentThenSendingTheShownProgramChangesNothing)
{
    for (const auto& [savedProgram, shownBefore] : { std::pair { 5, -1 }, std::pair { 0, 44 }, std::pair { 5, 44 } })
    {
        SCOPED_TRACE ("saved on " + std::to_string (savedProgram) + ", shown before " + std::to_string (shownBefore));
        auto source = loadModule();
        ASSERT_NE (source, nullptr);
        if (savedProgram != 0)
            source->setCurrentProgram (savedProgram);
        processOneBlock (*source);
        ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
        ASSERT_TRUE (velmora::test::setParameterText (*source, "HPF Frequency", "120 Hz"));
        processOneBlock (*source);
        const auto chunk = componentChunk (*source);

        auto target = loadModule();
        ASSERT_NE (target, nullptr);
        if (shownBefore >= 0)
            target->setCurrentProgram (shownBefore);
        processOneBlock (*target);

        EXPECT_EQ (setComponentState (*target, chunk), Steinberg::kResultTrue);
        EXPECT_EQ (componentChunk (*target), chunk);
        EXPECT_EQ (target->getCurrentProgram(), savedProgram) << "the host shows another program";
        sendShownProgram (*target);
        EXPECT_EQ (componentChunk (*target), chunk);
        EXPECT_EQ (target->getCurrentProgram(), savedProgram);
    }
}

// A component chunk whose state text gives no parameter a readable value (every value unreadable,
// no parameter at all, a bare root) would only set every setting back to its default: refused
// whole, with the settings and the program kept. A text missing only some parameters (an older
// build's) loads, the missing ones at their defaults.
TEST (Vst3ProgramsState, TextsGivingNoParameterAValueAreRefusedWhole)
{
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    source->setCurrentProgram (5);
    processOneBlock (*source);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
    processOneBlock (*source);
    const auto chunk = componentChunk (*source);
    const auto text = chunk.toString();
    const auto textEnd = text.indexOf ("</TrellState>\n") + 14;
    ASSERT_GT (textEnd, 14);
    const juce::MemoryBlock trailer (chunk.begin() + textEnd, chunk.getSize() - static_cast<size_t> (textEnd));
    const auto withTrailer = [&trailer] (const juce::String& stateText)
    {
        juce::MemoryBlock result (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8());
        result.append (trailer.getData(), trailer.getSize());
        return result;
    };
    const auto body = text.substring (0, textEnd);
    const auto unreadable = juce::String (
        std::regex_replace (body.toStdString(), std::regex ("value=\"[^\"]*\""), std::string ("value=\"zz\"")));
    ASSERT_NE (unreadable, body);

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    target->setCurrentProgram (25);
    processOneBlock (*target);
    ASSERT_TRUE (velmora::test::setParameterText (*target, "Compressor Threshold", "+5.0 dB"));
    processOneBlock (*target);
    const auto before = componentChunk (*target);

    for (const auto& [what, stateText] :
         { std::pair<const char*, juce::String> { "every value unreadable", unreadable },
           std::pair<const char*, juce::String> { "no parameter",
                                                  "<TrellState schema_version=\"2\">\n  <parameters>\n  "
                                                  "</parameters>\n</TrellState>\n" },
           std::pair<const char*, juce::String> { "a bare root", "<TrellState schema_version=\"2\"></TrellState>" } })
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (setComponentState (*target, withTrailer (stateText)), Steinberg::kResultFalse);
        processOneBlock (*target);
        EXPECT_EQ (componentChunk (*target), before);
        EXPECT_EQ (target->getCurrentProgram(), 25);
    }

    const auto withoutThreshold = [] (const juce::String& stateText)
    {
        return juce::String (std::regex_replace (
            stateText.toStdString(), std::regex (" *<parameter id=\"comp_threshold_db\"[^\n]*\n"), std::string()));
    };
    const auto older = withoutThreshold (body);
    ASSERT_TRUE (body.contains ("comp_threshold_db"));
    ASSERT_FALSE (older.contains ("\"comp_threshold_db\""));
    EXPECT_EQ (setComponentState (*target, withTrailer (older)), Steinberg::kResultTrue);
    const auto loaded = componentChunk (*target).toString().upToFirstOccurrenceOf ("</TrellState>\n", true, false);
    EXPECT_TRUE (loaded.contains ("<parameter id=\"comp_threshold_db\" value=\"-8\"/>")) << loaded;
    EXPECT_EQ (withoutThreshold (loaded), older);
    EXPECT_EQ (target->getCurrentProgram(), 5);
}

// A host stream whose read count is below zero or above what the plug-in asked for says nothing
// about the bytes: the state is refused with the settings kept, whether the stream tells its size or
// not (the old readers resized to a negative size, grew past the bound with bytes never read, or
// copied past their buffer). A stream that hands out its bytes in pieces and counts them right
// loads.
TEST (Vst3ProgramsState, ReadCountsOutsideWhatWasAskedAreRefused)
{
    auto source = loadModule();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*source, "Compressor Threshold", "-3.0 dB"));
    ASSERT_TRUE (velmora::test::setParameterText (*source, "HPF Frequency", "120 Hz"));
    processOneBlock (*source);
    const auto chunk = componentChunk (*source);
    ASSERT_GT (chunk.getSize(), 4096u);

    auto target = loadModule();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (velmora::test::setParameterText (*target, "Compressor Threshold", "+5.0 dB"));
    processOneBlock (*target);
    const auto before = componentChunk (*target);
    ASSERT_NE (before, chunk);

    using Count = Steinberg::int32;
    constexpr Count whole = 1 << 30;
    struct Case
    {
        const char* what;
        bool tellsSize;
        Count piece;
        HostStream::CountFor countFor;
    };
    const Case misreported[] {
        { "size told, a negative count", true, whole, [] (Count, Count) { return Count { -5 }; } },
        { "size told, three million more than delivered", true, whole,
          [] (Count delivered, Count) { return delivered + 3000000; } },
        { "size told, one more than asked", true, whole, [] (Count, Count asked) { return asked + 1; } },
        { "size untold, a negative count at the end", false, 4096,
          [] (Count delivered, Count) { return delivered > 0 ? delivered : Count { -1 }; } },
        { "size untold, one more than asked", false, 4096,
          [] (Count delivered, Count asked) { return delivered == asked ? asked + 1 : delivered; } },
    };
    for (const auto& bad : misreported)
    {
        SCOPED_TRACE (bad.what);
        HostStream stream (chunk, bad.tellsSize, bad.piece, bad.countFor);
        EXPECT_EQ (setComponentState (*target, stream), Steinberg::kResultFalse);
        EXPECT_EQ (componentChunk (*target), before);
    }

    for (const auto tellsSize : { true, false })
    {
        SCOPED_TRACE (tellsSize ? "pieces of 1000, size told" : "pieces of 1000, size untold");
        HostStream stream (chunk, tellsSize, 1000);
        EXPECT_EQ (setComponentState (*target, stream), Steinberg::kResultTrue);
        EXPECT_EQ (componentChunk (*target), chunk);
        ASSERT_EQ (setComponentState (*target, before), Steinberg::kResultTrue);
    }
}

namespace
{
// The program the wrapper keeps in the chunk's trailer (the plug-in's own current program); -1
// when there is none.
int programInTrailer (const juce::MemoryBlock& chunk)
{
    constexpr char mark[] = "JUCEPrivateData";
    constexpr size_t markSize = sizeof (mark) - 1;
    if (chunk.getSize() < markSize + sizeof (std::uint64_t)
        || std::memcmp (chunk.begin() + chunk.getSize() - markSize, mark, markSize) != 0)
        return -1;
    std::uint64_t size = 0;
    std::memcpy (&size, chunk.begin() + chunk.getSize() - markSize - sizeof (size), sizeof (size));
    size = juce::ByteOrder::swapIfBigEndian (size);
    if (size == 0 || size > chunk.getSize() - markSize - sizeof (size))
        return -1;
    const auto tree =
        juce::ValueTree::readFromData (chunk.begin() + chunk.getSize() - markSize - sizeof (size) - size, size);
    return tree.hasProperty ("Program") ? static_cast<int> (tree["Program"]) : -1;
}
} // namespace

// A program the user steps to in the editor's preset bar is the one the host shows: the host's
// re-send of what it shows (after the user moved a knob) changes nothing.
TEST (Vst3ProgramsState, ProgramsSteppedToInTheEditorAreTheOnesTheHostShows)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    velmora::test::tolerateXErrors();
    juce::Component hostWindow;
    hostWindow.setSize (editor->getWidth(), editor->getHeight());
    hostWindow.addAndMakeVisible (*editor);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    quenfold::testsupport::pumpMessages (1500);

    // The bar's next button, in the editor at its opening size: from Init to program 0, then 1 (a
    // click that comes before the editor is ready is tried again).
    ASSERT_EQ (editor->getWidth(), 1254);
    ASSERT_EQ (editor->getHeight(), 713);
    constexpr int nextX = 1036, nextY = 25;
    const auto settle = [] { quenfold::testsupport::pumpMessages (60); };
    for (int click = 0; click < 6 && programInTrailer (componentChunk (*instance)) < 1; ++click)
    {
        ASSERT_TRUE (velmora::test::clickWindowOfSize (
            static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (hostWindow.getWindowHandle())),
            editor->getWidth(), editor->getHeight(), nextX, nextY, settle));
        quenfold::testsupport::pumpMessages (300);
        processOneBlock (*instance);
    }
    const auto program = programInTrailer (componentChunk (*instance));
    ASSERT_GE (program, 1) << "the click did not reach the bar's next button";
    EXPECT_EQ (instance->getCurrentProgram(), program);

    ASSERT_TRUE (velmora::test::setParameterText (*instance, "Compressor Threshold", "-3.0 dB"));
    processOneBlock (*instance);
    const auto settings = settingsOf (*instance);
    const auto chunk = componentChunk (*instance);
    sendShownProgram (*instance);
    EXPECT_EQ (settingsOf (*instance), settings);
    EXPECT_EQ (componentChunk (*instance), chunk);

    hostWindow.removeChildComponent (editor.get());
    instance->editorBeingDeleted (editor.get());
    editor.reset();
}
