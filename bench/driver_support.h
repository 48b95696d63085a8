#pragma once
// What the benchmark drivers share: the run's temporary directory, removed on every way out, a
// failure that ends the run, timing and percentiles of the samples.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// A lower-case UUID text of the benchmarks' seeded rows: `prefix` (eight hex digits) names the
// kind of row, `n` numbers it.
inline std::string id_of(const char* prefix, int n) {
    char text[37];
    std::snprintf(text, sizeof text, "%s-4e5f-4a6b-8c7d-%012d", prefix, n);
    return text;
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

inline double median(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

// A baseline's own connection to the workspace file, with the core's pragmas; statements are
// prepared once and finalized by their user.
class DirectConnection {
  public:
    explicit DirectConnection(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open " + file.string());
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;");
    }
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;
    ~DirectConnection() { sqlite3_close_v2(db_); }

    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
        return stmt;
    }
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            fail(sql.substr(0, 80) + ": " + text);
        }
    }
    int changes() const { return sqlite3_changes(db_); }
    sqlite3* raw() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace bench
