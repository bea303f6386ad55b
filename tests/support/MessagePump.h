#pragma once

#include <juce_events/juce_events.h>

// JUCE's Linux message queue, pumped by hand: the unit test build has no modal loops.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace quenfold::testsupport
{
// Delivers posted messages and timer callbacks for the given time.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace quenfold::testsupport
