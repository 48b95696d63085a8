// `recurrence_snapshot` over 50 templates started ten years back, never expanded, five rule
// versions each, against a baseline in the same run on the same connection and pragmas: the
// plainest SQLite form of the same reads (the templates, each one's rule history through the
// primary key of `recurrence_rules`, its occurrences through `recurrence_occurrence`) and, per
// template, a plain loop that counts the matching days from its start to the look-ahead date.
// Prints both medians and their ratio, marked "OVER" when the snapshot, answer text included,
// takes more than 1.5 times the baseline. `--quick` runs three rounds and only checks that both
// sides do their work.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver_database.h"
#include "driver_support.h"
#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/recurrence/recurrence_snapshot.h"
#include "time/calendar_date.h"

namespace {

using namespace std::chrono;

// Each template adds one rules query and one occurrences query to the baseline, and each version
// one rule row: 50 x 5 gives 250 rule rows per round.
constexpr int kTemplates = 50;
constexpr int kVersions = 5;
constexpr const char* kZone = "Asia/Shanghai";
// Now: 2025-03-10T02:00:00Z, 10:00 in Shanghai; the look-ahead date is 2025-04-09.
const sys_days kToday = sys_days{year{2025} / 3 / 10};
// Both ends of the counted range are included, so template 0, which starts on kStart, spans 3,684
// days (3,653 up to kToday, 30 more, plus the start day itself).
const sys_days kThrough = kToday + days{30};
const sys_days kStart = sys_days{year{2015} / 3 / 10};

// The prefix has 24 characters and the padded number 12, so 36 and the terminator fill the buffer
// exactly; a number of more than 12 digits would be cut off.
std::string template_id(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "cccccccc-4e5f-4a6b-8c7d-%012d", n);
    return text;
}

// Version v of template t: every few days, or on a few weekdays, from a date two years apart.
struct VersionSpec {
    // A version governs from this day until the next version's day; there is no end date.
    sys_days from;
    std::int64_t interval;
    std::string weekdays;
};

// An even t + v gives a plain interval of 1 to 5 days with an empty weekday list, an odd one gives
// weekdays with interval 1. Template 0 runs through: every day, Saturday and Sunday, every 3 days,
// Monday/Wednesday/Friday, every 5 days. The last start is 2,969 days after kStart (v = 4, t =
// 49), so every version is already in effect before kToday.
VersionSpec version_spec(int t, int v) {
    const sys_days from = kStart + days{v * 730 + t};
    if ((t + v) % 2 == 0) return {from, 1 + (t + v) % 5, "[]"};
    return {from, 1, (t + v) % 3 == 0 ? "[1,3,5]" : "[6,7]"};
}

// Writes all rows in one transaction. TRY leaves at the first failed step with its error, and main
// then stops the run.
StoreResult<void> seed(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    TRY(run_statement(connection, "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,?)",
                      database.owner_id, kZone));
    for (int t = 0; t < kTemplates; ++t) {
        const VersionSpec first = version_spec(t, 0);
        // The template row repeats the rule of version 0, whose date is also the start date from
        // which the baseline begins counting.
        TRY(run_statement(connection,
                          "INSERT INTO recurrence_templates(id,owner_id,title,start_date,"
                          "time_zone,interval_days,interval_days_extended,weekdays) "
                          "VALUES(?,?,?,?,?,?,?,?)",
                          template_id(t), database.owner_id, "重复 " + std::to_string(t),
                          iso_date_text(first.from), kZone, first.interval, first.interval,
                          first.weekdays));
        for (int v = 0; v < kVersions; ++v) {
            const VersionSpec spec = version_spec(t, v);
            const std::string from = iso_date_text(spec.from);
            // The anchor equals the effective date, so each version restarts its own interval
            // rhythm instead of continuing the previous one.
            TRY(run_statement(connection,
                              "INSERT INTO recurrence_rules(template_id,effective_date,title,"
                              "interval_days,weekdays,time_zone,anchor_date,"
                              "interval_days_extended,active) VALUES(?,?,?,?,?,?,?,?,1)",
                              template_id(t), from, "重复 " + std::to_string(v), spec.interval,
                              spec.weekdays, kZone, from, spec.interval));
        }
    }
    TRY(transaction.commit());
    // Runs after the commit so that the planner's statistics describe the filled tables; its
    // result is the result of the whole seed.
    return connection.execute("ANALYZE");
}

