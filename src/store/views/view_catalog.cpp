#include "store/views/view_catalog.h"

#include <string>

#include "store/database.h"
#include "store/open_database.h"
#include "store/productivity/label_rows.h"
#include "store/views/view_rows.h"

using payload::field;

const payload::RecordDesc& PresetView::record_desc() {
    using R = PresetView;
    static const payload::FieldDesc fields[] = {field<&R::name>("name"), field<&R::query>("query")};
    static const auto desc = payload::closed_record("PresetView", fields);
    return desc;
}

const payload::RecordDesc& ViewCatalog::record_desc() {
    using R = ViewCatalog;
    static const payload::FieldDesc fields[] = {
        field<&R::views>("views"), field<&R::projects>("projects"), field<&R::labels>("labels"),
        field<&R::presets>("presets")};
    static const auto desc = payload::closed_record("ViewCatalog", fields);
    return desc;
}

namespace {

constexpr std::string_view kViews =
    "SELECT id,name,query_json,is_followed,version FROM saved_views WHERE owner_id=? AND "
    "deleted_at IS NULL ORDER BY is_followed DESC,name,id";
constexpr std::string_view kProjects =
    "SELECT id,name FROM projects WHERE owner_id=? AND deleted_at IS NULL ORDER BY name";
constexpr std::string_view kLabels = "SELECT id,name FROM labels WHERE owner_id=? ORDER BY name";

StoreResult<std::vector<nlohmann::json>> read_views(Connection& connection,
                                                    std::string_view owner_id) {
    auto select = TRY(connection.prepare(kViews));
    select.bind_all(owner_id);
    std::vector<SavedViewRow> rows;
    while (TRY(select.step())) {
        rows.push_back(SavedViewRow{TRY(select.text(0)), TRY(select.text(1)), TRY(select.text(2)),
                                    TRY(select.boolean(3)), TRY(select.integer(4))});
    }
    return saved_view_json(std::move(rows));
}

// The {id, name} pairs the query editor offers as choices.
StoreResult<std::vector<nlohmann::json>> read_names(Connection& connection, std::string_view sql,
                                                    std::string_view owner_id) {
    auto select = TRY(connection.prepare(sql));
    select.bind_all(owner_id);
    std::vector<LabelRow> rows;
    while (TRY(select.step())) rows.push_back(LabelRow{TRY(select.text(0)), TRY(select.text(1))});
    return label_json(std::move(rows));
}

ViewCondition condition(std::string_view field, std::string_view op, std::string_view value = {}) {
    return ViewCondition{std::string(field), std::string(op), std::string(value)};
}

// Every value is text, "true" and "15" included.
std::vector<PresetView> smart_views() {
    const auto focus = [](std::string_view status) {
        return std::vector<ViewCondition>{
            condition("nextAction", "eq", "true"), condition("status", "eq", status),
            condition("unblocked", "eq", "true"), condition("projectActive", "eq", "true")};
    };
    std::vector<PresetView> presets;
    presets.push_back(build_preset_view(
        "未安排独立任务", {{condition("independent", "eq", "true"), condition("plan", "empty"),
                            condition("status", "eq", "todo")}}));
    presets.push_back(build_preset_view("集中推进", {focus("todo"), focus("in_progress")}));
    presets.push_back(build_preset_view(
        "零碎处理", {{condition("estimate", "lte", "15"), condition("status", "eq", "todo"),
                      condition("unblocked", "eq", "true")}}));
    presets.push_back(build_preset_view(
        "等待跟进", {{condition("status", "eq", "waiting"), condition("followUp", "due")}}));
    presets.push_back(build_preset_view("本周期限", {{condition("deadline", "thisWeek")}}));
    return presets;
}

}  // namespace

PresetView build_preset_view(std::string_view name,
                             std::vector<std::vector<ViewCondition>> groups) {
    PresetView preset;
    preset.name = std::string(name);
    preset.query.entity_type = "task";
    preset.query.groups = std::move(groups);
    preset.query.sort = "priority";
    preset.query.group_by = "project";
    return preset;
}

StoreResult<ViewCatalog> read_view_catalog(Connection& connection, std::string_view owner_id) {
    ViewCatalog catalog;
    catalog.views = TRY(read_views(connection, owner_id));
    catalog.projects = TRY(read_names(connection, kProjects, owner_id));
    catalog.labels = TRY(read_names(connection, kLabels, owner_id));
    catalog.presets = smart_views();
    return catalog;
}

StoreResult<ViewCatalog> list_view_catalog(OpenDatabase& database) {
    return with_connection(*database.pool, [&](Connection& connection) {
        return read_view_catalog(connection, database.owner_id);
    });
}
