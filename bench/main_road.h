#pragma once
// The main-road benchmark driver: each measure of ours against a baseline measured in the same
// run, printed as one table (bench/main_road_bench.cpp). The start-up and memory part drives
// both browsers through WebKitWebDriver (bench/main_road_startup.cpp).
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace main_road {

// Milliseconds (times) or MiB (memory) of one side of a measure.
using Samples = std::vector<double>;

struct Row {
    std::string measure;
    std::string unit;  // "ms", "MiB"
    double target = 0;
    Samples ours;
    Samples baseline;
    std::string note;  // why the row holds no samples, or what was checked
};

struct StartupOptions {
    int runs_per_side = 10;
    bool drop_first = true;
};

// Cold start to the first contentful paint, and the PSS of the process tree 2 s later:
// build/tavrin against MiniBrowser on the same client/dist bytes, both started by
// WebKitWebDriver under one Xvfb, alternating, each run in a fresh home.
std::vector<Row> measure_startup(const StartupOptions& options);

}  // namespace main_road
