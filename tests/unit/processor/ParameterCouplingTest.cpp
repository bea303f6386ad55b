/*
 * Checks how the processor couples parameters: the quality mode held at its first choice, input
 * and output gain links that mirror the lane A and lane B trims, a copy of every lane A twin value
 * into lane B when the processing mode leaves its default, and the refusal of non-finite values.
 * Small helpers find parameters by identifier through the value tree state. They read both the
 * host-facing normalised value and the realtime state that the audio side loads. Several tests set
 * values from extra threads, under the state lock with the restore marker, with the state writer
 * marker, or with the processing flag, because the expected coupling depends on which thread sets
 * the value. Snapshot generation counts are read around changes, and an even count is expected
 * once the writes end.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

using quenfold::trell::plugin::PluginProcessor;
namespace parameters = quenfold::trell::parameters;
namespace processor = quenfold::trell::processor;

namespace
{
// The string_view is copied into a juce::String with its explicit length, so the identifier need
// not be null-terminated. A missing identifier is reported through EXPECT_NE, so callers pass
// identifiers that exist.
juce::RangedAudioParameter& param (PluginProcessor& p, std::string_view id)
{
    auto* parameter = p.getValueTreeState().getParameter (juce::String (id.data(), id.size()));
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// Maps the stored 0..1 value back into the parameter's plain range, such as a trim in dB.
float plain (PluginProcessor& p, std::string_view id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Reads what the audio side sees: the realtime state found by the parameter's index, not the
// host-facing value.
float realtime (PluginProcessor& p, std::string_view id)
{
    return p.getRealtimeState (param (p, id).getParameterIndex())->realtimeValue.load();
}

// Sets a value the way the editor does: the plain value is normalised first and the host is
// notified.
void setPlain (PluginProcessor& p, std::string_view id, float value)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
} // namespace

// Each choice other than the first is tried through three routes: the editor, the host on the
// message thread, and the host with the processing flag on another thread. Every time, both the
// stored value and the realtime value must stay at 0.
TEST (ParameterCoupling, QualityModeIsHeldAtLive)
{
    for (int choice = 1; choice <= 3; ++choice)
    {
        PluginProcessor p;
        auto& quality = param (p, "quality_mode");
        const auto n = quality.convertTo0to1 (static_cast<float> (choice));
        quality.setValueNotifyingHost (n);
        EXPECT_EQ (quality.getValue(), 0.0f) << choice;
        quality.setValueFromHost (n, false);
        EXPECT_EQ (quality.getValue(), 0.0f) << choice;
        // A separate thread with the processing flag set stands in for the host's process call.
        std::thread audio ([&] { quality.setValueFromHost (n, true); });
        audio.join();
        EXPECT_EQ (quality.getValue(), 0.0f) << choice;
        EXPECT_EQ (realtime (p, "quality_mode"), 0.0f);
    }
}

TEST (ParameterCoupling, GainLinks)
{
    struct Case
    {
        const char* what;
        bool inputLinkOn;
        const char* setId;
        float value;
        float expectedLaneA;
        float expectedLaneB;
    };
    // With the link on, setting either trim drags the other along. With the link off, the trim
    // that was not set stays at its 0 dB default.
    const Case cases[] = {
        { "linked: lane B moves lane A", true, "lane_b_input_trim_db", 6.0f, 6.0f, 6.0f },
        { "linked: lane A moves lane B", true, "input_trim_db", -4.0f, -4.0f, -4.0f },
        { "unlinked: lane B alone", false, "lane_b_input_trim_db", 6.0f, 0.0f, 6.0f },
        { "unlinked: lane A alone", false, "input_trim_db", -4.0f, -4.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        PluginProcessor p;
        setPlain (p, "input_gain_link", c.inputLinkOn ? 1.0f : 0.0f);
        setPlain (p, c.setId, c.value);
        EXPECT_FLOAT_EQ (plain (p, "input_trim_db"), c.expectedLaneA) << c.what;
        EXPECT_FLOAT_EQ (plain (p, "lane_b_input_trim_db"), c.expectedLaneB) << c.what;
        // The snapshot must agree with the parameters, so the audio side reads the linked values
        // too.
        const auto snapshot = p.refreshSettingsSnapshot();
        EXPECT_FLOAT_EQ (static_cast<float> (snapshot.input_trim_db), c.expectedLaneA) << c.what;
        EXPECT_FLOAT_EQ (static_cast<float> (snapshot.lane_b_input_trim_db), c.expectedLaneB) << c.what;
    }
}

// Turning the link on copies lane A's trim into lane B, so 3 dB replaces -7 dB in both the stored
// and the realtime value. Turning it off copies nothing back.
TEST (ParameterCoupling, SwitchingALinkMakesLaneBEqualLaneA)
{
    PluginProcessor p;
    setPlain (p, "output_gain_link", 0.0f);
    setPlain (p, "output_trim_db", 3.0f);
    setPlain (p, "lane_b_output_trim_db", -7.0f);
    EXPECT_FLOAT_EQ (plain (p, "lane_b_output_trim_db"), -7.0f);

    setPlain (p, "output_gain_link", 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "lane_b_output_trim_db"), 3.0f);
    EXPECT_FLOAT_EQ (realtime (p, "lane_b_output_trim_db"), 3.0f);

    // Off again: both keep lane A's value and move independently from there.
    setPlain (p, "output_gain_link", 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "lane_b_output_trim_db"), 3.0f);
    setPlain (p, "lane_b_output_trim_db", 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "output_trim_db"), 3.0f);
    EXPECT_FLOAT_EQ (plain (p, "lane_b_output_trim_db"), 1.0f);
}

// While a thread holds the state lock and carries the restore marker, setting lane A's trim must
// not move lane B. A restored state therefore keeps both trims as they were saved.
TEST (ParameterCoupling, DuringARestoreTheLinksAreNotFollowed)
{
    PluginProcessor p;
    std::thread restore (
        [&]
        {
            // Both scoped objects end with the lambda, the marker first and then the lock.
            const processor::ScopedStateLock lock (p.getStateMutex(), p.getThreadMarkers());
            const processor::ScopedThreadMarker restoring (p.getThreadMarkers().restoreThread);
            setPlain (p, "input_trim_db", 5.0f);
            EXPECT_FLOAT_EQ (realtime (p, "lane_b_input_trim_db"), 0.0f);
        });
    restore.join();
    // Once the thread has ended, lane A's own realtime value still carries the new trim.
    EXPECT_FLOAT_EQ (realtime (p, "input_trim_db"), 5.0f);
}

namespace
{
// Distinct lane A values for every pair, chosen so that most do not round-trip exactly.
void scrambleLaneA (PluginProcessor& p, int seed)
{
    // A seeded juce::Random gives the same sequence for the same seed, so a test's values repeat
    // from run to run.
    juce::Random random (seed);
    for (const auto& pair : parameters::kLaneTwinPairs)
    {
        // kLaneTwinPairs holds parameter indices, which are used here as positions in
        // getParameters().
        auto* parameter = p.getParameters()[static_cast<int> (pair.laneA)];
        parameter->setValueNotifyingHost (random.nextFloat());
    }
}

// Compares the stored value and the realtime value of every twin pair bit for bit. At the first
// difference it writes lane B's identifier into mismatch, which must not be null, and returns
// false.
bool laneBEqualsLaneA (PluginProcessor& p, std::string* mismatch)
{
    for (const auto& pair : parameters::kLaneTwinPairs)
    {
        const auto a = p.getParameters()[static_cast<int> (pair.laneA)]->getValue();
        const auto b = p.getParameters()[static_cast<int> (pair.laneB)]->getValue();
        const auto ra = p.getRealtimeState (static_cast<int> (pair.laneA))->realtimeValue.load();
        const auto rb = p.getRealtimeState (static_cast<int> (pair.laneB))->realtimeValue.load();
        if (! juce::exactlyEqual (a, b) || ! juce::exactlyEqual (ra, rb))
        {
            *mismatch = std::string (parameters::kParameterIds[pair.laneB]);
            return false;
        }
    }
    return true;
}
} // namespace

// Moving the processing mode from its default to 1 or to 2 must copy every lane A value into lane
// B exactly.
TEST (ParameterCoupling, LeavingStereoCopiesAll37LaneAValuesExactly)
{
    for (const float mode : { 1.0f, 2.0f })
    {
        PluginProcessor p;
        // Both links are turned off first. Otherwise the scrambled lane A trims would drag lane B
        // along, and the pairs would already be equal before the mode change.
        setPlain (p, "output_gain_link", 0.0f);
        setPlain (p, "input_gain_link", 0.0f);
        // The mode also serves as the seed, so each pass uses different values.
        scrambleLaneA (p, static_cast<int> (mode));
        std::string mismatch;
        ASSERT_FALSE (laneBEqualsLaneA (p, &mismatch));

        const auto generationBefore = p.getSnapshotGeneration().get();
        setPlain (p, "processing_mode", mode);
        EXPECT_TRUE (laneBEqualsLaneA (p, &mismatch)) << "mode " << mode << ": " << mismatch;
        // The copy must raise the generation by exactly 2.
        EXPECT_EQ (p.getSnapshotGeneration().get(), generationBefore + 2);

        // The snapshot taken afterwards shows lane B carrying lane A's settings.
        const auto snapshot = p.refreshSettingsSnapshot();
        EXPECT_EQ (snapshot.lane_b_comp_ratio, snapshot.comp_ratio);
        EXPECT_EQ (snapshot.lane_b_hpf_hz, snapshot.hpf_hz);
    }
}

// Changes between the two non-default modes, or back to the default, must leave lane B alone and
// the generation unchanged.
TEST (ParameterCoupling, OtherModeChangesCopyNothing)
{
    struct Case
    {
        float from;
        float to;
    };
    for (const auto& c : { Case { 2.0f, 1.0f }, Case { 1.0f, 2.0f }, Case { 2.0f, 0.0f }, Case { 1.0f, 0.0f } })
    {
        PluginProcessor p;
        setPlain (p, "processing_mode", c.from);
        // Lane A is scrambled only after the starting mode is reached, so only the second change
        // could copy it.
        scrambleLaneA (p, 11);
        const auto generationBefore = p.getSnapshotGeneration().get();
        setPlain (p, "processing_mode", c.to);
        std::string mismatch;
        EXPECT_FALSE (laneBEqualsLaneA (p, &mismatch)) << c.from << " -> " << c.to;
        EXPECT_EQ (p.getSnapshotGeneration().get(), generationBefore);
    }
}

// A mode change from a thread marked as the state writer copies nothing. The processor still
// records the new mode, so the later change from 1 to 2 copies nothing either.
TEST (ParameterCoupling, AStateWriterLeavingStereoCopiesNothing)
{
    PluginProcessor p;
    scrambleLaneA (p, 5);
    std::thread writer (
        [&]
        {
            const processor::ScopedThreadMarker writing (p.getThreadMarkers().stateWriter);
            setPlain (p, "processing_mode", 1.0f);
        });
    writer.join();
    std::string mismatch;
    EXPECT_FALSE (laneBEqualsLaneA (p, &mismatch));
    EXPECT_EQ (p.getSnapshotGeneration().get() % 2, 0u);

    // The processor saw the mode change: leaving "L/R" for "M/S" still copies nothing.
    setPlain (p, "processing_mode", 2.0f);
    EXPECT_FALSE (laneBEqualsLaneA (p, &mismatch));
}

// A mode change that arrives with the processing flag, on another thread, still copies lane A into
// lane B, and the generation still ends even.
TEST (ParameterCoupling, ModeChangeFromTheAudioThreadCopiesAndDefersNotifications)
{
    PluginProcessor p;
    setPlain (p, "input_gain_link", 0.0f);
    scrambleLaneA (p, 9);
    auto& mode = param (p, "processing_mode");
    std::thread audio ([&] { mode.setValueFromHost (mode.convertTo0to1 (2.0f), true); });
    audio.join();
    std::string mismatch;
    EXPECT_TRUE (laneBEqualsLaneA (p, &mismatch)) << mismatch;
    EXPECT_EQ (p.getSnapshotGeneration().get() % 2, 0u);
}

// Writes a whole settings snapshot into the parameters and reads it back. Some fields come back as
// the values the parameters map them to, not as they were written.
TEST (ParameterCoupling, ApplySnapshotWritesEveryValueWithLinksFirst)
{
    PluginProcessor p;
    parameters::SettingsSnapshot wanted;
    // With the link written as off, the two input trims keep their different values when they are
    // read back.
    wanted.input_gain_link = false;
    wanted.input_trim_db = 4.5;
    wanted.lane_b_input_trim_db = -2.5;
    wanted.comp_ratio = 23.7;
    wanted.hpf_hz = 120.0;
    wanted.lpf_hz = 0.0; // Off at the maximum
    wanted.eq_style = 0;
    wanted.processing_mode = 2;
    wanted.quality_mode = 0;
    wanted.lane_b_gate_mode = 1;
    wanted.channel_listen = 7; // not a choice: the default
    PluginProcessor::applySnapshotToParameters (p.getValueTreeState(), wanted);

    const auto got = p.refreshSettingsSnapshot();
    EXPECT_FALSE (got.input_gain_link);
    EXPECT_FLOAT_EQ (static_cast<float> (got.input_trim_db), 4.5f);
    EXPECT_FLOAT_EQ (static_cast<float> (got.lane_b_input_trim_db), -2.5f);
    EXPECT_NEAR (got.comp_ratio, 23.7, 1e-4);
    // A ratio of 23.7 comes back within 1e-4, and the snapshot reports comp_ratio_step 3 for it.
    EXPECT_EQ (got.comp_ratio_step, 3);
    EXPECT_FLOAT_EQ (static_cast<float> (got.hpf_hz), 120.0f);
    // An lpf_hz of 0 reads back as 22000.
    EXPECT_EQ (got.lpf_hz, 22000.0);
    EXPECT_EQ (got.eq_style, 0);
    EXPECT_EQ (got.processing_mode, 2);
    EXPECT_EQ (got.lane_b_gate_mode, 1);
    // A channel_listen of 7 reads back as 0.
    EXPECT_EQ (got.channel_listen, 0);
}

// Three threads race. Thread 0 scrambles lane A inside ScopedBulkWrite scopes, thread 1 sets the
// mode as if from a process call, and thread 2 sets it without the processing flag. Meanwhile the
// main thread keeps refreshing snapshots. In any interleaving, the generation must end even and
// readable must succeed again.
TEST (ParameterCoupling, TheGenerationEndsEvenWhateverTheInterleaving)
{
    PluginProcessor p;
    auto& mode = param (p, "processing_mode");
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back (
            [&, t]
            {
                juce::Random random (t);
                for (int i = 0; i < 300; ++i)
                {
                    if (t == 0)
                    {
                        const processor::ScopedBulkWrite write (p.getSnapshotGeneration());
                        scrambleLaneA (p, i);
                    }
                    else
                    {
                        // nextInt (3) yields mode 0, 1 or 2. The processing flag is true only for
                        // thread 1.
                        mode.setValueFromHost (mode.convertTo0to1 (static_cast<float> (random.nextInt (3))), t == 1);
                    }
                }
            });
    for (int i = 0; i < 200; ++i)
        p.refreshSettingsSnapshot();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (p.getSnapshotGeneration().get() % 2, 0u);
    std::uint64_t g = 0;
    EXPECT_TRUE (p.getSnapshotGeneration().readable (g)) << "the audio thread takes new snapshots again";
}

// A value that is no number equals nothing, so a linked trim given one would never settle: every
// way a value enters a parameter ignores it, for every parameter, with the gain links on. (The
// editor's way goes through the framework's own setter, which clamps an infinite position to an
// end, maps a NaN through a taper to its start and reads any value as on or off, or as a choice:
// there only a NaN on a linear float, such as a trim, is no value at all.)
TEST (ParameterCoupling, NonFiniteValuesAreIgnoredWhereTheyEnter)
{
    using State = processor::RealtimeParameterState;
    using Route = void (*) (juce::RangedAudioParameter&, State&, float);
    // Each route is a captureless lambda that converts to a plain function pointer. The editor
    // route only acts on a NaN given to a trim, as the comment above explains.
    const std::pair<const char*, Route> routes[] = {
        { "host",
          [] (juce::RangedAudioParameter& parameter, State&, float v) { parameter.setValueFromHost (v, false); } },
        { "host during processing",
          [] (juce::RangedAudioParameter& parameter, State&, float v) { parameter.setValueFromHost (v, true); } },
        { "editor",
          [] (juce::RangedAudioParameter& parameter, State&, float v)
          {
              if (std::isnan (v) && parameter.paramID.endsWith ("_trim_db"))
                  parameter.setValueNotifyingHost (v);
          } },
        { "link", [] (juce::RangedAudioParameter&, State& state, float v) { state.applyLinkedValue (v); } },
    };
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // Both signs of NaN and both infinities are tried.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), inf,
                             -inf };

    for (const auto& [route, apply] : routes)
    {
        PluginProcessor p;
        // Links on, with non-default trims and ratio, so that any disturbance from a bad value
        // would be visible.
        setPlain (p, "input_gain_link", 1.0f);
        setPlain (p, "output_gain_link", 1.0f);
        setPlain (p, "input_trim_db", 3.5f);
        setPlain (p, "output_trim_db", -2.5f);
        setPlain (p, "comp_ratio", 4.0f);

        // Gathers every parameter's stored and realtime values into one vector, so a single
        // comparison covers the whole processor.
        const auto heldValues = [&p]
        {
            std::vector<float> held;
            for (auto* parameter : p.getParameters())
            {
                held.push_back (parameter->getValue());
                held.push_back (p.getRealtimeState (parameter->getParameterIndex())->realtimeValue.load());
            }
            return held;
        };
        const auto before = heldValues();
        juce::MemoryBlock stateBefore;
        // The saved state is compared as well, to catch a change that reaches the tree without
        // showing in the values above.
        p.getStateInformation (stateBefore);

        for (auto* base : p.getParameters())
        {
            auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*base);
            auto& state = *p.getRealtimeState (parameter.getParameterIndex());
            for (const auto v : values)
            {
                apply (parameter, state, v);
                // ASSERT stops at the first route, parameter and value that changes anything.
                ASSERT_EQ (heldValues(), before) << route << " " << parameter.paramID << " " << v;
            }
        }
        juce::MemoryBlock stateAfter;
        p.getStateInformation (stateAfter);
        EXPECT_EQ (stateAfter, stateBefore) << route;
        // Held-back notifications are flushed, so any value they carried would show in the final
        // comparison.
        p.flushPendingNotifications();
        EXPECT_EQ (heldValues(), before) << route;
    }
}
