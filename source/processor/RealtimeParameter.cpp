#include "processor/RealtimeParameter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quenfold::trell::processor
{
thread_local bool RealtimeParameterState::storingLinkedValue = false;
thread_local bool RealtimeParameterState::applyingHostValue = false;

bool RealtimeParameterState::isLinked() const noexcept
{
    if (linkSource == nullptr || linkFlag == nullptr)
        return false;
    if (linkFlag->load (std::memory_order_relaxed) < 0.5f)
        return false;
    return threadMarkers == nullptr || ! ThreadMarkers::isCurrent (threadMarkers->restoreThread);
}

void RealtimeParameterState::applyValueChange (float x) noexcept
{
    // Never a change: a value that is no number would never settle a link (it equals nothing).
    if (! std::isfinite (x))
        return;

    const auto linked = isLinked();
    auto& target = linked ? *linkSource : realtimeValue;
    const auto old = target.load (std::memory_order_relaxed);
    // Exactly: the value the audio thread reads and a state saves is the one the parameter holds,
    // not one a step or a denormal away from it.
    if (juce::exactlyEqual (old, x))
        return;

    if (beforeChangeCallback != nullptr)
        beforeChangeCallback (beforeChangeContext, old, x);
    if (&target != &realtimeValue)
        realtimeValue.store (x, std::memory_order_relaxed);
    target.store (x, std::memory_order_relaxed);
    countStore (&target != &realtimeValue);
    if (changeCallback != nullptr)
        changeCallback (changeContext, x);
}

bool RealtimeParameterState::mayNotifyNow() const noexcept
{
    const auto t = currentThreadId();
    if (threadMarkers != nullptr && threadMarkers->hostValueThread.load (std::memory_order_acquire) == t)
        return false;
    if (t == messageThreadId.load (std::memory_order_acquire))
        return true;
    return threadMarkers != nullptr && threadMarkers->stateLockOwner.load (std::memory_order_acquire) == t;
}

void RealtimeParameterState::holdBack (float normalisedValue, bool fromHost) noexcept
{
    // The sign bit carries the host flag: a host value a hair below the range is held as the 0 it
    // clamps to (and -0 as +0), so the flush still knows it for the host's own.
    auto bits = std::bit_cast<std::uint32_t> (std::clamp (normalisedValue, 0.0f, 1.0f) + 0.0f);
    if (fromHost)
        bits |= kFromHostBit;
    pendingNotification.store (bits, std::memory_order_release);
}

void RealtimeParameterState::recordMessageThreadIfCurrent() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThreadId.store (currentThreadId(), std::memory_order_release);
}

RealtimeParameterState::ScopedHostValueSet::ScopedHostValueSet (RealtimeParameterState& stateToCount) noexcept
    : state (stateToCount)
{
    // Before the value's store: a reader that sees the value also sees the count.
    state.hostValueSetsBegun.fetch_add (1, std::memory_order_acq_rel);
}

RealtimeParameterState::ScopedHostValueSet::~ScopedHostValueSet()
{
    state.hostValueSetsDone.fetch_add (1, std::memory_order_release);
}

bool RealtimeParameterState::noHostValueSetUnderWay (std::uint32_t& begun) const noexcept
{
    begun = hostValueSetsBegun.load (std::memory_order_acquire);
    return hostValueSetsDone.load (std::memory_order_acquire) == begun;
}

bool RealtimeParameterState::hostValueSetBeganSince (std::uint32_t begun) const noexcept
{
    // A read-modify-write that writes nothing: the value read before it cannot move after it.
    return hostValueSetsBegun.fetch_add (0, std::memory_order_acq_rel) != begun;
}

//==============================================================================
namespace
{
template <typename Value>
float plainFromValue (Value v) noexcept
{
    return static_cast<float> (v);
}

template <>
float plainFromValue<bool> (bool v) noexcept
{
    return v ? 1.0f : 0.0f;
}
} // namespace

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::storedNormalised() const noexcept
{
    // The framework's own value; its getValue is not reachable from here.
    if constexpr (std::is_same_v<Value, bool>)
        return this->get() ? 1.0f : 0.0f;
    else if constexpr (std::is_same_v<Value, int>)
        return this->convertTo0to1 (static_cast<float> (this->getIndex()));
    else
        return convertTo0to1 (this->get());
}

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::plainOf (float normalised) const noexcept
{
    if constexpr (std::is_same_v<Value, bool>)
        return normalised >= 0.5f ? 1.0f : 0.0f;
    else
        return convertFrom0to1 (normalised);
}

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::canonicalOf (float normalised) const noexcept
{
    if constexpr (std::is_same_v<Value, bool>)
        return normalised >= 0.5f ? 1.0f : 0.0f;
    else
        return convertTo0to1 (convertFrom0to1 (normalised));
}

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::getValue() const
{
    if (isLinked())
        return convertTo0to1 (linkSource->load (std::memory_order_relaxed));
    return storedNormalised();
}

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::getDenormalisedValue() const
{
    return plainOf (getValue());
}

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::convertTo0to1 (float plain) const noexcept
{
    return linearRange ? linearRange->toNormalised (plain) : Base::convertTo0to1 (plain);
}

