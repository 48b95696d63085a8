#pragma once
// The main-road benchmark driver: each measure of ours against a baseline measured in the same
// run, printed as one table (bench/main_road_bench.cpp). The start-up, the page's day list and
// the memory part drive the browsers through WebKitWebDriver (bench/main_road_browser.cpp).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace main_road {

// Milliseconds (times) or MiB (memory) of one side of a measure.
using Samples = std::vector<double>;

// What a row's ours cannot go below in this design, measured in the same run: printed under
// the row with ours against it.
struct Floor {
    std::string measure;
    Samples samples;
    std::string note;
};

struct Row {
    std::string measure;
    std::string unit;  // "ms", "MiB"
    double target = 0;
    Samples ours;
    Samples baseline;
    std::string note;  // why the row holds no samples, or what was checked
    std::vector<Floor> floors;
};

struct StartupOptions {
    int runs_per_side = 10;
    bool drop_first = true;
};

// Cold start to the first contentful paint, and the PSS of the process tree 2 s later:
// build/tavrin against MiniBrowser on the same client/dist bytes, both started by
// WebKitWebDriver under one Xvfb, alternating, each run in a fresh home.
std::vector<Row> measure_startup(const StartupOptions& options);

struct PageOptions {
    std::filesystem::path workspace;  // a closed copy of the large workspace's file
    // Another copy for the timing, where the notes of the task `notes_task_id` hold a text as
    // long as the day's answer (`notes_length` UTF-16 units, as the page counts them).
    std::filesystem::path timing_workspace;
    std::string notes_task_id;
    std::size_t notes_length = 0;
    std::string date;                 // the day listed: the workspace's today in UTC
    std::string empty_date;           // a day without rows
    std::size_t rows = 0;             // the rows of that day
    // Each sample is the mean of `sample_calls` calls in a row, as the page's clock counts
    // whole milliseconds; `block_samples` samples per side alternate.
    int samples = 100;
    int sample_calls = 10;
    int block_samples = 10;
    int memory_runs = 5;
    // One run of the best plain query of the day's rows, in milliseconds.
    std::function<double()> plain_list;
};

// list_day as the page sees it: timed in the page around window.__TAVRIN__.invoke, against the
// best plain query plus the page's JSON.parse of the same answer text, with the channel's own
// cost (a call answering no rows) as its floor; then the PSS of the process tree with the
// day's rows shown, against MiniBrowser on a static copy of that page.
std::vector<Row> measure_page(const PageOptions& options, std::mt19937_64& random);

}  // namespace main_road
