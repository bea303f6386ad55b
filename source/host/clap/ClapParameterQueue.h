#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quenfold::trell::host
{
// One parameter change on its way to the host. A change made outside a gesture carries its own
// begin and end, so the host records it as one edit; the three parts never get separated.
struct ClapParameterChange
{
    enum Parts : uint8_t
    {
        beginGesture = 1,
        value = 2,
        endGesture = 4
    };

    uint32_t paramId = 0;
    uint8_t parts = 0;
    double plainValue = 0.0;
};

// Fixed-size lock-free queue (bounded multi-producer, single-consumer ring with per-cell sequence
// numbers). Producers are whichever threads change parameters inside the plug-in; the consumer is
// the host's process or flush call, which CLAP never runs at the same time.
template <size_t Capacity>
class ClapParameterQueue
{
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    ClapParameterQueue() noexcept
    {
        for (size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    // Answers false when the queue is full; nothing is written then.
    bool push (const ClapParameterChange& change) noexcept
    {
        auto pos = enqueuePos.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[pos & (Capacity - 1)];
            const auto seq = cell.sequence.load (std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t> (seq) - static_cast<std::ptrdiff_t> (pos);
            if (diff == 0)
            {
                if (enqueuePos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    cell.change = change;
                    cell.sequence.store (pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                pos = enqueuePos.load (std::memory_order_relaxed);
            }
        }
    }

    bool pop (ClapParameterChange& out) noexcept
    {
        const auto pos = dequeuePos;
        auto& cell = cells[pos & (Capacity - 1)];
        if (cell.sequence.load (std::memory_order_acquire) != pos + 1)
            return false;
        out = cell.change;
        cell.sequence.store (pos + Capacity, std::memory_order_release);
        dequeuePos = pos + 1;
        return true;
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        ClapParameterChange change;
    };

    std::array<Cell, Capacity> cells;
    alignas (64) std::atomic<size_t> enqueuePos { 0 };
    alignas (64) size_t dequeuePos = 0;
};
} // namespace quenfold::trell::host
