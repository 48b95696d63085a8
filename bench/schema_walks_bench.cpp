// The three walks that schema triggers make inside one statement, each at 1,000 and 10,000 tasks:
// - a section change on a top-level task whose subtree holds that many tasks (propagate_section);
// - a dependency added at the end of a chain of that length (dependency_guard's loop test);
// - a re-parent at that depth (parent_update's walk up the chain of parents).
// Each change runs in a transaction that is rolled back, so every iteration sees the same rows
// and no commit is timed. "per_task" is the time per task; it should stay within 1.5x between the
// two sizes, which shows each walk is linear.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/database.h"
#include "store/migrations.h"
#include "temporary_directory.h"

namespace {

constexpr const char* kDirectoryPrefix = "tavrin-bench-";

std::filesystem::path fresh_file(const std::string& tag) {
    auto file = bench::run_directory(kDirectoryPrefix) / (tag + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
    return file;
}

// A database of the whole sequence with a profile and one project "P" with sections "S", "T".
std::shared_ptr<Database> workspace(const std::string& tag, std::string& error) {
    DatabaseOptions options;
    options.file = fresh_file(tag);
    auto database = Database::open(options);
    if (!database) {
        error = database.error().text();
        return nullptr;
    }
    if (auto migrated = run_migrations(**database, embedded_migrations()); !migrated) {
        error = migrated.error().text();
        return nullptr;
    }
    auto connection = (*database)->acquire();
    if (!connection) {
        error = connection.error().text();
        return nullptr;
    }
    auto seeded = connection->execute(
        "INSERT INTO local_profile (singleton, owner_id, device_id) VALUES (1, 'o', 'd');"
        "INSERT INTO projects (id, owner_id, name, outcome, priority, version, created_at) "
        "VALUES ('P', 'o', 'P', '', 1, 0, '2024-01-01T00:00:00.000Z');"
        "INSERT INTO sections (id, project_id, name) VALUES ('S', 'P', 'S'), ('T', 'P', 'T');");
    if (!seeded) {
        error = seeded.error().text();
        return nullptr;
    }
    return *database;
}

// Inserts tasks "<prefix>0" .. "<prefix><count-1>" into "P" in one transaction; the parent of
// task i is given by parent_of(i) (a negative value for none).
template <class ParentOf>
StoreResult<void> insert_tasks(Database& database, const std::string& prefix, int count,
                               ParentOf parent_of) {
    auto connection = database.acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto transaction = connection->begin();
    if (!transaction) return tl::unexpected(transaction.error());
    for (int i = 0; i < count; ++i) {
        auto insert = connection->prepare(
            "INSERT INTO tasks (id, owner_id, title, project_id, parent_task_id, source, "
            "created_at) VALUES (?, 'o', 'task', 'P', ?, 'temporary', '2024-01-01T00:00:00.000Z')");
        if (!insert) return tl::unexpected(insert.error());
        const int parent = parent_of(i);
        std::optional<std::string> parent_id;
        if (parent >= 0) parent_id = prefix + std::to_string(parent);
        if (auto done = insert->bind_all(prefix + std::to_string(i), parent_id).run(); !done) {
            return tl::unexpected(done.error());
        }
    }
    return transaction->commit();
}

// Times `change` inside a rolled-back transaction.
void time_rolled_back(benchmark::State& state, Database& database, const std::string& change,
                      int tasks) {
    auto connection = database.acquire();
    if (!connection) {
        state.SkipWithError(connection.error().text().c_str());
        return;
    }
    for (auto _ : state) {
        auto transaction = connection->begin();
        if (!transaction) {
            state.SkipWithError(transaction.error().text().c_str());
            return;
        }
        if (auto done = connection->execute(change); !done) {
            state.SkipWithError(done.error().text().c_str());
            return;
        }
        if (auto undone = transaction->rollback(); !undone) {
            state.SkipWithError(undone.error().text().c_str());
            return;
        }
    }
    state.SetComplexityN(tasks);
    state.counters["per_task"] = benchmark::Counter(
        tasks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void section_change_on_subtree(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    std::string error;
    auto database = workspace("section-" + std::to_string(tasks), error);
    if (!database) return state.SkipWithError(error.c_str());
    // A top-level task "s0" above a subtree of `tasks` tasks, four children per task.
    auto built =
        insert_tasks(*database, "s", tasks + 1, [](int i) { return i == 0 ? -1 : (i - 1) / 4; });
    if (!built) return state.SkipWithError(built.error().text().c_str());
    time_rolled_back(state, *database, "UPDATE tasks SET section_id = 'T' WHERE id = 's0'", tasks);
}

void dependency_at_end_of_chain(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    std::string error;
    auto database = workspace("dependency-" + std::to_string(tasks), error);
    if (!database) return state.SkipWithError(error.c_str());
    auto built = insert_tasks(*database, "c", tasks + 2, [](int) { return -1; });
    if (!built) return state.SkipWithError(built.error().text().c_str());
    // c0 waits for c1, c1 for c2, ... a chain of `tasks` dependencies; each is added with its
    // predecessor still free, so building it walks nothing.
    {
        auto connection = database->acquire();
        if (!connection) return state.SkipWithError(connection.error().text().c_str());
        auto transaction = connection->begin();
        if (!transaction) return state.SkipWithError(transaction.error().text().c_str());
        for (int i = 0; i < tasks; ++i) {
            auto insert = connection->prepare("INSERT INTO task_dependencies VALUES ('o', ?, ?)");
            if (!insert) return state.SkipWithError(insert.error().text().c_str());
            auto done =
                insert->bind_all("c" + std::to_string(i), "c" + std::to_string(i + 1)).run();
            if (!done) return state.SkipWithError(done.error().text().c_str());
        }
        if (auto committed = transaction->commit(); !committed) {
            return state.SkipWithError(committed.error().text().c_str());
        }
    }
    // The last task waits for the head of the chain: the loop test walks all of it.
    time_rolled_back(
        state, *database,
        "INSERT INTO task_dependencies VALUES ('o', 'c" + std::to_string(tasks + 1) + "', 'c0')",
        tasks);
}

void reparent_at_depth(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    std::string error;
    auto database = workspace("reparent-" + std::to_string(tasks), error);
    if (!database) return state.SkipWithError(error.c_str());
    // A chain of parents p0 <- p1 <- ... <- p<tasks>, the deepest a leaf.
    auto built = insert_tasks(*database, "p", tasks + 1, [](int i) { return i - 1; });
    if (!built) return state.SkipWithError(built.error().text().c_str());
    // Moving the leaf one level up walks the chain above its new parent to the top.
    time_rolled_back(state, *database,
                     "UPDATE tasks SET parent_task_id = 'p" + std::to_string(tasks - 2) +
                         "' WHERE id = 'p" + std::to_string(tasks) + "'",
                     tasks);
}

BENCHMARK(section_change_on_subtree)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(dependency_at_end_of_chain)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(reparent_at_depth)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_then_remove(argc, argv, kDirectoryPrefix, [] {});
}
