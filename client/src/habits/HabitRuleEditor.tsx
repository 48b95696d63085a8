// One habit's rule editor: the rule history, and a form that previews a paused, resumed or
// changed rule from tomorrow or next Monday before it is confirmed. The card mounts it anew
// whenever the habit's version changes, so it always starts from the latest rule.
import { useState } from "preact/hooks";
import { draftChanged, useUnsavedInput } from "../core/closeGuard";
import { FrequencyFields, type FrequencyValue } from "./FrequencyFields";
import type { HabitSnapshotRow, RuleAction } from "./habitsClient";
import {
  effectiveDate,
  historyLines,
  latestRule,
  previewText,
  weekdaysOf,
  type EffectiveChoice,
  type Frequency,
} from "./model";

interface RuleDraft extends FrequencyValue {
  paused: boolean;
  effective: EffectiveChoice;
}

function startingDraft(row: HabitSnapshotRow): RuleDraft {
  const rule = latestRule(row.rules);
  if (rule === null) return { frequency: "daily", weekdays: [], weeklyTarget: 1, paused: false, effective: "tomorrow" };
  return {
    frequency: rule.frequency as Frequency,
    weekdays: weekdaysOf(rule),
    weeklyTarget: rule.weeklyTarget,
    paused: rule.paused,
    effective: "tomorrow",
  };
}

export interface HabitRuleEditorProps {
  row: HabitSnapshotRow;
  today: string;
  timeZone: string;
  busy: boolean;
  /** Sends the action; true once saved, which closes the form. */
  save(action: RuleAction): Promise<boolean>;
}

export function HabitRuleEditor({ row, today, timeZone, busy, save }: HabitRuleEditorProps) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState(() => startingDraft(row));
  const [preview, setPreview] = useState<RuleAction | null>(null);
  useUnsavedInput(open && draftChanged(startingDraft(row), draft));
  const change = (part: Partial<RuleDraft>) => setDraft((current) => ({ ...current, ...part }));
  const latest = latestRule(row.rules);
  const scheduled = latest !== null && latest.effectiveFrom > today ? latest.effectiveFrom : null;
  const noDays = draft.frequency === "weekdays" && draft.weekdays.length === 0;

  const makePreview = () =>
    setPreview({
      type: "rule",
      id: row.habit.id,
      expectedVersion: row.habit.version,
      effectiveFrom: effectiveDate(today, draft.effective),
      timeZone,
      frequency: draft.frequency,
      weekdays: draft.frequency === "weekdays" ? draft.weekdays : [],
      weeklyTarget: draft.weeklyTarget,
      paused: draft.paused,
      confirmed: true,
    });

  return (
    <div class="habit-rule-editor">
      <details>
        <summary>规则历史与生效区间</summary>
        <ul>
          {historyLines(row.rules).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      </details>
      {scheduled !== null ? (
        <p class="work-note">已安排 {scheduled} 生效的规则，生效后可再次调整。</p>
      ) : (
        <button
          type="button"
          disabled={busy}
          onClick={() => {
            setOpen(!open);
            setPreview(null);
          }}
        >
          暂停、恢复或变更规则
        </button>
      )}
      {scheduled === null && open && (
        <div class="habit-rule-form">
          <fieldset disabled={busy || preview !== null}>
            <legend>新规则</legend>
            <label class="work-field">
              <span class="work-field-caption">执行状态</span>
              <select
                aria-label="执行状态"
                value={draft.paused ? "paused" : "active"}
                onChange={(event) => change({ paused: event.currentTarget.value === "paused" })}
              >
                <option value="active">执行 / 恢复</option>
                <option value="paused">暂停</option>
              </select>
            </label>
            <FrequencyFields
              frequency={draft.frequency}
              weekdays={draft.weekdays}
              weeklyTarget={draft.weeklyTarget}
              dayLabel={(day) => `周${day}`}
              targetLabel="周目标"
              onChange={change}
            />
            <label class="work-field">
              <span class="work-field-caption">生效日期</span>
              <select
                aria-label="生效日期"
                value={draft.effective}
                onChange={(event) => change({ effective: event.currentTarget.value as EffectiveChoice })}
              >
                <option value="tomorrow">次日</option>
                <option value="nextWeek">下周一</option>
              </select>
            </label>
            <button type="button" disabled={noDays} onClick={makePreview}>
              预览变更
            </button>
          </fieldset>
          {preview !== null && (
            <div class="work-preview">
              <p>{previewText(preview)}</p>
              <div class="work-dialog-buttons">
                <button
                  type="button"
                  disabled={busy}
                  onClick={() =>
                    void save(preview).then((saved) => {
                      if (!saved) return;
                      setOpen(false);
                      setPreview(null);
                    })
                  }
                >
                  确认规则变更
                </button>
                <button type="button" disabled={busy} onClick={() => setPreview(null)}>
                  返回修改
                </button>
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
