-- Task details: notes, completion criteria, importance, a deadline with its time zone and a
-- default estimate.
ALTER TABLE tasks ADD COLUMN notes TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN completion_criteria TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN important INTEGER NOT NULL DEFAULT 0 CHECK (important IN (0, 1));
ALTER TABLE tasks ADD COLUMN deadline TEXT;
-- A deadline and its time zone are set together or not at all.
ALTER TABLE tasks ADD COLUMN deadline_time_zone TEXT
  CHECK ((deadline IS NULL) = (deadline_time_zone IS NULL));
ALTER TABLE tasks ADD COLUMN default_estimated_minutes INTEGER
  CHECK (default_estimated_minutes IS NULL OR default_estimated_minutes BETWEEN 1 AND 1440);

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
    'task_details_saved'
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
    'save_task_details'
  )),
  payload TEXT NOT NULL CHECK (json_valid(payload)),
  created_at TEXT NOT NULL,
  FOREIGN KEY (owner_id) REFERENCES local_profile(owner_id),
  FOREIGN KEY (device_id) REFERENCES local_profile(device_id)
);
INSERT INTO sync_outbox SELECT * FROM old_sync_outbox ORDER BY rowid;
DROP TABLE old_sync_outbox;