// The clock covers the read and the answer text; summing the remaining dates happens after it
// stops. That sum is what main compares with the baseline's day count.
double snapshot_once(OpenDatabase& database, std::int64_t& due, std::size_t& bytes) {
    const auto start = bench::Clock::now();
    auto snapshot = read_recurrence_snapshot(database, sys_seconds{kToday} + hours{2});
    if (!snapshot) bench::fail("snapshot failed: " + snapshot.error().text());
    const std::string text = payload::write_text(*snapshot);
    const double elapsed = bench::elapsed_ms(start);
    bytes = text.size();
    due = 0;
    for (const auto& entry : snapshot->templates) due += entry.remaining;
    return elapsed;
}

// The plain reads, each statement prepared once, every column copied out, and the days counted
// straight from the columns.
struct Baseline {
    sqlite3_stmt* templates = nullptr;
    sqlite3_stmt* rules = nullptr;
    sqlite3_stmt* occurrences = nullptr;

    explicit Baseline(sqlite3* db) {
        prepare(db,
                "SELECT r.* FROM recurrence_templates r LEFT JOIN projects p ON p.id=r.project_id "
                "WHERE r.owner_id=? AND r.deleted_at IS NULL AND (r.project_id IS NULL OR "
                "p.deleted_at IS NULL) ORDER BY r.start_date,r.id",
                &templates);
        prepare(db,
                "SELECT effective_date,title,interval_days,interval_days_extended,active,"
                "weekdays,time_zone,anchor_date FROM recurrence_rules WHERE template_id=? "
                "ORDER BY effective_date",
                &rules);
        // INDEXED BY makes the prepare fail if the index cannot be used, so this read cannot
        // quietly turn into a table scan. The seed writes no tasks, so it costs one empty index
        // lookup per template.
        prepare(db,
                "SELECT id,version,occurrence_key,title,is_occurrence_override,status,waiting "
                "FROM tasks INDEXED BY recurrence_occurrence WHERE recurrence_template_id=? AND "
                "deleted_at IS NULL",
                &occurrences);
    }
    // The statements belong to the connection they were prepared on, so this must run before that
    // connection is closed.
    ~Baseline() {
        for (auto* statement : {templates, rules, occurrences}) sqlite3_finalize(statement);
    }
    static void prepare(sqlite3* db, const char* sql, sqlite3_stmt** out) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK)
            bench::fail(std::string("prepare failed: ") + sqlite3_errmsg(db));
    }
    // The pointer from SQLite is valid only until the next step or reset, hence the copy; NULL
    // becomes an empty string.
    static std::string column(sqlite3_stmt* statement, int c) {
        const auto* text = sqlite3_column_text(statement, c);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    // Expects YYYY-MM-DD by position; std::stoi throws on a part that is empty or not a number.
    static sys_days day_of(const std::string& text) {
        return sys_days{year{std::stoi(text.substr(0, 4))} / std::stoi(text.substr(5, 2)) /
                        std::stoi(text.substr(8, 2))};
    }

    struct Rule {
        sys_days from;
        sys_days anchor;
        std::int64_t interval;
        unsigned weekday_bits;
    };

    // The weekday numbers of a stored list as bits, read by hand.
    static unsigned weekday_bits(const std::string& text) {
        unsigned bits = 0;
        for (char c : text) {
            if (c >= '1' && c <= '7') bits |= 1u << (c - '0');
        }
        return bits;
    }

    // Walks day by day and moves forward through the history once, so the history must be sorted
    // by effective date, as the rules query orders it. Of several rules that have begun, the
    // latest governs. Example: version 2 of template 0 repeats every 3 days and governs 730 days,
    // offsets 0 to 729, which counts 244.
    static std::int64_t count_days(sys_days first, const std::vector<Rule>& history) {
        std::int64_t count = 0;
        std::size_t next = 0;
        const Rule* rule = nullptr;
        for (sys_days day = first; day <= kThrough; day += days{1}) {
            while (next < history.size() && history[next].from <= day) rule = &history[next++];
            if (!rule || day < rule->anchor) continue;
            // A weekday list takes precedence over the interval. The modulo below needs an
            // interval above zero; the seed writes 1 to 5.
            if (rule->weekday_bits) {
                count += (rule->weekday_bits >> weekday{day}.iso_encoding()) & 1u;
            } else if ((day - rule->anchor).count() % rule->interval == 0) {
                ++count;
            }
        }
        return count;
    }

    double once(sqlite3* db, const std::string& owner, std::int64_t& due) {
        const auto start = bench::Clock::now();
        // One transaction around all statements gives them the same view of the data and spares
        // each one opening its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::vector<std::string> values;
        values.reserve(4096);
        due = 0;
        sqlite3_bind_text(templates, 1, owner.c_str(), -1, SQLITE_STATIC);
        std::vector<std::pair<std::string, std::string>> listed;
        while (sqlite3_step(templates) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(templates); ++c) {
                values.push_back(column(templates, c));
            }
            // With `r.*` the positions follow the table's column order: 0 must stay the id and 4
            // the start date.
            listed.emplace_back(column(templates, 0), column(templates, 4));
        }
        sqlite3_reset(templates);
        for (const auto& [id, start_date] : listed) {
            sqlite3_bind_text(rules, 1, id.c_str(), -1, SQLITE_STATIC);
            std::vector<Rule> history;
            while (sqlite3_step(rules) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(rules); ++c) {
                    values.push_back(column(rules, c));
                }
                history.push_back(Rule{day_of(column(rules, 0)), day_of(column(rules, 7)),
                                       sqlite3_column_int64(rules, 3),
                                       weekday_bits(column(rules, 5))});
            }
            // A statement has to be reset before it can be bound again for the next template. The
            // ids bound without a copy stay valid because `listed` does not change during the
            // loop.
            sqlite3_reset(rules);
            sqlite3_bind_text(occurrences, 1, id.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(occurrences) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(occurrences); ++c) {
                    values.push_back(column(occurrences, c));
                }
            }
            sqlite3_reset(occurrences);
            due += count_days(day_of(start_date), history);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Taken before the return, so freeing the copied values is not timed.
        const double elapsed = bench::elapsed_ms(start);
        if (listed.size() != kTemplates) bench::fail("baseline lost templates");
        return elapsed;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    auto fresh = bench::open_fresh_database("bench_recurrence_snapshot", "tavrin-bench-recurrence-");
    const auto& dir = fresh.dir;
    OpenDatabase* database = &fresh.database;
    if (auto seeded = seed(*database); !seeded)
        bench::fail("seed failed: " + seeded.error().text());

    std::size_t bytes = 0;
    std::int64_t due = 0, plain_due = 0;
    std::vector<double> ours, baseline;
    // The two sides take turns, round by round, so a busy machine slows both alike.
    sqlite3* raw = nullptr;
    std::optional<Baseline> plain;
    {
        auto lease = database->pool->acquire();
        if (!lease) bench::fail("no connection");
        raw = lease->raw();
        plain.emplace(raw);
        plain->once(raw, database->owner_id, plain_due);
    }
    snapshot_once(*database, due, bytes);
    // This untimed first pass also warms both sides. The zero test catches the case where both
    // agree only because neither found anything.
    if (due != plain_due || due == 0) {
        bench::fail("the two sides count " + std::to_string(due) + " and " +
                    std::to_string(plain_due) + " due dates");
    }
    const int rounds = quick ? 3 : 51;
    for (int round = 0; round < rounds; ++round) {
        {
            auto lease = database->pool->acquire();
            if (!lease) bench::fail("no connection");
            baseline.push_back(plain->once(raw, database->owner_id, plain_due));
        }
        // The baseline's lease has ended with the block above, so the snapshot does not run while
        // it is held.
        ours.push_back(snapshot_once(*database, due, bytes));
    }
    // Finalizes the statements before the pool closes; the directory is removed only after that.
    plain.reset();
    database->pool->close();
    const double ratio = bench::median(ours) / bench::median(baseline);
    std::printf(
        "recurrence_snapshot, %d templates x %d versions from %s, %lld due dates (%zu "
        "answer bytes)\n",
        kTemplates, kVersions, iso_date_text(kStart).c_str(), static_cast<long long>(due), bytes);
    std::printf("| measure | median ms | target | result |\n|---|---|---|---|\n");
    std::printf("| recurrence_snapshot | %.3f | | |\n", bench::median(ours));
    std::printf("| plain SQLite reads and day count | %.3f | | |\n", bench::median(baseline));
    // A ratio of exactly 1.5 still passes, and "OVER" changes only the printed word: the exit code
    // stays 0.
    std::printf("| ratio | %.2f | <= 1.50 | %s |\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::filesystem::remove_all(dir);
    return 0;
}
