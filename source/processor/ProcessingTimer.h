#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
    #if defined(_MSC_VER)
        #include <intrin.h>
    #else
        #include <x86intrin.h>
    #endif
    #define QUENFOLD_PROCESSING_TIMER_COUNTS_CYCLES 1
#else
    #define QUENFOLD_PROCESSING_TIMER_COUNTS_CYCLES 0
#endif

namespace quenfold::trell::processor
{
// Times the audio thread's blocks for the CPU readout. Where the processor has a time-stamp counter
// it counts with that, a fraction of a system clock read, and learns the counter's rate from the
// system clock, read with a block now and then; until the rate is known the clock times the blocks.
class ProcessingTimer
{
public:
    struct Mark
    {
        std::uint64_t count = 0;
        std::int64_t ticks = 0;
        bool clockRead = false;
    };

    Mark begin() noexcept
    {
        Mark mark;
#if QUENFOLD_PROCESSING_TIMER_COUNTS_CYCLES
        mark.clockRead = ! (secondsPerCount > 0.0) || blocksUntilClockRead <= 0;
        if (mark.clockRead)
            mark.ticks = juce::Time::getHighResolutionTicks();
        mark.count = __rdtsc();
#else
        mark.clockRead = true;
        mark.ticks = juce::Time::getHighResolutionTicks();
#endif
        return mark;
    }

    // The seconds since begin gave the mark.
    double secondsSince (const Mark& mark) noexcept
    {
#if QUENFOLD_PROCESSING_TIMER_COUNTS_CYCLES
        const auto count = __rdtsc();
        if (! mark.clockRead)
        {
            --blocksUntilClockRead;
            // A counter behind the mark (a move to a core whose counter lags) times nothing.
            return count > mark.count ? static_cast<double> (count - mark.count) * secondsPerCount : 0.0;
        }
        const auto ticks = juce::Time::getHighResolutionTicks();
        learnRate (mark);
        learnRate ({ count, ticks, true });
        return juce::Time::highResolutionTicksToSeconds (ticks - mark.ticks);
#else
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - mark.ticks);
#endif
    }

private:
#if QUENFOLD_PROCESSING_TIMER_COUNTS_CYCLES
    // The clock is read with one block in so many once the rate is known.
    static constexpr int kBlocksPerClockRead = 256;
    // The span of clock over which a rate is taken at the least.
    static constexpr double kShortestSpanSeconds = 0.05;

    void learnRate (const Mark& mark) noexcept
    {
        if (! hasReference)
        {
            reference = mark;
            hasReference = true;
            return;
        }
        const auto seconds = juce::Time::highResolutionTicksToSeconds (mark.ticks - reference.ticks);
        if (mark.count <= reference.count || seconds <= 0.0)
        {
            // The counter or the clock went back (another core, another machine state): start over.
            reference = mark;
            secondsPerCount = 0.0;
            return;
        }
        if (seconds >= kShortestSpanSeconds)
        {
            secondsPerCount = seconds / static_cast<double> (mark.count - reference.count);
            blocksUntilClockRead = kBlocksPerClockRead;
        }
    }

    Mark reference;
    bool hasReference = false;
    double secondsPerCount = 0.0;
    int blocksUntilClockRead = 0;
#endif
};
} // namespace quenfold::trell::processor
