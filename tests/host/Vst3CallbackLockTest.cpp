// The wrapper's audio callback and the processor's callback lock, through a loaded .vst3: while
// another thread holds the lock, a processor that may run without it keeps processing, and any
// other processor waits for the lock as the framework does. The shipped module offers nobody its
// lock, so these tests load the lock probe module, linked from the shipped module's own wrapper.
#include "host/Vst3Host.h"
#include "lockprobe/LockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

namespace
{
using namespace velmora::test;
using velmora::test::lockprobe::ProcessorKind;

// Long enough for any machine; the tests never wait this long when the wrapper behaves.
constexpr int kPatienceMs = 20000;
// How long a process call that should wait for the lock is given to show that it does not.
constexpr int kChanceToSkipTheLockMs = 250;

juce::File probeBundle()
{
    return buildTreeFile (VELMORA_BUILD_RELATIVE_LOCK_PROBE);
}

juce::File probeLibrary()
{
    const auto name = probeBundle().getFileNameWithoutExtension() + ".so";
    const auto found = probeBundle().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, name);
    return found.isEmpty() ? juce::File() : found.getFirst();
}

// The probe's C entry points, from the very image the host loads (the same file, so the dynamic
// loader hands out one copy).
struct ProbeEntryPoints
{
    bool open()
    {
        if (! library.open (probeLibrary().getFullPathName()))
            return false;
        select = reinterpret_cast<lockprobe::SelectProcessorFn> (library.getFunction (lockprobe::kSelectProcessor));
        enter = reinterpret_cast<lockprobe::EnterCallbackLockFn> (library.getFunction (lockprobe::kEnterCallbackLock));
        exit = reinterpret_cast<lockprobe::ExitCallbackLockFn> (library.getFunction (lockprobe::kExitCallbackLock));
        hostValues = reinterpret_cast<lockprobe::HostValuesInProcessCallsFn> (
            library.getFunction (lockprobe::kHostValuesInProcessCalls));
        return select != nullptr && enter != nullptr && exit != nullptr && hostValues != nullptr;
    }

    juce::DynamicLibrary library;
    lockprobe::SelectProcessorFn select = nullptr;
    lockprobe::EnterCallbackLockFn enter = nullptr;
    lockprobe::ExitCallbackLockFn exit = nullptr;
    lockprobe::HostValuesInProcessCallsFn hostValues = nullptr;
};

// Holds the probe processor's callback lock on a thread of its own until released (a lock is
// released by the thread that took it).
class LockHolder
{
public:
    explicit LockHolder (ProbeEntryPoints& p)
        : probe (p)
        , thread (
              [this]
              {
                  taken = probe.enter() == 1;
                  held.signal();
                  release.wait (-1);
                  if (taken)
                      probe.exit();
              })
    {
        held.wait (-1);
    }

    ~LockHolder() { letGo(); }

    bool holds() const { return taken; }

    void letGo()
    {
        release.signal();
        if (thread.joinable())
            thread.join();
    }

private:
    ProbeEntryPoints& probe;
    juce::WaitableEvent held, release;
    std::atomic<bool> taken { false };
    std::thread thread;
};

// One host process call on an audio thread of its own, carrying a host value as automation does
// (set on the audio thread, the value goes to the plug-in with the call and nowhere else first).
class ProcessCall
{
public:
    ProcessCall (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& automated, float value)
        : buffer (2, 64)
        , thread (
              [this, &instance, &automated, value]
              {
                  automated.setValue (value);
                  juce::MidiBuffer midi;
                  instance.processBlock (buffer, midi);
                  done.signal();
              })
    {
    }

    ~ProcessCall()
    {
        if (thread.joinable())
            thread.join();
    }

    bool finishesWithin (int milliseconds) { return done.wait (milliseconds); }

    // Joined first, so the buffer is no longer written.
    float firstOutputSample()
    {
        thread.join();
        return buffer.getSample (0, 0);
    }

private:
    juce::AudioBuffer<float> buffer;
    juce::WaitableEvent done { true }; // stays signalled once the call is back
    std::thread thread;
};

struct LockCase
{
    const char* name;
    ProcessorKind kind;
    bool processesWhileLockIsHeld;
};

// Keeps the listed test names readable.
void PrintTo (const LockCase& lockCase, std::ostream* out)
{
    *out << lockCase.name;
}

class Vst3CallbackLockTest : public ::testing::TestWithParam<LockCase>
{
};

TEST_P (Vst3CallbackLockTest, ProcessCallWhileAnotherThreadHoldsTheCallbackLock)
{
    const auto& lockCase = GetParam();
    ProbeEntryPoints probe;
    ASSERT_TRUE (probe.open()) << probeLibrary().getFullPathName();
    probe.select (static_cast<int> (lockCase.kind));

    auto instance = loadVst3Bundle (probeBundle(), 48000.0, 64);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 64);

    // The wrapper hands the call's host value to the processor before it comes to the lock,
    // which tells this thread that the call is under way.
    auto* parameter = findParameter (*instance, "Probe");
    ASSERT_NE (parameter, nullptr);
    const auto hostValuesBefore = probe.hostValues();

    LockHolder holder (probe);
    ASSERT_TRUE (holder.holds());
    ProcessCall call (*instance, *parameter, 1.0f);

    if (lockCase.processesWhileLockIsHeld)
    {
        EXPECT_TRUE (call.finishesWithin (kPatienceMs)) << "the process call waited for the callback lock";
        holder.letGo();
        EXPECT_EQ (call.firstOutputSample(), lockprobe::kRanWhileLockHeldByHook);
        return;
    }

    for (int waited = 0; probe.hostValues() == hostValuesBefore && waited < kPatienceMs; waited += 1)
        juce::Thread::sleep (1);
    EXPECT_NE (probe.hostValues(), hostValuesBefore) << "the process call never reached the plug-in";
    EXPECT_FALSE (call.finishesWithin (kChanceToSkipTheLockMs)) << "the process call did not wait for the lock";
    holder.letGo();
    EXPECT_TRUE (call.finishesWithin (kPatienceMs));
    EXPECT_EQ (call.firstOutputSample(), lockprobe::kRanWithLockFree);
}

INSTANTIATE_TEST_SUITE_P (
    Processors, Vst3CallbackLockTest,
    ::testing::Values (LockCase { "CheckedStateThatMayRunWithoutTheLock", ProcessorKind::checkedFree, true },
                       LockCase { "CheckedStateThatAsksForTheLock", ProcessorKind::checkedLocked, false },
                       LockCase { "PlainFrameworkProcessor", ProcessorKind::plain, false }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
