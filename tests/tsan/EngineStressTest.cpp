// The engine's threads under the thread sanitizer: the audio thread processing with host
// automation while a worker writes whole settings and another thread changes the processing mode.
// Every snapshot the audio thread takes must be wholly one setting, and the generation ends even.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using quenfold::trell::parameters::SettingsSnapshot;
using quenfold::trell::plugin::PluginProcessor;
namespace parameters = quenfold::trell::parameters;
namespace processor = quenfold::trell::processor;

constexpr auto kRunTime = std::chrono::milliseconds (1500);

// A complete setting with every value its own; lane B differs from lane A, links off.
SettingsSnapshot makeSetting (int seed)
{
    SettingsSnapshot s;
    juce::Random random (seed);
    for (const auto& entry : parameters::kParameterSchema)
    {
        const auto span = entry.maximum - entry.minimum;
        const auto value = entry.kind == parameters::ParameterKind::continuous
                               ? entry.minimum + span * random.nextDouble()
                               : entry.minimum + std::floor (random.nextDouble() * (span + 1.0));
        s.setById (entry.id, std::min (value, entry.maximum));
    }
    s.input_gain_link = false;
    s.output_gain_link = false;
    s.processing_mode = 1;
    return s;
}

// The snapshot a processor holding this setting produces (same float rounding).
SettingsSnapshot asTaken (const SettingsSnapshot& setting)
{
    PluginProcessor reference;
    PluginProcessor::applySnapshotToParameters (reference.getValueTreeState(), setting);
    return reference.refreshSettingsSnapshot();
}

// The state text of a processor holding this setting.
juce::MemoryBlock stateTextOf (const SettingsSnapshot& setting)
{
    PluginProcessor reference;
    PluginProcessor::applySnapshotToParameters (reference.getValueTreeState(), setting);
    juce::MemoryBlock state;
    reference.getStateInformation (state);
    return state;
}

// Fields that other threads change on purpose.
SettingsSnapshot withoutMovingFields (SettingsSnapshot s)
{
    s.processing_mode = 0;
    s.comp_makeup_db = 0.0;
    return s;
}

// A state restore as the state operations run it: lock, markers, one bulk write.
void restore (PluginProcessor& p, const SettingsSnapshot& setting)
{
    const processor::ScopedStateLock lock (p.getStateMutex(), p.getThreadMarkers());
    const processor::ScopedThreadMarker writer (p.getThreadMarkers().stateWriter);
    const processor::ScopedThreadMarker restoring (p.getThreadMarkers().restoreThread);
    const processor::ScopedBulkWrite write (p.getSnapshotGeneration());
    PluginProcessor::applySnapshotToParameters (p.getValueTreeState(), setting);
}

juce::RangedAudioParameter& param (PluginProcessor& p, const char* id)
{
    return *p.getValueTreeState().getParameter (id);
}

void processWithAutomation (PluginProcessor& p, juce::AudioBuffer<float>& buffer, int block)
{
    auto& makeup = param (p, "comp_makeup_db");
    makeup.setValueFromHost (static_cast<float> (block % 100) / 100.0f, true);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.01f * static_cast<float> (i + block)));
    p.processBlock (buffer, midi);
}

// What the audio thread saw while another thread wrote whole settings A and B.
struct SnapshotTally
{
    std::atomic<int> blocks { 0 }, mixed { 0 }, seenA { 0 }, seenB { 0 };
};

// The audio thread: blocks with automation, each followed by a snapshot sorted into A, B or mixed.
std::thread takeSnapshots (PluginProcessor& p, const SettingsSnapshot& takenA, const SettingsSnapshot& takenB,
                           std::atomic<bool>& stop, SnapshotTally& tally)
{
    return std::thread (
        [&p, takenA, takenB, &stop, &tally]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            for (int block = 0; ! stop.load(); ++block)
            {
                processWithAutomation (p, buffer, block);
                const auto taken = withoutMovingFields (p.refreshSettingsSnapshot());
                if (taken == takenA)
                    ++tally.seenA;
                else if (taken == takenB)
                    ++tally.seenB;
                else
                    ++tally.mixed;
                ++tally.blocks;
            }
        });
}
} // namespace

