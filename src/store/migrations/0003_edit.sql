-- The journal and outbox kinds of task edits and their undo.
ALTER TABLE domain_events RENAME TO old_domain_events;
CREATE TABLE domain_events (
    id TEXT NOT NULL PRIMARY KEY,
    owner_id TEXT NOT NULL,
    task_id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('task_captured', 'task_completed', 'task_completion_undone',
                                       'task_edited', 'task_edit_undone')),
    occurred_at TEXT NOT NULL,
    payload TEXT NOT NULL CHECK (json_valid(payload)),
    FOREIGN KEY (owner_id, task_id) REFERENCES tasks (owner_id, id)
);
INSERT INTO domain_events SELECT * FROM old_domain_events;
DROP TABLE old_domain_events;
CREATE INDEX history_by_task ON domain_events (owner_id, task_id);

ALTER TABLE sync_outbox RENAME TO old_sync_outbox;
CREATE TABLE sync_outbox (
    operation_id TEXT NOT NULL PRIMARY KEY,
    owner_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    protocol_version INTEGER NOT NULL CHECK (protocol_version = 1),
    kind TEXT NOT NULL CHECK (kind IN ('capture_task', 'complete_task', 'undo_completion',
                                       'edit_task')),
    payload TEXT NOT NULL CHECK (json_valid(payload)),
    created_at TEXT NOT NULL,
    FOREIGN KEY (owner_id) REFERENCES local_profile (owner_id),
    FOREIGN KEY (device_id) REFERENCES local_profile (device_id)
);
INSERT INTO sync_outbox SELECT * FROM old_sync_outbox;
DROP TABLE old_sync_outbox;
