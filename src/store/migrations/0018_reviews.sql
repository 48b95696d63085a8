-- The periodic project check's settings, and structured weekly reviews whose record body is fixed.
CREATE TABLE review_settings (
    owner_id TEXT PRIMARY KEY REFERENCES local_profile (owner_id),
    stale_days INTEGER NOT NULL CHECK (stale_days BETWEEN 1 AND 365),
    version INTEGER NOT NULL DEFAULT 0
);

-- Written by position: keep the column order.
CREATE TABLE weekly_reviews (
    record_id TEXT PRIMARY KEY REFERENCES records (id),
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    achievements TEXT NOT NULL,
    blockers TEXT NOT NULL,
    stop_pause TEXT NOT NULL,
    next_focus TEXT NOT NULL
);

-- A structured review's record must stay a review whose body is built from its fields; writers store
-- the fields first and then the rebuilt body.
CREATE TRIGGER protect_weekly_review
BEFORE UPDATE OF body, record_type ON records
WHEN EXISTS (SELECT 1 FROM weekly_reviews WHERE record_id = OLD.id)
    AND (NEW.record_type IS NOT 'review'
        OR NEW.body IS NOT (
            SELECT '期间：' || period_start || ' — ' || period_end
                || char(10, 10) || '推进成果' || char(10) || achievements
                || char(10, 10) || '阻塞' || char(10) || blockers
                || char(10, 10) || '停止 / 暂停' || char(10) || stop_pause
                || char(10, 10) || '下周重点' || char(10) || next_focus
            FROM weekly_reviews WHERE record_id = OLD.id))
BEGIN
    SELECT RAISE(ABORT, 'Edit structured weekly review in review view');
END;
