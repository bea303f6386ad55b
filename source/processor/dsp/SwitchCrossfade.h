#pragma once

#include <cstdint>

namespace quenfold::trell::processor
{
// Switches between two signals with a 64-sample linear crossfade. `true` selects the first signal.
class SwitchCrossfade
{
public:
    static constexpr std::uint64_t kSteps = 64;

    explicit SwitchCrossfade (bool initial = false) noexcept
        : current (initial)
        , target (initial)
    {
    }

    // Re-setting the target a fade is already heading for lets that fade run on; setting it back to
    // where the fade started ends the fade there at once.
    void setTarget (bool newTarget) noexcept
    {
        if (newTarget == target && counter < kSteps)
            return;
        target = newTarget;
        counter = (newTarget == current) ? kSteps : 0;
    }

    void snapTo (bool state) noexcept
    {
        current = state;
        target = state;
        counter = kSteps;
    }

    float process (float first, float second) noexcept
    {
        if (counter < kSteps && target != current)
        {
            constexpr auto steps = static_cast<float> (kSteps);
            const auto c = static_cast<float> (counter);
            const auto from = current ? first : second;
            const auto to = target ? first : second;
            const auto y = (steps - 1.0f - c) / steps * from + (c + 1.0f) / steps * to;
            if (++counter >= kSteps)
                current = target;
            return y;
        }
        return current ? first : second;
    }

    [[nodiscard]] bool getCurrent() const noexcept { return current; }
    [[nodiscard]] bool getTarget() const noexcept { return target; }
    [[nodiscard]] bool isFading() const noexcept { return counter < kSteps && target != current; }

private:
    bool current;
    bool target;
    std::uint64_t counter = kSteps;
};
} // namespace quenfold::trell::processor
