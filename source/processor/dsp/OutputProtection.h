#pragma once

#include <cmath>
#include <cstdint>

namespace quenfold::trell::processor
{
// Mutes a lane whose output runs away (non-finite or above the ceiling): a 64-sample fade-out,
// 1024 silent samples, then a 1024-sample fade-in. Further runaway samples never raise the gain
// again: during the fade-out it runs on, while silent the silence restarts, and during the fade-in
// a new fade-out starts from the gain reached. So a sustained runaway stays muted until a full
// silence has passed after its last sample. Nothing it returns lies above the ceiling.
class OutputProtection
{
public:
    enum State : std::int32_t
    {
        idle = 0,
        fadingOut = 1,
        muted = 2,
        fadingIn = 3
    };

    static constexpr float kCeiling = 64.0f;
    static constexpr std::uint64_t kFadeOutSamples = 64;
    static constexpr std::uint64_t kMutedSamples = 1024;
    static constexpr std::uint64_t kFadeInSamples = 1024;

    [[nodiscard]] static bool isOutOfRange (float y) noexcept
    {
        // Written so that a NaN counts as out of range as well.
        return ! (y >= -kCeiling && y <= kCeiling);
    }

    void reset() noexcept
    {
        state = idle;
        counter = 0;
    }

    [[nodiscard]] bool isIdle() const noexcept { return state == idle; }
    [[nodiscard]] std::int32_t getState() const noexcept { return state; }
    [[nodiscard]] std::uint64_t getCounter() const noexcept { return counter; }

    float process (float y, bool outOfRange) noexcept
    {
        if (outOfRange)
            startFadeOut();

        switch (state)
        {
            case idle:
                return y;

            case fadingOut:
            {
                // The runaway itself is faded too, but never let through above the ceiling.
                auto out = y * static_cast<float> (kLastFadeOutStep - counter) / static_cast<float> (kFadeOutSamples);
                out = out > kCeiling ? kCeiling : (out < -kCeiling ? -kCeiling : out);
                if (++counter >= kFadeOutSamples)
                    enter (muted);
                return out;
            }

            case muted:
                if (++counter >= kMutedSamples)
                    enter (fadingIn);
                return 0.0f;

            case fadingIn:
            {
                const auto out = y * static_cast<float> (counter) / static_cast<float> (kLastFadeInStep);
                if (++counter >= kFadeInSamples)
                    enter (idle);
                return out;
            }

            default:
                reset();
                return y;
        }
    }

private:
    // Step k of the fade-out keeps (kLastFadeOutStep - k) / kFadeOutSamples of the sample, down to
    // 0; step k of the fade-in k / kLastFadeInStep, up to 1.
    static constexpr auto kLastFadeOutStep = kFadeOutSamples - 1;
    static constexpr auto kLastFadeInStep = kFadeInSamples - 1;

    void enter (State s) noexcept
    {
        state = s;
        counter = 0;
    }

    void startFadeOut() noexcept
    {
        switch (state)
        {
            case fadingOut:
                break; // the fade-out in progress runs on
            case muted:
                counter = 0;
                break;
            case fadingIn:
            {
                // Continue downwards from the gain reached: the first fade-out step not above it.
                const auto gain = static_cast<double> (counter) / static_cast<double> (kLastFadeInStep);
                constexpr auto last = static_cast<std::int64_t> (kLastFadeOutStep);
                auto step = static_cast<std::int64_t> (
                    std::ceil (static_cast<double> (last) - static_cast<double> (kFadeOutSamples) * gain));
                step = step < 0 ? 0 : (step > last ? last : step);
                enter (fadingOut);
                counter = static_cast<std::uint64_t> (step);
                break;
            }
            default:
                enter (fadingOut);
                break;
        }
    }

    std::int32_t state = idle;
    std::uint64_t counter = 0;
};
} // namespace quenfold::trell::processor
