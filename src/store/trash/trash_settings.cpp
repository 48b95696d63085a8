#include "store/trash/trash_settings.h"

#include "store/database.h"

namespace {

constexpr std::int64_t kMinRecoveryDays = 1;
constexpr std::int64_t kMaxRecoveryDays = 3650;

constexpr std::string_view kSettingsSelect =
    "SELECT recovery_days,version FROM trash_settings WHERE owner_id=?";
constexpr std::string_view kSettingsUpsert =
    "INSERT INTO trash_settings(owner_id,recovery_days,version) VALUES(?,?,1) "
    "ON CONFLICT(owner_id) DO UPDATE SET recovery_days=excluded.recovery_days,"
    "version=trash_settings.version+1";

}  // namespace

const payload::RecordDesc& TrashSettingsView::record_desc() {
    using R = TrashSettingsView;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::recovery_days>("recoveryDays"),
        payload::field<&R::version>("version"),
    };
    static const auto desc = payload::closed_record("TrashSettingsView", fields);
    return desc;
}

StoreResult<TrashSettingsView> read_trash_settings(Connection& connection,
                                                   std::string_view owner_id) {
    auto select = TRY(connection.prepare(kSettingsSelect));
    select.bind_all(owner_id);
    TrashSettingsView settings;
    if (TRY(select.step())) {
        settings.recovery_days = TRY(select.integer(0));
        settings.version = TRY(select.integer(1));
    }
    return settings;
}

StoreResult<void> save_trash_settings(Connection& connection, std::string_view owner_id,
                                      const TrashSettings& settings) {
    if (settings.recovery_days < kMinRecoveryDays || settings.recovery_days > kMaxRecoveryDays) {
        return fail(StoreError::user("恢复窗口须为1至3650天的整数"));
    }
    const TrashSettingsView stored = TRY(read_trash_settings(connection, owner_id));
    if (stored.version != settings.expected_version) return fail(StoreError::state_conflict());
    return run_statement(connection, kSettingsUpsert, owner_id, settings.recovery_days);
}
