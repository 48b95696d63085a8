#pragma once
// Typed records of query rows shared by several store modules, filled by column name.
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
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/database.h"

// Every task of the owner that is not deleted, ordered by id (trash).
struct TrashTaskRow {
    std::string id;
    std::string title;
    std::int64_t version = 0;
    std::optional<std::string> project_id;
    std::optional<std::string> parent_task_id;
    std::optional<std::string> section_id;
};

// A project that is not deleted; `status` is "cancelled" for a cancelled project.
struct ProjectRow {
    std::string status;
    std::optional<std::string> archived_at;
    bool focused = false;
    std::int64_t plan_version = 0;
    std::string id;
    std::string name;
    std::string outcome;
    std::optional<std::string> target_date;
    std::int64_t priority = 0;
    std::int64_t version = 0;
};

// A task of a project, with its schedule, dependencies and plan state.
struct ProjectTaskRow {
    std::string status_reason;
    std::optional<std::string> planned_start;
    std::optional<std::string> planned_end;
    std::vector<std::string> dependencies;
    std::optional<std::string> parent_task_id;
    std::int64_t task_rank = 0;
    bool has_summary_plan = false;
    bool important = false;
    std::string task_id;
    std::string title;
    std::int64_t version = 0;
    std::string created_at;
    std::string status;
    std::optional<std::string> execution_date;
    std::optional<std::string> completion_date;
};

// A record linked to a project or its tasks (AI context).
struct ProjectRecordRow {
    std::string id;
    std::int64_t version = 0;
    std::string title;
    std::string body;
    std::string record_type;
    std::string updated_at;
};

// A task of a project as the AI planning snapshot shows it.
struct ProjectSnapshotTaskRow {
    std::string id;
    std::string title;
    std::string status;
    std::int64_t version = 0;
    std::optional<std::string> parent_task_id;
    std::optional<std::int64_t> estimated_minutes;
    std::string completion_criteria;
    std::string status_reason;
    std::optional<std::string> planned_start;
    std::optional<std::string> planned_end;
    std::optional<std::string> execution_date;
    std::optional<std::string> plan_value;
};

// Every task of the owner, deleted ones included, with its project's name (cultivation).
struct CultivationTaskRow {
    std::string id;
    std::optional<std::string> parent_task_id;
    std::string status;
    std::optional<std::string> deleted_at;
    std::string title;
    std::optional<std::string> project_name;
};

// A task of the inbox.
struct InboxTaskRow {
    bool important = false;
    std::string task_id;
    std::string title;
    std::int64_t version = 0;
    std::string created_at;
};

// One task on one day: a task joined with one of its plan items.
struct PlanItemView {
    std::string status_reason;
    std::optional<std::string> project_status;
    bool important = false;
    std::optional<std::string> deadline;
    std::string task_id;
    std::string plan_id;
    std::string title;
    std::string execution_date;
    std::string created_at;
    std::optional<std::string> project_id;
    std::string status;
    std::int64_t version = 0;
    std::optional<std::string> active_completion_id;
    std::optional<std::string> completion_date;
    std::string source;
    bool is_focus = false;
    std::int64_t focus_rank = 0;
    std::string day_period;
    std::int64_t day_rank = 0;
    std::optional<std::int64_t> estimated_minutes;
};

// A habit that is not deleted.
struct HabitRecord {
    std::string id;
    std::string name;
    std::string start_date;
    std::string trigger_context;
    std::string normal_version;
    std::string minimum_version;
    std::string notes;
    std::optional<std::string> project_id;
    std::int64_t version = 0;
    std::string created_at;
};

// A cultivation reward agreement; `task_ids` is the stored JSON text, not parsed here.
struct RewardAgreementRow {
    std::string id;
    std::string milestone;
    std::string reward;
    std::string status;
    std::string binding_mode;
    std::string task_ids;
    std::optional<std::string> source_application_id;
    std::string created_at;
    std::optional<std::string> unlocked_at;
    std::optional<std::string> claimed_at;
};

// The context row of a project that is not deleted.
struct ProjectContextRow {
    std::int64_t version = 0;
    std::string updated_at;
    std::string definition_of_done;
    std::string blocker_text;
    std::string last_context;
    std::string restart_hint;
    std::string waiting_note;
    std::optional<std::string> review_date;
    std::optional<std::string> next_action_task_id;
    bool next_action_cleared = false;
};

// ---------------------------------------------------------------------------------------------
// Field lists: each record's columns in the record's own order.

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
struct RecordFields;  // one per record below: `static constexpr auto fields = std::tuple{...}`

#define TAVRIN_FIELD(record, name) record_field(#name, &record::name)

