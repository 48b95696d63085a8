#include "store/entities/entity_task_writes.h"

StoreResult<void> apply_capture_and_task_writes(Connection&, std::string_view, const Entity&) {
    return {};
}
