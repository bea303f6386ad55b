#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace quenfold::trell::processor
{
using ThreadId = juce::Thread::ThreadID;

inline ThreadId currentThreadId() noexcept
{
    return juce::Thread::getCurrentThreadId();
}

// The threads inside the processor's special operations; null when none.
struct ThreadMarkers
{
    std::atomic<ThreadId> hostValueThread { nullptr }; // inside a host value set from audio processing
    std::atomic<ThreadId> stateLockOwner { nullptr }; // inside the state lock
    std::atomic<ThreadId> restoreThread { nullptr }; // running a state restore
    std::atomic<ThreadId> stateWriter { nullptr }; // running a restore, program change, undo or redo

    static bool isCurrent (const std::atomic<ThreadId>& marker) noexcept
    {
        return marker.load (std::memory_order_acquire) == currentThreadId();
    }
};

// Marks the current thread for a scope and restores the previous mark, so nested operations work.
class ScopedThreadMarker
{
public:
    explicit ScopedThreadMarker (std::atomic<ThreadId>& markerToSet) noexcept
        : marker (markerToSet)
        , previous (markerToSet.exchange (currentThreadId(), std::memory_order_acq_rel))
    {
    }
    ~ScopedThreadMarker() { marker.store (previous, std::memory_order_release); }

private:
    std::atomic<ThreadId>& marker;
    ThreadId previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedThreadMarker)
};

// The processor's recursive state lock; the owner is recorded so that notifications raised inside
// it are delivered at once.
class ScopedStateLock
{
public:
    ScopedStateLock (std::recursive_mutex& mutexToLock, ThreadMarkers& markersToUse)
        : lock (mutexToLock)
        , owner (markersToUse.stateLockOwner)
    {
    }

private:
    std::lock_guard<std::recursive_mutex> lock;
    ScopedThreadMarker owner;

    JUCE_DECLARE_NON_COPYABLE (ScopedStateLock)
};

// The settings generation: every bulk write of parameter values advances it once before and once
// after writing, so it is odd while one writer is busy. The count of busy writers keeps readers out
// while two writers overlap (the counter is even again then), and pairs every end with its begin.
class SnapshotGeneration
{
public:
    std::uint64_t get() const noexcept { return counter.load (std::memory_order_acquire); }

    // A generation a reader may copy under: even with no writer busy; otherwise nothing.
    bool readable (std::uint64_t& generation) const noexcept
    {
        generation = counter.load (std::memory_order_acquire);
        return (generation & 1u) == 0 && writers.load (std::memory_order_acquire) == 0;
    }

    // True when nothing was written since readable() gave this generation.
    bool unchanged (std::uint64_t generation) const noexcept
    {
        // A read-modify-write that writes nothing: the value reads before it cannot move after it.
        return counter.fetch_add (0, std::memory_order_acq_rel) == generation
               && writers.load (std::memory_order_acquire) == 0;
    }

    void beginWrite() noexcept
    {
        writers.fetch_add (1, std::memory_order_acq_rel);
        counter.fetch_add (1, std::memory_order_acq_rel);
    }

    void endWrite() noexcept
    {
        counter.fetch_add (1, std::memory_order_acq_rel);
        writers.fetch_sub (1, std::memory_order_acq_rel);
    }

private:
    mutable std::atomic<std::uint64_t> counter { 0 };
    std::atomic<std::uint32_t> writers { 0 };
};

class ScopedBulkWrite
{
public:
    explicit ScopedBulkWrite (SnapshotGeneration& g) noexcept
        : generation (g)
    {
        generation.beginWrite();
    }
    ~ScopedBulkWrite() { generation.endWrite(); }

private:
    SnapshotGeneration& generation;

    JUCE_DECLARE_NON_COPYABLE (ScopedBulkWrite)
};
} // namespace quenfold::trell::processor
