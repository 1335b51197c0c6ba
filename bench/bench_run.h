#pragma once

// What every benchmark program shares: its run, where a benchmark that reports
// an error fails the program, and the smoke run the test command makes of
// every benchmark (SOLVANE_BENCH_SMOKE=1): each benchmark once, on a small
// input, so that one that breaks fails the tests without costing their time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace solvane::bench {

inline bool smokeRun()
{
    static const bool smoke = [] {
        const char *value = std::getenv("SOLVANE_BENCH_SMOKE");
        return value && *value && std::string_view(value) != "0";
    }();
    return smoke;
}

// The full figure, or the small one of a smoke run.
template<typename T>
T fullOrSmoke(T full, T smoke)
{
    return smokeRun() ? smoke : full;
}

// Shows the results as Google Benchmark would and notes whether any run
// reported an error (which the library itself only prints).
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    ErrorNotingReporter()
        : m_display(benchmark::CreateDefaultDisplayReporter())
    {
    }

    bool sawError() const { return m_sawError; }

    bool ReportContext(const Context &context) override
    {
        m_display->SetOutputStream(&GetOutputStream());
        m_display->SetErrorStream(&GetErrorStream());
        return m_display->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            m_sawError = m_sawError || run.error_occurred;
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_display;
    bool m_sawError = false;
};

// Runs the benchmarks the command line selects: 0 when all ran, 1 when one
// reported an error, 2 for an unknown argument. A smoke run takes one
// iteration of each benchmark that does not fix its own count.
inline int runBenchmarks(int argc, char **argv)
{
    std::vector<char *> arguments(argv, argv + argc);
    static char oneIteration[] = "--benchmark_min_time=0";
    if (smokeRun())
        arguments.insert(arguments.begin() + 1, oneIteration);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 2;
    ErrorNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.sawError() ? 1 : 0;
}

} // namespace solvane::bench

// For programs that need nothing set up before their benchmarks.
#define SOLVANE_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char **argv) { return solvane::bench::runBenchmarks(argc, argv); }
