// The rules of splitting one top-level task into subtasks with the planning service: which task
// may be split, the request's input, what an ended run means for the split, and which of the
// proposed titles are taken under the limit of 20 live subtasks.
import type { ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import type { GenerationOutcome } from "../generation";
import { MAX_INPUT_LENGTH } from "../generation";
import { invalidProposalText } from "../planner/usePlannerPanel";
import { runErrorMessage, type Proposal } from "../types";

export const TASK_GONE_TEXT = "任务已不存在，请重新读取";
export const SUBTASK_SPLIT_TEXT = "子任务不能再拆子任务";
export const NEEDS_INPUT_TEXT = "还需要补充条件才能拆分";
export const NO_PROPOSAL_TEXT = "没有生成可应用的建议";
export const SUBTASKS_FULL_TEXT = "子任务已满 20 条";
export const ALL_EXIST_TEXT = "生成的子任务都已经存在";

export const MAX_LIVE_SUBTASKS = 20;
export const MAX_TAKEN_TITLES = 7;
const MAX_SUGGESTED_TITLE = 80;

export interface SplitTarget {
  task: SnapshotTask;
  /** The task's subtasks that are neither cancelled nor deleted. */
  liveSubtasks: SnapshotTask[];
}

/** The task to split and its live subtasks, or the sentence that refuses it. */
export function splitTarget(snapshot: ProductivitySnapshot, taskId: string): SplitTarget | { error: string } {
  const task = snapshot.tasks.find((candidate) => candidate.id === taskId);
  if (!task) return { error: TASK_GONE_TEXT };
  if (task.parentId !== null && task.parentId !== undefined) return { error: SUBTASK_SPLIT_TEXT };
  // The snapshot holds no deleted task; a cancelled one no longer counts.
  const liveSubtasks = snapshot.tasks.filter(
    (candidate) => candidate.parentId === taskId && (candidate.rawStatus ?? candidate.status) !== "cancelled",
  );
  return { task, liveSubtasks };
}

/** Keeps the first `max` UTF-16 units without leaving half of a surrogate pair at the end. */
function cutUnits(text: string, max: number): string {
  if (text.length <= max) return text;
  const cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

/** The request's input: the title and the notes joined by a line break, cut to the input limit. */
export function splitInput(task: Pick<SnapshotTask, "title"> & { notes?: unknown }): string {
  const notes = typeof task.notes === "string" ? task.notes : "";
  return cutUnits(`${task.title}\n${notes}`, MAX_INPUT_LENGTH);
}

export interface SplitStep {
  title: string;
  details: string;
}

export interface SplitResult {
  summary: string;
  /** The title the service suggests for the task, else the task's own. */
  title: string;
  steps: SplitStep[];
}

/** What the shown result is made of: the summary, the suggested title and each step with its details. */
export function splitResult(proposal: Proposal, taskTitle: string): SplitResult {
  const suggested = proposal.nextAction.trim();
  return {
    summary: proposal.summary,
    title: suggested.length >= 1 && suggested.length <= MAX_SUGGESTED_TITLE ? suggested : taskTitle,
    steps: proposal.tasks.map((step) => ({
      title: step.title,
      details: step.criteria.trim() !== "" ? step.criteria : step.notes ?? "",
    })),
  };
}

/** How a generation ended for the split: the result to show, or the sentence it fails with. */
export function splitOutcome(outcome: GenerationOutcome, taskTitle: string): { result: SplitResult } | { error: string } | null {
  switch (outcome.kind) {
    case "settled": {
      const { run } = outcome;
      const proposal = (run.proposal ?? null) as Proposal | null;
      if (run.status === "needs_input") {
        const question = proposal?.question;
        return { error: typeof question === "string" && question.trim() !== "" ? question : NEEDS_INPUT_TEXT };
      }
      if (run.status !== "ready") return { error: runErrorMessage(run) ?? NO_PROPOSAL_TEXT };
      if (!proposal || proposal.tasks.length === 0) return { error: NO_PROPOSAL_TEXT };
      return { result: splitResult(proposal, taskTitle) };
    }
    case "pollLimit":
      // Still running when the polls ran out: the split ends as a run that is not ready.
      return { error: runErrorMessage(outcome.run) ?? NO_PROPOSAL_TEXT };
    case "invalidProposal":
      return { error: invalidProposalText(outcome.code) };
    case "failed":
      return { error: outcome.error.message };
    case "refused":
    case "notFound":
      return { error: outcome.message };
    case "stopped":
    case "idle":
      return null;
  }
}

/**
 * The proposed titles, trimmed, that no live subtask already has, in order: at most 7 and at
 * most the room left under 20 live subtasks.
 */
export function takenTitles(proposed: readonly string[], liveSubtasks: readonly Pick<SnapshotTask, "title">[]): { titles: string[] } | { error: string } {
  const room = MAX_LIVE_SUBTASKS - liveSubtasks.length;
  if (room <= 0) return { error: SUBTASKS_FULL_TEXT };
  const existing = new Set(liveSubtasks.map((task) => task.title.trim()));
  const fresh = proposed.map((title) => title.trim()).filter((title) => title !== "" && !existing.has(title));
  if (fresh.length === 0) return { error: ALL_EXIST_TEXT };
  return { titles: fresh.slice(0, Math.min(room, MAX_TAKEN_TITLES)) };
}
