#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/ChannelDynamics.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

namespace dynamics_test
{
using quenfold::trell::parameters::SettingsSnapshot;
using quenfold::trell::processor::ChannelDynamics;

constexpr double kRate = 48000.0;

inline std::uint32_t bitsOf (float x)
{
    return std::bit_cast<std::uint32_t> (x);
}

/** The first sample whose bits differ, or -1. */
inline int firstDifference (const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (bitsOf (a[i]) != bitsOf (b[i]))
            return i;
    return -1;
}

inline double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

inline double gainToDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** A prepared lane dynamics object with the given settings in force. */
inline ChannelDynamics makeDynamics (const SettingsSnapshot& settings, double rate = kRate)
{
    ChannelDynamics dynamics;
    dynamics.mapDynamicsSettings (settings);
    dynamics.prepareDynamics (rate);
    return dynamics;
}

/** Runs samples with a key; returns the last output. The main sample is the key itself unless
    a main signal is given. */
inline float run (ChannelDynamics& dynamics, int count, const std::function<float (int)>& key,
                  const std::function<float (int)>& main = {})
{
    auto out = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto k = key (i);
        out = main ? main (i) : k;
        dynamics.processDynamics (out, k);
    }
    return out;
}

/** A square tone: a steady key whose magnitude never changes. */
inline std::function<float (int)> square (float amplitude)
{
    return [amplitude] (int i) { return (i / 24) % 2 == 0 ? amplitude : -amplitude; };
}

inline std::function<float (int)> sine (float amplitude, double hz, double rate = kRate)
{
    return [=] (int i)
    { return amplitude * static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * hz * i / rate)); };
}

inline std::function<float (int)> constant (float value)
{
    return [value] (int) { return value; };
}
} // namespace dynamics_test
