#pragma once
// The mirrored native tables with the kind of their entities, in export order. Every table name
// that comes from sync data is used only when it equals one of these names byte for byte; the
// export, the batch and the row readers take their table names from here and nowhere else.
#include <algorithm>
#include <array>
#include <string_view>

inline constexpr const char* kUnknownNativeTable = "未知原生数据表";

struct NativeTable {
    std::string_view table;
    std::string_view kind;
};

inline constexpr std::string_view kDesktopRowKind = "desktop_row";

inline constexpr std::array<NativeTable, 34> kNativeTables = {{
    {"captures", "capture"},
    {"projects", "project"},
    {"sections", "section"},
    {"recurrence_templates", "recurrence"},
    {"tasks", "task"},
    {"records", "record"},
    {"habits", "habit"},
    {"saved_views", "view"},
    {"workspace_settings", "settings"},
    {"labels", kDesktopRowKind},
    {"daily_plan_items", kDesktopRowKind},
    {"execution_records", kDesktopRowKind},
    {"task_labels", kDesktopRowKind},
    {"day_preferences", kDesktopRowKind},
    {"day_notes", kDesktopRowKind},
    {"project_schedules", kDesktopRowKind},
    {"task_dependencies", kDesktopRowKind},
    {"record_links", kDesktopRowKind},
    {"resolutions", kDesktopRowKind},
    {"project_context", kDesktopRowKind},
    {"habit_schedules", kDesktopRowKind},
    {"habit_entries", kDesktopRowKind},
    {"habit_daily_plans", kDesktopRowKind},
    {"recurrence_rules", kDesktopRowKind},
    {"weekly_reviews", kDesktopRowKind},
    {"review_settings", kDesktopRowKind},
    {"trash_settings", kDesktopRowKind},
    {"trash_batches", kDesktopRowKind},
    {"deletion_tombstones", kDesktopRowKind},
    {"domain_events", kDesktopRowKind},
    {"project_events", kDesktopRowKind},
    {"day_events", kDesktopRowKind},
    {"content_events", kDesktopRowKind},
    {"habit_events", kDesktopRowKind},
}};

// Whether `table` is one of the catalogue's names, byte for byte.
inline bool is_native_table(std::string_view table) {
    return std::any_of(kNativeTables.begin(), kNativeTables.end(),
                       [&](const NativeTable& entry) { return entry.table == table; });
}
