// The sync's bounds in time and memory.
//
// Captures beside a long page: a pulled page of 5,000 one-task batches (`apply_pulled_changes`)
// is applied on one thread while another makes a capture (`capture_task_step`) every 20 ms until
// the page is in. The baseline, in the same run on the same file, is the same number of captures
// on the idle database. Prints both sides' p50 and p99; the target is a p99 beside the page of at
// most 2 s, and every capture must succeed.
//
// Snapshot memory: a child process parses a 200,000-entity snapshot from page texts of 1,000
// entities (as the service sends them, each text dropped once parsed), keeps it as the pull does
// (`SnapshotEntities`) and applies it to an empty workspace (`apply_recovery_snapshot`). Prints its
// peak resident memory beyond the child's idle memory (VmHWM after resetting it, less VmRSS before
// the first page) against the JSON size of the pages; the target is at most 3x.
//
// `--quick` uses 500 batches and 5,000 entities and only checks that both sides do their work.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "driver_database.h"
#include "driver_support.h"
#include "lan_sync/sync_http.h"
#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/entities/entity_pull.h"
#include "store/entities/recovery_snapshot.h"
#include "store/planning/capture.h"
#include "store/planning/planning_payloads.h"

namespace {

using nlohmann::json;

constexpr const char* kPeer = "cdcdcdcd-4e5f-4a6b-8c7d-000000000001";
constexpr const char* kGeneration = "9a9a9a9a-4e5f-4a6b-8c7d-000000000001";

json task_entity(int n) {
    return {{"id", bench::id_of("efefefef", n)},
            {"kind", "task"},
            {"version", 1},
            {"data",
             {{"title", "同步来的任务 " + std::to_string(n)},
              {"status", "todo"},
              {"notes", "一段普通长度的备注，写着这项任务要做什么。"}}},
            {"deleted", false},
            {"createdAt", "2026-01-01T00:00:00Z"},
            {"updatedAt", "2026-01-02T00:00:00Z"}};
}

// ---- captures beside a long page ----------------------------------------------------------

PulledChanges long_page(int batches) {
    PulledChanges page;
    for (int b = 0; b < batches; ++b) {
        Batch batch;
        batch.cursor = b + 1;
        batch.operation_id = bench::id_of("abababab", b);
        batch.device_id = kPeer;
        auto entity = payload::decode_text<Entity>(task_entity(b).dump());
        if (!entity) bench::fail("entity: " + entity.error());
        batch.entities.push_back(std::move(*entity));
        page.changes.push_back(std::move(batch));
    }
    page.cursor = batches;
    return page;
}

double capture_once(OpenDatabase& database, int n) {
    const CaptureCommand command{new_uuid_v4(), new_uuid_v4(), new_uuid_v4(),
                                 "随手记 " + std::to_string(n), "2026-01-05", "UTC",
                                 "2026-01-05T08:00:00.000Z"};
    auto start = bench::Clock::now();
    auto captured = capture_task_step(database, command);
    const double ms = bench::elapsed_ms(start);
    if (!captured) bench::fail("capture failed: " + captured.error().text());
    return ms;
}

struct CaptureResult {
    int batches;
    double page_ms, busy_p50, busy_p99, idle_p50, idle_p99;
    std::size_t captures;
};

CaptureResult measure_captures(OpenDatabase& database, int batches) {
    const PulledChanges page = long_page(batches);
    std::vector<double> busy;
    std::atomic<bool> done = false;
    double page_ms = 0;
    std::thread applier([&] {
        auto start = bench::Clock::now();
        auto applied = apply_pulled_changes(database, page, database.device_id);
        page_ms = bench::elapsed_ms(start);
        if (!applied) bench::fail("page failed: " + applied.error().text());
        done = true;
    });
    while (!done) {
        busy.push_back(capture_once(database, static_cast<int>(busy.size())));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    applier.join();
    std::vector<double> idle;
    while (idle.size() < busy.size()) {
        idle.push_back(capture_once(database, static_cast<int>(busy.size() + idle.size())));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (busy.size() < 2) bench::fail("no capture ran beside the page");
    return {batches,
            page_ms,
            bench::percentile(busy, 0.5),
            bench::percentile(busy, 0.99),
            bench::percentile(idle, 0.5),
            bench::percentile(idle, 0.99),
            busy.size()};
}

// ---- snapshot memory ----------------------------------------------------------------------

// A "Vm...:" line of /proc/self/status in KiB.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

struct MemoryResult {
    long entities = 0;
    long json_bytes = 0;
    long peak_beyond_idle_kib = 0;
};

// In the child: gathers the snapshot page by page as the pull does, then applies it.
MemoryResult snapshot_memory_here(int entities) {
    auto fresh = bench::open_fresh_database("bench_sync_bounds", "tavrin-bench-sync-bounds-");
    MemoryResult result;
    result.entities = entities;
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const long idle = status_kib("VmRSS:");
    SnapshotEntities gathered;
    constexpr int kPerPage = 1000;
    for (int first = 0; first < entities; first += kPerPage) {
        json list = json::array();
        for (int n = first; n < std::min(entities, first + kPerPage); ++n)
            list.push_back(task_entity(n));
        HttpsReply reply{HttpsReply::Outcome::complete, 200,
                         json{{"entities", std::move(list)},
                              {"cursor", 0},
                              {"generation", kGeneration},
                              {"hasMore", first + kPerPage < entities},
                              {"nextId", bench::id_of("efefefef", first + kPerPage - 1)}}
                             .dump()};
        result.json_bytes += static_cast<long>(reply.body.size());
        auto page = read_snapshot_body(reply);
        if (!page) bench::fail("snapshot page: " + page.error());
        for (const Entity& entity : page->entities) gathered.append(entity);
    }
    if (auto applied = apply_recovery_snapshot(fresh.database, gathered, kGeneration,
                                               fresh.database.device_id, 0);
        !applied)
        bench::fail("snapshot failed: " + applied.error().text());
    result.peak_beyond_idle_kib = status_kib("VmHWM:") - idle;
    fresh.database.pool->close();
    std::filesystem::remove_all(fresh.dir);
    return result;
}

// Runs the measurement in a child of its own, so that nothing the rest of the run allocated
// counts, and reads its result back through a pipe.
MemoryResult measure_snapshot_memory(int entities) {
    int fds[2];
    if (pipe(fds) != 0) bench::fail("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const MemoryResult result = snapshot_memory_here(entities);
        if (write(fds[1], &result, sizeof result) != sizeof result) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    MemoryResult result;
    const bool read_all = read(fds[0], &result, sizeof result) == sizeof result;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail("the snapshot child failed");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // `--snapshot N`: the snapshot's memory alone, in this process (for a heap profiler).
    if (argc > 2 && std::strcmp(argv[1], "--snapshot") == 0) {
        const MemoryResult here = snapshot_memory_here(std::atoi(argv[2]));
        std::printf("%ld entities: peak %.1f MB beyond idle, JSON %.1f MB\n", here.entities,
                    here.peak_beyond_idle_kib / 1024.0, here.json_bytes / 1e6);
        return 0;
    }
    const MemoryResult memory = measure_snapshot_memory(quick ? 5000 : 200000);
    CaptureResult captures;
    {
        auto fresh = bench::open_fresh_database("bench_sync_bounds", "tavrin-bench-sync-bounds-");
        captures = measure_captures(fresh.database, quick ? 500 : 5000);
        fresh.database.pool->close();
        std::filesystem::remove_all(fresh.dir);
    }
    std::printf(
        "| measure | ours | baseline in the same run | target | result |\n|---|---|---|---|---|\n");
    std::printf(
        "| a capture while a %d-batch page is applied (%.0f ms, %zu captures) | p50 %.1f ms, "
        "p99 %.1f ms | idle database: p50 %.1f ms, p99 %.1f ms | p99 <= 2000 ms | %s |\n",
        captures.batches, captures.page_ms, captures.captures, captures.busy_p50,
        captures.busy_p99, captures.idle_p50, captures.idle_p99,
        captures.busy_p99 <= 2000 ? "ok" : "OVER");
    const double ratio =
        memory.peak_beyond_idle_kib * 1024.0 / static_cast<double>(memory.json_bytes);
    std::printf(
        "| snapshot apply memory, %ld entities | peak %.1f MB beyond idle | JSON %.1f MB | "
        "<= 3.00x | %.2fx %s |\n",
        memory.entities, memory.peak_beyond_idle_kib / 1024.0, memory.json_bytes / 1e6, ratio,
        ratio <= 3.0 ? "ok" : "OVER");
    return 0;
}
