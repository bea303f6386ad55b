#pragma once

#include "processor/ThreadMarkers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/utilities/juce_DenormalisedValueSource.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace quenfold::trell::processor
{
// One mark per realtime value stored into since a reader last took the marks, so that the reader
// reads only those.
class StoreMarks
{
public:
    static constexpr std::size_t kWords = 2;
    static constexpr std::size_t kMaxIndex = kWords * 64;
    using Taken = std::array<std::uint64_t, kWords>;

    // Called after the value's store; an index out of range marks every value.
    void mark (std::size_t index) noexcept
    {
        if (index < kMaxIndex)
            words[index / 64].fetch_or (std::uint64_t { 1 } << (index % 64), std::memory_order_release);
        else
            markAll();
    }
    void markAll() noexcept
    {
        for (auto& w : words)
            w.fetch_or (~std::uint64_t {}, std::memory_order_release);
    }
    // The marks so far, cleared: values stored after this are marked again. A word read empty is
    // left as it is (as if cleared then), so that a block with nothing stored takes no locked write.
    Taken take() noexcept
    {
        Taken taken {};
        for (std::size_t w = 0; w < kWords; ++w)
            if (words[w].load (std::memory_order_acquire) != 0)
                taken[w] = words[w].exchange (0, std::memory_order_acquire);
        return taken;
    }
    // Marks taken but not acted on go back.
    void putBack (const Taken& taken) noexcept
    {
        for (std::size_t w = 0; w < kWords; ++w)
            if (taken[w] != 0)
                words[w].fetch_or (taken[w], std::memory_order_release);
    }

private:
    std::array<std::atomic<std::uint64_t>, kWords> words {};
};

// A range without mapping functions, skew or interval, converted inline with the framework's own
// steps: the same bits as RangedAudioParameter's conversions, without their calls and checks.
struct LinearRange
{
    float start = 0.0f;
    float end = 1.0f;

    // As RangedAudioParameter::convertTo0to1 and convertFrom0to1.
    float toNormalised (float plain) const noexcept
    {
        return juce::jlimit (0.0f, 1.0f, (snapped (plain) - start) / (end - start));
    }
    float toPlain (float normalised) const noexcept
    {
        return snapped (start + (end - start) * juce::jlimit (0.0f, 1.0f, normalised));
    }

private:
    float snapped (float v) const noexcept { return (v <= start || end <= start) ? start : (v >= end ? end : v); }
};

// What the processor and the audio thread need of every parameter: its plain value readable without
// locks, the link to another parameter's value, and the notification held back until the timer.
class RealtimeParameterState
{
public:
    using ChangeCallback = void (*) (void* context, float newPlainValue);
    using BeforeChangeCallback = void (*) (void* context, float oldPlainValue, float newPlainValue);

    static constexpr std::uint32_t kNoPendingNotification = 0xffffffffu;
    static constexpr std::uint32_t kFromHostBit = 0x80000000u;

    virtual ~RealtimeParameterState() = default;

    // Timer, message thread: delivers a held-back notification with the value at this moment.
    virtual void flushPendingNotification() = 0;
    // Sets the value without the change callbacks, then notifies (gain links and the lane copy).
    virtual void applyLinkedValue (float normalisedValue) = 0;

    std::atomic<float> realtimeValue { 0.0f };
    // Where a store into this value (at storeIndex) is marked, so that a reader can tell what moved.
    StoreMarks* storeMarks = nullptr;
    std::size_t storeIndex = 0;
    std::atomic<float>* linkSource = nullptr;
    const std::atomic<float>* linkFlag = nullptr;
    std::atomic<ThreadId> messageThreadId { nullptr };
    std::atomic<std::uint32_t> pendingNotification { kNoPendingNotification };
    ThreadMarkers* threadMarkers = nullptr;
    void* changeContext = nullptr;
    ChangeCallback changeCallback = nullptr;
    void* beforeChangeContext = nullptr;
    BeforeChangeCallback beforeChangeCallback = nullptr;

    // Following linkSource: it is set, its link is on, and no state restore runs on this thread.
    bool isLinked() const noexcept;

    // True on a thread while it applies a value from the host, with everything that value moves
    // along (a linked trim, the lane copy).
    static bool isApplyingHostValue() noexcept { return applyingHostValue; }

protected:
    // The value change step run after the framework stored a new value x (plain).
    void applyValueChange (float x) noexcept;
    // Whether a notification raised on this thread now may be delivered at once.
    bool mayNotifyNow() const noexcept;
    void holdBack (float normalisedValue, bool fromHost) noexcept;
    void recordMessageThreadIfCurrent() noexcept;

    // Counts a host value set from before its value is stored until its notification is held back
    // or delivered.
    class ScopedHostValueSet
    {
    public:
        explicit ScopedHostValueSet (RealtimeParameterState& stateToCount) noexcept;
        ~ScopedHostValueSet();

    private:
        RealtimeParameterState& state;

        JUCE_DECLARE_NON_COPYABLE (ScopedHostValueSet)
    };
    // The count of host value sets begun, read before a held notification is judged; false when
    // one is under way, whose own notification is then held back after the value it stores.
    bool noHostValueSetUnderWay (std::uint32_t& begun) const noexcept;
    // Whether a host value set began since noHostValueSetUnderWay gave this count, as seen after
    // a read of the value.
    bool hostValueSetBeganSince (std::uint32_t begun) const noexcept;
    // linkedStore: the store went (also) into another parameter's value.
    void countStore (bool linkedStore = false) noexcept
    {
        if (storeMarks == nullptr)
            return;
        if (linkedStore)
            storeMarks->markAll();
        else
            storeMarks->mark (storeIndex);
    }

    mutable std::atomic<std::uint32_t> hostValueSetsBegun { 0 };
    std::atomic<std::uint32_t> hostValueSetsDone { 0 };

    // Set while a linked value is stored: the framework's change hook then does nothing.
    static thread_local bool storingLinkedValue;
    static thread_local bool applyingHostValue;
};

// A framework parameter whose plain value the audio thread reads through its state, and whose
// listener notifications raised on other threads wait for the processor's timer.
template <typename Base, typename Value>
class RealtimeParameter final : public Base, public RealtimeParameterState, public juce::DenormalisedValueSource
{
public:
    template <typename... Args>
    explicit RealtimeParameter (Args&&... args)
        : Base (std::forward<Args> (args)...)
    {
        recordMessageThreadIfCurrent();
        realtimeValue.store (plainOf (getValue()), std::memory_order_relaxed);
    }

    ~RealtimeParameter() override = default;

    float getValue() const override;
    float getDenormalisedValue() const override;
    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
    bool deferListenerNotification (float newValue) override;
    bool setValueFromHost (float newValue, bool fromAudioProcessing) override;

    void flushPendingNotification() override;
    void applyLinkedValue (float normalisedValue) override;

    // Called by whoever made the parameter, before it is shared, where its range has no mapping
    // functions (which it cannot see): the parameter then converts its values inline, if the
    // range has no skew or interval either.
    void markRangeWithoutFunctions() noexcept;
    const std::optional<LinearRange>& getLinearRange() const noexcept { return linearRange; }

protected:
    void valueChanged (Value newValue) override;

private:
    float plainOf (float normalised) const noexcept;
    // The normalised value this parameter holds after being set to the given one.
    float canonicalOf (float normalised) const noexcept;
    float storedNormalised() const noexcept;
    void setThroughFramework (float normalised);

    std::optional<LinearRange> linearRange;
};

using RealtimeBoolParameter = RealtimeParameter<juce::AudioParameterBool, bool>;
using RealtimeChoiceParameter = RealtimeParameter<juce::AudioParameterChoice, int>;
using RealtimeFloatParameter = RealtimeParameter<juce::AudioParameterFloat, float>;

extern template class RealtimeParameter<juce::AudioParameterBool, bool>;
extern template class RealtimeParameter<juce::AudioParameterChoice, int>;
extern template class RealtimeParameter<juce::AudioParameterFloat, float>;
} // namespace quenfold::trell::processor
