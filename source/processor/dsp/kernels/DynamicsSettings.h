#pragma once

// The defaulted comparison is exact on purpose. Clang's float-equality warning looks into defaulted
// comparisons (GCC's does not).
#if defined(__clang__)
    #pragma clang diagnostic push
    #pragma clang diagnostic ignored "-Wfloat-equal"
#endif

namespace quenfold::trell::processor::kernels
{
/** The compressor's static curve as the settings mapping fixes it (see consoleGainDb and
    shapedGainDb in DynamicsFormulas.h). */
struct CurveConstants
{
    // A console ratio of exactly 1: nothing is compressed.
    bool unity = false;
    // Threshold and input trim both above 0 dB: a deep reduction is deepened further.
    bool boost = false;
    // 1 / console ratio - 1.
    float slope = -0.75f;
    // The slope curve over the console curve at the effective ratio.
    float slopeOverConsole = 0.0f;
    // The low-gain and fast-attack shaping times the rate factors.
    float shape = 1.0f;

    bool operator== (const CurveConstants&) const noexcept = default;
};

/** Key peaks above or below which the gate level lies on one side of each of the gate computer's
    thresholds, and the levels that stand in for all levels on that side. */
struct StandInBounds
{
    float openAbove = 0.0f;
    float openBelow = 0.0f;
    float closeAbove = 0.0f;
    float closeBelow = 0.0f;
    float marginAbove = 0.0f;
    float floorBelow = 0.0f;
    float openLevel = 0.0f;
    float closeLevel = 0.0f;
    float marginLevel = 0.0f;
};
} // namespace quenfold::trell::processor::kernels

#if defined(__clang__)
    #pragma clang diagnostic pop
#endif
