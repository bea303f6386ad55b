#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quenfold::trell::processor
{
// One parameter of a factory program, as a plain value.
struct ProgramValue
{
    std::string_view parameterId;
    float value;
};

struct FactoryProgram
{
    std::uint64_t number; // index + 1
    std::string_view name;
    const ProgramValue* values;
    std::uint64_t count;
};

inline constexpr int kNumFactoryPrograms = 61;
inline constexpr std::size_t kProgramValueCount = 74;

// The parameters a program sets, in list order. Everything else stays at its default.
extern const std::array<std::string_view, kProgramValueCount> kProgramParameterIds;

extern const std::array<FactoryProgram, kNumFactoryPrograms> kFactoryPrograms;

// The program at index, or null outside 0..60.
const FactoryProgram* findFactoryProgram (int index) noexcept;
} // namespace quenfold::trell::processor
