// `habit_snapshot` over 50 habits, each with four schedule versions and three years of daily
// placements and check-ins, against a baseline in the same run on the same connection and
// pragmas: the plainest SQLite reads of the same answer's data (the habits, every version, the
// week's entries through the entries' key, and per habit its latest placement on or before the
// date through the plans' key: 50 seeks). Prints both medians and their ratio, marked "OVER" when
// the snapshot, answer text included, takes more than 1.5 times the baseline. The baseline writes
// no answer, so the run also prints the floor of the same work: the plain reads plus nlohmann::json
// writing the same answer from its value tree (built beforehand, so the floor is the lower bound
// of a plain form), timed in the same rounds, against the same 1.5.
#include <date/date.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver_support.h"
#include "payload/payload.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/habits/habit_snapshot.h"
#include "store/open_database.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono;

constexpr int kHabits = 50;
constexpr int kDays = 3 * 365;
constexpr int kVersions = 4;
const date::sys_days kFirstDay = date::sys_days{date::year{2023} / 1 / 2};  // a Monday

std::string day_text(int offset) {
    return date::format("%Y-%m-%d", kFirstDay + date::days{offset});
}

// A random version-4 UUID in lower case, as the page makes them; the seed keeps runs alike.
std::string random_uuid(std::mt19937_64& random) {
    const std::uint64_t high = (random() & ~0xf000ULL) | 0x4000ULL;
    const std::uint64_t low = (random() & ~(0x3ULL << 62)) | (0x2ULL << 62);
    char text[37];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xffff),
                  static_cast<unsigned long long>(high & 0xffff),
                  static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

StoreResult<void> seed(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    // The older versions take turns; the one in force is daily, weekdays or weekly by habit.
    const char* frequencies[] = {"daily", "weekdays", "weekly"};
    const char* periods[] = {"morning", "afternoon", "evening"};
    std::mt19937_64 random(45);
    for (int h = 0; h < kHabits; ++h) {
        const std::string id = random_uuid(random);
        TRY(run_statement(connection,
                          "INSERT INTO habits(id,owner_id,name,start_date,created_at) "
                          "VALUES(?,?,?,?,?)",
                          id, database.owner_id, "习惯 " + std::to_string(h), day_text(0),
                          "2023-01-01T00:00:00Z"));
        for (int v = 0; v < kVersions; ++v) {
            const int from = v * kDays / kVersions;
            std::optional<std::string> until;
            if (v + 1 < kVersions) until = day_text((v + 1) * kDays / kVersions);
            TRY(run_statement(connection,
                              "INSERT INTO habit_schedules(habit_id,version,effective_from,"
                              "effective_until,frequency,weekdays,weekly_target,time_zone) "
                              "VALUES(?,?,?,?,?,?,?,?)",
                              id, std::int64_t{v}, day_text(from), until, frequencies[(v + h) % 3],
                              "[1,3,5]", std::int64_t{3}, "UTC"));
        }
        for (int d = 0; d < kDays; ++d) {
            const std::int64_t version = d * kVersions / kDays;
            TRY(run_statement(connection,
                              "INSERT INTO habit_entries(habit_id,local_date,status,note,timezone,"
                              "occurred_at,schedule_version) VALUES(?,?,?,?,?,?,?)",
                              id, day_text(d), (d + h) % 4 == 0 ? "skipped" : "done", "", "UTC",
                              "2023-01-01T00:00:00Z", version));
            TRY(run_statement(connection,
                              "INSERT INTO habit_daily_plans(habit_id,local_date,day_period,"
                              "day_rank) VALUES(?,?,?,?)",
                              id, day_text(d), periods[(d + h) % 3], std::int64_t{h}));
        }
    }
    TRY(transaction.commit());
    return connection.execute("ANALYZE");
}

double snapshot_once(OpenDatabase& database, const std::string& date, std::size_t& bytes) {
    const auto start = Clock::now();
    auto snapshot = read_habit_snapshot(database, date);
    if (!snapshot) {
        std::fprintf(stderr, "snapshot failed: %s\n", snapshot.error().text().c_str());
        std::exit(2);
    }
    const std::string text = payload::write_text(*snapshot);
    const auto elapsed = Clock::now() - start;
    bytes = text.size();
    return duration<double, std::milli>(elapsed).count();
}

// The plain reads, each statement prepared once, every column copied out as the store does.
struct Baseline {
    sqlite3_stmt* habits = nullptr;
    sqlite3_stmt* versions = nullptr;
    sqlite3_stmt* entries = nullptr;
    sqlite3_stmt* placement = nullptr;

