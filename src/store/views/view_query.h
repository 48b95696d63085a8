#pragma once
// The store operation of `view_query`: read the workspace as view rows, keep the rows the query
// matches (desktop form, or the mobile client's filter when the query carries one), order them,
// label each with its group, and warn about references to deleted projects and labels.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "payload/json_text.h"
#include "store/store_error.h"
#include "store/views/view_payloads.h"

struct OpenDatabase;

struct ViewQueryResult {
    std::vector<payload::JsonText> rows;  // each row object as its answer text
    std::vector<std::string> warnings;
    std::string today;
    std::string time_zone;
    static const payload::RecordDesc& record_desc();
    // The rows' texts with a separator each, and room for the rest.
    std::size_t text_size_hint() const;
};

// How the task rows are read: narrowed by the query's conditions compiled into the statement,
// or every row (the plain form the compiled one must always agree with).
enum class TaskRead : unsigned char { compiled, every_row };

// The whole answer in one read job, "now" from the core's clock. Fails with a validation text,
// "USER:工作空间时区无效", or a read failure.
StoreResult<ViewQueryResult> query_view(OpenDatabase& database, const ViewQuery& query,
                                        TaskRead read = TaskRead::compiled);

// One condition against one task row, with the call's local date and zone.
bool evaluate_view_condition(const nlohmann::json& row, const ViewCondition& condition,
                             std::string_view today, std::string_view zone);

// One row against the mobile client's filter (a JSON object).
bool match_mobile_filter(const nlohmann::json& row, const nlohmann::json& filter,
                         std::string_view today, std::string_view zone);
