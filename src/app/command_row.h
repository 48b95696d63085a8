#pragma once
// One command of the page, as one row of the command table: its name, whether it runs inline on
// the calling thread or as a task, its argument keys with their record types, its body, its
// error policy, and whether a successful call is answered at all.
//
// A body takes its decoded argument record and the application state and answers a record (or
// `Null`, or a prepared `AnswerText`), or a `CommandFailure` that the row's policy turns into
// the answered sentence and the log line:
//   BodyResult<PlanItemView> capture_task(const CommandArg<CaptureCommand>& args, AppState& state);
//   row<&capture_task>("capture_task", Run::task, command_key<CaptureCommand>, policy)
//
// Arguments decode from the call's object key by key, in the row's order; the first failure is
// the call's whole answer, never logged (passwords and tokens stay out of files):
//   "invalid args `{key}` for command `{name}`: {message}"
// with, for an absent key whose kind is not optional, the message
//   "command {name} missing required key {key}".
// An argument object that is not an object has no keys.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <type_traits>

#include "app/command_types.h"
#include "app/error_mapping.h"
#include "payload/payload.h"

// The answer of a body whose feature is not built yet.
inline constexpr const char* kCommandNotBuilt = "该功能尚未提供。";

// ---- argument keys ----
struct ArgKey {
    std::string_view key;
    const payload::KindOps* kind;
    void* (*member)(void* args);
    const void* record;  // identifies the argument record the member belongs to
};

template <class A>
inline constexpr char argument_record_tag = 0;

template <auto Member>
constexpr ArgKey key(std::string_view name) {
    using Traits = payload::member_traits<decltype(Member)>;
    return ArgKey{name, &payload::Kind<typename Traits::type>::ops, &payload::member_of<Member>,
                  &argument_record_tag<typename Traits::record>};
}

// The arguments of a command without arguments: any argument value decodes.
struct NoArgs {};
inline constexpr std::span<const ArgKey> no_keys{};

// The arguments of the many commands that take one payload record under "command".
template <class T>
struct CommandArg {
    T command;
};
template <class T>
inline constexpr ArgKey command_key[] = {key<&CommandArg<T>::command>("command")};

// ---- answers ----
struct Null {};  // answers "null"
struct AnswerText {
    std::string text;  // compact JSON, answered as it is
};

template <class T>
using BodyResult = tl::expected<T, CommandFailure>;

// ---- rows ----
// `network`: a task that waits on a service (or on the account state's lock across a request);
// it runs on the network commands' own few workers, so it never holds every command worker.
enum class Run : unsigned char { task, on_calling_thread, network };

struct CommandRow;
using CommandRun = CommandResult (*)(const CommandRow& row, const nlohmann::json& args,
                                     AppState& state);
// Decodes the arguments into the row's record and shows it to `use`; "" then, the decoding
// failure's answer otherwise.
using ArgumentCheck = std::string (*)(const CommandRow& row, const nlohmann::json& args,
                                      const std::function<void(void* decoded)>& use);

// What a successful call answers, for the page's generated types.
struct AnswerShape {
    const payload::KindOps* kind = nullptr;  // a record, list, ...; none for the two below
    bool null = false;
    std::string_view type_text;  // the TypeScript type of a prepared answer text
};

struct CommandRow {
    std::string_view name;
    bool is_inline;
    std::span<const ArgKey> keys;
    CommandRun run;
    ArgumentCheck check_arguments;
    ErrorPolicy policy;
    AnswerShape answer;
    bool answered_on_success = true;  // false: a success ends the process, the call stays open
    bool waits_on_network = false;
    // The arguments carry passwords: the dispatcher's copies are overwritten once the body ran.
    bool secret_arguments = false;
};

// The first argument fault of `args` for `row`'s keys, decoded into `out` (the row's argument
// record); "" when every key decodes.
std::string decode_arguments(const CommandRow& row, const nlohmann::json& args, void* out);

// The answer of a failed body under the row's policy.
std::string command_failure_answer(const CommandRow& row, AppState& state,
                                   std::optional<std::string_view> operation_id,
                                   const CommandFailure& failure);

