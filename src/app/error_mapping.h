#pragma once
// How a command answers a failed body: each row of the command table carries an error policy,
// and `map_command_error` is the one place that applies it. In order: the failure is logged
// (when the policy logs, and unless it is an own code that is not logged) under the stage label,
// with the operation id when the policy says so; then the texts the policy passes through are
// answered, a "USER:" sentence without its prefix, a conflict or an own code with its fixed
// sentence, and every other failure with the fallback sentence.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "store/store_error.h"

struct LocalDatabase;

// Which texts of one upper-case code a policy matches: the code alone ("STATE_CONFLICT"), or
// also the code with a detail ("STATE_CONFLICT:…").
enum class CodeMatch : unsigned char { none, bare, with_detail };

// Which failure texts are answered as they are.
enum class PassThrough : unsigned char {
    none,
    user_sentence,  // "USER:" sentences, without the prefix
    // "USER:" sentences, without the prefix and without a log line: a refusal the user can act on,
    // not a storage failure.
    user_sentence_unlogged,
    every_text,  // every text, whole
    ai_code,     // texts that begin with "AI_", whole (the AI planner's own codes)
};

struct OwnCode {
    std::string_view code = {};  // "SUMMARY_CONFIRMATION_REQUIRED"
    CodeMatch match = CodeMatch::bare;
    std::string_view sentence = {};
    // False: a question back to the user (confirm and resend), not a storage failure, so no log
    // line even where the policy logs.
    bool logged = true;
};

struct ErrorPolicy {
    std::string_view stage = {};  // the storage-error log's stage label
    bool with_operation_id = false;
    bool logged = true;
    PassThrough passes = PassThrough::none;
    CodeMatch conflict = CodeMatch::none;  // "STATE_CONFLICT"
    std::string_view conflict_sentence = {};
    std::span<const OwnCode> own_codes = {};
    std::string_view fallback = {};
};

// A command that waited in vain for the busy database: nothing was started, and a resend is
// applied once.
inline constexpr std::string_view kDatabaseBusySentence =
    "本地数据正忙，请稍后重试；重复提交不会重复录入。";

inline constexpr std::string_view kSharedConflictSentence = "安排已发生变化，请刷新后重试。";
inline constexpr std::string_view kSharedRetrySentence =
    "未能确认操作结果，请重试；相同操作不会重复保存。";

// The mapping most commands share: every failure logged, exactly "STATE_CONFLICT" answered with
// the refresh sentence, everything else with the retry sentence.
constexpr ErrorPolicy shared_policy(std::string_view stage, bool with_operation_id) {
    return ErrorPolicy{.stage = stage,
                       .with_operation_id = with_operation_id,
                       .conflict = CodeMatch::bare,
                       .conflict_sentence = kSharedConflictSentence,
                       .fallback = kSharedRetrySentence};
}

// The shared mapping for commands whose writes a schema trigger can refuse with a sentence (a
// closed project): that "USER:" sentence is answered, the rest as `shared_policy`.
constexpr ErrorPolicy shared_policy_with_sentences(std::string_view stage, bool with_operation_id) {
    ErrorPolicy policy = shared_policy(stage, with_operation_id);
    policy.passes = PassThrough::user_sentence;
    return policy;
}

// Failures answered exactly as the body gives them, never logged.
inline constexpr ErrorPolicy kAnsweredAsGiven{.logged = false, .passes = PassThrough::every_text};

// A failed body: a store error for the row's policy, or a text that is the whole answer
// (already logged where it arose, or never logged: a failed database open, a fixed sentence).
struct CommandFailure {
    CommandFailure(StoreError failure) : error(std::move(failure)) {}

    StoreError error;
    bool answered_as_given = false;
    // The stage label of a body of several steps, instead of the policy's.
    std::string_view stage;
};

inline tl::unexpected<CommandFailure> answer_as_given(StoreError error) {
    CommandFailure failure(std::move(error));
    failure.answered_as_given = true;
    return tl::unexpected(std::move(failure));
}
inline tl::unexpected<CommandFailure> answer_as_given(std::string text) {
    return answer_as_given(StoreError::technical(std::move(text)));
}
inline tl::unexpected<CommandFailure> failed_at(std::string_view stage, StoreError error) {
    CommandFailure failure(std::move(error));
    failure.stage = stage;
    return tl::unexpected(std::move(failure));
}

// The answered sentence of `failure` under `policy`, after its log line.
std::string map_command_error(LocalDatabase& database, const ErrorPolicy& policy,
                              std::optional<std::string_view> operation_id,
                              const CommandFailure& failure);
