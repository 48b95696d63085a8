// Sorting 10,000 view rows by "deadline" with instant values in America/New_York, against a
// baseline that builds each row's key once and stable-sorts the (key, id) pairs. Prints both
// medians and their ratio, marked "OVER" when the sort takes more than 1.2 times the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "driver_support.h"
#include "store/sort_orders.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The same zone goes into each row as its display zone and into both timed paths as the zone
// argument, so the two sides work on the same terms.
constexpr const char* kZone = "America/New_York";

// The fixed seed gives the same rows on each run of one build. Another standard library may give
// different ones, since the distributions' results and the order in which the snprintf arguments
// are evaluated are not fixed by the language. Days stop at 28 so that every month and day pair is
// a real date.
std::vector<json> make_rows() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> month(1, 12), day(1, 28), hour(0, 23), minute(0, 59);
    std::vector<json> rows;
    for (int i = 0; i < 10000; ++i) {
        char at[32], id[16];
        std::snprintf(at, sizeof at, "2024-%02d-%02dT%02d:%02d:00Z", month(random), day(random),
                      hour(random), minute(random));
        // Numbers are padded to five digits, so 42 becomes "t00042". Draws may repeat, so an id
        // does not identify a row uniquely.
        std::snprintf(id, sizeof id, "t%05d", static_cast<int>(random() % 100000));
        rows.push_back(
            {{"id", id},
             {"title", "task"},
             {"deadline", {{"kind", "instant"}, {"atUtc", at}, {"displayTimezone", kZone}}}});
    }
    return rows;
}

// The copy is made before the clock starts: copying JSON is not measured, and `rows` stays
// unsorted for the next round.
double sort_once(const std::vector<json>& rows, const ViewOrder& order) {
    auto copy = rows;
    auto start = Clock::now();
    sort_view_rows(copy, order, kZone);
    auto elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(copy.data());
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

double baseline_once(const std::vector<json>& rows, const ViewOrder& order) {
    auto start = Clock::now();
    std::vector<std::pair<RowSortKey, std::size_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keyed.emplace_back(row_sort_key(rows[i], order.sort_field, false, kZone), i);
    }
    // The index takes no part in the comparison; the stable sort keeps rows with equal keys in
    // input order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return compare_by_view_sort_key(a.first, b.first);
    });
    auto elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(keyed.data());
    return std::chrono::duration<double, std::milli>(elapsed).count();
}


}  // namespace

int main() {
    const auto rows = make_rows();
    const ViewOrder order = choose_view_order(std::nullopt, "deadline");
    sort_once(rows, order);  // loads the zone data once before timing
    std::vector<double> sorted, baseline;
    // The two measurements alternate, so a slow drift in machine speed touches both medians alike.
    for (int round = 0; round < 21; ++round) {
        sorted.push_back(sort_once(rows, order));
        baseline.push_back(baseline_once(rows, order));
    }
    // Medians of 13 ms and 10 ms give 1.3 and print "OVER"; exactly 1.2 still prints "ok". The
    // exit status is 0 in both cases.
    double ratio = bench::median(sorted) / bench::median(baseline);
    std::printf(
        "view sort of %zu rows: median %.3f ms, baseline %.3f ms, ratio %.3f (target <= 1.2) %s\n",
        rows.size(), bench::median(sorted), bench::median(baseline), ratio, ratio <= 1.2 ? "ok" : "OVER");
    return 0;
}
