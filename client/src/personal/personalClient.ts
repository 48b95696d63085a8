// The personal-task client shared by the personal lists, the task panels and the subtask lists:
// one read of the personal workspace (with the restorable deleted tasks) and single-task changes,
// each checked against that read and sent as one productivity or trash action. Every task has at
// most one unconfirmed operation, kept per account scope, so a retry repeats the same operation.
import { readAccountStatus } from "../core/accountStore";
import { isDesktopShell } from "../core/bridge";
import {
  invokeCommand,
  type ProductivitySnapshot,
  type SnapshotProject,
  type SnapshotTask,
  type SnapshotTimeValue,
} from "../core/commands";
import type { ProductivityAction, ProductivityCommand, TrashAction, TrashCommand } from "../core/generated/commandTypes";
import { personalListErrorText } from "../core/errors";
import { refusal } from "../core/failure";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { browserTimeZone, prepareDailyTasks } from "../core/prepareDay";
import { checkTimeValue } from "../lib/timeValue";

export const NOT_IN_APP_TEXT = "请在 Tavrin 应用中读取个人任务";
export const READ_SCOPE_CHANGED_TEXT = "账号已变化，请重新读取";
export const SEND_SCOPE_CHANGED_TEXT = "账号已变化，请返回原账号后重试或重新读取";
export const CREATE_TITLE_TEXT = "任务标题需为1至500个字符";
export const NOTES_TOO_LONG_TEXT = "任务说明过长";
export const TASK_EXISTS_TEXT = "任务身份已存在，请重新读取";
export const PROJECT_NOT_ACTIVE_TEXT = "请选择进行中的个人项目";
export const PARENT_MISSING_TEXT = "父任务已不存在，请重新读取";
export const PARENT_IS_SUBTASK_TEXT = "子任务不能再拆子任务";
export const PARENT_OTHER_PROJECT_TEXT = "子任务必须与父任务属于同一项目";
export const TASK_MISSING_TEXT = "任务已不存在，请重新读取";
export const EDIT_TITLE_TEXT = "请填写有效任务标题";
export const INVALID_STATUS_TEXT = "个人任务状态无效";
export const CONFIRM_DESCENDANTS_TEXT = "请先确认移动全部子任务";
export const REORDER_TOP_LEVEL_TEXT = "只能排序子任务";
export const REORDER_STALE_TEXT = "子任务已变化，请重新读取后再排序";
export const NOT_RESTORABLE_TEXT = "该任务已恢复或需要在原回收站处理";

const CREATE_TITLE_LIMIT = 500;
const EDIT_TITLE_LIMIT = 10_000;
const NOTES_LIMIT = 100_000;
const PERSONAL_STATUSES = ["todo", "in_progress", "completed"];

/** A deleted single task that the list may offer to restore. */
export interface RestorableTask {
  id: string;
  batchId: string;
  title: string;
  version: number;
  projectId: string | null;
  canRestore: boolean;
}

export interface PersonalRead {
  /** The JSON text of [account service address, signed-in user id or "local"]. */
  scopeKey: string;
  work: ProductivitySnapshot;
  trash: RestorableTask[];
  fallbackZone: string;
  /** A failed day preparation's text; the workspace was still read. */
  prepareError: string | null;
}

/** The part of a read that a change is checked against. */
export type PersonalBase = Pick<PersonalRead, "scopeKey" | "work" | "trash">;

export type TimeValueInput = { kind: string; [member: string]: unknown };

export interface CreateInput {
  taskId: string;
  title: string;
  notes?: string;
  deadline?: TimeValueInput | null;
  projectId?: string | null;
  parentId?: string | null;
}

export type PersonalChange =
  | {
      kind: "edit";
      title?: string;
      notes?: string;
      deadline?: TimeValueInput | null;
      /** The other properties the task panels' properties block edits. */
      plan?: TimeValueInput | null;
      followUp?: TimeValueInput | null;
      priority?: number;
      labels?: string[];
      waitingFor?: string;
      waitingNote?: string;
    }
  | { kind: "status"; status: string }
  | { kind: "undoStatus"; operationId: string }
  | { kind: "move"; projectId: string | null; confirmDescendants?: boolean }
  | { kind: "reorder"; orderedIds: string[] }
  | { kind: "delete" }
  | { kind: "restore"; batchId: string };

