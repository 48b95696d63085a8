// The check every AI screen makes before a proposal is shown or kept, and the rule that tells
// which tasks of a context are ready to be suggested. What the service sends is data: nothing
// here trusts a member before it has been looked at. Lengths are UTF-16 code units.
import { isCalendarDate } from "../lib/dayClock";
import { isPlainObject, type AiContext, type AiContextTask, type Proposal } from "./types";

export type ProposalCode =
  | "AI_INVALID_PROPOSAL"
  | "AI_INVALID_TASK"
  | "AI_DUPLICATE_STEP"
  | "AI_DEPENDENCY_CYCLE"
  | "AI_UNKNOWN_DEPENDENCY"
  | "AI_DUPLICATE_DEPENDENCY"
  | "AI_INVALID_REWARD"
  | "AI_UNKNOWN_SUGGESTION"
  | "AI_UNREADY_SUGGESTION"
  | "AI_INVALID_REFERENCE"
  | "AI_EMPTY_PROPOSAL";

const PROPOSAL_KEYS = [
  "summary",
  "projectName",
  "outcome",
  "assumptions",
  "question",
  "nextAction",
  "tasks",
  "reward",
  "suggestedTaskId",
];
const STEP_KEYS = ["key", "title", "criteria", "estimatedMinutes", "dependsOn"];
const REFERENCE_KINDS = new Set(["recovery", "record", "task"]);

const STEP_KEY = /^s[1-9][0-9]?$/;
const HYPHENATED_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isHyphenatedUuid(value: unknown): value is string {
  return typeof value === "string" && HYPHENATED_UUID.test(value);
}

/** The object has all of `required`, nothing beyond them and `optional`. */
function hasExactKeys(value: Record<string, unknown>, required: string[], optional: string[] = []): boolean {
  const keys = Object.keys(value);
  if (!required.every((key) => Object.prototype.hasOwnProperty.call(value, key))) return false;
  return keys.every((key) => required.includes(key) || optional.includes(key));
}

function isText(value: unknown, max: number, nonBlank: boolean): value is string {
  return typeof value === "string" && value.length <= max && (!nonBlank || value.trim() !== "");
}

function isIntegerIn(value: unknown, min: number, max: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;
}

function proposalTextsValid(p: Record<string, unknown>): boolean {
  return (
    isText(p.summary, 1000, true) &&
    isText(p.projectName, 120, false) &&
    isText(p.outcome, 2000, false) &&
    isText(p.nextAction, 600, false) &&
    Array.isArray(p.assumptions) &&
    p.assumptions.length <= 5 &&
    p.assumptions.every((item) => isText(item, 400, true)) &&
    (p.question === null || isText(p.question, 400, true)) &&
    Array.isArray(p.tasks) &&
    p.tasks.length <= 8
  );
}

function stepValid(step: unknown): boolean {
  if (!isPlainObject(step) || !hasExactKeys(step, STEP_KEYS, ["notes", "deadline"])) return false;
  return (
    typeof step.key === "string" &&
    STEP_KEY.test(step.key) &&
    isText(step.title, 300, true) &&
    isText(step.criteria, 1000, true) &&
    (step.estimatedMinutes === null || isIntegerIn(step.estimatedMinutes, 1, 480)) &&
    Array.isArray(step.dependsOn) &&
    step.dependsOn.length <= 8 &&
    step.dependsOn.every((key) => typeof key === "string") &&
    (!("notes" in step) || isText(step.notes, 4000, false)) &&
    (!("deadline" in step) || step.deadline === null || (typeof step.deadline === "string" && isCalendarDate(step.deadline)))
  );
}

type StepGraph = Map<string, string[]>;

/** One depth-first walk over every step's prerequisites: the first fault met, or null. */
function dependencyFault(graph: StepGraph): ProposalCode | null {
  const done = new Set<string>();
  const onPath = new Set<string>();
  const visit = (key: string): ProposalCode | null => {
    if (onPath.has(key)) return "AI_DEPENDENCY_CYCLE";
    if (done.has(key)) return null;
    onPath.add(key);
    const listed = new Set<string>();
    for (const dependency of graph.get(key) ?? []) {
      if (!graph.has(dependency)) return "AI_UNKNOWN_DEPENDENCY";
      if (listed.has(dependency)) return "AI_DUPLICATE_DEPENDENCY";
      listed.add(dependency);
      const fault = visit(dependency);
      if (fault) return fault;
    }
    onPath.delete(key);
    done.add(key);
    return null;
  };
  for (const key of graph.keys()) {
    const fault = visit(key);
    if (fault) return fault;
  }
  return null;
}

