/*
 * Turns a command's failure into the text the page gets, and logs it where the policy asks. The
 * checks run in a fixed order and the first one that answers wins, so moving one changes both
 * texts and logging. Whatever returns above the log step leaves no entry from here.
 */
#include "app/error_mapping.h"

#include "store/database.h"
#include "store/storage_log.h"

namespace {

bool matches(const StoreError& error, std::string_view code, CodeMatch match) {
    switch (match) {
        case CodeMatch::none:
            return false;
        case CodeMatch::bare:
            return error.is_bare(code);
        case CodeMatch::with_detail:
            return error.has_code(code);
    }
    // Reached only by a value outside the enumerators, which counts as no match.
    return false;
}

// When several entries match, the first in the policy's order wins. The result points into the
// policy's list; null means no entry matched.
const OwnCode* own_code_of(const ErrorPolicy& policy, const StoreError& error) {
    for (const OwnCode& own : policy.own_codes) {
        if (matches(error, own.code, own.match)) return &own;
    }
    return nullptr;
}

}  // namespace

std::string map_command_error(LocalDatabase& database, const ErrorPolicy& policy,
                              std::optional<std::string_view> operation_id,
                              const CommandFailure& failure) {
    const StoreError& error = failure.error;
    if (failure.answered_as_given) return error.text();
    const OwnCode* own = own_code_of(policy, error);
    // An unlogged own code answers at once. A logged one is held until after the log step, where a
    // pass-through rule or the busy sentence can still come before it.
    if (own && !own->logged) return std::string(own->sentence);
    if (policy.passes == PassThrough::user_sentence_unlogged && error.is_user()) {
        return std::string(error.sentence());
    }
    if (policy.logged) {
        // A stage set by the body wins: a failed rollover is logged as "daily-rollover", whatever
        // the row's stage is.
        const std::string_view stage = failure.stage.empty() ? policy.stage : failure.stage;
        // The log receives the full error text, even when the page gets a fixed sentence.
        log_storage_error(database, stage, policy.with_operation_id ? operation_id : std::nullopt,
                          error.text());
    }
    if (policy.passes == PassThrough::every_text) return error.text();
    // A wait for the connection that ran out says so, not what a failed write would suggest.
    if (error.text() == kConnectionWaitTimedOut) return std::string(kDatabaseBusySentence);
    if (policy.passes == PassThrough::ai_code && error.text().starts_with("AI_")) {
        return error.text();
    }
    if (policy.passes == PassThrough::user_sentence && error.is_user()) {
        return std::string(error.sentence());
    }
    if (own) return std::string(own->sentence);
    // With CodeMatch::none as the policy's conflict setting, a state conflict ends at the
    // fallback.
    if (matches(error, StoreError::kStateConflict, policy.conflict)) {
        return std::string(policy.conflict_sentence);
    }
    return std::string(policy.fallback);
}
