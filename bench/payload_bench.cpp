// Payload decoding and writing. Reports, each as a median over repeated runs:
//   - our JSON text reader against nlohmann::json::parse on the same 1 MiB text (target: within
//     1.5 times), and decoding the same text straight into entity records;
//   - decoding and re-encoding a CaptureCommand and a 100,000-element id list;
//   - the declaration-order writer for a CaptureCommand payload and a 200-row PlanItemView list
//     against building the same content as a library value tree and dumping it (target: within
//     1.1 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "store/entities/entity_payloads.h"
#include "store/planning/planning_payloads.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string make_text() {
    std::string text = "[";
    for (int i = 0; text.size() < (1u << 20); ++i) {
        if (i) text += ',';
        char row[400];
        std::snprintf(
            row, sizeof row,
            R"({"id":"3f2504e0-4f89-11d3-9a0c-%012d","kind":"task","version":%d,)"
            R"("data":{"title":"买菜 and more text %d","priority":%d,"estimate":%d.5,)"
            R"("labels":["a","b"],"done":false,"note":null},"deleted":false,)"
            R"("createdAt":"2026-01-05T08:00:00.000Z","updatedAt":"2026-01-05T09:00:00Z"})",
            i, i % 7, i, i % 4, i % 90);
        text += row;
    }
    text += "]";
    return text;
}

const std::string& text_1mib() {
    static const std::string t = make_text();
    return t;
}

const json& capture_value() {
    static const json v = json::parse(
        R"({"operationId":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","taskId":"3f2504e0-4f89-11d3-9a0c-0305e82c3302","planId":"3f2504e0-4f89-11d3-9a0c-0305e82c3303","title":"买菜 \"fresh\"","executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"})");
    return v;
}

const json& id_list() {
    static const json v = [] {
        json a = json::array();
        for (int i = 0; i < 100000; ++i) a.push_back("id-" + std::to_string(i));
        return a;
    }();
    return v;
}

std::vector<PlanItemView> plan_items() {
    std::vector<PlanItemView> items(200);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& v = items[i];
        v.task_id = "task-" + std::to_string(i);
        v.plan_id = "plan-" + std::to_string(i);
        v.title = "买菜 " + std::to_string(i);
        v.execution_date = "2026-01-05";
        v.created_at = "2026-01-05T08:00:00.000Z";
        v.status = "todo";
        v.source = "temporary";
        v.day_period = "morning";
        v.day_rank = static_cast<std::int64_t>(i);
        if (i % 2) v.estimated_minutes = 30;
    }
    return items;
}

// The same content built as a library value tree (keys in declaration order) and dumped.
std::string plan_items_by_tree(const std::vector<PlanItemView>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& v : items) {
        nlohmann::ordered_json o;
        o["statusReason"] = v.status_reason;
        o["projectStatus"] = v.project_status ? nlohmann::ordered_json(*v.project_status) : nullptr;
        o["important"] = v.important;
        o["deadline"] = v.deadline ? nlohmann::ordered_json(*v.deadline) : nullptr;
        o["taskId"] = v.task_id;
        o["planId"] = v.plan_id;
        o["title"] = v.title;
        o["executionDate"] = v.execution_date;
        o["createdAt"] = v.created_at;
        o["projectId"] = v.project_id ? nlohmann::ordered_json(*v.project_id) : nullptr;
        o["status"] = v.status;
        o["version"] = v.version;
        o["activeCompletionId"] =
            v.active_completion_id ? nlohmann::ordered_json(*v.active_completion_id) : nullptr;
        o["completionDate"] =
            v.completion_date ? nlohmann::ordered_json(*v.completion_date) : nullptr;
        o["source"] = v.source;
        o["isFocus"] = v.is_focus;
        o["focusRank"] = v.focus_rank;
        o["dayPeriod"] = v.day_period;
        o["dayRank"] = v.day_rank;
        o["estimatedMinutes"] =
            v.estimated_minutes ? nlohmann::ordered_json(*v.estimated_minutes) : nullptr;
        list.push_back(std::move(o));
    }
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string capture_by_tree(const CaptureCommand& c) {
    nlohmann::ordered_json o;
    o["operationId"] = c.operation_id;
    o["taskId"] = c.task_id;
    o["planId"] = c.plan_id;
    o["title"] = c.title;
    o["executionDate"] = c.execution_date;
    o["timeZone"] = c.time_zone;
    o["occurredAt"] = c.occurred_at;
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

void BM_OurTextReader(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(payload::parse_json_text(text_1mib()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_1mib().size()));
}
BENCHMARK(BM_OurTextReader)->Unit(benchmark::kMillisecond);

void BM_LibraryParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text_1mib()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_1mib().size()));
}
BENCHMARK(BM_LibraryParse)->Unit(benchmark::kMillisecond);

void BM_EntitiesFromText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(payload::decode_text<std::vector<Entity>>(text_1mib()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_1mib().size()));
}
BENCHMARK(BM_EntitiesFromText)->Unit(benchmark::kMillisecond);

void BM_CaptureDecodeEncode(benchmark::State& state) {
    for (auto _ : state) {
        auto c = payload::decode_value<CaptureCommand>(capture_value());
        benchmark::DoNotOptimize(payload::write_text(*c));
    }
}
BENCHMARK(BM_CaptureDecodeEncode);

void BM_IdListDecodeEncode(benchmark::State& state) {
    for (auto _ : state) {
        auto ids = payload::decode_value<std::vector<std::string>>(id_list());
        benchmark::DoNotOptimize(payload::write_text(*ids));
    }
}
BENCHMARK(BM_IdListDecodeEncode)->Unit(benchmark::kMillisecond);

double median_ns(const std::function<void()>& run, int reps) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ours, double baseline, double target) {
    const double ratio = ours / baseline;
    std::printf("%-44s ours %10.0f ns  baseline %10.0f ns  ratio %.2f (target <= %.2f) %s\n", what,
                ours, baseline, ratio, target, ratio <= target ? "ok" : "OVER");
}

void ratios() {
    const std::string& text = text_1mib();
    report("1 MiB text: reader vs library parse",
           median_ns([&] { benchmark::DoNotOptimize(payload::parse_json_text(text)); }, 21),
           median_ns([&] { benchmark::DoNotOptimize(json::parse(text)); }, 21), 1.5);
    report(
        "1 MiB text: entity records vs library parse",
        median_ns(
            [&] { benchmark::DoNotOptimize(payload::decode_text<std::vector<Entity>>(text)); }, 21),
        median_ns([&] { benchmark::DoNotOptimize(json::parse(text)); }, 21), 1.5);
    const CaptureCommand capture = *payload::decode_value<CaptureCommand>(capture_value());
    report("CaptureCommand x1000: direct vs tree+dump",
           median_ns(
               [&] {
                   for (int i = 0; i < 1000; ++i)
                       benchmark::DoNotOptimize(payload::write_text(capture));
               },
               41),
           median_ns(
               [&] {
                   for (int i = 0; i < 1000; ++i)
                       benchmark::DoNotOptimize(capture_by_tree(capture));
               },
               41),
           1.1);
    const auto items = plan_items();
    report("200 PlanItemView: direct vs tree+dump",
           median_ns([&] { benchmark::DoNotOptimize(payload::write_text(items)); }, 101),
           median_ns([&] { benchmark::DoNotOptimize(plan_items_by_tree(items)); }, 101), 1.1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ratios();
    return 0;
}
