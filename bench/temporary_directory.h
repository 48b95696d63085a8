#pragma once
// The temporary directory of one benchmark run, named after the process, and the main() of a
// Google Benchmark program that removes it once the benchmarks are done.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// <temporary directory>/<prefix><pid>, created on the first call.
inline const std::filesystem::path& run_directory(const std::string& prefix) {
    static const std::filesystem::path dir = [&] {
        auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

// Runs the benchmarks, calls `close` (which lets go of whatever still holds a file open), then
// removes the run's directory with everything in it.
template <typename Close>
int run_then_remove(int argc, char** argv, const std::string& prefix, Close close) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    close();
    std::error_code ignored;
    std::filesystem::remove_all(run_directory(prefix), ignored);
    return 0;
}

}  // namespace bench