type Envelope =
  | { cmd: "productivity_command"; command: ProductivityCommand }
  | { cmd: "trash_command"; command: TrashCommand };

type Action = { cmd: "productivity_command"; action: ProductivityAction } | { cmd: "trash_command"; action: TrashAction };

/** The scope key of the account and workspace: the JSON text of [base address, user id or "local"]. */
export async function readScopeKey(): Promise<string> {
  const status = await readAccountStatus();
  return JSON.stringify([status.baseUrl, status.user?.id ?? "local"]);
}

function fallbackZone(): string {
  try {
    return browserTimeZone() || "UTC";
  } catch {
    return "UTC";
  }
}

/** The trash entries the list can restore itself: one top-level task alone in its batch. */
export function restorableTasks(entries: readonly unknown[]): RestorableTask[] {
  const found: RestorableTask[] = [];
  for (const raw of entries) {
    if (raw === null || typeof raw !== "object") continue;
    const entry = raw as Record<string, unknown>;
    if (entry.targetType !== "task" || entry.taskCount !== 1) continue;
    if (entry.simpleTask === false || entry.simpleTask === 0 || entry.simpleTask === undefined) continue;
    if (typeof entry.taskId !== "string" || entry.taskId === "") continue;
    if (typeof entry.version !== "number" || !Number.isFinite(entry.version)) continue;
    found.push({
      id: entry.taskId,
      batchId: String(entry.id),
      title: typeof entry.title === "string" ? entry.title : "",
      version: entry.version,
      projectId: typeof entry.projectId === "string" ? entry.projectId : null,
      canRestore: entry.canRestore === true,
    });
  }
  return found;
}

export function isActiveProject(work: ProductivitySnapshot, projectId: string): boolean {
  const project: SnapshotProject | undefined = work.projects.find((p) => p.id === projectId);
  return project !== undefined && project.status === "active" && (project.archivedAt ?? null) === null;
}

/** The task and its descendants in the snapshot, the task first. */
export function subtreeOf(work: ProductivitySnapshot, taskId: string): SnapshotTask[] {
  const root = work.tasks.find((t) => t.id === taskId);
  if (!root) return [];
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    const parentId = tree[i].id;
    for (const task of work.tasks) if (task.parentId === parentId && !tree.includes(task)) tree.push(task);
  }
  return tree;
}

function expectedTasks(work: ProductivitySnapshot): Array<[string, number]> {
  return work.tasks.map((t) => [t.id, t.version]);
}

function checkDeadline(deadline: TimeValueInput | null | undefined): void {
  if (deadline === null || deadline === undefined) return;
  const message = checkTimeValue(deadline);
  if (message !== null) throw refusal(message);
}

function timeValue(value: SnapshotTimeValue | TimeValueInput | null | undefined) {
  return (value ?? null) as Extract<ProductivityAction, { type: "task" }>["plan"];
}

function createAction(work: ProductivitySnapshot, input: CreateInput): ProductivityAction {
  const title = input.title.trim();
  if (title === "" || [...title].length > CREATE_TITLE_LIMIT) throw refusal(CREATE_TITLE_TEXT);
  const notes = input.notes ?? "";
  if ([...notes].length > NOTES_LIMIT) throw refusal(NOTES_TOO_LONG_TEXT);
  if (work.tasks.some((t) => t.id === input.taskId)) throw refusal(TASK_EXISTS_TEXT);
  checkDeadline(input.deadline);
  const projectId = input.projectId ?? null;
  if (projectId !== null && !isActiveProject(work, projectId)) throw refusal(PROJECT_NOT_ACTIVE_TEXT);
  const parentId = input.parentId ?? null;
  if (parentId !== null) {
    const parent = work.tasks.find((t) => t.id === parentId);
    if (!parent) throw refusal(PARENT_MISSING_TEXT);
    if (parent.parentId !== null) throw refusal(PARENT_IS_SUBTASK_TEXT);
    if ((parent.projectId ?? null) !== projectId) throw refusal(PARENT_OTHER_PROJECT_TEXT);
  }
  return {
    type: "task",
    id: input.taskId,
    expectedVersion: null,
    title,
    notes,
    projectId,
    plan: null,
    deadline: timeValue(input.deadline),
    followUp: null,
    priority: 4,
    waitingFor: "",
    waitingNote: "",
    labels: [],
    arrangeOnCreate: false,
    ...(parentId !== null ? { parentId } : {}),
  };
}

