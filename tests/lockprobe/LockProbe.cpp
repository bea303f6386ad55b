// The lock probe module: one float parameter, stereo in and out, and a processor that writes into
// every output sample whether the probe's hook held the callback lock while the block ran.
#include "lockprobe/LockProbe.h"

#include "processor/TrellCheckedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <utility>

#if defined(_WIN32)
    // Hook functions are exported with C names so that a test can look them up by name in the
    // loaded module.
    #define VELMORA_LOCK_PROBE_EXPORT extern "C" __declspec(dllexport)
#else
    #define VELMORA_LOCK_PROBE_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

namespace velmora::test::lockprobe
{
namespace
{
// Read only by createPluginFilter, so velmoraLockProbeSelectProcessor must run before an instance
// is created to take effect.
std::atomic<int> selectedKind { static_cast<int> (ProcessorKind::plain) };
std::atomic<int> hostValuesInProcessCalls { 0 };
std::atomic<bool> lockHeldByHook { false };
// The most recently constructed processor. The destructor's compare-exchange clears it only while
// it still points at that instance, so destroying an older instance leaves a newer one in place.
std::atomic<juce::AudioProcessor*> liveProcessor { nullptr };
juce::AudioProcessor* processorLockedByHook = nullptr; // touched only by the hook's thread

class ProbeParameter final : public juce::AudioParameterFloat
{
public:
    ProbeParameter()
        : juce::AudioParameterFloat (juce::ParameterID { "probe", 1 }, "Probe", 0.0f, 1.0f, 0.0f)
    {
    }

    // Counts only values delivered while audio is being processed, and leaves applying the value
    // to the wrapper.
    bool setValueFromHost (float, bool fromAudioProcessing) override
    {
        if (fromAudioProcessing)
            ++hostValuesInProcessCalls;
        return false; // the wrapper applies it as usual
    }
};

class ProbeProcessor : public juce::AudioProcessor
{
public:
    ProbeProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (new ProbeParameter());
        liveProcessor = this;
    }

    ~ProbeProcessor() override
    {
        auto* self = static_cast<juce::AudioProcessor*> (this);
        liveProcessor.compare_exchange_strong (self, nullptr);
    }

    using juce::AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The flag is read once per block, so every sample of the block carries the same marker.
        const auto marker = lockHeldByHook.load() ? kRanWhileLockHeldByHook : kRanWithLockFree;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), marker, buffer.getNumSamples());
    }

    const juce::String getName() const override { return "VelmoraLockProbe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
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
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Adds the checked-state interface, so the wrapper can ask whether processing may run without the
// callback lock; the constructor flag gives the answer.
class CheckedProbeProcessor final : public ProbeProcessor, public quenfold::trell::processor::TrellCheckedState
{
public:
    explicit CheckedProbeProcessor (bool mayRunWithoutLock)
        : withoutLock (mayRunWithoutLock)
    {
    }

    bool canProcessWithoutCallbackLock() override { return withoutLock; }
    // Accepts any state without reading it.
    bool setStateInformationChecked (const void*, int) override { return true; }

private:
    const bool withoutLock;
};

class PlainProbeProcessor final : public ProbeProcessor
{
};
} // namespace
} // namespace velmora::test::lockprobe

using namespace velmora::test::lockprobe;

// The kind of instance follows selectedKind at creation time. A value outside the enum matches no
// case and falls through to the plain processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    switch (static_cast<ProcessorKind> (selectedKind.load()))
    {
        case ProcessorKind::checkedFree:
            return new CheckedProbeProcessor (true);
        case ProcessorKind::checkedLocked:
            return new CheckedProbeProcessor (false);
        case ProcessorKind::plain:
            break;
    }
    return new PlainProbeProcessor();
}

VELMORA_LOCK_PROBE_EXPORT void velmoraLockProbeSelectProcessor (int kind)
{
    selectedKind = kind;
}

// Returns 0 when no processor is alive or the hook already holds a lock, so entries never nest.
// Otherwise it blocks until it gets the processor's callback lock, then records which processor it
// holds.
VELMORA_LOCK_PROBE_EXPORT int velmoraLockProbeEnterCallbackLock()
{
    auto* processor = liveProcessor.load();
    if (processor == nullptr || processorLockedByHook != nullptr)
        return 0;
    processor->getCallbackLock().enter();
    processorLockedByHook = processor;
    // The flag is raised only after the lock is held and is lowered before the lock is released,
    // so it is never true while the lock is free.
    lockHeldByHook = true;
    return 1;
}

VELMORA_LOCK_PROBE_EXPORT void velmoraLockProbeExitCallbackLock()
{
    if (processorLockedByHook == nullptr)
        return;
    lockHeldByHook = false;
    // Clears the stored pointer and releases the lock of that same processor, even if
    // liveProcessor has since moved to another instance.
    std::exchange (processorLockedByHook, nullptr)->getCallbackLock().exit();
}

VELMORA_LOCK_PROBE_EXPORT int velmoraLockProbeHostValuesInProcessCalls()
{
    return hostValuesInProcessCalls.load();
}
