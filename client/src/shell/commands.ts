// The page's only way to the core: a named command with one argument object. The table below
// is the one place that fixes which argument keys each command takes, so every call site is
// checked by the compiler.
import { desktopBridge } from "./bridge";

/** A payload record: decoded by the core from its object form or its array form. */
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

  accept_suggestion: { command: PayloadRecord };
  add_project_tasks: { command: PayloadRecord };
  add_subtasks: { command: PayloadRecord };
  ai_apply: { command: PayloadRecord };
  assign_project: { command: PayloadRecord };
  capture_inbox: { command: PayloadRecord };
  capture_task: { command: PayloadRecord };
  capture_task_on_date: { command: PayloadRecord };
  change_completion: { command: PayloadRecord };
  edit_task: { command: PayloadRecord };
  habit_command: { command: PayloadRecord };
  productivity_command: { command: PayloadRecord };
  project_workspace: { command: PayloadRecord };
  recurrence_command: { command: PayloadRecord };
  review_command: { command: PayloadRecord };
  save_project: { command: PayloadRecord };
  save_task_details: { command: PayloadRecord };
  schedule_task: { command: PayloadRecord };
  set_capacity: { command: PayloadRecord };
  trash_command: { command: PayloadRecord };
  update_plan: { command: PayloadRecord };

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

/** Answers the page relies on; every other command answers a JSON value it reads itself. */
interface KnownResults {
  account_status: AccountStatus;
  app_release_check: ReleaseCheck;
  list_projects: ProjectSummary[];
  lan_sync_status: SyncStatus;
  lan_entity_conflicts: unknown[];
  read_theme_color: { color: string };
  save_theme_color: null;
}

export type CommandResult<K extends CommandName> = K extends keyof KnownResults
  ? KnownResults[K]
  : unknown;

/** Refusal of every command outside the desktop shell: there is no channel to send it on. */
export const PREVIEW_COMMAND_TEXT = "浏览器预览无法连接本机应用。";

/**
 * Calls a core command. Resolves with its JSON value; rejects with its error text (a string).
 */
export function invokeCommand<K extends CommandName>(
  cmd: K,
  args: CommandArgs[K],
): Promise<CommandResult<K>> {
  const bridge = desktopBridge();
  if (!bridge) return Promise.reject(PREVIEW_COMMAND_TEXT);
  return bridge.invoke(cmd, args as Record<string, unknown>) as Promise<CommandResult<K>>;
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
  if (!bridge) return Promise.reject(PREVIEW_COMMAND_TEXT);
  return bridge.invoke(op, {});
}

export function startResizeDragging(direction: ResizeDirection): Promise<unknown> {
  const bridge = desktopBridge();
  if (!bridge) return Promise.reject(PREVIEW_COMMAND_TEXT);
  return bridge.invoke("plugin:window|start_resize_dragging", { direction });
}

/** Shell events (window resized, close requested) arrive through the bridge, not the DOM. */
export function listenShellEvent(event: string, callback: (payload: unknown) => void): () => void {
  const bridge = desktopBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, callback);
}
