#include "app/dispatcher.h"

#include <exception>
#include <future>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/command_table.h"
#include "payload/utf8.h"
#include "shell/permissions.h"

namespace {

std::string invalid_arguments_text(std::string_view name, std::string_view detail) {
    return "invalid args for command `" + std::string(name) + "`: " + std::string(detail);
}

// Deepest nesting of arrays and objects, stopping as soon as it passes the budget, so that the
// reader never recurses or allocates for an abusive text.
bool within_depth_budget(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The JSON-text reader's budget: at most 127 levels, the 128th is refused.
            if (++depth >= kArgumentDepthBudget) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// What the channel accepts as a name or an argument text: valid UTF-8 without a NUL, so that
// nothing is ever read as the part before a NUL or an unreadable byte.
bool is_whole_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && payload::is_valid_utf8(text);
}

CommandResult run_body(const CommandSpec& spec, std::string_view args_text, AppState& state) {
    auto args = parse_command_arguments(spec.name, args_text);
    if (!args) return tl::unexpected(args.error());
    try {
        return spec.body(*args, state);
    } catch (const std::exception& error) {
        return tl::unexpected("command `" + std::string(spec.name) + "` failed: " + error.what());
    } catch (...) {
        return tl::unexpected("command `" + std::string(spec.name) + "` failed");
    }
}

}  // namespace

tl::expected<nlohmann::json, std::string> parse_command_arguments(std::string_view name,
                                                                  std::string_view args_text) {
    if (args_text.empty()) return nlohmann::json::object();
    if (!is_whole_text(args_text)) {
        return tl::unexpected(invalid_arguments_text(name, "the arguments are not JSON"));
    }
    if (!within_depth_budget(args_text)) {
        return tl::unexpected(invalid_arguments_text(
            name,
            "the arguments nest " + std::to_string(kArgumentDepthBudget) + " levels or deeper"));
    }
    auto parsed = nlohmann::json::parse(args_text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return tl::unexpected(invalid_arguments_text(name, "the arguments are not JSON"));
    }
    return parsed;
}

bool invoke_dispatch(AppState& state, std::string_view name, std::string_view args_text,
                     CommandReply reply) {
    if (!is_whole_text(name)) return false;
    const CommandSpec* spec = select_command(name);
    if (spec == nullptr) return false;
    if (spec->is_inline) {
        CommandResult result = run_body(*spec, args_text, state);
        // A restart that the shell took over ends this process; its call is never answered.
        if (spec->name == "account_restart" && result) return true;
        reply(std::move(result));
        return true;
    }
    state.command_pool.submit(
        [spec, &state, args = std::string(args_text), reply = std::move(reply)]() mutable {
            reply(run_body(*spec, args, state));
        });
    return true;
}

CommandAnswer dispatch_and_wait(AppState& state, std::string_view name,
                                std::string_view args_text) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    const bool handled = invoke_dispatch(state, name, args_text, [answer](CommandResult result) {
        answer->set_value(std::move(result));
    });
    if (!handled) return CommandAnswer{false, tl::unexpected(command_not_found_text(name))};
    const CommandSpec* spec = select_command(name);
    if (spec->is_inline && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return CommandAnswer{true, tl::unexpected(std::string("no answer"))};
    }
    return CommandAnswer{true, future.get()};
}
