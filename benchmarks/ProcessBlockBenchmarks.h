// The whole-processBlock benchmarks, registered by the benchmark's main once it knows the rounds.
#pragma once

namespace quenfold::benchmarks
{
void registerProcessBlockBenchmarks (int rounds);
void printProcessBlockSummary();
} // namespace quenfold::benchmarks
