/*
 * Looks up and validates parameter values against the compile-time schema tables built in the
 * header. Choice lists are found by a linear scan of a small key table. Identifiers are found by
 * binary search over an index array that is sorted once at compile time, while the identifier
 * table itself keeps schema order. sanitisePlainValue forces a plain value into its row's legal
 * set according to the row's kind, so callers can pass values from any source.
 */
#include "processor/ParameterSchema.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quenfold::trell::parameters
{
namespace
{
// Exact comparison with no tolerance: 2.0 equals trunc(2.0), but 2.0000001 does not equal its own
// trunc.
bool exactly (double a, double b) noexcept
{
    return std::equal_to<double>() (a, b);
}

constexpr std::string_view kPhasePolarity[] = { "Normal", "Invert" };
constexpr std::string_view kEqStyle[] = { "Tight", "Broad" };
constexpr std::string_view kGateMode[] = { "Expander", "Gate" };
constexpr std::string_view kRoutingSwitch[] = { "Off", "On" };
constexpr std::string_view kSidechainSource[] = { "Internal", "External" };
constexpr std::string_view kQualityMode[] = { "Live (1x)", "Legacy Design (1x)", "Legacy Mix (1x)",
                                              "Legacy Master (1x)" };
constexpr std::string_view kProcessingMode[] = { "Stereo", "L/R", "M/S" };
constexpr std::string_view kEditTarget[] = { "Linked", "Lane A", "Lane B" };
constexpr std::string_view kChannelListen[] = { "Off", "Lane A", "Lane B" };

// Pairs a key, as named in a schema row's choiceList, with its display strings; index i of choices
// is the text for plain value i.
struct ChoiceListEntry
{
    std::string_view key;
    std::span<const std::string_view> choices;
};

constexpr ChoiceListEntry kChoiceLists[] = {
    { "phase_polarity", kPhasePolarity },
    { "eq_style", kEqStyle },
    { "gate_mode", kGateMode },
    { "routing_switch", kRoutingSwitch },
    { "sidechain_source", kSidechainSource },
    { "quality_mode", kQualityMode },
    { "processing_mode", kProcessingMode },
    { "edit_target", kEditTarget },
    { "channel_listen", kChannelListen },
};

// Identifiers ordered by length, then bytes: a lookup is a binary search with no allocation.
constexpr bool idLess (std::string_view a, std::string_view b)
{
    // Example: "eq_in" (5 characters) sorts before "bypass" (6), and among equal lengths byte
    // order decides; findParameterIndex must search with this same order, or lower_bound would
    // miss rows.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Insertion sort of the 83 row indices, run during compilation, so no sort or allocation happens
// at run time.
constexpr auto kSortedIndices = []
{
    std::array<std::size_t, kNumParameters> order {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        order[i] = i;
    for (std::size_t i = 1; i < kNumParameters; ++i)
        for (std::size_t j = i; j > 0 && idLess (kParameterIds[order[j]], kParameterIds[order[j - 1]]); --j)
            std::swap (order[j], order[j - 1]);
    return order;
}();
} // namespace

std::span<const std::string_view> getChoiceList (std::string_view key) noexcept
{
    // Linear scan over the nine entries; the first entry with a matching key wins.
    for (const auto& list : kChoiceLists)
        if (list.key == key)
            return list.choices;
    return {};
}

std::optional<std::size_t> findParameterIndex (std::string_view id) noexcept
{
    // lower_bound finds the first sorted index whose id is not less than the key; the equality
    // check below rejects an unknown id that lands between two real ones of the same length.
    const auto it =
        std::lower_bound (kSortedIndices.begin(), kSortedIndices.end(), id,
                          [] (std::size_t index, std::string_view key) { return idLess (kParameterIds[index], key); });
    if (it != kSortedIndices.end() && kParameterIds[*it] == id)
        return *it;
    return std::nullopt;
}

const ParameterSchemaEntry* findSchemaEntry (std::string_view id) noexcept
{
    const auto index = findParameterIndex (id);
    // Null for an unknown id; otherwise a pointer into the static table, valid for the life of the
    // program.
    return index ? &kParameterSchema[*index] : nullptr;
}

double sanitisePlainValue (const ParameterSchemaEntry& entry, double value) noexcept
{
    // Non-finite input takes the row default first, so every rule below sees a finite number.
    if (! std::isfinite (value))
        value = entry.defaultValue;

    switch (entry.kind)
    {
        case ParameterKind::toggle:
            // Example: 0.7 becomes 1 and 0.49 becomes 0.
            return value >= 0.5 ? 1.0 : 0.0;
        case ParameterKind::choice:
            // Example for quality_mode (range 0..3): 2 stays 2, while 2.5 or 4 becomes the default
            // 0; choices return here and skip the final clamp.
            return (exactly (value, std::trunc (value)) && value >= entry.minimum && value <= entry.maximum)
                       ? value
                       : entry.defaultValue;
        case ParameterKind::continuousWithOffEnd:
            // For a filter whose Off sits at its maximum, exactly 0 means Off: lpf_hz 0 gives
            // 22000 instead of being clamped up to 3000.
            if (entry.offEnd.hasOffEnd && entry.offEnd.offAtMaximum && exactly (value, 0.0))
                return entry.maximum;
            // Below 1 Hz the value reads "Off", so it must also sound as Off.
            if (entry.offEnd.hasOffEnd && ! entry.offEnd.offAtMaximum && value < 1.0)
                return 0.0;
            // Off-end values not caught above are clamped: hpf_hz 5 becomes 16, while its default
            // of 0, or anything below 1, has already returned 0 above.
            break;
        case ParameterKind::continuous:
            break;
    }
    // Example: input_trim_db 25 becomes 20.
    return std::clamp (value, entry.minimum, entry.maximum);
}
} // namespace quenfold::trell::parameters
