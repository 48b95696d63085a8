// Test fixtures of the workspace view: snapshot rows, a desktop shell that answers from a
// workspace the test can change between reads, the view's props and its dependencies.
import { vi } from "vitest";
import { act } from "preact/test-utils";
import type { DayScreenProps } from "../frame/screens";
import { PersonalTaskClient } from "../personal/personalClient";
import { flush } from "./render";
import { installFakeShell, type FakeShell } from "./fakeShell";
import { WorkspaceSends } from "../workspace/sends";
import type { WorkspaceDeps } from "../workspace/useWorkspaceView";

/** 10:00 on 6 January 2026 in Shanghai. */
export const NOW = Date.parse("2026-01-06T02:00:00.000Z");
export const TODAY = "2026-01-06";
export const ZONE = "Asia/Shanghai";

export function task(id: string, over: Record<string, unknown> = {}) {
  return {
    id,
    title: `任务${id}`,
    notes: "",
    completionCriteria: "",
    projectId: null,
    parentId: null,
    sectionId: null,
    rawStatus: "todo",
    waiting: false,
    statusReason: "",
    status: "todo",
    version: 1,
    plan: null,
    deadline: null,
    followUp: null,
    priority: 4,
    important: 0,
    waitingFor: "",
    waitingNote: "",
    completedAt: null,
    createdAt: "2026-01-01T00:00:00.000Z",
    rank: 0,
    labels: [] as string[],
    ...over,
  };
}

export function project(id: string, name: string, over: Record<string, unknown> = {}) {
  return { id, name, status: "active", archivedAt: null, version: 1, createdAt: "2026-01-01T00:00:00Z", ...over };
}

export interface Workspace {
  settings: { timeZone: string; version: number }[];
  tasks: ReturnType<typeof task>[];
  projects: ReturnType<typeof project>[];
  sections: { id: string; projectId: string; name: string; rank: number; version: number }[];
  labels: { id: string; name: string; version: number }[];
  days: unknown[];
  legacyPlans: unknown[];
  events: unknown[];
  migrationReport: string;
}

export function workspace(over: Partial<Workspace> = {}): Workspace {
  return {
    settings: [{ timeZone: ZONE, version: 1 }],
    tasks: [],
    projects: [],
    sections: [],
    labels: [],
    days: [],
    legacyPlans: [],
    events: [],
    migrationReport: "",
    ...over,
  };
}

/** A desktop shell whose snapshot answers the current `holder.work`; every send succeeds. */
export function workShell(holder: { work: Workspace }): FakeShell {
  const shell = installFakeShell();
  shell.always("prepare_daily_tasks", { ok: null });
  shell.always("account_status", { ok: { baseUrl: "https://h", expiresAt: null, user: null } });
  shell.always("productivity_snapshot", () => structuredClone(holder.work));
  shell.always("trash_snapshot", { ok: { entries: [] } });
  shell.always("list_day", { ok: [] });
  shell.always("content_snapshot", { ok: { captures: [], records: [], tasks: [], contexts: [], events: [], resolutions: [] } });
  shell.always("productivity_command", { ok: null });
  return shell;
}

export function viewDeps(): WorkspaceDeps {
  let n = 0;
  const clock = { now: () => NOW, newId: () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}` };
  return { ...clock, client: new PersonalTaskClient(), sends: new WorkspaceSends(clock) };
}

export function hostProps(over: Partial<DayScreenProps> = {}): DayScreenProps {
  return {
    revision: 0,
    today: TODAY,
    chosenDate: null,
    initialTab: "all",
    initialProjectId: null,
    initialReviewId: null,
    searchCounter: 0,
    onTimeZone: vi.fn(),
    onShowDay: vi.fn(),
    onSelectTask: vi.fn(),
    onSelectHabit: vi.fn(),
    onChanged: vi.fn(),
    ...over,
  };
}

export const snapshotReads = (shell: FakeShell) => shell.callsOf("productivity_snapshot").length;

export function sentActions(shell: FakeShell): Record<string, unknown>[] {
  return shell.callsOf("productivity_command").map((call) => (call.args.command as { action: Record<string, unknown> }).action);
}

export function rowOf(root: ParentNode, title: string): HTMLElement {
  const row = [...root.querySelectorAll<HTMLElement>(".work-row")].find(
    (element) => element.querySelector(".work-row-title")?.textContent === title,
  );
  if (!row) throw new Error(`no row ${title}`);
  return row;
}

export async function typeInto(element: Element | null | undefined, value: string, event = "input"): Promise<void> {
  if (!element) throw new Error("field missing");
  await act(async () => {
    (element as HTMLInputElement).value = value;
    element.dispatchEvent(new Event(event, { bubbles: true }));
  });
  await flush();
}

export async function chooseStatus(root: ParentNode, title: string, status: string): Promise<void> {
  await typeInto(rowOf(root, title).querySelector("select"), status, "change");
}

export async function press(target: Element, key: string, init: KeyboardEventInit = {}): Promise<void> {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  });
  await flush();
}
