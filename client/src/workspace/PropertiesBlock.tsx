// The properties block of the task panels: the task editor's property fields for one task, on
// the workspace the panel read through the personal-task client, each change saved at once with
// that client's edit change, which sends every other current property with it.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { personalListErrorText } from "../core/errors";
import type { PersonalRead, PersonalTaskClient } from "../personal/personalClient";
import { draftOfTask, TIME_FIELDS, timesOf, type PropertyDraft, type TimeDraft, type TimeField } from "./editor";
import { PropertyFields } from "./PropertyFields";
import "./workspace.css";

interface BlockState {
  /** The read the draft was edited on; with a newer read the draft is the task as read. */
  from: PersonalRead | null;
  draft: PropertyDraft | null;
  saving: boolean;
  error: string | null;
}

type BlockAction =
  | { type: "draft"; from: PersonalRead | null; draft: PropertyDraft | null }
  | { type: "saving"; on: boolean }
  | { type: "error"; text: string | null };

function blockReducer(state: BlockState, action: BlockAction): BlockState {
  switch (action.type) {
    case "draft":
      return { ...state, from: action.from, draft: action.draft };
    case "saving":
      return { ...state, saving: action.on };
    case "error":
      return { ...state, error: action.text };
  }
}

/** The block's one closed line: the priority, the times set, the labels and the waiting texts. */
function summaryOf(draft: PropertyDraft, read: PersonalRead): string {
  const names = new Map(((read.work.labels as { id: string; name: string }[] | undefined) ?? []).map((l) => [l.id, l.name]));
  const parts = [`P${draft.priority}`];
  for (const { key, label } of TIME_FIELDS) {
    const value = draft[key];
    if (value.kind === "date" && value.date !== "") parts.push(`${label} ${value.date}`);
    if (value.kind === "instant" && value.local !== "") parts.push(`${label} ${value.local.replace("T", " ")}`);
  }
  for (const id of draft.labels) parts.push(`#${names.get(id) ?? id}`);
  if (draft.waitingFor !== "" || draft.waitingNote !== "") {
    parts.push(`等待 ${draft.waitingFor || "未指定对象"}：${draft.waitingNote || "未填写说明"}`);
  }
  return parts.join(" · ");
}

export interface PropertiesSource {
  read: PersonalRead | null;
  client: PersonalTaskClient;
  reread(): Promise<PersonalRead | null>;
}

export interface PropertiesBlockProps {
  taskId: string;
  /** The task's version as the panel shows it: the workspace is read again when it moves. */
  version: number;
  /** The panel holds edits of its own or is saving: the block waits. */
  disabled: boolean;
  source: PropertiesSource;
  /** A property was saved; the task's version moved. */
  onSaved(): void;
}

export function PropertiesBlock({ taskId, version, disabled, source, onSaved }: PropertiesBlockProps) {
  const [state, dispatch] = useReducer(blockReducer, { from: null, draft: null, saving: false, error: null });
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const { read } = source;
  const task = read?.work.tasks.find((candidate) => candidate.id === taskId);
  const stale = read !== null && task !== undefined && task.version !== version;
  const reread = source.reread;
  useEffect(() => {
    if (stale) void reread();
  }, [stale, reread]);
  if (read === null || task === undefined) return null;
  const base = draftOfTask(task);
  const draft = state.from === read && state.draft !== null ? state.draft : base;
  const storedZone = read.work.settings?.[0]?.timeZone;
  const zone = typeof storedZone === "string" && storedZone !== "" ? storedZone : read.fallbackZone;

  const save = (next: PropertyDraft) => {
    dispatch({ type: "draft", from: read, draft: next });
    let times;
    try {
      times = timesOf(next, base, task, zone);
    } catch {
      // A time still being filled in (its kind chosen, its value not yet) waits for its value.
      return;
    }
    dispatch({ type: "saving", on: true });
    dispatch({ type: "error", text: null });
    const change = {
      kind: "edit" as const,
      ...times,
      priority: next.priority,
      labels: next.labels,
      waitingFor: next.waitingFor,
      waitingNote: next.waitingNote,
    };
    source.client.change(read, taskId, change).then(
      () => {
        if (!alive.current) return;
        dispatch({ type: "saving", on: false });
        onSaved();
        void reread();
      },
      (failure) => {
        if (!alive.current) return;
        dispatch({ type: "saving", on: false });
        dispatch({ type: "error", text: personalListErrorText(failure) });
      },
    );
  };
  const onTime = (field: TimeField, change: Partial<TimeDraft>) => save({ ...draft, [field]: { ...draft[field], ...change } });
  const onLabel = (id: string, on: boolean) =>
    save({ ...draft, labels: on ? [...draft.labels.filter((other) => other !== id), id] : draft.labels.filter((other) => other !== id) });

  return (
    <details class="task-properties" aria-label="属性">
      <summary>{summaryOf(draft, read)}</summary>
      <PropertyFields
        draft={draft}
        work={read.work}
        disabled={disabled || state.saving || stale}
        commitTextOnBlur
        onEdit={(change) => save({ ...draft, ...change })}
        onTime={onTime}
        onLabel={onLabel}
      />
      {state.error !== null ? <p role="alert">{state.error}</p> : null}
    </details>
  );
}
