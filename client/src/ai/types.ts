// The records the AI screens share: the project context a generation is made in, the
// generation request, the run the service answers and the proposal it carries.
import { isPlainObject } from "../lib/json";

/** One task of the context. */
export interface AiContextTask {
  id: string;
  title: string;
  status: string;
  version: number;
  parentId: string | null;
  /** The ids of the tasks this one depends on. */
  dependencies: string[];
  estimatedMinutes: number | null;
  completionCriteria?: string;
  statusReason?: string;
  plannedStart: string | null;
  plannedEnd?: string | null;
  executionDate: string | null;
}

export interface AiContextProject {
  id: string;
  name: string;
  outcome: string;
  version: number;
  planVersion: number;
}

/** The project's recovery card. */
export interface AiContextRecovery {
  version: number;
  [member: string]: unknown;
}

export interface AiContextRecord {
  id: string;
  version: number;
  [member: string]: unknown;
}

export interface AiContextSource {
  id: string;
  version: number;
  rawText: string;
}

/**
 * The context of a generation, in the shape of the core's project snapshot; the planner panel
 * adds `availableMinutes`, the action assistant the candidate tasks it offers.
 */
export interface AiContext {
  date: string;
  timeZone: string;
  project: AiContextProject | null;
  tasks: AiContextTask[];
  source: AiContextSource | null;
  recovery: AiContextRecovery | null;
  recentRecords: AiContextRecord[];
  truncated: boolean;
  availableMinutes?: number | null;
  personal?: { candidateTaskIds: string[] };
}

export type GenerationMode = "clarify" | "decompose" | "resume";

/** The body of a generation. */
export interface GenerationRequest {
  id: string;
  mode: GenerationMode;
  input: string;
  constraints: string;
  context: AiContext;
}

export interface ProposalStep {
  key: string;
  title: string;
  criteria: string;
  estimatedMinutes: number | null;
  dependsOn: string[];
  notes?: string;
  deadline?: string | null;
}

export interface ProposalReward {
  title: string;
  condition: string;
}

export interface ProposalReference {
  kind: "recovery" | "record" | "task";
  id: string;
  version: number;
}

/** A proposal that passed the check. */
export interface Proposal {
  summary: string;
  projectName: string;
  outcome: string;
  assumptions: string[];
  question: string | null;
  nextAction: string;
  tasks: ProposalStep[];
  reward: ProposalReward | null;
  suggestedTaskId: string | null;
  references?: ProposalReference[];
}

/** The answer to generate, poll and cancel. `proposal` is only trusted after the check. */
export interface Run {
  id: string;
  status: string;
  updatedAt?: string;
  proposal?: unknown;
  error?: { message?: unknown } | null;
  [member: string]: unknown;
}

export { isPlainObject };

/** An answer that is a run: an object with a text id and a text status. */
export function isRun(value: unknown): value is Run {
  return isPlainObject(value) && typeof value.id === "string" && typeof value.status === "string";
}

/** The run's own error message, when it carries a text one. */
export function runErrorMessage(run: Run): string | null {
  const message = isPlainObject(run.error) ? run.error.message : undefined;
  return typeof message === "string" ? message : null;
}
