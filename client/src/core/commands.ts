// The page's only way to the core: a named command with one argument object. The command map
// and the records the core declares come from the generated file, written from the core's command
// table, so every call site and every reader of an answer is checked against the core itself. The
// hand-written part below only covers answers of commands the core does not build yet.
import { desktopBridge } from "./bridge";
import { asFailure, refusal } from "./failure";
import { trackCommand } from "./busy";
import { sendShared } from "./sharedReads";
import type { CommandAnswers, CommandArgs, Login, ProjectRow } from "./generated/commandTypes";

export type {
  CapacityCommand,
  CapacitySummary,
  CaptureCommand,
  CommandArgs,
  CommandName,
  CompletionCommand,
  HabitPlanChange,
  InboxCommand,
  InboxItemView,
  PlanChange,
  PlanCommand,
  PlanItemView,
  ScheduleCommand,
} from "./generated/commandTypes";

export type LoginArgs = Login;

/** One project of the project list. */
export type ProjectSummary = ProjectRow;

// ---- what the page reads of answers the core does not declare yet ----

export interface AccountUser {
  id: string;
  email: string;
  displayName: string;
}

export interface AccountStatus {
  baseUrl: string;
  expiresAt: string | null;
  user: AccountUser | null;
  /** The account file that could not be used at start, which left nobody signed in. */
  unreadableAccountFile?: string;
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

export interface SyncStatus {
  state?: string;
  message?: string;
  entityPending?: number;
  entityConflicts?: number;
  entityCursor?: number;
  lastSuccess?: string | null;
  [member: string]: unknown;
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

/** Answers of commands whose feature the core has not built yet, as the page expects them. */
interface PendingAnswers {
  app_release_check: ReleaseCheck;
  lan_sync_status: SyncStatus;
  productivity_snapshot: ProductivitySnapshot;
}

export type CommandResult<K extends keyof CommandArgs> = K extends keyof PendingAnswers
  ? PendingAnswers[K]
  : CommandAnswers[K];

// ---- the client ----

/** Refusal of every command outside the desktop shell: there is no channel to send it on. */
export const PREVIEW_COMMAND_TEXT = "浏览器预览无法连接本机应用。";

/**
 * Calls a core command. Resolves with its JSON value; rejects with a `Failure` carrying the
 * core's error text. While the call is under way it counts as a command in flight. An identical
 * whole-workspace read still under way is shared rather than sent again (see sharedReads).
 */
export function invokeCommand<K extends keyof CommandArgs>(
  cmd: K,
  args: CommandArgs[K],
): Promise<CommandResult<K>> {
  const bridge = desktopBridge();
  if (!bridge) return Promise.reject(refusal(PREVIEW_COMMAND_TEXT));
  return sendShared(cmd, args, () => {
    const call = bridge.invoke(cmd, args as Record<string, unknown>) as Promise<CommandResult<K>>;
    return trackCommand(
      cmd,
      call.catch((failure: unknown) => {
        throw asFailure(failure);
      }),
    );
  });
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
