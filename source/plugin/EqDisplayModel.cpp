#include "plugin/EqDisplayModel.h"

#include <cmath>

namespace quenfold::trell::plugin
{
void EqDisplayModel::update (const parameters::SettingsSnapshot& snapshot)
{
    if (configured && snapshot == configuredFrom)
        return;

    section.updateFromSettings (snapshot);

    // Run silence through until every coefficient glide (10 ms) has reached its target, so the
    // magnitudes read afterwards are those of the settings, not of a glide in between.
    const auto samples = static_cast<int> (std::ceil (static_cast<double> (sampleRate) * 0.01)) + 1;
    for (int i = 0; i < samples; ++i)
        static_cast<void> (section.processEqSample (section.processFilterSample (0.0f)));
    section.reset();

    parameters::normaliseRoutingSwitches (routing, snapshot);
    dynamicsPreEq = routing.dynamicsPreEq != 0;
    filtersToInput = routing.filtersToInput != 0;
    filtersToSidechain = routing.filtersToSidechain != 0;
    eqToSidechain = routing.eqToSidechain != 0;
    internalKey = snapshot.sidechain_source == 0;

    configuredFrom = snapshot;
    ++changeCount;
    configured = true;
}
} // namespace quenfold::trell::plugin
