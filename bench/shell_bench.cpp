// Command selection, the dispatcher's round trips and serving the embedded main script.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "shell/app_context.h"
#include "shell/assets.h"

namespace {

void BM_SelectCommand(benchmark::State& state) {
    std::vector<std::string> names;
    for (const auto& spec : command_table()) names.emplace_back(spec.name);
    names.insert(names.end(), {"account_status ", "Account_status", "x", std::string(22, 'a')});
    for (auto _ : state) {
        for (const auto& name : names) benchmark::DoNotOptimize(select_command(name));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_SelectCommand);

// A core over a temporary home, without a window.
struct BenchCore {
    BenchCore() {
        char pattern[] = "/tmp/tavrin-bench-shell-XXXXXX";
        home = mkdtemp(pattern);
        state = std::move(*setup_app(AppDirectories{home / "data", home / "logs"}));
    }
    ~BenchCore() {
        state.reset();
        std::filesystem::remove_all(home);
    }
    std::filesystem::path home;
    std::unique_ptr<AppState> state;
};

void BM_DispatchInline(benchmark::State& state) {
    BenchCore core;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatch_and_wait(*core.state, "account_status", "{}"));
    }
}
BENCHMARK(BM_DispatchInline);

void BM_DispatchTaskRoundTrip(benchmark::State& state) {
    BenchCore core;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatch_and_wait(*core.state, "list_inbox", "{}"));
    }
}
BENCHMARK(BM_DispatchTaskRoundTrip);

void BM_ServeMainScript(benchmark::State& state) {
    std::string key;
    for (const auto& entry : embedded_asset_table()) {
        if (entry.key.starts_with("/assets/index-") && entry.key.ends_with(".js")) key = entry.key;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto response = serve_asset(embedded_asset_table(), key, kContentSecurityPolicy);
        bytes = response ? response->body.size() : 0;
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ServeMainScript);

}  // namespace

BENCHMARK_MAIN();
