#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/EqFilterSection.h"

#include <cstdint>

namespace quenfold::trell::plugin
{
// One lane's private copy of the filter and equaliser chain, configured from a settings snapshot so
// that the drawn curves are the processed response.
struct EqDisplayModel
{
    processor::EqFilterSection section;
    parameters::RoutingSwitches routing;
    bool dynamicsPreEq = false;
    bool filtersToInput = false;
    bool filtersToSidechain = false;
    bool eqToSidechain = false;
    parameters::SettingsSnapshot configuredFrom;
    std::uint64_t changeCount = 0;
    float sampleRate = 48000.0f;
    bool internalKey = true;
    bool configured = false;
    bool sampleRateChanged = false;

    // Reconfigures from a lane-shaped snapshot; nothing when already configured from an equal one.
    void update (const parameters::SettingsSnapshot& snapshot);
};
} // namespace quenfold::trell::plugin
