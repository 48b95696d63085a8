// The page's only way to the core: a named command with one argument object. The type table
// below fixes, for every command, its argument keys and record types and the answer the page
// reads, so every call site and every reader of an answer is checked by the compiler. The table
// is the one hand-written part; the records it names are those the core declares.
import { desktopBridge } from "./bridge";
import { asFailure, refusal } from "./failure";
import { trackCommand } from "./busy";

// ---- the type table: records ----

/** A payload record the page builds without a type of its own yet: object or array form. */
export type PayloadRecord = Record<string, unknown> | unknown[];

type NoArgs = Record<string, never>;

export interface LoginArgs {
  mode: "login" | "register";
  baseUrl: string;
  email: string;
  password: string;
  displayName: string;
  caPem: string;
}

export interface AccountUser {
  id: string;
  email: string;
  displayName: string;
}

export interface AccountStatus {
  baseUrl: string;
  expiresAt: string | null;
  user: AccountUser | null;
}

export interface ReleaseEntry {
  url: string;
  sha256?: string;
}

export interface ReleaseRecord {
  version: string;
  minimumVersion: string;
  notes: string | null;
  publishedAt?: string | null;
  windows?: ReleaseEntry | null;
  android?: ReleaseEntry | null;
}

export interface ReleaseCheck {
  current: string;
  release: ReleaseRecord | null;
}

export interface ProjectSummary {
  id: string;
  name: string;
  outcome: string | null;
  status: string;
  archivedAt: string | null;
  [member: string]: unknown;
}

export interface SyncStatus {
  state?: string;
  message?: string;
  entityPending?: number;
  entityConflicts?: number;
  entityCursor?: number;
  lastSuccess?: string | null;
  [member: string]: unknown;
}

/** One day row: a task with one of its plan items. */
export interface PlanItemView {
  statusReason: string;
  projectStatus: string | null;
  important: boolean;
  deadline: string | null;
  taskId: string;
  planId: string;
  title: string;
  executionDate: string;
  createdAt: string;
  projectId: string | null;
  status: string;
  version: number;
  activeCompletionId: string | null;
  completionDate: string | null;
  source: string;
  isFocus?: boolean;
  focusRank?: number;
  dayPeriod?: string;
  dayRank?: number;
  estimatedMinutes?: number | null;
}

export interface InboxItemView {
  important: boolean;
  taskId: string;
  title: string;
  version: number;
  createdAt: string;
}

export interface CaptureCommand {
  operationId: string;
  taskId: string;
  planId: string;
  title: string;
  executionDate: string;
  timeZone: string;
  occurredAt: string;
}

export interface CompletionCommand {
  operationId: string;
  taskId: string;
  planId: string;
  action: "complete" | "undo";
  expectedVersion: number;
  completionId: string | null;
  executionDate: string;
  timeZone: string;
  occurredAt: string;
}

export interface PlanChange {
  taskId: string;
  planId: string;
  expectedVersion: number;
  isFocus: boolean;
  estimatedMinutes: number | null;
  focusRank: number;
  dayPeriod?: string;
  dayRank?: number;
}

export interface HabitPlanChange {
  habitId: string;
  expectedVersion: number | null;
  dayPeriod: string;
  dayRank: number;
}

export interface PlanCommand {
  operationId: string;
  date: string;
  occurredAt: string;
  changes: PlanChange[];
  habitChanges?: HabitPlanChange[];
}

export interface CapacityCommand {
  operationId: string;
  date: string;
  occurredAt: string;
  expectedVersion: number;
  minutes: number | null;
}

export interface CapacitySummary {
  capacityMinutes: number | null;
  capacityVersion: number;
  estimatedMinutes: number;
  unknownCount: number;
}

export interface InboxCommand {
  operationId: string;
  taskId: string;
  title: string;
  occurredAt: string;
}

export interface ScheduleCommand {
  operationId: string;
  taskId: string;
  planId: string;
  expectedVersion: number;
  executionDate: string;
  timeZone: string;
  occurredAt: string;
}

/** A stored time value as the snapshot carries it: a calendar date, or an instant with its zone. */
export type SnapshotTimeValue =
  | { kind: "date"; date: string }
  | { kind: "instant"; atUtc: string; displayTimezone?: string };

export interface SnapshotTask {
  id: string;
  title: string;
  projectId: string | null;
  parentId: string | null;
  status: string;
  version: number;
  plan: SnapshotTimeValue | null;
  deadline: SnapshotTimeValue | null;
  followUp: SnapshotTimeValue | null;
  priority: number | null;
  important: number | boolean;
  createdAt: string;
  [member: string]: unknown;
}

export interface SnapshotProject {
  id: string;
  name: string;
  status: string;
  archivedAt: string | null;
  [member: string]: unknown;
}

export interface SnapshotDay {
  date: string;
  focusIds: unknown;
  [member: string]: unknown;
}

/** The parts of the workspace snapshot that the page reads. */
export interface ProductivitySnapshot {
  settings: { timeZone: string; version: number }[];
  tasks: SnapshotTask[];
  projects: SnapshotProject[];
  days: SnapshotDay[];
  [member: string]: unknown;
}

// ---- the type table: argument keys per command ----

export interface CommandArgs {
  account_status: NoArgs;
  account_logout: NoArgs;
  account_restart: NoArgs;
  app_release_check: NoArgs;
  content_snapshot: NoArgs;
  lan_entity_conflicts: NoArgs;
  lan_entity_snapshot: NoArgs;
  lan_sync_status: NoArgs;
  list_inbox: NoArgs;
  list_projects: NoArgs;
  productivity_snapshot: NoArgs;
  read_theme_color: NoArgs;
  recurrence_snapshot: NoArgs;
  review_snapshot: NoArgs;
  trash_snapshot: NoArgs;
  view_snapshot: NoArgs;

