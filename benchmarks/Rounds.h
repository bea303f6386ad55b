// The --rounds=N argument of the benchmarks that measure in interleaved rounds.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quenfold::benchmarks
{
// Takes --rounds=N out of the arguments (Google Benchmark would refuse it) and returns N, at least 1.
inline int takeRounds (int& argc, char** argv, int fallback)
{
    auto rounds = fallback;
    auto kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && std::strncmp (argv[i], "--rounds=", 9) == 0)
            rounds = std::max (1, std::atoi (argv[i] + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return rounds;
}
} // namespace quenfold::benchmarks