TEST (EngineStress, SnapshotsAreWhollyOneSettingWhileSettingsAlternate)
{
    const auto settingA = makeSetting (1);
    const auto settingB = makeSetting (2);
    const auto takenA = withoutMovingFields (asTaken (settingA));
    const auto takenB = withoutMovingFields (asTaken (settingB));
    ASSERT_NE (takenA, takenB);

    PluginProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    restore (p, settingA);
    p.refreshSettingsSnapshot();

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 }, flips { 0 };
    SnapshotTally tally;

    const auto stateA = stateTextOf (settingA);
    const auto stateB = stateTextOf (settingB);

    // Whole settings, alternately as snapshots and as state texts.
    std::thread worker (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                const auto& state = i % 2 == 0 ? stateB : stateA;
                if (i % 4 < 2)
                    restore (p, i % 2 == 0 ? settingB : settingA);
                else
                    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                ++restores;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    // Host edits of the processing mode between the two lane modes (no lane copy: the
    // restores and the copy would otherwise both write lane B).
    std::thread flipper (
        [&]
        {
            auto& mode = param (p, "processing_mode");
            for (int i = 0; ! stop.load(); ++i)
            {
                mode.setValueFromHost (mode.convertTo0to1 (static_cast<float> (1 + i % 2)), false);
                ++flips;
            }
        });
    auto audio = takeSnapshots (p, takenA, takenB, stop, tally);

    std::this_thread::sleep_for (kRunTime);
    stop = true;
    worker.join();
    flipper.join();
    audio.join();

    EXPECT_EQ (tally.mixed.load(), 0) << "of " << tally.blocks.load() << " blocks";
    EXPECT_GT (tally.seenA.load(), 0);
    EXPECT_GT (tally.seenB.load(), 0) << "the audio thread kept taking new snapshots";
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (flips.load(), 10);
    EXPECT_EQ (p.getSnapshotGeneration().get() % 2, 0u);

    // The audio thread takes new snapshots again: the last restore is what it sees.
    restore (p, settingB);
    EXPECT_EQ (withoutMovingFields (p.refreshSettingsSnapshot()), takenB);
}

TEST (EngineStress, LaneCopiesAreNeverSeenHalfDone)
{
    auto setting = makeSetting (3);
    setting.processing_mode = 0;
    const auto taken = asTaken (setting);
    // The make-up gain is automated by the audio thread itself: its pair is left out.
    const auto automated = [] (const parameters::LaneTwinPair& pair)
    { return parameters::kParameterIds[pair.laneA] == "comp_makeup_db"; };
    const auto laneBIsOriginal = [&] (const SettingsSnapshot& s)
    {
        for (const auto& pair : parameters::kLaneTwinPairs)
            if (! automated (pair) && ! juce::exactlyEqual (s.getByIndex (pair.laneB), taken.getByIndex (pair.laneB)))
                return false;
        return true;
    };
    // The copy makes lane B's normalised values equal lane A's: plain values may differ in the last bit.
    const auto laneBIsLaneA = [&] (const SettingsSnapshot& s)
    {
        for (const auto& pair : parameters::kLaneTwinPairs)
        {
            if (automated (pair))
                continue;
            const auto a = s.getByIndex (pair.laneA);
            const auto b = s.getByIndex (pair.laneB);
            if (std::abs (a - b) > 1e-5 * std::max (1.0, std::abs (a)))
                return false;
        }
        return true;
    };

    PluginProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    restore (p, setting);
    p.refreshSettingsSnapshot();

    std::atomic<bool> stop { false };
    std::atomic<int> copies { 0 }, blocks { 0 }, torn { 0 }, copiedSeen { 0 };

    // Leaving "Stereo" copies lane A into lane B; a restore brings lane B back. One thread, so
    // copies and restores never overlap.
    std::thread flipper (
        [&]
        {
            auto& mode = param (p, "processing_mode");
            while (! stop.load())
            {
                restore (p, setting);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                mode.setValueFromHost (mode.convertTo0to1 (2.0f), false);
                ++copies;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            for (int block = 0; ! stop.load(); ++block)
            {
                processWithAutomation (p, buffer, block);
                const auto s = p.refreshSettingsSnapshot();
                if (laneBIsLaneA (s))
                    ++copiedSeen;
                else if (! laneBIsOriginal (s))
                    ++torn;
                ++blocks;
            }
        });

    std::this_thread::sleep_for (kRunTime);
    stop = true;
    flipper.join();
    audio.join();

    EXPECT_EQ (torn.load(), 0) << "of " << blocks.load() << " blocks";
    EXPECT_GT (copies.load(), 10);
    EXPECT_GT (copiedSeen.load(), 0);
    EXPECT_EQ (p.getSnapshotGeneration().get() % 2, 0u);
}

TEST (EngineStress, UndoAndRedoOfWholeSettingsAreSeenWhole)
{
    const auto settingA = makeSetting (4);
    const auto settingB = makeSetting (5);
    const auto takenA = withoutMovingFields (asTaken (settingA));
    const auto takenB = withoutMovingFields (asTaken (settingB));
    ASSERT_NE (takenA, takenB);

    PluginProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    restore (p, settingA);
    auto& state = p.getValueTreeState();
    state.copyState();
    // One undo step that writes every value, as Init or a program records it.
    state.undoManager->beginNewTransaction ("Preset");
    PluginProcessor::applySnapshotToParameters (state, settingB);
    state.copyState();
    p.refreshSettingsSnapshot();

    std::atomic<bool> stop { false };
    std::atomic<int> steps { 0 };
    SnapshotTally tally;

    std::thread worker (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                EXPECT_TRUE (i % 2 == 0 ? p.undo() : p.redo());
                ++steps;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            // Leave the setting the undo step made.
            if (steps.load() % 2 == 1)
                p.redo();
        });
    auto audio = takeSnapshots (p, takenA, takenB, stop, tally);

    std::this_thread::sleep_for (kRunTime);
    stop = true;
    worker.join();
    audio.join();

    EXPECT_EQ (tally.mixed.load(), 0) << "of " << tally.blocks.load() << " blocks";
    EXPECT_GT (tally.seenA.load(), 0);
    EXPECT_GT (tally.seenB.load(), 0);
    EXPECT_GT (steps.load(), 10);
    EXPECT_EQ (p.getSnapshotGeneration().get() % 2, 0u);
    EXPECT_EQ (withoutMovingFields (p.refreshSettingsSnapshot()), takenB);
}

