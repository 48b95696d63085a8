// The recurring-task screens' client: the recurrence snapshot with its template and rule records
// read into typed views, the projects of the workspace snapshot, the edit preview and the write.
import { invokeCommand, type SnapshotProject } from "../core/commands";
import type {
  RecurrenceAction,
  RecurrenceCommand,
  RecurrenceEditEffect,
  RecurrenceFutureTask,
} from "../core/generated/commandTypes";
import { isPlainObject } from "../lib/json";

export type { RecurrenceAction, RecurrenceCommand, RecurrenceEditEffect, RecurrenceFutureTask };
export type EditAction = Extract<RecurrenceAction, { type: "edit" }>;

export interface TemplateView {
  id: string;
  title: string;
  projectId: string | null;
  startDate: string;
  timeZone: string;
  intervalDays: number;
  weekdays: number[];
  enabled: boolean;
  expandedThrough: string | null;
  version: number;
}

export interface RuleView {
  effectiveDate: string;
  title: string;
  intervalDays: number;
  weekdays: number[];
  timeZone: string;
}

export interface TemplateEntry {
  template: TemplateView;
  rules: RuleView[];
  futureTasks: RecurrenceFutureTask[];
  through: string;
  remaining: number;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const count = (value: unknown): number => (typeof value === "number" ? value : 0);

/** The weekday list of a stored JSON text such as "[3,1]"; anything else is no weekdays. */
export function parseWeekdays(value: unknown): number[] {
  let list: unknown = value;
  if (typeof value === "string") {
    try {
      list = JSON.parse(value);
    } catch {
      return [];
    }
  }
  return Array.isArray(list) ? list.filter((day): day is number => Number.isInteger(day)) : [];
}

function templateView(value: unknown): TemplateView {
  const row = isPlainObject(value) ? value : {};
  return {
    id: text(row.id),
    title: text(row.title),
    projectId: typeof row.projectId === "string" ? row.projectId : null,
    startDate: text(row.startDate),
    timeZone: text(row.timeZone),
    intervalDays: count(row.intervalDays) || 1,
    weekdays: parseWeekdays(row.weekdays),
    // The core writes the flag as a boolean or as the stored integer.
    enabled: row.enabled === true || row.enabled === 1,
    expandedThrough: typeof row.expandedThrough === "string" ? row.expandedThrough : null,
    version: count(row.version),
  };
}

function ruleView(value: unknown): RuleView {
  const row = isPlainObject(value) ? value : {};
  return {
    effectiveDate: text(row.effectiveDate),
    title: text(row.title),
    intervalDays: count(row.intervalDays) || 1,
    weekdays: parseWeekdays(row.weekdays),
    timeZone: text(row.timeZone),
  };
}

export async function readTemplates(): Promise<TemplateEntry[]> {
  const snapshot = await invokeCommand("recurrence_snapshot", {});
  return (snapshot?.templates ?? []).map((entry) => ({
    template: templateView(entry.template),
    rules: (entry.rules ?? []).map(ruleView),
    futureTasks: entry.futureTasks ?? [],
    through: entry.through,
    remaining: entry.remaining,
  }));
}

/** What the panel reads of the workspace: the projects and the workspace zone. */
export interface WorkspaceFacts {
  projects: SnapshotProject[];
  /** The first settings row's zone, "UTC" without one. */
  zone: string;
}

export async function readWorkspaceFacts(): Promise<WorkspaceFacts> {
  const snapshot = await invokeCommand("productivity_snapshot", {});
  return {
    projects: snapshot?.projects ?? [],
    zone: snapshot?.settings?.[0]?.timeZone || "UTC",
  };
}

export async function previewEdit(action: EditAction): Promise<RecurrenceEditEffect[]> {
  const preview = await invokeCommand("recurrence_edit_preview", { action });
  return preview?.effects ?? [];
}

export async function sendRecurrence(command: RecurrenceCommand): Promise<void> {
  await invokeCommand("recurrence_command", { command });
}