function editAction(task: SnapshotTask, change: Extract<PersonalChange, { kind: "edit" }>): ProductivityAction {
  const title = change.title === undefined ? task.title : change.title.trim();
  if (title === "" || [...title].length > EDIT_TITLE_LIMIT) throw refusal(EDIT_TITLE_TEXT);
  const notes = change.notes ?? (typeof task.notes === "string" ? task.notes : "");
  if ([...notes].length > NOTES_LIMIT) throw refusal(NOTES_TOO_LONG_TEXT);
  for (const value of [change.deadline, change.plan, change.followUp]) if (value !== undefined) checkDeadline(value);
  const given = <K extends "deadline" | "plan" | "followUp">(key: K) => timeValue(change[key] !== undefined ? change[key] : task[key]);
  return {
    type: "task",
    id: task.id,
    expectedVersion: task.version,
    title,
    notes,
    projectId: task.projectId ?? null,
    plan: given("plan"),
    deadline: given("deadline"),
    followUp: given("followUp"),
    priority: change.priority ?? task.priority ?? 4,
    waitingFor: change.waitingFor ?? (typeof task.waitingFor === "string" ? task.waitingFor : ""),
    waitingNote: change.waitingNote ?? (typeof task.waitingNote === "string" ? task.waitingNote : ""),
    labels: change.labels ?? (Array.isArray(task.labels) ? (task.labels as string[]) : []),
  };
}

function reorderAction(work: ProductivitySnapshot, task: SnapshotTask, orderedIds: readonly string[]): ProductivityAction {
  if (task.parentId !== null) throw refusal(REORDER_TOP_LEVEL_TEXT);
  const children = work.tasks.filter((t) => t.parentId === task.id && t.status !== "cancelled").map((t) => t.id);
  const unique = new Set(orderedIds);
  if (unique.size !== orderedIds.length || unique.size !== children.length || children.some((id) => !unique.has(id))) {
    throw refusal(REORDER_STALE_TEXT);
  }
  return { type: "reorder", parentId: task.id, orderedIds: [...orderedIds] };
}

/** The one action a change of `taskId` sends, or the local refusal. */
export function changeAction(base: PersonalBase, taskId: string, change: PersonalChange): Action {
  const work = base.work;
  if (change.kind === "restore") {
    const entry = base.trash.find((e) => e.id === taskId && e.batchId === change.batchId);
    if (!entry || !entry.canRestore) throw refusal(NOT_RESTORABLE_TEXT);
    return {
      cmd: "trash_command",
      action: { type: "restoreChecked", batchId: entry.batchId, expectedDeletedTasks: [[entry.id, entry.version]] },
    } as Action;
  }
  const task = work.tasks.find((t) => t.id === taskId);
  if (!task) throw refusal(TASK_MISSING_TEXT);
  const p = (action: ProductivityAction): Action => ({ cmd: "productivity_command", action });
  switch (change.kind) {
    case "edit":
      return p(editAction(task, change));
    case "status":
      if (!PERSONAL_STATUSES.includes(change.status)) throw refusal(INVALID_STATUS_TEXT);
      return p({
        type: "status",
        id: task.id,
        status: change.status,
        confirmRelated: false,
        expectedTasks: expectedTasks(work),
        expectedVersion: task.version,
      });
    case "undoStatus":
      return p({
        type: "undoStatus",
        id: task.id,
        expectedVersion: task.version,
        originalOperationId: change.operationId,
        expectedTasks: expectedTasks(work),
      });
    case "move": {
      if (change.projectId !== null && !isActiveProject(work, change.projectId)) {
        throw refusal(PROJECT_NOT_ACTIVE_TEXT);
      }
      const subtree = subtreeOf(work, task.id);
      if (subtree.length > 1 && change.confirmDescendants !== true) throw refusal(CONFIRM_DESCENDANTS_TEXT);
      return p({
        type: "move",
        id: task.id,
        expectedVersion: task.version,
        projectId: change.projectId,
        parentId: null,
        sectionId: null,
        confirmCount: subtree.length,
        expectedTasks: expectedTasks(work),
      });
    }
    case "reorder":
      return p(reorderAction(work, task, change.orderedIds));
    case "delete":
      return {
        cmd: "trash_command",
        action: {
          type: "delete",
          targetType: "task",
          id: task.id,
          expectedVersion: task.version,
          mode: "cascade",
          confirmAll: false,
          expectedTasks: expectedTasks(work),
        },
      };
  }
}

