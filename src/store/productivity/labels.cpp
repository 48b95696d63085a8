#include "store/productivity/labels.h"

#include <sqlite3.h>

#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"
#include "store/text_chars.h"

namespace {

constexpr std::size_t kNameLimit = 100;

constexpr std::string_view kLabelVersion = "SELECT version FROM labels WHERE id=?1 AND owner_id=?2";
// The update is limited to the owner's row: an id held by another owner changes nothing, which
// the caller refuses.
constexpr std::string_view kUpsertLabel =
    "INSERT INTO labels(id,owner_id,name) VALUES(?,?,?) ON CONFLICT(id) DO UPDATE SET "
    "name=excluded.name,version=labels.version+1 WHERE labels.owner_id=excluded.owner_id";

}  // namespace

StoreResult<void> save_label(Connection& connection, std::string_view owner_id,
                             const ProductivityLabel& label) {
    TRY(check_char_limit(label.name, kNameLimit));
    const std::string_view name = trim_unicode_white_space(label.name);
    if (name.empty()) return fail(StoreError::user("请输入标签名称"));
    TRY(check_row_version(connection, kLabelVersion, label.id, owner_id, label.expected_version));
    TRY(run_statement(connection, kUpsertLabel, label.id, owner_id, name));
    if (sqlite3_changes(connection.raw()) != 1) return fail(StoreError::state_conflict());
    return {};
}
