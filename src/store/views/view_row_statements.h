#pragma once
// The four statements that read the workspace as view rows (JSON objects built by the
// database), and the compiler that narrows the task statement to the rows a desktop query can
// match. The compiler emits only SQL fragments written here, chosen by (field, operator) and by
// the query's shape; every value is a bound parameter.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/store_error.h"
#include "store/views/view_payloads.h"

// One bound value of a compiled statement, after the owner (parameter 1).
using SqlValue = std::variant<std::string, std::int64_t>;

struct CompiledStatement {
    std::string sql;
    std::vector<SqlValue> values;
};

// Owner only; every row of that kind that a query can see.
extern const std::string_view kTaskRowsSql;
extern const std::string_view kProjectRowsSql;
extern const std::string_view kRecordRowsSql;
extern const std::string_view kHabitRowsSql;

// The task statement with a WHERE clause that keeps every task the desktop query can match
// (archived, project, status and the condition groups; the free text is left to the exact test).
// A condition outside the permitted table fails instead of compiling.
StoreResult<CompiledStatement> compile_task_statement(const ViewQuery& query);
