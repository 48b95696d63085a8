#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "platform/https_client.h"
#include "platform/paths.h"
#include "platform/process_defaults.h"
#include "shell/shell.h"

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextJob {
    std::optional<tl::expected<AppContext, std::string>> result;
};

void* build_context_on_thread(void* raw) {
    auto* job = static_cast<ContextJob*>(raw);
    job->result = build_app_context(embedded_asset_table());
    return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
AppContext build_context_or_exit() {
    ContextJob job;
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0 ||
        pthread_attr_setstacksize(&attributes, kContextThreadStack) != 0 ||
        pthread_create(&thread, &attributes, build_context_on_thread, &job) != 0) {
        std::cerr << "Tavrin: could not create the context thread with an 8 MiB stack\n";
        std::exit(101);
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        std::cerr << "Tavrin: creating the generated context failed: "
                  << (job.result ? job.result->error() : std::string("no result")) << "\n";
        std::exit(101);
    }
    return std::move(**job.result);
}

}  // namespace

int run_app(int argc, char** argv) {
    apply_process_defaults();
    init_https_clients();
    std::unique_ptr<AppState> state;

    ShellHooks hooks;
    hooks.setup = [&state](ShellHandle& shell) -> tl::expected<void, std::string> {
        auto app_data = app_data_directory();
        if (!app_data) return tl::unexpected(app_data.error());
        auto logs = log_directory();
        if (!logs) return tl::unexpected(logs.error());
        auto ready = setup_app(AppDirectories{*app_data, *logs}, &shell);
        if (!ready) return tl::unexpected(ready.error());
        state = std::move(*ready);
        return {};
    };
    hooks.command = [&state](std::string_view name, std::string_view args, ShellReply reply) {
        return invoke_dispatch(*state, name, args, std::move(reply));
    };

    const AppContext context = build_context_or_exit();
    auto finished =
        run_desktop_shell(context, std::move(hooks), std::vector<std::string>(argv, argv + argc));
    // The event loop is over: stop the sync task and let running tasks finish.
    state.reset();
    if (!finished) {
        if (finished.error().kind == ShellFailure::Kind::setup_failed) {
            std::cerr << "Tavrin: setup failed: " << finished.error().text << "\n";
        } else {
            std::cerr << "Tavrin could not start: " << finished.error().text << "\n";
        }
        return 1;
    }
    return 0;
}
