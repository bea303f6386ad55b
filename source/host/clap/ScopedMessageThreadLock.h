#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace quenfold::trell::host
{
// Keeps JUCE's message thread out of its callbacks (timers, repaints, the editor) while a host
// thread touches what they use. On Linux the module's message loop runs on a thread of its own,
// so the host's main thread is not JUCE's message thread. Without a message manager there is no
// such thread and nothing to hold.
class ScopedMessageThreadLock
{
public:
    ScopedMessageThreadLock()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (ScopedMessageThreadLock)
    JUCE_DECLARE_NON_MOVEABLE (ScopedMessageThreadLock)
};
} // namespace quenfold::trell::host
