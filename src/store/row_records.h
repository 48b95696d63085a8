#pragma once
// The field-list reader: typed records of query rows, filled by column name. Each row type
// lives beside its feature and declares its columns, in the record's own order:
//   template <> struct RecordFields<InboxTaskRow> {
//       static constexpr auto fields = std::tuple{record_field("task_id", &InboxTaskRow::task_id)};
//   };
//
// Reading a field (Statement's strict reads): the column must exist; NULL gives "" / 0 / false
// and an absent optional, and fails for a list of texts; otherwise the storage class must fit
// (text for text and lists, integer for integers and booleans), text must be UTF-8, a boolean is
// any non-zero integer, and a list of texts is a JSON array of strings. One failed field fails
// the whole result: `read_records` returns no partial list.
//
// Column names are resolved once per statement, then every row is read by index:
//   auto rows = read_records<PlanItemView>(*statement);
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/database.h"

// ---------------------------------------------------------------------------------------------
// Field lists

template <class Record, class Value>
struct RecordField {
    const char* column;
    Value Record::*member;
};

template <class Record, class Value>
constexpr RecordField<Record, Value> record_field(const char* column, Value Record::*member) {
    return {column, member};
}

template <class Record>
struct RecordFields;  // one per record: `static constexpr auto fields = std::tuple{...}`

// ---------------------------------------------------------------------------------------------
// Reading

namespace row_records_detail {

inline StoreResult<void> read_value(const Statement& s, int i, std::string& out) {
    auto v = s.text_view(i);
    if (!v) return tl::unexpected(v.error());
    if (*v) out.assign(**v);
    return {};
}
inline StoreResult<void> read_value(const Statement& s, int i, std::int64_t& out) {
    auto v = s.integer(i);
    if (!v) return tl::unexpected(v.error());
    out = *v;
    return {};
}
inline StoreResult<void> read_value(const Statement& s, int i, bool& out) {
    auto v = s.boolean(i);
    if (!v) return tl::unexpected(v.error());
    out = *v;
    return {};
}
inline StoreResult<void> read_value(const Statement& s, int i, std::optional<std::string>& out) {
    auto v = s.text_view(i);
    if (!v) return tl::unexpected(v.error());
    if (*v) out.emplace(**v);
    return {};
}
inline StoreResult<void> read_value(const Statement& s, int i, std::optional<std::int64_t>& out) {
    auto v = s.optional_integer(i);
    if (!v) return tl::unexpected(v.error());
    out = *v;
    return {};
}
inline StoreResult<void> read_value(const Statement& s, int i, std::vector<std::string>& out) {
    auto v = s.text_list(i);
    if (!v) return tl::unexpected(v.error());
    out = std::move(*v);
    return {};
}

template <class Record>
constexpr std::size_t field_count = std::tuple_size_v<decltype(RecordFields<Record>::fields)>;

}  // namespace row_records_detail

// The column index of each field of `Record` in `statement`, resolved once; a missing column fails.
template <class Record>
StoreResult<std::array<int, row_records_detail::field_count<Record>>> record_columns(
    const Statement& statement) {
    std::array<int, row_records_detail::field_count<Record>> indexes{};
    std::optional<StoreError> failure;
    std::size_t k = 0;
    std::apply(
        [&](const auto&... field) {
            ((failure ? void() : [&] {
                 auto index = statement.require_column(field.column);
                 if (index) indexes[k++] = *index;
                 else failure = index.error();
             }()),
             ...);
        },
        RecordFields<Record>::fields);
    if (failure) return tl::unexpected(*failure);
    return indexes;
}

// The record of the statement's current row, given the indexes of `record_columns`.
template <class Record>
StoreResult<Record> read_record(
    const Statement& statement,
    const std::array<int, row_records_detail::field_count<Record>>& indexes) {
    Record record;
    std::optional<StoreError> failure;
    std::size_t k = 0;
    std::apply(
        [&](const auto&... field) {
            ((failure ? void() : [&] {
                 auto read = row_records_detail::read_value(statement, indexes[k++],
                                                            record.*(field.member));
                 if (!read) failure = read.error();
             }()),
             ...);
        },
        RecordFields<Record>::fields);
    if (failure) return tl::unexpected(*failure);
    return record;
}

// The record of the statement's current row, resolving the columns for this one row.
template <class Record>
StoreResult<Record> read_record(const Statement& statement) {
    auto indexes = record_columns<Record>(statement);
    if (!indexes) return tl::unexpected(indexes.error());
    return read_record<Record>(statement, *indexes);
}

// Steps through every row of `statement`, handing each row's record to `use` in row order as
// it is read; the first failure ends the walk.
template <class Record, class Use>
StoreResult<void> for_each_record(Statement& statement, Use&& use) {
    auto indexes = record_columns<Record>(statement);
    if (!indexes) return tl::unexpected(indexes.error());
    for (;;) {
        auto row = statement.step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
        auto record = read_record<Record>(statement, *indexes);
        if (!record) return tl::unexpected(record.error());
        use(std::move(*record));
    }
}

// Steps through every row of `statement` into records, in row order; any failure returns no list.
template <class Record>
StoreResult<std::vector<Record>> read_records(Statement& statement) {
    std::vector<Record> records;
    auto read = for_each_record<Record>(statement,
                                        [&](Record&& record) { records.push_back(std::move(record)); });
    if (!read) return tl::unexpected(read.error());
    return records;
}
