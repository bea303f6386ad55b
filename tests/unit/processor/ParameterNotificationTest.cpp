#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using quenfold::trell::plugin::PluginProcessor;

namespace
{
struct Notification
{
    float value;
    bool fromHost;
    std::thread::id thread;
};

// Records every notification with the host flag and the thread it arrived on.
struct RecordingListener final : juce::AudioProcessorParameter::Listener
{
    explicit RecordingListener (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~RecordingListener() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        const std::lock_guard lock (mutex);
        received.push_back ({ newValue, juce::inHostParameterChange, std::this_thread::get_id() });
    }
    void parameterGestureChanged (int, bool) override {}

    std::vector<Notification> snapshot()
    {
        const std::lock_guard lock (mutex);
        return received;
    }

    juce::AudioProcessorParameter& parameter;
    std::mutex mutex;
    std::vector<Notification> received;
};

juce::RangedAudioParameter& parameterOf (PluginProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

float realtimeValueOf (PluginProcessor& processor, const char* id)
{
    return processor.getRealtimeState (parameterOf (processor, id).getParameterIndex())
        ->realtimeValue.load (std::memory_order_relaxed);
}

// Host automation as the wrapper applies it with a process call: on its own (audio) thread.
void setFromAudioThread (juce::AudioProcessorParameter& parameter, std::vector<float> values)
{
    std::thread audio (
        [&]
        {
            for (auto v : values)
                EXPECT_TRUE (parameter.setValueFromHost (v, true));
        });
    audio.join();
}

// A tapered parameter made on the message thread, whose change hook runs a test's code at the
// moment a new value is stored and its notification is not yet held back.
struct HookedParameter
{
    HookedParameter()
    {
        parameter.changeContext = this;
        parameter.changeCallback = [] (void* context, float)
        {
            if (auto& hook = static_cast<HookedParameter*> (context)->onStored)
                hook();
        };
    }

    quenfold::trell::processor::RealtimeFloatParameter parameter {
        juce::ParameterID { "freq", 1 }, "Freq", juce::NormalisableRange<float> (200.0f, 2000.0f, 0.0f, 0.4f), 500.0f
    };
    std::function<void()> onStored;
};
} // namespace

TEST (ParameterNotification, AudioThreadHostChangesWaitForTheTimerAndArriveOnce)
{
    PluginProcessor processor;
    auto& trim = parameterOf (processor, "comp_makeup_db");
    RecordingListener listener (trim);

    std::vector<float> values;
    for (int i = 1; i <= 10; ++i)
        values.push_back (0.5f + 0.04f * static_cast<float> (i));
    setFromAudioThread (trim, values);

    EXPECT_TRUE (listener.snapshot().empty()) << "nothing delivered on the audio thread";
    EXPECT_FLOAT_EQ (realtimeValueOf (processor, "comp_makeup_db"), trim.convertFrom0to1 (0.9f))
        << "the audio thread reads the new value at once";

    processor.flushPendingNotifications();
    processor.flushPendingNotifications();
    const auto received = listener.snapshot();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_FLOAT_EQ (received[0].value, 0.9f);
    EXPECT_TRUE (received[0].fromHost);
    EXPECT_EQ (received[0].thread, std::this_thread::get_id());
}

TEST (ParameterNotification, MessageThreadSetNotifiesAtOnce)
{
    PluginProcessor processor;
    auto& q = parameterOf (processor, "low_mid_q");
    RecordingListener listener (q);
    q.setValueNotifyingHost (0.75f);
    const auto received = listener.snapshot();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_FLOAT_EQ (received[0].value, 0.75f);
    EXPECT_FALSE (received[0].fromHost);

    // A host value arriving on the message thread (controller edit) notifies at once, flagged.
    EXPECT_TRUE (q.setValueFromHost (0.25f, false));
    const auto again = listener.snapshot();
    ASSERT_EQ (again.size(), 2u);
    EXPECT_FLOAT_EQ (again[1].value, 0.25f);
    EXPECT_TRUE (again[1].fromHost);
}

TEST (ParameterNotification, WorkerThreadHoldingTheStateLockNotifiesOnThatThread)
{
    PluginProcessor processor;
    auto& freq = parameterOf (processor, "high_freq_hz");
    RecordingListener listener (freq);
    std::thread::id worker;
    std::thread restore (
        [&]
        {
            worker = std::this_thread::get_id();
            const quenfold::trell::processor::ScopedStateLock lock (processor.getStateMutex(),
                                                                    processor.getThreadMarkers());
            freq.setValueNotifyingHost (0.4f);
            EXPECT_EQ (listener.snapshot().size(), 1u) << "delivered before the lock is left";
        });
    restore.join();
    const auto received = listener.snapshot();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].thread, worker);
    EXPECT_EQ (processor.getThreadMarkers().stateLockOwner.load(), nullptr) << "the owner is restored";

    // Without the lock a worker's notification waits for the timer.
    std::thread plain ([&] { freq.setValueNotifyingHost (0.6f); });
    plain.join();
    EXPECT_EQ (listener.snapshot().size(), 1u);
    processor.flushPendingNotifications();
    ASSERT_EQ (listener.snapshot().size(), 2u);
    EXPECT_FLOAT_EQ (listener.snapshot()[1].value, 0.6f);
}

