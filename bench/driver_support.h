#pragma once
// What the benchmark drivers share: the run's temporary directory, removed on every way out, a
// failure that ends the run, timing and percentiles of the samples.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The running driver's name (for its messages) and its temporary directory.
struct DriverRun {
    std::string name;
    std::filesystem::path root;
};
inline DriverRun& driver_run() {
    static DriverRun run;
    return run;
}

// Ends the run: says what failed, removes the run's directory, exits with 2.
[[noreturn]] inline void fail(const std::string& what) {
    std::cerr << driver_run().name << ": " << what << std::endl;
    std::error_code ignored;
    if (!driver_run().root.empty()) std::filesystem::remove_all(driver_run().root, ignored);
    std::exit(2);
}

inline double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The nearest-rank percentile `p` (0 to 1) of the samples; NaN without samples.
inline double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return NAN;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * samples.size()));
    return samples[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace bench