// The value tree state's listeners come and go on one thread while restores on another notify
// them (as the lock owner, at once): no race between the adding and the calling.
TEST (EngineStress, TreeListenersComeAndGoWhileRestoresNotify)
{
    struct CountingListener final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { ++heard; }
        std::atomic<int> heard { 0 };
    };

    const auto settingA = makeSetting (3);
    const auto settingB = makeSetting (4);
    PluginProcessor p;
    auto& tree = p.getValueTreeState();
    CountingListener listener;

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    std::thread worker (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                restore (p, i % 2 == 0 ? settingB : settingA);
                ++restores;
            }
        });

    const auto until = std::chrono::steady_clock::now() + kRunTime / 3;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
    {
        const auto* id = i % 2 == 0 ? "low_gain_db" : "comp_threshold_db";
        tree.addParameterListener (id, &listener);
        std::this_thread::sleep_for (std::chrono::microseconds (50));
        tree.removeParameterListener (id, &listener);
    }
    stop = true;
    worker.join();

    const auto heardWhileAdded = listener.heard.load();
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (heardWhileAdded, 0);
    restore (p, settingA);
    restore (p, settingB);
    EXPECT_EQ (listener.heard.load(), heardWhileAdded) << "removed, it hears nothing";
}

// A parameter's own listeners come and go on one thread while restores on another notify them
// (as the lock owner, at once) and the thread that adds them sets values of its own: the list is
// never read while it changes, and a removed listener hears nothing more.
TEST (EngineStress, ParameterListenersComeAndGoWhileRestoresNotify)
{
    struct CountingListener final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++heard; }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<int> heard { 0 };
    };

    const auto settingA = makeSetting (5);
    const auto settingB = makeSetting (6);
    PluginProcessor p;
    auto& gain = param (p, "low_gain_db");
    auto& threshold = param (p, "comp_threshold_db");
    CountingListener listener;

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    std::thread worker (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                restore (p, i % 2 == 0 ? settingB : settingA);
                ++restores;
            }
        });

    const auto until = std::chrono::steady_clock::now() + kRunTime / 3;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
    {
        auto& parameter = i % 2 == 0 ? gain : threshold;
        parameter.addListener (&listener);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (static_cast<float> (i % 7) / 7.0f);
        parameter.endChangeGesture();
        std::this_thread::sleep_for (std::chrono::microseconds (50));
        parameter.removeListener (&listener);
    }
    stop = true;
    worker.join();

    const auto heardWhileAdded = listener.heard.load();
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (heardWhileAdded, 0);
    restore (p, settingA);
    restore (p, settingB);
    EXPECT_EQ (listener.heard.load(), heardWhileAdded) << "removed, it hears nothing";
}