template <>
struct RecordFields<TrashTaskRow> {
    static constexpr auto fields = std::tuple{TAVRIN_FIELD(TrashTaskRow, id),
                                              TAVRIN_FIELD(TrashTaskRow, title),
                                              TAVRIN_FIELD(TrashTaskRow, version),
                                              TAVRIN_FIELD(TrashTaskRow, project_id),
                                              TAVRIN_FIELD(TrashTaskRow, parent_task_id),
                                              TAVRIN_FIELD(TrashTaskRow, section_id)};
};

template <>
struct RecordFields<ProjectRow> {
    static constexpr auto fields =
        std::tuple{TAVRIN_FIELD(ProjectRow, status),   TAVRIN_FIELD(ProjectRow, archived_at),
                   TAVRIN_FIELD(ProjectRow, focused),  TAVRIN_FIELD(ProjectRow, plan_version),
                   TAVRIN_FIELD(ProjectRow, id),       TAVRIN_FIELD(ProjectRow, name),
                   TAVRIN_FIELD(ProjectRow, outcome),  TAVRIN_FIELD(ProjectRow, target_date),
                   TAVRIN_FIELD(ProjectRow, priority), TAVRIN_FIELD(ProjectRow, version)};
};

template <>
struct RecordFields<ProjectTaskRow> {
    static constexpr auto fields = std::tuple{TAVRIN_FIELD(ProjectTaskRow, status_reason),
                                              TAVRIN_FIELD(ProjectTaskRow, planned_start),
                                              TAVRIN_FIELD(ProjectTaskRow, planned_end),
                                              TAVRIN_FIELD(ProjectTaskRow, dependencies),
                                              TAVRIN_FIELD(ProjectTaskRow, parent_task_id),
                                              TAVRIN_FIELD(ProjectTaskRow, task_rank),
                                              TAVRIN_FIELD(ProjectTaskRow, has_summary_plan),
                                              TAVRIN_FIELD(ProjectTaskRow, important),
                                              TAVRIN_FIELD(ProjectTaskRow, task_id),
                                              TAVRIN_FIELD(ProjectTaskRow, title),
                                              TAVRIN_FIELD(ProjectTaskRow, version),
                                              TAVRIN_FIELD(ProjectTaskRow, created_at),
                                              TAVRIN_FIELD(ProjectTaskRow, status),
                                              TAVRIN_FIELD(ProjectTaskRow, execution_date),
                                              TAVRIN_FIELD(ProjectTaskRow, completion_date)};
};

template <>
struct RecordFields<ProjectRecordRow> {
    static constexpr auto fields = std::tuple{
        TAVRIN_FIELD(ProjectRecordRow, id),          TAVRIN_FIELD(ProjectRecordRow, version),
        TAVRIN_FIELD(ProjectRecordRow, title),       TAVRIN_FIELD(ProjectRecordRow, body),
        TAVRIN_FIELD(ProjectRecordRow, record_type), TAVRIN_FIELD(ProjectRecordRow, updated_at)};
};

template <>
struct RecordFields<ProjectSnapshotTaskRow> {
    static constexpr auto fields =
        std::tuple{TAVRIN_FIELD(ProjectSnapshotTaskRow, id),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, title),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, status),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, version),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, parent_task_id),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, estimated_minutes),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, completion_criteria),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, status_reason),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, planned_start),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, planned_end),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, execution_date),
                   TAVRIN_FIELD(ProjectSnapshotTaskRow, plan_value)};
};

template <>
struct RecordFields<CultivationTaskRow> {
    static constexpr auto fields = std::tuple{
        TAVRIN_FIELD(CultivationTaskRow, id),     TAVRIN_FIELD(CultivationTaskRow, parent_task_id),
        TAVRIN_FIELD(CultivationTaskRow, status), TAVRIN_FIELD(CultivationTaskRow, deleted_at),
        TAVRIN_FIELD(CultivationTaskRow, title),  TAVRIN_FIELD(CultivationTaskRow, project_name)};
};

template <>
struct RecordFields<InboxTaskRow> {
    static constexpr auto fields =
        std::tuple{TAVRIN_FIELD(InboxTaskRow, important), TAVRIN_FIELD(InboxTaskRow, task_id),
                   TAVRIN_FIELD(InboxTaskRow, title), TAVRIN_FIELD(InboxTaskRow, version),
                   TAVRIN_FIELD(InboxTaskRow, created_at)};
};