export class PersonalTaskClient {
  private readonly registry = new PendingCommands<Envelope>({ strict: true });
  private readonly signatures = new Map<string, string>();

  /**
   * The day preparation, the account scope, both snapshots, and the scope again. Without
   * `withTrash` the trash is not read and answers no restorable tasks.
   */
  async read(withTrash = true): Promise<PersonalRead> {
    if (!isDesktopShell()) throw refusal(NOT_IN_APP_TEXT);
    let prepareError: string | null = null;
    try {
      await prepareDailyTasks();
    } catch (failure) {
      prepareError = personalListErrorText(failure);
    }
    const scopeKey = await readScopeKey();
    const [work, trash] = await Promise.all([
      invokeCommand("productivity_snapshot", {}),
      withTrash ? invokeCommand("trash_snapshot", {}) : { entries: [] },
    ]);
    if ((await readScopeKey()) !== scopeKey) throw refusal(READ_SCOPE_CHANGED_TEXT);
    return {
      scopeKey,
      work,
      trash: restorableTasks(Array.isArray(trash.entries) ? trash.entries : []),
      fallbackZone: fallbackZone(),
      prepareError,
    };
  }

  isSaving(base: PersonalBase, taskId: string): boolean {
    return this.registry.isSaving(JSON.stringify([base.scopeKey, taskId]));
  }

  /** Creates a task; answers the operation id. */
  async create(base: PersonalBase, input: CreateInput): Promise<string> {
    const action = createAction(base.work, input);
    return this.send(base, input.taskId, JSON.stringify(["create", input]), {
      cmd: "productivity_command",
      action,
    });
  }

  /** Sends one change of a task; answers the operation id. */
  async change(base: PersonalBase, taskId: string, change: PersonalChange): Promise<string> {
    const action = changeAction(base, taskId, change);
    const version = base.work.tasks.find((t) => t.id === taskId)?.version ?? null;
    return this.send(base, taskId, JSON.stringify([version, change]), action);
  }

  private async send(base: PersonalBase, taskId: string, signature: string, action: Action): Promise<string> {
    const key = JSON.stringify([base.scopeKey, taskId]);
    const { envelope } = await this.registry.execute(
      key,
      () => this.signatures.get(key) === signature,
      () => {
        this.signatures.set(key, signature);
        const stamp = newOperationStamp();
        return action.cmd === "productivity_command"
          ? { cmd: action.cmd, command: { ...stamp, action: action.action } }
          : { cmd: action.cmd, command: { ...stamp, action: action.action } };
      },
      async (envelope) => {
        if ((await readScopeKey()) !== base.scopeKey) {
          // Another account's workspace: the kept operation cannot be resent here.
          this.registry.discard(key);
          throw refusal(SEND_SCOPE_CHANGED_TEXT);
        }
        if (envelope.cmd === "productivity_command") {
          await invokeCommand("productivity_command", { command: envelope.command });
        } else {
          await invokeCommand("trash_command", { command: envelope.command });
        }
      },
    );
    return envelope.command.operationId;
  }
}

/** The client the personal lists, the task panels and the day list share. */
export const personalTasks = new PersonalTaskClient();
