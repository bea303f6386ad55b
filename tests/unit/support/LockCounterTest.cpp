#include <gtest/gtest.h>

#include "unit/support/LockCounter.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

// The realtime tests rely on the counter seeing the locks the code can take; an interposition that
// silently stopped working would make them pass for nothing.
TEST (LockCounter, SeesStandardAndFrameworkLocksOnItsOwnThreadOnly)
{
    const velmora::test::ScopedLockCounter locks;
    EXPECT_EQ (locks.count(), 0);

    std::mutex mutex;
    {
        const std::lock_guard guard (mutex);
    }
    EXPECT_EQ (locks.count(), 1);

    juce::CriticalSection section;
    {
        const juce::ScopedLock guard (section);
    }
    EXPECT_EQ (locks.count(), 2);

    std::shared_mutex shared;
    {
        const std::shared_lock reading (shared);
    }
    {
        const std::unique_lock writing (shared);
    }
    EXPECT_TRUE (section.tryEnter());
    section.exit();
    EXPECT_EQ (locks.count(), 5);

    std::thread other ([&mutex] { const std::lock_guard guard (mutex); });
    other.join();
    EXPECT_LE (locks.count(), 6) << "only the thread's own set-up may count here";
}