namespace command_row_detail {

template <class F>
struct body_traits;
template <class R, class A>
struct body_traits<R (*)(const A&, AppState&)> {
    using args = A;
    using answer = typename R::value_type;
};
// A body that takes its arguments to change them: the account bodies wipe the passwords.
template <class R, class A>
struct body_traits<R (*)(A&, AppState&)> {
    using args = A;
    using answer = typename R::value_type;
};

// The operation id a policy logs: the argument record's own, or its command's.
template <class A>
std::optional<std::string_view> operation_id_of(const A& args) {
    if constexpr (requires { std::string_view(args.command.operation_id); }) {
        return std::string_view(args.command.operation_id);
    } else if constexpr (requires { std::string_view(args.operation_id); }) {
        return std::string_view(args.operation_id);
    } else {
        return std::nullopt;
    }
}

// A prepared answer text is handed on, not copied: a whole-workspace snapshot runs to MiBs.
template <class T>
std::string answer_text(T&& answer) {
    using Answer = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<Answer, Null>) {
        return "null";
    } else if constexpr (std::is_same_v<Answer, AnswerText>) {
        return std::move(answer.text);
    } else {
        return payload::write_text(answer);
    }
}

template <auto Body>
CommandResult run(const CommandRow& row, const nlohmann::json& json, AppState& state) {
    using A = typename body_traits<decltype(Body)>::args;
    A args{};
    if (std::string fault = decode_arguments(row, json, &args); !fault.empty()) {
        return tl::unexpected(std::move(fault));
    }
    auto answer = Body(args, state);
    if (answer) return answer_text(std::move(*answer));
    return tl::unexpected(
        command_failure_answer(row, state, operation_id_of(args), answer.error()));
}

template <class A>
std::string check(const CommandRow& row, const nlohmann::json& json,
                  const std::function<void(void*)>& use) {
    A args{};
    std::string fault = decode_arguments(row, json, &args);
    if (fault.empty() && use) use(&args);
    return fault;
}

template <class T>
constexpr AnswerShape answer_shape(std::string_view type_text) {
    if constexpr (std::is_same_v<T, Null>) {
        return AnswerShape{nullptr, true, {}};
    } else if constexpr (std::is_same_v<T, AnswerText>) {
        return AnswerShape{nullptr, false, type_text};
    } else {
        return AnswerShape{&payload::Kind<T>::ops, false, {}};
    }
}

}  // namespace command_row_detail

struct RowOptions {
    // The TypeScript type of an `AnswerText` answer.
    std::string_view answer_type = "unknown";
    bool answered_on_success = true;
    bool secret_arguments = false;
};

// A row for `Body`; every key must be a member of the body's argument record.
template <auto Body>
constexpr CommandRow row(std::string_view name, Run run, std::span<const ArgKey> keys,
                         ErrorPolicy policy, RowOptions options = {}) {
    using Traits = command_row_detail::body_traits<decltype(Body)>;
    using A = typename Traits::args;
    for (const ArgKey& k : keys) {
        // Not a constant expression: the row names a key of another argument record.
        if (k.record != &argument_record_tag<A>) throw "argument key of another record";
    }
    return CommandRow{
        name,
        run == Run::on_calling_thread,
        keys,
        &command_row_detail::run<Body>,
        &command_row_detail::check<A>,
        policy,
        command_row_detail::answer_shape<typename Traits::answer>(options.answer_type),
        options.answered_on_success,
        run == Run::network,
        options.secret_arguments};
}

// The body of a command whose feature is not built yet: its arguments decode, then it answers
// the not-provided sentence.
template <class A>
BodyResult<Null> not_built(const A&, AppState&) {
    return answer_as_given(std::string(kCommandNotBuilt));
}
template <class A = NoArgs>
constexpr CommandRow stand_in(std::string_view name, std::span<const ArgKey> keys = no_keys) {
    CommandRow stand = row<&not_built<A>>(name, Run::task, keys, kAnsweredAsGiven);
    stand.answer = AnswerShape{nullptr, false, "unknown"};  // declared once the feature is built
    return stand;
}

struct OpenDatabase;

// The shared workspace database, or its open failure answered as given (the open step has
// logged it). `operation_id` goes into that log line.
BodyResult<OpenDatabase*> open_workspace(AppState& state,
                                         std::optional<std::string_view> operation_id = {});

// Exact, case-sensitive byte match over `rows`; null for an unknown name.
const CommandRow* select_row(std::span<const CommandRow> rows, std::string_view name);

// Reads the argument text and runs the row: the call's one answer. Used by the dispatcher and by
// tests of a table of their own.
CommandResult run_command_row(const CommandRow& row, std::string_view args_text, AppState& state);
