// The main() of every benchmark program: the Qt application the libraries
// need (offscreen under scripts/bench), the shared environment, then Google
// Benchmark with its usual command line.
#include "benchenvironment.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    AmityBench::BenchEnvironment::setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