// A listener may set its own parameter again while it is told of a value: the notification then
// runs again on the same thread inside the first, and the listener hears both values in turn.
TEST (ParameterNotification, ListenerSettingItsOwnParameterHearsTheNewValueToo)
{
    struct Resetting final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override
        {
            heard.push_back (newValue);
            if (heard.size() == 1)
                parameter->setValueNotifyingHost (0.25f);
        }
        void parameterGestureChanged (int, bool) override {}
        juce::AudioProcessorParameter* parameter = nullptr;
        std::vector<float> heard;
    };

    PluginProcessor processor;
    auto& q = parameterOf (processor, "low_mid_q");
    Resetting listener;
    listener.parameter = &q;
    q.addListener (&listener);

    // A lock that cannot be taken twice by one thread would hang here for good.
    std::promise<void> finished;
    std::thread watchdog (
        [done = finished.get_future()]
        {
            if (done.wait_for (std::chrono::seconds (20)) == std::future_status::timeout)
            {
                std::fputs ("a listener setting its own parameter deadlocked\n", stderr);
                std::_Exit (1);
            }
        });
    q.setValueNotifyingHost (0.75f);
    finished.set_value();
    watchdog.join();
    q.removeListener (&listener);

    ASSERT_EQ (listener.heard.size(), 2u);
    EXPECT_FLOAT_EQ (listener.heard[0], 0.75f);
    EXPECT_FLOAT_EQ (listener.heard[1], 0.25f);
    EXPECT_FLOAT_EQ (q.getValue(), 0.25f);
}

TEST (ParameterNotification, HostValueChangedAgainByTheUserIsDeliveredWithoutTheHostFlag)
{
    PluginProcessor processor;
    auto& threshold = parameterOf (processor, "comp_threshold_db");
    RecordingListener listener (threshold);
    setFromAudioThread (threshold, { 0.2f });
    threshold.setValueNotifyingHost (0.7f); // the user, on the message thread
    processor.flushPendingNotifications();

    const auto received = listener.snapshot();
    ASSERT_EQ (received.size(), 2u);
    EXPECT_FLOAT_EQ (received[1].value, 0.7f);
    EXPECT_FALSE (received[1].fromHost) << "the host must hear of the user's value";
}

TEST (ParameterNotification, RefusedQualityModeIsReportedAsTheValueItHas)
{
    PluginProcessor processor;
    auto& quality = parameterOf (processor, "quality_mode");
    RecordingListener listener (quality);
    const auto legacyMix = quality.convertTo0to1 (2.0f);

    // From the message thread (controller edit).
    EXPECT_TRUE (quality.setValueFromHost (legacyMix, false));
    EXPECT_EQ (quality.getValue(), 0.0f);
    auto received = listener.snapshot();
    ASSERT_FALSE (received.empty());
    for (const auto& n : received)
        EXPECT_EQ (n.value, 0.0f) << "never the refused value";
    EXPECT_FALSE (received.back().fromHost) << "the host is told the value returned";

    // From the audio thread: the held-back notification carries the value it really has.
    const auto before = received.size();
    setFromAudioThread (quality, { legacyMix });
    EXPECT_EQ (realtimeValueOf (processor, "quality_mode"), 0.0f);
    processor.flushPendingNotifications();
    received = listener.snapshot();
    ASSERT_EQ (received.size(), before + 1);
    EXPECT_EQ (received.back().value, 0.0f);
    EXPECT_FALSE (received.back().fromHost);
}

// Automation from a process call waits for the tick; the host's next value, set through its
// controller on the message thread before that tick, is delivered at once. The tick must not then
// report that value to the host as the plug-in's own.
TEST (ParameterNotification, ControllerValueOverAHeldHostValueIsNotSentBack)
{
    PluginProcessor processor;
    auto& freq = parameterOf (processor, "low_mid_freq_hz");
    RecordingListener listener (freq);
    setFromAudioThread (freq, { 0.46064648f });
    EXPECT_TRUE (freq.setValueFromHost (0.5f, false));
    processor.flushPendingNotifications();

    const auto received = listener.snapshot();
    ASSERT_FALSE (received.empty());
    for (const auto& n : received)
        EXPECT_TRUE (n.fromHost) << "the host's own value " << n.value << " would be sent back to it";
    EXPECT_FLOAT_EQ (received.back().value, 0.5f);
}