template <typename Base, typename Value>
float RealtimeParameter<Base, Value>::convertFrom0to1 (float normalised) const noexcept
{
    return linearRange ? linearRange->toPlain (normalised) : Base::convertFrom0to1 (normalised);
}

template <typename Base, typename Value>
void RealtimeParameter<Base, Value>::markRangeWithoutFunctions() noexcept
{
    const auto& r = this->getNormalisableRange();
    if (juce::exactlyEqual (r.skew, 1.0f) && ! r.symmetricSkew && ! (r.interval > 0.0f))
        linearRange = LinearRange { r.start, r.end };
}

template <typename Base, typename Value>
void RealtimeParameter<Base, Value>::setThroughFramework (float normalised)
{
    juce::AudioProcessorParameter& parameter = *this;
    parameter.setValue (normalised);
}

template <typename Base, typename Value>
void RealtimeParameter<Base, Value>::valueChanged (Value newValue)
{
    if (storingLinkedValue)
        return;
    if constexpr (std::is_same_v<Value, float>)
    {
        // The framework stored a value that is no number: it is ignored, and the value held
        // before goes back.
        if (! std::isfinite (newValue))
        {
            const juce::ScopedValueSetter<bool> storing (storingLinkedValue, true);
            setThroughFramework (convertTo0to1 (realtimeValue.load (std::memory_order_relaxed)));
            return;
        }
    }
    applyValueChange (plainFromValue (newValue));
}

template <typename Base, typename Value>
bool RealtimeParameter<Base, Value>::deferListenerNotification (float newValue)
{
    // Nobody is told of a value that is no number: the parameter ignored it.
    if (! std::isfinite (newValue))
        return true;
    if (mayNotifyNow())
        return false;
    holdBack (newValue, false);
    return true;
}

template <typename Base, typename Value>
bool RealtimeParameter<Base, Value>::setValueFromHost (float newValue, bool fromAudioProcessing)
{
    // Taken care of: a host value that is no number is ignored, whichever host sent it.
    if (! std::isfinite (newValue))
        return true;

    const ScopedHostValueSet counted (*this);
    if (fromAudioProcessing)
    {
        if (threadMarkers != nullptr)
        {
            const ScopedThreadMarker marker (threadMarkers->hostValueThread);
            setThroughFramework (newValue);
        }
        else
        {
            setThroughFramework (newValue);
        }
        holdBack (newValue, true);
        return true;
    }

    {
        const juce::ScopedValueSetter<bool> applying (applyingHostValue, true);
        setThroughFramework (newValue);
    }
    if (mayNotifyNow())
    {
        // The listeners hear the value now: one held back before (an earlier host value from
        // audio processing) would reach them at the tick as a change the host did not make.
        pendingNotification.store (kNoPendingNotification, std::memory_order_release);
        // The value the parameter holds now: a refused value was set back by the processor. The
        // host's value is compared as this parameter stores it, since the round trip through the
        // range may move it by a few ulp.
        const auto current = getValue();
        const juce::ScopedValueSetter<bool> hostChange (juce::inHostParameterChange,
                                                        juce::approximatelyEqual (current, canonicalOf (newValue)));
        this->sendValueChangedMessageToListeners (current);
    }
    else
    {
        holdBack (newValue, true);
    }
    return true;
}

template <typename Base, typename Value>
void RealtimeParameter<Base, Value>::flushPendingNotification()
{
    recordMessageThreadIfCurrent();
    // A host value set under way has stored its value but not yet held back its notification:
    // judged now, the held notification would take the host's new value for another's.
    std::uint32_t begun = 0;
    if (! noHostValueSetUnderWay (begun))
        return;
    const auto pending = pendingNotification.exchange (kNoPendingNotification, std::memory_order_acq_rel);
    if (pending == kNoPendingNotification)
        return;

    const auto current = getValue();
    if (hostValueSetBeganSince (begun))
    {
        // Left for the next tick, unless that set has held back its own notification already.
        auto none = kNoPendingNotification;
        pendingNotification.compare_exchange_strong (none, pending, std::memory_order_acq_rel);
        return;
    }
    const auto held = std::bit_cast<float> (pending & ~kFromHostBit);
    const auto fromHost = (pending & kFromHostBit) != 0 && juce::approximatelyEqual (canonicalOf (held), current);
    const juce::ScopedValueSetter<bool> hostChange (juce::inHostParameterChange, fromHost);
    this->sendValueChangedMessageToListeners (current);
}

template <typename Base, typename Value>
void RealtimeParameter<Base, Value>::applyLinkedValue (float normalisedValue)
{
    if (! std::isfinite (normalisedValue))
        return;

    {
        const juce::ScopedValueSetter<bool> storing (storingLinkedValue, true);
        setThroughFramework (normalisedValue);
    }
    if (! isLinked() || linkSource != &realtimeValue)
    {
        realtimeValue.store (plainOf (getValue()), std::memory_order_relaxed);
        countStore();
    }
    this->sendValueChangedMessageToListeners (getValue());
}

template class RealtimeParameter<juce::AudioParameterBool, bool>;
template class RealtimeParameter<juce::AudioParameterChoice, int>;
template class RealtimeParameter<juce::AudioParameterFloat, float>;
} // namespace quenfold::trell::processor
