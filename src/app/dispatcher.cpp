#include "app/dispatcher.h"

#include <malloc.h>

#include <future>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/command_table.h"
#include "payload/utf8.h"
#include "platform/wiped_text.h"
#include "shell/permissions.h"
#include "store/storage_log.h"

namespace {

constexpr std::size_t kLargeAnswerBytes = std::size_t{4} << 20;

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

// An answer past the state's limit would abort the page's engine, or reach the page as no
// value at all: it is refused with a sentence, and the refusal logged, so that the program and
// every other screen go on.
CommandResult within_answer_limit(AppState& state, const CommandRow& row, CommandResult result) {
    if (!result || result->size() <= state.answer_byte_limit) return result;
    log_storage_error(state.database, "answer:" + std::string(row.name), std::nullopt,
                      "answer of " + std::to_string(result->size()) + " bytes passes the limit of " +
                          std::to_string(state.answer_byte_limit));
    return tl::unexpected(std::string(kAnswerTooLargeText));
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
    const CommandRow* row = select_command(name);
    if (row == nullptr) return false;
    if (row->is_inline) {
        CommandResult result = within_answer_limit(state, *row, run_command_row(*row, args_text, state));
        // A success that ends this process (a restart the shell took over) is never answered.
        if (!row->answered_on_success && result) return true;
        reply(std::move(result));
        return true;
    }
    ThreadPool& pool = row->waits_on_network ? state.network_pool : state.command_pool;
    pool.submit([row, &state, args = std::string(args_text), reply = std::move(reply)]() mutable {
        CommandResult result = within_answer_limit(state, *row, run_command_row(*row, args, state));
        if (row->secret_arguments) wipe_text(args);
        if (!row->answered_on_success && result) return;
        const bool large = result && result->size() >= kLargeAnswerBytes;
        reply(std::move(result));
        // A large answer (a whole-workspace snapshot) is built from many small allocations on
        // this thread; glibc keeps what they freed in the thread's arena, hundreds of MiB that
        // stay the process's own until it is asked to hand them back.
        if (large) malloc_trim(0);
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
    const CommandRow* row = select_command(name);
    if (row->is_inline && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return CommandAnswer{true, tl::unexpected(std::string("no answer"))};
    }
    return CommandAnswer{true, future.get()};
}