template <>
struct RecordFields<PlanItemView> {
    static constexpr auto fields = std::tuple{TAVRIN_FIELD(PlanItemView, status_reason),
                                              TAVRIN_FIELD(PlanItemView, project_status),
                                              TAVRIN_FIELD(PlanItemView, important),
                                              TAVRIN_FIELD(PlanItemView, deadline),
                                              TAVRIN_FIELD(PlanItemView, task_id),
                                              TAVRIN_FIELD(PlanItemView, plan_id),
                                              TAVRIN_FIELD(PlanItemView, title),
                                              TAVRIN_FIELD(PlanItemView, execution_date),
                                              TAVRIN_FIELD(PlanItemView, created_at),
                                              TAVRIN_FIELD(PlanItemView, project_id),
                                              TAVRIN_FIELD(PlanItemView, status),
                                              TAVRIN_FIELD(PlanItemView, version),
                                              TAVRIN_FIELD(PlanItemView, active_completion_id),
                                              TAVRIN_FIELD(PlanItemView, completion_date),
                                              TAVRIN_FIELD(PlanItemView, source),
                                              TAVRIN_FIELD(PlanItemView, is_focus),
                                              TAVRIN_FIELD(PlanItemView, focus_rank),
                                              TAVRIN_FIELD(PlanItemView, day_period),
                                              TAVRIN_FIELD(PlanItemView, day_rank),
                                              TAVRIN_FIELD(PlanItemView, estimated_minutes)};
};

template <>
struct RecordFields<HabitRecord> {
    static constexpr auto fields = std::tuple{TAVRIN_FIELD(HabitRecord, id),
                                              TAVRIN_FIELD(HabitRecord, name),
                                              TAVRIN_FIELD(HabitRecord, start_date),
                                              TAVRIN_FIELD(HabitRecord, trigger_context),
                                              TAVRIN_FIELD(HabitRecord, normal_version),
                                              TAVRIN_FIELD(HabitRecord, minimum_version),
                                              TAVRIN_FIELD(HabitRecord, notes),
                                              TAVRIN_FIELD(HabitRecord, project_id),
                                              TAVRIN_FIELD(HabitRecord, version),
                                              TAVRIN_FIELD(HabitRecord, created_at)};
};

template <>
struct RecordFields<RewardAgreementRow> {
    static constexpr auto fields =
        std::tuple{TAVRIN_FIELD(RewardAgreementRow, id),
                   TAVRIN_FIELD(RewardAgreementRow, milestone),
                   TAVRIN_FIELD(RewardAgreementRow, reward),
                   TAVRIN_FIELD(RewardAgreementRow, status),
                   TAVRIN_FIELD(RewardAgreementRow, binding_mode),
                   TAVRIN_FIELD(RewardAgreementRow, task_ids),
                   TAVRIN_FIELD(RewardAgreementRow, source_application_id),
                   TAVRIN_FIELD(RewardAgreementRow, created_at),
                   TAVRIN_FIELD(RewardAgreementRow, unlocked_at),
                   TAVRIN_FIELD(RewardAgreementRow, claimed_at)};
};

template <>
struct RecordFields<ProjectContextRow> {
    static constexpr auto fields = std::tuple{TAVRIN_FIELD(ProjectContextRow, version),
                                              TAVRIN_FIELD(ProjectContextRow, updated_at),
                                              TAVRIN_FIELD(ProjectContextRow, definition_of_done),
                                              TAVRIN_FIELD(ProjectContextRow, blocker_text),
                                              TAVRIN_FIELD(ProjectContextRow, last_context),
                                              TAVRIN_FIELD(ProjectContextRow, restart_hint),
                                              TAVRIN_FIELD(ProjectContextRow, waiting_note),
                                              TAVRIN_FIELD(ProjectContextRow, review_date),
                                              TAVRIN_FIELD(ProjectContextRow, next_action_task_id),
                                              TAVRIN_FIELD(ProjectContextRow, next_action_cleared)};
};

#undef TAVRIN_FIELD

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

// Steps through every row of `statement` into records, in row order; any failure returns no list.
template <class Record>
StoreResult<std::vector<Record>> read_records(Statement& statement) {
    auto indexes = record_columns<Record>(statement);
    if (!indexes) return tl::unexpected(indexes.error());
    std::vector<Record> records;
    for (;;) {
        auto row = statement.step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return records;
        auto record = read_record<Record>(statement, *indexes);
        if (!record) return tl::unexpected(record.error());
        records.push_back(std::move(*record));
    }
}

// The rows a deletion concerns: those whose id is chosen and those whose parent is, in list order
// (the chosen tasks and their direct children; grandchildren are not picked).
std::vector<TrashTaskRow> trash_selection(const std::vector<TrashTaskRow>& rows,
                                          const std::set<std::string>& chosen_ids);