// The value tree state's own listeners (by parameter identifier): added, they hear each value the
// tree takes, now or at the timer as the parameter's listeners do; removed, they hear nothing more.
TEST (ParameterNotification, TreeListenersHearValuesOnlyWhileTheyAreAdded)
{
    struct TreeListener final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float value) override { heard.push_back ({ id, value }); }
        std::vector<std::pair<juce::String, float>> heard;
    };

    PluginProcessor processor;
    auto& tree = processor.getValueTreeState();
    auto& gain = parameterOf (processor, "high_gain_db");
    TreeListener listener;
    gain.setValueNotifyingHost (gain.convertTo0to1 (3.0f));
    EXPECT_TRUE (listener.heard.empty());

    tree.addParameterListener ("high_gain_db", &listener);
    gain.setValueNotifyingHost (gain.convertTo0to1 (-4.5f));
    setFromAudioThread (gain, { gain.convertTo0to1 (6.0f) });
    EXPECT_EQ (listener.heard.size(), 1u) << "the audio thread's value waits for the timer";
    processor.flushPendingNotifications();
    ASSERT_EQ (listener.heard.size(), 2u);
    EXPECT_EQ (listener.heard[0].first, "high_gain_db");
    EXPECT_FLOAT_EQ (listener.heard[0].second, -4.5f);
    EXPECT_FLOAT_EQ (listener.heard[1].second, 6.0f);

    tree.removeParameterListener ("high_gain_db", &listener);
    gain.setValueNotifyingHost (gain.convertTo0to1 (1.0f));
    EXPECT_EQ (listener.heard.size(), 2u);

    // A listener on another parameter leaves this one's values alone.
    tree.addParameterListener ("low_gain_db", &listener);
    gain.setValueNotifyingHost (gain.convertTo0to1 (2.0f));
    EXPECT_EQ (listener.heard.size(), 2u);
    tree.removeParameterListener ("low_gain_db", &listener);
    EXPECT_FLOAT_EQ (*tree.getRawParameterValue ("high_gain_db"), 2.0f) << "the tree still follows the value";
}

// The timer ticks while the host's next value is being stored, with the previous one still held:
// the value the tick finds is the host's own, and nothing may go back to it as the plug-in's edit.
TEST (ParameterNotification, TimerTickDuringAHostValueSendsNothingBack)
{
    for (const bool fromAudioProcessing : { false, true })
    {
        SCOPED_TRACE (fromAudioProcessing ? "process call" : "controller edit off the message thread");
        HookedParameter hooked;
        auto& parameter = hooked.parameter;
        RecordingListener listener (parameter);

        std::promise<void> stored, ticked;
        auto tickDone = ticked.get_future();
        auto waitForTick = false;
        hooked.onStored = [&]
        {
            if (! std::exchange (waitForTick, false))
                return;
            stored.set_value();
            tickDone.wait();
        };
        std::thread host (
            [&]
            {
                EXPECT_TRUE (parameter.setValueFromHost (0.3f, fromAudioProcessing));
                waitForTick = true;
                EXPECT_TRUE (parameter.setValueFromHost (0.6f, fromAudioProcessing));
            });
        stored.get_future().wait();
        parameter.flushPendingNotification(); // the tick, on the message thread
        ticked.set_value();
        host.join();
        parameter.flushPendingNotification();

        const auto received = listener.snapshot();
        ASSERT_FALSE (received.empty()) << "the host's value never reached the listeners";
        for (const auto& n : received)
            EXPECT_TRUE (n.fromHost) << "the host's own value " << n.value << " would be sent back to it";
        EXPECT_FLOAT_EQ (received.back().value, parameter.getValue());
    }
}

// A parameter's listeners are called one notification at a time, and a listener once removed is
// never called again: whatever lock guards them must hold against notifications on several
// threads while listeners come and go.
TEST (ParameterNotification, ListenersHearOneNotificationAtATimeAndNothingAfterTheirRemoval)
{
    juce::AudioParameterFloat parameter (juce::ParameterID { "x", 1 }, "x", 0.0f, 1.0f, 0.5f);

    struct Watcher final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (inside.fetch_add (1) != 0)
                overlapped = true;
            if (removed.load())
                heardAfterRemoval = true;
            std::this_thread::sleep_for (std::chrono::microseconds (20));
            inside.fetch_sub (1);
        }
        void parameterGestureChanged (int, bool) override {}

        std::atomic<int> inside { 0 };
        std::atomic<bool> removed { true }, overlapped { false }, heardAfterRemoval { false };
    } watcher;

    std::atomic<bool> done { false };
    const auto notify = [&] (float offset)
    {
        for (int i = 0; ! done.load(); ++i)
        {
            parameter.setValueNotifyingHost (offset + static_cast<float> (i % 100) * 0.001f);
            // A pause between notifications, as any real sender has: the lock is not fair, and two
            // threads notifying back to back could hold it from the listeners' owner for minutes.
            std::this_thread::sleep_for (std::chrono::microseconds (1));
        }
    };
    std::thread first (notify, 0.1f);
    std::thread second (notify, 0.6f);

    for (int round = 0; round < 300; ++round)
    {
        watcher.removed = false;
        parameter.addListener (&watcher);
        std::this_thread::sleep_for (std::chrono::microseconds (50));
        parameter.removeListener (&watcher);
        watcher.removed = true;
        std::this_thread::sleep_for (std::chrono::microseconds (20));
    }
    done = true;
    first.join();
    second.join();

    EXPECT_FALSE (watcher.overlapped.load());
    EXPECT_FALSE (watcher.heardAfterRemoval.load());
}