function rewardValid(reward: unknown): boolean {
  if (reward === null) return true;
  return (
    isPlainObject(reward) &&
    hasExactKeys(reward, ["title", "condition"]) &&
    isText(reward.title, 200, true) &&
    isText(reward.condition, 1000, true)
  );
}

/** The version the context gives for a reference, or undefined when it names nothing there. */
function contextVersion(context: AiContext, kind: string, id: string): number | undefined {
  if (kind === "task") return context.tasks.find((task) => task.id === id)?.version;
  if (kind === "record") return context.recentRecords.find((record) => record.id === id)?.version;
  // The recovery card is the project's own: its reference carries the project's id.
  if (context.recovery && context.project?.id === id) return context.recovery.version;
  return undefined;
}

function referencesValid(references: unknown, context: AiContext): boolean {
  if (!Array.isArray(references) || references.length > 8) return false;
  const seen = new Set<string>();
  for (const reference of references) {
    if (!isPlainObject(reference) || !hasExactKeys(reference, ["kind", "id", "version"])) return false;
    const { kind, id, version } = reference;
    if (typeof kind !== "string" || !REFERENCE_KINDS.has(kind)) return false;
    if (!isHyphenatedUuid(id) || !isIntegerIn(version, 0, Number.MAX_SAFE_INTEGER)) return false;
    const identity = kind + ":" + id;
    if (seen.has(identity)) return false;
    seen.add(identity);
    if (contextVersion(context, kind, id) !== version) return false;
  }
  return true;
}

/**
 * Checks a proposal against the context it was made in. Answers null when it may be shown, or
 * the code of the first rule that fails.
 */
export function checkProposal(
  proposal: unknown,
  context: AiContext,
  availableMinutes: number | null,
): ProposalCode | null {
  if (!isPlainObject(proposal) || !hasExactKeys(proposal, PROPOSAL_KEYS, ["references"])) {
    return "AI_INVALID_PROPOSAL";
  }
  if (!proposalTextsValid(proposal)) return "AI_INVALID_PROPOSAL";
  const steps = proposal.tasks as unknown[];
  if (!steps.every(stepValid)) return "AI_INVALID_TASK";
  const graph: StepGraph = new Map();
  for (const step of steps as Proposal["tasks"]) {
    if (graph.has(step.key)) return "AI_DUPLICATE_STEP";
    graph.set(step.key, step.dependsOn);
  }
  const fault = dependencyFault(graph);
  if (fault) return fault;
  if (!rewardValid(proposal.reward)) return "AI_INVALID_REWARD";
  const suggested = proposal.suggestedTaskId;
  if (suggested !== null) {
    if (!isHyphenatedUuid(suggested)) return "AI_UNKNOWN_SUGGESTION";
    const task = context.tasks.find((candidate) => candidate.id === suggested);
    if (!task || !isReadyTask(task, context, availableMinutes)) return "AI_UNREADY_SUGGESTION";
  }
  if ("references" in proposal && !referencesValid(proposal.references, context)) {
    return "AI_INVALID_REFERENCE";
  }
  if (proposal.question === null && steps.length === 0 && suggested === null) return "AI_EMPTY_PROPOSAL";
  return null;
}

/**
 * A task is ready when the assistant may offer it as the next step: among the candidates when
 * the context lists them, no subtask of its own, open, every predecessor completed (one the
 * context does not hold counts as not completed), not planned after the context's day, and,
 * when time is limited, estimated to fit.
 */
export function isReadyTask(task: AiContextTask, context: AiContext, availableMinutes: number | null): boolean {
  const candidates = context.personal?.candidateTaskIds;
  if (candidates && !candidates.includes(task.id)) return false;
  if (context.tasks.some((other) => other.parentId === task.id)) return false;
  if (task.status !== "todo" && task.status !== "in_progress") return false;
  const completed = (id: string) => context.tasks.some((other) => other.id === id && other.status === "completed");
  if (!task.dependencies.every(completed)) return false;
  if (task.plannedStart && task.plannedStart > context.date) return false;
  if (task.executionDate && task.executionDate > context.date) return false;
  if (availableMinutes !== null && availableMinutes !== undefined) {
    if (task.estimatedMinutes === null || task.estimatedMinutes === undefined) return false;
    if (task.estimatedMinutes > availableMinutes) return false;
  }
  return true;
}
