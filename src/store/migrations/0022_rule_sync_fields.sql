-- The full interval (up to 3650 days) beside the capped one, the rule's in-force flag, and the time
-- zone of habit schedules.
ALTER TABLE recurrence_templates ADD COLUMN interval_days_extended INTEGER
    CHECK (interval_days_extended BETWEEN 1 AND 3650);
ALTER TABLE recurrence_rules ADD COLUMN interval_days_extended INTEGER
    CHECK (interval_days_extended BETWEEN 1 AND 3650);
ALTER TABLE recurrence_rules ADD COLUMN active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1));
ALTER TABLE habit_schedules ADD COLUMN time_zone TEXT;

-- Existing schedules take their owner's workspace zone, or Asia/Hong_Kong without one. The update
-- passes through the overlap trigger like any other.
UPDATE habit_schedules SET time_zone = coalesce(
    (SELECT settings.time_zone
     FROM habits JOIN workspace_settings AS settings ON settings.owner_id = habits.owner_id
     WHERE habits.id = habit_schedules.habit_id),
    'Asia/Hong_Kong');
