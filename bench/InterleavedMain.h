// The main of a benchmark program whose ratio of ours to the peer's is its result. Run one
// after the other, each case's repetitions fall in a different stretch of the machine's
// load, and on a shared machine the ratio swung by a third from run to run with the code
// unchanged; with the repetitions of all cases taken in a random interleaved order, both
// sides of a ratio are measured across the same stretch. A flag given on the command line
// still decides.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace KIV::Bench
{

inline int RunInterleaved(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);  // before the caller's own
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}