    explicit Baseline(sqlite3* db) {
        prepare(db,
                "SELECT id,name,start_date,trigger_context,normal_version,minimum_version,"
                "notes,project_id,version,created_at FROM habits WHERE owner_id=?1 AND "
                "deleted_at IS NULL ORDER BY created_at,id",
                &habits);
        prepare(db,
                "SELECT s.* FROM habits h JOIN habit_schedules s ON s.habit_id=h.id WHERE "
                "h.owner_id=?1",
                &versions);
        prepare(db,
                "SELECT * FROM habit_entries WHERE habit_id=?1 AND local_date BETWEEN ?2 AND ?3",
                &entries);
        prepare(db,
                "SELECT * FROM habit_daily_plans WHERE habit_id=?1 AND local_date<=?2 ORDER "
                "BY local_date DESC LIMIT 1",
                &placement);
    }
    ~Baseline() {
        for (auto* statement : {habits, versions, entries, placement}) sqlite3_finalize(statement);
    }
    static void prepare(sqlite3* db, const char* sql, sqlite3_stmt** out) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
            std::exit(2);
        }
    }
    // Copies every column of every row; answers the number of rows.
    static std::size_t drain(sqlite3_stmt* statement, std::vector<std::string>& out) {
        std::size_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_reset(statement);
        return rows;
    }

    double once(sqlite3* db, const std::string& owner, const std::string& from,
                const std::string& until, const std::string& date) {
        const auto start = Clock::now();
        std::vector<std::string> values;
        values.reserve(8192);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(habits, 1, owner.c_str(), -1, SQLITE_STATIC);
        std::vector<std::string> ids;
        while (sqlite3_step(habits) == SQLITE_ROW) {
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(habits, 0)));
            for (int c = 1; c < sqlite3_column_count(habits); ++c) {
                const auto* text = sqlite3_column_text(habits, c);
                values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_reset(habits);
        sqlite3_bind_text(versions, 1, owner.c_str(), -1, SQLITE_STATIC);
        drain(versions, values);
        for (const auto& id : ids) {
            sqlite3_bind_text(entries, 1, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(entries, 2, from.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(entries, 3, until.c_str(), -1, SQLITE_STATIC);
            drain(entries, values);
            sqlite3_bind_text(placement, 1, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(placement, 2, date.c_str(), -1, SQLITE_STATIC);
            drain(placement, values);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const auto elapsed = Clock::now() - start;
        if (values.size() < 50) std::exit(3);
        return duration<double, std::milli>(elapsed).count();
    }
};


// The run's temporary directory, removed at exit however the run ends.
std::filesystem::path run_directory;

void remove_run_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(run_directory, ignored);
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tavrin-bench-habits-" + std::to_string(::getpid()));
    run_directory = dir;
    std::atexit(remove_run_directory);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto database = open_local_database(dir / "tavrin.db");
    if (!database) {
        std::fprintf(stderr, "open failed: %s\n", database.error().text().c_str());
        return 2;
    }
    if (auto seeded = seed(*database); !seeded) {
        std::fprintf(stderr, "seed failed: %s\n", seeded.error().text().c_str());
        return 2;
    }
    // The last day seeded is a Sunday: the week's Monday to Sunday are all there.
    const std::string date = day_text(kDays - 1);
    const std::string from = day_text(kDays - 7);
    set_fixed_time(Instant{date::sys_days{kFirstDay + date::days{kDays - 3}}});

    std::size_t bytes = 0;
    std::vector<double> ours, baseline;
    // The two sides take turns, round by round, so a busy machine slows both alike. The plain
    // statements stay prepared on the one connection between turns.
    sqlite3* raw = nullptr;
    std::optional<Baseline> plain;
    {
        auto lease = database->pool->acquire();
        if (!lease) return 2;
        raw = lease->raw();
        plain.emplace(raw);
        plain->once(raw, database->owner_id, from, date, date);
    }
    snapshot_once(*database, date, bytes);
    const auto answer = read_habit_snapshot(*database, date);
    if (!answer) return 2;
    const nlohmann::json answer_value = payload::to_value(*answer);
    // The same answer as text: its keys in another order, its bytes as many.
    if (answer_value.dump().size() != bytes) {
        std::fprintf(stderr, "the answer's value tree writes another length than the answer\n");
        return 2;
    }
    std::vector<double> plain_writes;
    for (int round = 0; round < 101; ++round) {
        {
            auto lease = database->pool->acquire();
            if (!lease) return 2;
            baseline.push_back(plain->once(raw, database->owner_id, from, date, date));
        }
        ours.push_back(snapshot_once(*database, date, bytes));
        const auto start = Clock::now();
        if (answer_value.dump().size() != bytes) return 3;
        plain_writes.push_back(duration<double, std::milli>(Clock::now() - start).count());
    }
    const double ratio = bench::median(ours) / bench::median(baseline);
    const double floor = bench::median(baseline) + bench::median(plain_writes);
    std::printf("habit_snapshot, %d habits x %d days x %d versions (%zu answer bytes)\n", kHabits,
                kDays, kVersions, bytes);
    std::printf("| measure | median ms | target | result |\n|---|---|---|---|\n");
    std::printf("| habit_snapshot | %.3f | | |\n", bench::median(ours));
    std::printf("| plain SQLite reads | %.3f | | |\n", bench::median(baseline));
    std::printf("| ratio | %.2f | <= 1.50 | %s |\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::printf("| floor: plain SQLite reads + nlohmann::json writing the same answer (%.3f ms) | "
                "%.3f | ours / floor %.2f <= 1.50 | %s |\n",
                bench::median(plain_writes), floor, bench::median(ours) / floor,
                bench::median(ours) / floor <= 1.5 ? "ok" : "OVER");
    return 0;
}
