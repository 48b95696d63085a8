#pragma once
// Fixed facts of the entity kinds shared by the export and the conversion of incoming entities.
//
// The member maps are (data member, native column) pairs in the order they are applied: the
// export copies each column into its member, the conversion copies each present member into its
// column. Side tables that feed a kind's data (a project's context, a record's weekly review, a
// habit check's entry) have their pairs here as well.
#include <array>
#include <string_view>

#include "store/entity_identity/json_fields.h"

// The zone that stands in for the workspace time zone when no settings row exists.
inline constexpr const char* kDefaultEntityZone = "Asia/Hong_Kong";

// The kinds whose entities are rows of `records`.
inline bool is_record_family(std::string_view kind) {
    return kind == "record" || kind == "review" || kind == "strategy" || kind == "decision";
}

inline constexpr std::array<MemberPair, 14> kTaskPairs = {{
    {"title", "title"},
    {"status", "status"},
    {"notes", "notes"},
    {"completedAt", "completed_at"},
    {"completionCriteria", "completion_criteria"},
    {"estimatedMinutes", "default_estimated_minutes"},
    {"projectId", "project_id"},
    {"sectionId", "section_id"},
    {"parentId", "parent_task_id"},
    {"waitingFor", "waiting_for"},
    {"waitingReason", "waiting_note"},
    {"sourceCaptureId", "source_capture_id"},
    {"recurrenceId", "recurrence_template_id"},
    {"originalDate", "occurrence_key"},
}};
// A task's dates: entity data carries the calendar date, the row the stored time value.
inline constexpr std::array<MemberPair, 3> kTaskDatePairs = {{
    {"startDate", "plan_value"},
    {"dueDate", "deadline_value"},
    {"followUpDate", "follow_up_value"},
}};
inline constexpr std::array<MemberPair, 2> kCapturePairs = {
    {{"rawText", "raw_text"}, {"state", "state"}}};
inline constexpr std::array<MemberPair, 4> kProjectPairs = {{{"title", "name"},
                                                             {"outcome", "outcome"},
                                                             {"dueDate", "target_date"},
                                                             {"archivedAt", "archived_at"}}};
inline constexpr std::array<MemberPair, 5> kProjectContextPairs = {{
    {"completionCriteria", "definition_of_done"},
    {"blocker", "blocker_text"},
    {"reviewDate", "review_date"},
    {"nextActionId", "next_action_task_id"},
    {"recoveryNote", "restart_hint"},
}};
inline constexpr std::array<MemberPair, 2> kSectionPairs = {
    {{"title", "name"}, {"projectId", "project_id"}}};
inline constexpr std::array<MemberPair, 4> kRecurrencePairs = {{{"title", "title"},
                                                                {"projectId", "project_id"},
                                                                {"startDate", "start_date"},
                                                                {"timeZone", "time_zone"}}};
inline constexpr std::array<MemberPair, 4> kRecordPairs = {
    {{"title", "title"},
     {"body", "body"},
     {"type", "record_type"},
     {"sourceCaptureId", "source_capture_id"}}};
inline constexpr std::array<MemberPair, 6> kReviewPairs = {{
    {"periodStart", "period_start"},
    {"periodEnd", "period_end"},
    {"achievements", "achievements"},
    {"blockers", "blockers"},
    {"stopPause", "stop_pause"},
    {"nextFocus", "next_focus"},
}};
inline constexpr std::array<MemberPair, 7> kHabitPairs = {{
    {"title", "name"},
    {"notes", "notes"},
    {"projectId", "project_id"},
    {"startDate", "start_date"},
    {"trigger", "trigger_context"},
    {"normalVersion", "normal_version"},
    {"minimumVersion", "minimum_version"},
}};
inline constexpr std::array<MemberPair, 1> kViewPairs = {{{"title", "name"}}};
inline constexpr std::array<MemberPair, 1> kSettingsPairs = {{{"timeZone", "time_zone"}}};
inline constexpr std::array<MemberPair, 6> kHabitCheckPairs = {{
    {"habitId", "habit_id"},
    {"date", "local_date"},
    {"status", "status"},
    {"note", "note"},
    {"timeZone", "timezone"},
    {"recordedAt", "occurred_at"},
}};
