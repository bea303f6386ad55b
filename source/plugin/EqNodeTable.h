#pragma once

#include <array>
#include <string_view>

namespace quenfold::trell::plugin
{
// The six equaliser nodes of a lane's spectrum chart, in the chart's node order, with the lane A
// identifiers of the parameters each node moves and the band name used in undo step names.
struct EqNodeRow
{
    enum Kind
    {
        band = 0,
        lowCut = 1,
        highCut = 2
    };

    std::string_view frequencyId;
    std::string_view gainId; // empty: the node has no gain
    std::string_view qId; // empty: the node has no Q
    int kind = band;
    std::string_view bandName;
};

inline constexpr int kNumEqNodes = 6;

inline constexpr std::array<EqNodeRow, kNumEqNodes> eqNodeTable { {
    { "hpf_hz", {}, {}, EqNodeRow::lowCut, "LO CUT" },
    { "low_freq_hz", "low_gain_db", {}, EqNodeRow::band, "LOW" },
    { "low_mid_freq_hz", "low_mid_gain_db", "low_mid_q", EqNodeRow::band, "LO MID" },
    { "high_mid_freq_hz", "high_mid_gain_db", "high_mid_q", EqNodeRow::band, "HI MID" },
    { "high_freq_hz", "high_gain_db", {}, EqNodeRow::band, "HIGH" },
    { "lpf_hz", {}, {}, EqNodeRow::highCut, "HI CUT" },
} };
} // namespace quenfold::trell::plugin
