#pragma once
// The one handler of the page's own commands: selects the command by its exact name, answers
// the inline commands on the calling thread and runs every other command as a task on the
// command pool.
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <tl/expected.hpp>

#include "app/command_types.h"
#include "payload/text_reader.h"

struct AppState;

// The answer of a command whose answer text passes the state's `answer_byte_limit`.
inline constexpr std::string_view kAnswerTooLargeText =
    "读取结果过大（超过 256 MiB），无法在页面中显示；其他内容不受影响。";

// Receives the command's one answer; may be called on any thread.
using CommandReply = std::function<void(CommandResult)>;

// The argument texts share the JSON-text reader's depth budget.
inline constexpr int kArgumentDepthBudget = payload::json_depth_budget;

// Reads the argument text as the page sent it (empty text counts as {}). A text holding a NUL
// or bytes that are not UTF-8 is refused whole. Nesting deeper than
// 127 levels of arrays and objects (the JSON-text reader's budget) is refused before the
// JSON reader sees it.
tl::expected<nlohmann::json, std::string> parse_command_arguments(std::string_view name,
                                                                  std::string_view args_text);

// False, without touching `reply`, for a name that is not one of the 65 (a name holding a NUL or
// bytes that are not UTF-8 included); the shell then
// answers with its not-found text. Otherwise `reply` is called once, except after a success of a
// row that is never answered (`account_restart`, whose success ends the process).
bool invoke_dispatch(AppState& state, std::string_view name, std::string_view args_text,
                     CommandReply reply);

struct CommandAnswer {
    bool handled = false;
    CommandResult result;
};

// In-process call for tests and benchmarks: dispatches and waits for the answer. An inline
// command that gave no answer (a successful restart) comes back as an error "no answer".
CommandAnswer dispatch_and_wait(AppState& state, std::string_view name, std::string_view args_text);
