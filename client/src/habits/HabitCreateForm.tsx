// The form that creates a habit. Its id is made when the form opens, so a retry after an
// unconfirmed save repeats the same habit.
import { useState } from "preact/hooks";
import { draftChanged, useUnsavedInput } from "../core/closeGuard";
import type { SnapshotProject } from "../core/commands";
import { Field, ProjectChoice } from "../recurrence/RuleFields";
import type { CreateAction } from "./habitsClient";
import { FrequencyFields, type FrequencyValue } from "./FrequencyFields";
import { INDEPENDENT_TEXT } from "./model";

interface CreateDraft extends FrequencyValue {
  id: string;
  name: string;
  startDate: string;
  triggerContext: string;
  normalVersion: string;
  minimumVersion: string;
  notes: string;
  /** Empty: an independent habit. */
  projectId: string;
}

export const createDayLabel = (day: number) => (day === 7 ? "周日" : `周${day}`);

export function createAction(draft: CreateDraft): CreateAction {
  return {
    type: "create",
    id: draft.id,
    name: draft.name,
    startDate: draft.startDate,
    frequency: draft.frequency,
    weekdays: draft.frequency === "weekdays" ? draft.weekdays : [],
    weeklyTarget: draft.frequency === "weekly" ? draft.weeklyTarget : 1,
    triggerContext: draft.triggerContext,
    normalVersion: draft.normalVersion,
    minimumVersion: draft.minimumVersion,
    notes: draft.notes,
    projectId: draft.projectId === "" ? null : draft.projectId,
  };
}

export interface HabitCreateFormProps {
  startDate: string;
  projects: SnapshotProject[];
  busy: boolean;
  /** Sends the action; true once saved, which closes the form. */
  save(action: CreateAction): Promise<boolean>;
  onClose(): void;
}

export function HabitCreateForm({ startDate, projects, busy, save, onClose }: HabitCreateFormProps) {
  const [opened] = useState<CreateDraft>(() => ({
    id: crypto.randomUUID(),
    name: "",
    startDate,
    frequency: "daily",
    weekdays: [1],
    weeklyTarget: 3,
    triggerContext: "",
    normalVersion: "",
    minimumVersion: "",
    notes: "",
    projectId: "",
  }));
  const [draft, setDraft] = useState<CreateDraft>(opened);
  useUnsavedInput(draftChanged(opened, draft));
  const change = (part: Partial<CreateDraft>) => setDraft((current) => ({ ...current, ...part }));
  const noDays = draft.frequency === "weekdays" && draft.weekdays.length === 0;
  return (
    <form
      class="habit-create"
      aria-label="创建习惯"
      onSubmit={(event) => {
        event.preventDefault();
        if (draft.name.trim() === "" || draft.startDate === "" || noDays) return;
        void save(createAction(draft)).then((saved) => saved && onClose());
      }}
    >
      <label class="work-field">
        <span class="work-field-caption">习惯名称</span>
        <input
          aria-label="习惯名称"
          required
          maxLength={500}
          value={draft.name}
          onInput={(event) => change({ name: event.currentTarget.value })}
        />
      </label>
      <Field label="开始日期" type="date" value={draft.startDate} onValue={(value) => change({ startDate: value })} />
      <FrequencyFields
        frequency={draft.frequency}
        weekdays={draft.weekdays}
        weeklyTarget={draft.weeklyTarget}
        dayLabel={createDayLabel}
        daysCaption="适用星期"
        targetLabel="每周目标"
        onChange={change}
      />
      <Field label="触发情境" value={draft.triggerContext} onValue={(value) => change({ triggerContext: value })} />
      <Field label="正常版本" value={draft.normalVersion} onValue={(value) => change({ normalVersion: value })} />
      <Field label="最低版本" value={draft.minimumVersion} onValue={(value) => change({ minimumVersion: value })} />
      <label class="work-field">
        <span class="work-field-caption">说明</span>
        <textarea aria-label="说明" rows={3} value={draft.notes} onInput={(event) => change({ notes: event.currentTarget.value })} />
      </label>
      <ProjectChoice
        label="关联项目"
        none={INDEPENDENT_TEXT}
        projects={projects}
        value={draft.projectId}
        onValue={(value) => change({ projectId: value })}
      />
      <button type="submit" disabled={busy || noDays}>
        保存习惯
      </button>
    </form>
  );
}
