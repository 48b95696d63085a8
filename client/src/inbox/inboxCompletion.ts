// Completing and reopening inbox tasks with the workspace's "status" action. Each step reads the
// workspace first, so the change goes out against the tasks as they stand, and the version the
// inbox row shows is the one the change expects.
import type { ProductivitySnapshot } from "../core/commands";
import { refusal } from "../core/failure";
import { personalTasks, subtreeOf, type PersonalTaskClient } from "../personal/personalClient";
import { workspaceSends, type WorkspaceSends } from "../workspace/sends";
import { expectedTasks, isFinished } from "../workspace/taskFacts";

export const INBOX_TASK_CHANGED_TEXT = "任务已变化，请重新读取收件箱。";
export const INBOX_TASK_UPDATED_TEXT = "任务已更新，请重新读取后再操作，避免撤销后续的完成记录。";

export interface CompletionDeps {
  client: PersonalTaskClient;
  sends: WorkspaceSends;
}

export const defaultCompletionDeps: CompletionDeps = { client: personalTasks, sends: workspaceSends };

/** A task as its inbox row shows it. */
export interface ShownTask {
  taskId: string;
  version: number;
}

/** The completion needs consent first: `count` unfinished subtasks go along. */
export interface SubtaskConsent {
  count: number;
  expected: Array<[string, number]>;
}

export class InboxCompletion {
  constructor(private readonly deps: CompletionDeps = defaultCompletionDeps) {}

  private async work(): Promise<ProductivitySnapshot> {
    return (await this.deps.client.read()).work;
  }

  /** The task's version in a fresh read, once a change went out. */
  private async versionAfter(taskId: string): Promise<number> {
    const task = (await this.work()).tasks.find((candidate) => candidate.id === taskId);
    if (!task) throw refusal(INBOX_TASK_CHANGED_TEXT);
    return task.version;
  }

  /**
   * Completes the task when it has no unfinished subtasks and answers its new version; otherwise
   * sends nothing and answers what the user must consent to.
   */
  async complete(shown: ShownTask): Promise<{ version: number } | { consent: SubtaskConsent }> {
    const work = await this.work();
    if (!work.tasks.some((task) => task.id === shown.taskId)) throw refusal(INBOX_TASK_CHANGED_TEXT);
    const open = subtreeOf(work, shown.taskId).slice(1).filter((task) => !isFinished(task));
    const expected = expectedTasks(work);
    if (open.length > 0) return { consent: { count: open.length, expected } };
    await this.send(shown, "completed", false, expected);
    return { version: await this.versionAfter(shown.taskId) };
  }

  /** Completes the task and its unfinished subtasks against the tasks read when consent was asked. */
  async completeWithSubtasks(shown: ShownTask, consent: SubtaskConsent): Promise<number> {
    await this.send(shown, "completed", true, consent.expected);
    return this.versionAfter(shown.taskId);
  }

  /** Reopens a completed task, refused when it changed since its row was drawn. */
  async reopen(shown: ShownTask): Promise<void> {
    const work = await this.work();
    const task = work.tasks.find((candidate) => candidate.id === shown.taskId);
    if (!task) throw refusal(INBOX_TASK_CHANGED_TEXT);
    if (task.version !== shown.version) throw refusal(INBOX_TASK_UPDATED_TEXT);
    await this.send(shown, "todo", false, expectedTasks(work));
  }

  private async send(shown: ShownTask, status: string, confirmRelated: boolean, expected: Array<[string, number]>) {
    await this.deps.sends.send({
      type: "status",
      id: shown.taskId,
      expectedVersion: shown.version,
      status,
      confirmRelated,
      expectedTasks: expected,
    });
  }
}
