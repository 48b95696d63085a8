-- The rule history of recurrence templates: one rule per template and date from which it applies.
CREATE TABLE recurrence_rules (
    template_id TEXT NOT NULL REFERENCES recurrence_templates (id),
    effective_date TEXT NOT NULL,
    title TEXT NOT NULL,
    interval_days INTEGER NOT NULL,
    weekdays TEXT NOT NULL,
    time_zone TEXT NOT NULL,
    anchor_date TEXT NOT NULL,
    PRIMARY KEY (template_id, effective_date)
);

-- Every existing template keeps its rule from its first date on, anchored there.
INSERT INTO recurrence_rules
    (template_id, effective_date, title, interval_days, weekdays, time_zone, anchor_date)
SELECT id, start_date, title, interval_days, weekdays, time_zone, start_date
FROM recurrence_templates;
