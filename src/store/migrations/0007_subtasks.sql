-- Subtasks: a task may hang under a parent task of the same owner and project.
ALTER TABLE tasks ADD COLUMN parent_task_id TEXT;
ALTER TABLE tasks ADD COLUMN task_rank INTEGER NOT NULL DEFAULT 0 CHECK (task_rank >= 0);
-- A plan item becomes a summary record when its task is split into subtasks.
ALTER TABLE daily_plan_items ADD COLUMN is_summary INTEGER NOT NULL DEFAULT 0
  CHECK (is_summary IN (0, 1));

CREATE INDEX task_parent ON tasks(owner_id, parent_task_id);

-- The parent must exist for the same owner and in the same project.
CREATE TRIGGER parent_insert BEFORE INSERT ON tasks
WHEN NEW.parent_task_id IS NOT NULL
  AND (NEW.parent_task_id = NEW.id
       OR NOT EXISTS (SELECT 1 FROM tasks AS parent
                      WHERE parent.id = NEW.parent_task_id
                        AND parent.owner_id = NEW.owner_id
                        AND parent.project_id = NEW.project_id))
BEGIN
  SELECT RAISE(ABORT, 'Invalid parent reference');
END;

-- A re-parent or a move checks the new parent, walks the chain of parents above it for the
-- task itself, and keeps every child in the task's project.
CREATE TRIGGER parent_update BEFORE UPDATE OF parent_task_id, owner_id, project_id ON tasks
BEGIN
  SELECT RAISE(ABORT, 'Invalid parent reference')
  WHERE NEW.parent_task_id IS NOT NULL
    AND (NEW.parent_task_id = NEW.id
         OR NOT EXISTS (SELECT 1 FROM tasks AS parent
                        WHERE parent.id = NEW.parent_task_id
                          AND parent.owner_id = NEW.owner_id
                          AND parent.project_id = NEW.project_id));
  SELECT RAISE(ABORT, 'Parent cycle')
  WHERE NEW.parent_task_id IS NOT NULL
    AND EXISTS (WITH RECURSIVE ancestors(id) AS (
                  SELECT NEW.parent_task_id
                  UNION
                  SELECT task.parent_task_id FROM tasks AS task JOIN ancestors ON task.id = ancestors.id
                  WHERE task.parent_task_id IS NOT NULL)
                SELECT 1 FROM ancestors WHERE id = NEW.id);
  SELECT RAISE(ABORT, 'Child project mismatch')
  WHERE EXISTS (SELECT 1 FROM tasks AS child
                WHERE child.owner_id = OLD.owner_id
                  AND child.parent_task_id = OLD.id
                  AND (child.owner_id IS NOT NEW.owner_id OR child.project_id IS NOT NEW.project_id));
END;

-- Trashed children count too: they still name the parent.
CREATE TRIGGER parent_delete BEFORE DELETE ON tasks
WHEN EXISTS (SELECT 1 FROM tasks WHERE owner_id = OLD.owner_id AND parent_task_id = OLD.id)
BEGIN
  SELECT RAISE(ABORT, 'Parent still has children');
END;

ALTER TABLE domain_events RENAME TO old_domain_events;
CREATE TABLE domain_events (
  id TEXT NOT NULL PRIMARY KEY,
  owner_id TEXT NOT NULL,
  task_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN (
    'task_captured',
    'task_completed', 'task_completion_undone',
    'task_edited', 'task_edit_undone',
    'plan_updated', 'inbox_captured', 'task_scheduled',
    'project_task_created', 'task_project_changed',
    'task_details_saved',
    'subtask_created', 'task_split'
  )),
  occurred_at TEXT NOT NULL,
  payload TEXT NOT NULL CHECK (json_valid(payload)),
  FOREIGN KEY (owner_id, task_id) REFERENCES tasks(owner_id, id)
);
INSERT INTO domain_events SELECT * FROM old_domain_events ORDER BY rowid;
DROP TABLE old_domain_events;
CREATE INDEX history_by_task ON domain_events(owner_id, task_id);

ALTER TABLE sync_outbox RENAME TO old_sync_outbox;
CREATE TABLE sync_outbox (
  operation_id TEXT NOT NULL PRIMARY KEY,
  owner_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  protocol_version INTEGER NOT NULL CHECK (protocol_version = 1),
  kind TEXT NOT NULL CHECK (kind IN (
    'capture_task',
    'complete_task', 'undo_completion',
    'edit_task',
    'update_plan', 'set_capacity', 'capture_inbox', 'schedule_task',
    'save_project', 'add_project_tasks', 'assign_project',
    'save_task_details',
    'add_subtasks'
  )),
  payload TEXT NOT NULL CHECK (json_valid(payload)),
  created_at TEXT NOT NULL,
  FOREIGN KEY (owner_id) REFERENCES local_profile(owner_id),
  FOREIGN KEY (device_id) REFERENCES local_profile(device_id)
);
INSERT INTO sync_outbox SELECT * FROM old_sync_outbox ORDER BY rowid;
DROP TABLE old_sync_outbox;
