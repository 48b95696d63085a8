#pragma once
// Triggers kept beside the versioned schema. Two checks of the migrations predate the trash and
// count every child row, so a task whose subtasks are all in the trash could take no
// dependency and leave its project for no other. A trashed task is frozen and cannot leave its
// parent, so the check itself counts only live children here: the open step, after the
// migrator, puts each trigger below in place of the migration's trigger of the same name unless
// the file already holds exactly this text. The names, and so the schema's description, stay
// those of the migrations; a backup carries the triggers and a restored copy gains them on its
// next open.
#include <array>
#include <string_view>

#include "store/database.h"

struct AuxiliaryTrigger {
    std::string_view name;
    std::string_view sql;  // the CREATE TRIGGER statement, as SQLite keeps it
};

inline constexpr std::array kAuxiliaryTriggers{
    // Dependencies join two leaf tasks of one project and never close a loop; a task whose
    // children are all in the trash is a leaf.
    AuxiliaryTrigger{
        "dependency_guard",
        "CREATE TRIGGER dependency_guard BEFORE INSERT ON task_dependencies\n"
        "BEGIN\n"
        "  SELECT RAISE(ABORT, 'Invalid dependency project')\n"
        "  WHERE NOT EXISTS (SELECT 1 FROM tasks AS dependent JOIN tasks AS predecessor\n"
        "                    ON predecessor.id = NEW.predecessor_id\n"
        "                   AND predecessor.owner_id = NEW.owner_id\n"
        "                   AND predecessor.project_id = dependent.project_id\n"
        "                    WHERE dependent.id = NEW.task_id\n"
        "                      AND dependent.owner_id = NEW.owner_id\n"
        "                      AND dependent.project_id IS NOT NULL);\n"
        "  SELECT RAISE(ABORT, 'Dependency requires leaves')\n"
        "  WHERE EXISTS (SELECT 1 FROM tasks\n"
        "                WHERE owner_id = NEW.owner_id\n"
        "                  AND parent_task_id IN (NEW.task_id, NEW.predecessor_id)\n"
        "                  AND deleted_at IS NULL);\n"
        "  SELECT RAISE(ABORT, 'Dependency cycle')\n"
        "  WHERE EXISTS (WITH RECURSIVE reachable(id) AS (\n"
        "                  SELECT predecessor_id FROM task_dependencies\n"
        "                  WHERE owner_id = NEW.owner_id AND task_id = NEW.predecessor_id\n"
        "                  UNION\n"
        "                  SELECT dependency.predecessor_id\n"
        "                  FROM task_dependencies AS dependency JOIN reachable\n"
        "                    ON dependency.owner_id = NEW.owner_id AND dependency.task_id = "
        "reachable.id)\n"
        "                SELECT 1 FROM reachable WHERE id = NEW.task_id);\n"
        "END"},
    // A subtask lives under a live parent of its own project, and a parent's live children
    // follow it; a trashed child keeps the project it was deleted from.
    AuxiliaryTrigger{
        "parent_update",
        "CREATE TRIGGER parent_update BEFORE UPDATE OF parent_task_id, owner_id, project_id ON "
        "tasks\n"
        "BEGIN\n"
        "  SELECT RAISE(ABORT, 'Invalid parent reference')\n"
        "  WHERE NEW.parent_task_id IS NOT NULL\n"
        "    AND (NEW.parent_task_id = NEW.id\n"
        "         OR NOT EXISTS (SELECT 1 FROM tasks AS parent\n"
        "                        WHERE parent.id = NEW.parent_task_id\n"
        "                          AND parent.owner_id = NEW.owner_id\n"
        "                          AND parent.project_id IS NEW.project_id\n"
        "                          AND parent.deleted_at IS NULL));\n"
        "  SELECT RAISE(ABORT, 'Parent cycle')\n"
        "  WHERE NEW.parent_task_id IS NOT NULL\n"
        "    AND EXISTS (WITH RECURSIVE ancestors(id) AS (\n"
        "                  SELECT NEW.parent_task_id\n"
        "                  UNION\n"
        "                  SELECT task.parent_task_id FROM tasks AS task JOIN ancestors ON "
        "task.id = ancestors.id\n"
        "                  WHERE task.parent_task_id IS NOT NULL)\n"
        "                SELECT 1 FROM ancestors WHERE id = NEW.id);\n"
        "  SELECT RAISE(ABORT, 'Child project mismatch')\n"
        "  WHERE EXISTS (SELECT 1 FROM tasks AS child\n"
        "                WHERE child.owner_id = OLD.owner_id\n"
        "                  AND child.parent_task_id = OLD.id\n"
        "                  AND child.deleted_at IS NULL\n"
        "                  AND (child.owner_id IS NOT NEW.owner_id OR child.project_id IS NOT "
        "NEW.project_id));\n"
        "END"},
};

// Puts every auxiliary trigger that the file does not hold as listed in place, in one
// transaction.
StoreResult<void> ensure_auxiliary_triggers(Database& database);