  accept_suggestion: { command: ScheduleCommand };
  add_project_tasks: { command: PayloadRecord };
  add_subtasks: { command: PayloadRecord };
  ai_apply: { command: PayloadRecord };
  assign_project: { command: PayloadRecord };
  capture_inbox: { command: InboxCommand };
  capture_task: { command: CaptureCommand };
  capture_task_on_date: { command: CaptureCommand };
  change_completion: { command: CompletionCommand };
  edit_task: { command: PayloadRecord };
  habit_command: { command: PayloadRecord };
  productivity_command: { command: PayloadRecord };
  project_workspace: { command: PayloadRecord };
  recurrence_command: { command: PayloadRecord };
  review_command: { command: PayloadRecord };
  save_project: { command: PayloadRecord };
  save_task_details: { command: PayloadRecord };
  schedule_task: { command: ScheduleCommand };
  set_capacity: { command: CapacityCommand };
  trash_command: { command: PayloadRecord };
  update_plan: { command: PlanCommand };

  day_load: { date: string };
  habit_snapshot: { date: string };
  list_day: { date: string };
  project_tasks: { projectId: string };
  task_details: { taskId: string };
  view_query: { query: PayloadRecord };
  recurrence_edit_preview: { action: PayloadRecord };
  ai_gateway_request: { request: PayloadRecord };
  account_authenticate: { login: LoginArgs };
  account_change_password: { change: { currentPassword: string; newPassword: string } };
  save_theme_color: { color: string };
  app_release_open: { url: string };
  ai_receipt: { operationId: string };
  ai_undo: { operationId: string; applyOperationId: string };
  prepare_daily_tasks: { timeZone: string };
  lan_entity_edit: { operationId: string; entity: unknown; expected: unknown };
  lan_entity_resolve: {
    operationId: string;
    resolutionId: string;
    decision: "local" | "remote" | "merge";
    token: string;
    merged?: unknown[];
  };
}

export type CommandName = keyof CommandArgs;

// ---- the type table: answers ----

/** The answers the page reads; every other command answers a JSON value the page does not read. */
export interface CommandResults {
  account_status: AccountStatus;
  app_release_check: ReleaseCheck;
  list_projects: ProjectSummary[];
  lan_sync_status: SyncStatus;
  lan_entity_conflicts: unknown[];
  read_theme_color: { color: string };
  save_theme_color: null;
  list_day: PlanItemView[];
  list_inbox: InboxItemView[];
  day_load: CapacitySummary;
  productivity_snapshot: ProductivitySnapshot;
  capture_task: PlanItemView;
  capture_task_on_date: PlanItemView;
  change_completion: PlanItemView;
  update_plan: null;
  accept_suggestion: null;
  schedule_task: null;
  capture_inbox: null;
  set_capacity: null;
}

export type CommandResult<K extends CommandName> = K extends keyof CommandResults
  ? CommandResults[K]
  : unknown;

// ---- the client ----

/** Refusal of every command outside the desktop shell: there is no channel to send it on. */
export const PREVIEW_COMMAND_TEXT = "浏览器预览无法连接本机应用。";

/**
 * Calls a core command. Resolves with its JSON value; rejects with a `Failure` carrying the
 * core's error text. While the call is under way it counts as a command in flight.
 */
export function invokeCommand<K extends CommandName>(
  cmd: K,
  args: CommandArgs[K],
): Promise<CommandResult<K>> {
  const bridge = desktopBridge();
  if (!bridge) return Promise.reject(refusal(PREVIEW_COMMAND_TEXT));
  const call = bridge.invoke(cmd, args as Record<string, unknown>) as Promise<CommandResult<K>>;
  return trackCommand(
    cmd,
    call.catch((failure: unknown) => {
      throw asFailure(failure);
    }),
  );
}

/** The window operations of the shell that the title bar uses. */
export type WindowOperation =
  | "plugin:window|minimize"
  | "plugin:window|toggle_maximize"
  | "plugin:window|internal_toggle_maximize"
  | "plugin:window|is_maximized"
  | "plugin:window|close"
  | "plugin:window|destroy"
  | "plugin:window|start_dragging";

export type ResizeDirection =
  | "North"
  | "South"
  | "East"
  | "West"
  | "NorthEast"
  | "NorthWest"
  | "SouthEast"
  | "SouthWest";

export function invokeWindow(op: WindowOperation): Promise<unknown> {
  const bridge = desktopBridge();
  if (!bridge) return Promise.reject(refusal(PREVIEW_COMMAND_TEXT));
  return bridge.invoke(op, {}).catch((failure: unknown) => {
    throw asFailure(failure);
  });
}

export function startResizeDragging(direction: ResizeDirection): Promise<unknown> {
  const bridge = desktopBridge();
  if (!bridge) return Promise.reject(refusal(PREVIEW_COMMAND_TEXT));
  return bridge.invoke("plugin:window|start_resize_dragging", { direction }).catch((failure: unknown) => {
    throw asFailure(failure);
  });
}

/** Shell events (window resized, close requested) arrive through the bridge, not the DOM. */
export function listenShellEvent(event: string, callback: (payload: unknown) => void): () => void {
  const bridge = desktopBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, callback);
}
