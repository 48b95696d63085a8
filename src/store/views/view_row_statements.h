#pragma once
// The four statements that read the workspace as view rows, each with the row member every
// selected column becomes, and the compiler that narrows the task statement to the rows a
// desktop query can match. The compiler emits only SQL fragments written here, chosen by (field,
// operator) and by the query's shape; every value is a bound parameter.
#include <cstdint>
#include <span>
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

// How a selected column becomes a member of the row object.
enum class As : unsigned char {
    text,     // a string, or null
    integer,  // an integer, or null
    boolean,  // 0/1 as false/true
    json,     // stored JSON text (a time value, a list of ids) as its value, or null
};

struct RowColumn {
    std::string_view key;
    As as;
};

// A statement bound to the owner as ?1 that selects the columns of its row, in order.
struct RowStatement {
    std::string_view sql;
    std::span<const RowColumn> columns;
};

// Every row of that kind that a query can see.
extern const RowStatement kTaskRows;
extern const RowStatement kProjectRows;
extern const RowStatement kRecordRows;
extern const RowStatement kHabitRows;

// The task statement with a WHERE clause that keeps every task the desktop query can match
// (archived, project, status and the condition groups; the free text is left to the exact test).
// A condition outside the permitted table fails instead of compiling.
StoreResult<CompiledStatement> compile_task_statement(const ViewQuery& query);
