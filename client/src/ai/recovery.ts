// The recovery records of the AI screens, kept in the web view's persistent local storage so
// that a closed dialog, a crash or a lost answer neither loses the user's input nor applies a
// plan twice. Each record is JSON under a key made of the account, the scope and the mode.
import type { AiApplyCommand, AiApplyReceipt } from "../core/ai";
import { UNREADABLE_ASSISTANT_RECORD_TEXT } from "./messages";
import type { AiContext, GenerationMode, GenerationRequest, Proposal, ProposalStep, Run } from "./types";
import { isPlainObject } from "./types";

export const PLANNER_KEY_PREFIX = "tavrin-ai-planner-v1";
export const ASSISTANT_KEY_PREFIX = "tavrin-personal-agent-v1";

/** Where the records live; tests and screens pass `localStorage`. */
export type RecoveryStorage = Pick<Storage, "getItem" | "setItem">;
/** A storage whose keys can be listed too (the kept-aside records are found by their keys). */
export type ListedStorage = RecoveryStorage & Partial<Pick<Storage, "key" | "length">>;

/** The request and run of a generation, as both records keep them. */
export interface GenerationState {
  request: GenerationRequest | null;
  run: Run | null;
}

/** What a generation changes in a record; see the generation runner. */
export interface GenerationChange extends GenerationState {
  /** The answer carries a checked proposal other than the one kept: the steps are made anew. */
  newProposal: boolean;
  /** The run is gone: the steps go with it. */
  clearSteps: boolean;
}

// ---- keys ----

export interface PlannerScope {
  baseUrl: string;
  userId: string;
  mode: GenerationMode;
  projectId: string | null;
  sourceId: string | null;
}

export function plannerRecoveryKey(scope: PlannerScope): string {
  const target = scope.projectId ?? scope.sourceId ?? "capture";
  return [PLANNER_KEY_PREFIX, encodeURIComponent(scope.baseUrl), scope.userId, scope.mode, target].join(":");
}

export type AssistantMode = "decompose" | "next";

/** `scopeKey` is the personal scope key text of the account and workspace. */
export function assistantRecoveryKey(scopeKey: string, projectId: string | null, mode: AssistantMode): string {
  return [ASSISTANT_KEY_PREFIX, encodeURIComponent(scopeKey), projectId ?? "todos", mode].join(":");
}

/** Where an earlier record of `key` is kept once a newer one takes the key. */
export function historyKey(key: string, id: string): string {
  return key + ":history:" + id;
}

export function assistantHistoryKey(key: string, requestId: string): string {
  return historyKey(key, requestId);
}

// ---- shape checks ----

type Check = (value: unknown) => boolean;
const text: Check = (value) => typeof value === "string";
const flag: Check = (value) => typeof value === "boolean";
const objectOrNull: Check = (value) => value === null || isPlainObject(value);
const textOrNull: Check = (value) => value === null || typeof value === "string";
const numberOrNull: Check = (value) => value === null || typeof value === "number";
const objectList: Check = (value) => Array.isArray(value) && value.every(isPlainObject);

function hasShape(value: unknown, shape: Record<string, Check>): value is Record<string, unknown> {
  if (!isPlainObject(value) || value.schema !== 1) return false;
  return Object.entries(shape).every(([key, check]) => check(value[key]));
}

function parseStored(storage: RecoveryStorage, key: string): { text: string; value: unknown } | null {
  let stored: string | null;
  try {
    stored = storage.getItem(key);
  } catch {
    return null;
  }
  if (stored === null) return null;
  try {
    return { text: stored, value: JSON.parse(stored) };
  } catch {
    return { text: stored, value: undefined };
  }
}

/** Writes a record; throws when the storage refuses it, so the caller can stop before sending. */
function store(storage: RecoveryStorage, key: string, record: unknown): void {
  storage.setItem(key, JSON.stringify(record));
}

// ---- the planner panel's record ----

/** What opened the panel: its mode, the context and the screen's own read set. */
export interface PlannerLaunch {
  mode: GenerationMode;
  context: AiContext;
  readSet?: unknown;
}

/** An editable step: the proposal's step with its own id and whether it is selected. */
export interface PlannerStep extends ProposalStep {
  id: string;
  selected: boolean;
}

export interface PlannerRecord extends GenerationState {
  schema: 1;
  launch: PlannerLaunch;
  input: string;
  constraints: string;
  availableMinutes: number | null;
  tasks: PlannerStep[];
  projectName: string;
  outcome: string;
  createProject: boolean;
  newProjectId: string;
  keepReward: boolean;
  rewardTitle: string;
  rewardCondition: string;
  pendingApply: AiApplyCommand | null;
  receipt: AiApplyReceipt | null;
  undoOperationId: string | null;
}

const PLANNER_SHAPE: Record<string, Check> = {
  launch: (value) => isPlainObject(value) && typeof value.mode === "string" && isPlainObject(value.context),
  input: text,
  constraints: text,
  availableMinutes: numberOrNull,
  request: objectOrNull,
  run: objectOrNull,
  tasks: objectList,
  projectName: text,
  outcome: text,
  createProject: flag,
  newProjectId: text,
  keepReward: flag,
  rewardTitle: text,
  rewardCondition: text,
  pendingApply: objectOrNull,
  receipt: objectOrNull,
  undoOperationId: textOrNull,
};

export function freshPlannerRecord(launch: PlannerLaunch, newId: () => string, input = ""): PlannerRecord {
  return {
    schema: 1,
    launch,
    input,
    constraints: "",
    availableMinutes: null,
    request: null,
    run: null,
    tasks: [],
    projectName: "",
    outcome: "",
    createProject: false,
    newProjectId: newId(),
    keepReward: false,
    rewardTitle: "",
    rewardCondition: "",
    pendingApply: null,
    receipt: null,
    undoOperationId: null,
  };
}

/**
 * The stored planner record, or a fresh one. A stored text of another shape is not used: the
 * fresh record is saved over it at once.
 */
export function loadPlannerRecord(key: string, fresh: () => PlannerRecord, storage: RecoveryStorage): PlannerRecord {
  const stored = parseStored(storage, key);
  if (stored && hasShape(stored.value, PLANNER_SHAPE)) return stored.value as unknown as PlannerRecord;
  const record = fresh();
  if (stored) {
    try {
      store(storage, key, record);
    } catch {
      // The next save of the panel writes it; until then the old text stays unused.
    }
  }
  return record;
}

export function savePlannerRecord(key: string, record: PlannerRecord, storage: RecoveryStorage): void {
  store(storage, key, record);
}

/** A record kept beside the one under its key, with the key it is kept under. */
export interface KeptRecord {
  key: string;
  record: PlannerRecord;
}

/**
 * Keeps a planner record under its history key (its request's id, else its receipt's operation),
 * so that a new record can take `key`; throws when the storage refuses it.
 */
export function keepPlannerRecordAside(key: string, record: PlannerRecord, storage: RecoveryStorage): void {
  const id = record.request?.id ?? record.receipt?.operationId ?? record.newProjectId;
  store(storage, historyKey(key, id), record);
}

/** The planner records kept aside under `key` whose application still stands (not undone). */
export function heldPlannerRecords(key: string, storage: ListedStorage): KeptRecord[] {
  const held: KeptRecord[] = [];
  if (typeof storage.key !== "function" || typeof storage.length !== "number") return held;
  const prefix = historyKey(key, "");
  for (let index = 0; index < storage.length; index += 1) {
    const name = storage.key(index);
    if (name === null || !name.startsWith(prefix)) continue;
    const stored = parseStored(storage, name);
    if (!stored || !hasShape(stored.value, PLANNER_SHAPE)) continue;
    const record = stored.value as unknown as PlannerRecord;
    if (record.receipt && !record.receipt.undone) held.push({ key: name, record });
  }
  return held.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

/**
 * The planner record after a generation change. A new proposal makes the steps anew (each with
 * a new id, selected) and sets the project name (the proposal's, else the context project's),
 * the outcome, whether to create a project (no project in the context, and already chosen or
 * some step has prerequisites) and the reward fields (kept when the proposal has a reward).
 */
export function plannerWithGeneration(record: PlannerRecord, change: GenerationChange, newId: () => string): PlannerRecord {
  const next: PlannerRecord = { ...record, request: change.request, run: change.run };
  if (change.clearSteps) return { ...next, tasks: [] };
  if (!change.newProposal || !change.run) return next;
  const proposal = change.run.proposal as Proposal;
  const context = change.request?.context ?? record.launch.context;
  const hasPrerequisites = proposal.tasks.some((step) => step.dependsOn.length > 0);
  return {
    ...next,
    tasks: proposal.tasks.map((step) => ({ ...step, id: newId(), selected: true })),
    projectName: proposal.projectName || context.project?.name || "",
    outcome: proposal.outcome,
    createProject: context.project === null && (record.createProject || hasPrerequisites),
    keepReward: proposal.reward !== null,
    rewardTitle: proposal.reward?.title ?? "",
    rewardCondition: proposal.reward?.condition ?? "",
  };
}

// ---- the action assistant's record ----

export interface AssistantStep {
  id: string;
  key: string;
  title: string;
  notes: string;
  deadline: string | null;
  selected: boolean;
}

export interface AssistantRecord extends GenerationState {
  schema: 1;
  scopeKey: string;
  projectId: string | null;
  mode: AssistantMode;
  input: string;
  tasks: AssistantStep[];
  pending: AiApplyCommand | null;
  receipt: AiApplyReceipt | null;
}

const ASSISTANT_SHAPE: Record<string, Check> = {
  scopeKey: text,
  projectId: textOrNull,
  mode: (value) => value === "decompose" || value === "next",
  input: text,
  request: objectOrNull,
  run: objectOrNull,
  tasks: objectList,
  pending: objectOrNull,
  receipt: objectOrNull,
};

export function freshAssistantRecord(scopeKey: string, projectId: string | null, mode: AssistantMode): AssistantRecord {
  return {
    schema: 1,
    scopeKey,
    projectId,
    mode,
    input: "",
    request: null,
    run: null,
    tasks: [],
    pending: null,
    receipt: null,
  };
}

export type AssistantLoad =
  | { kind: "missing" }
  | { kind: "found"; record: AssistantRecord }
  | { kind: "unreadable"; message: string };

/** The stored assistant record. One of another shape is reported and left as it is. */
export function loadAssistantRecord(key: string, storage: RecoveryStorage): AssistantLoad {
  const stored = parseStored(storage, key);
  if (!stored) return { kind: "missing" };
  if (hasShape(stored.value, ASSISTANT_SHAPE)) return { kind: "found", record: stored.value as unknown as AssistantRecord };
  return { kind: "unreadable", message: UNREADABLE_ASSISTANT_RECORD_TEXT };
}

/**
 * Saves the assistant record. When it carries a new request over a stored record that has
 * another one, the stored record is first copied under the history key of its request.
 */
export function saveAssistantRecord(key: string, record: AssistantRecord, storage: RecoveryStorage): void {
  const stored = parseStored(storage, key);
  if (stored && record.request && hasShape(stored.value, ASSISTANT_SHAPE)) {
    const previous = stored.value.request;
    if (isPlainObject(previous) && typeof previous.id === "string" && previous.id !== record.request.id) {
      storage.setItem(assistantHistoryKey(key, previous.id), stored.text);
    }
  }
  store(storage, key, record);
}

/** The assistant record after a generation change: a new proposal's steps, each with a new id, selected. */
export function assistantWithGeneration(
  record: AssistantRecord,
  change: GenerationChange,
  newId: () => string,
): AssistantRecord {
  const next: AssistantRecord = { ...record, request: change.request, run: change.run };
  if (change.clearSteps) return { ...next, tasks: [] };
  if (!change.newProposal || !change.run) return next;
  const proposal = change.run.proposal as Proposal;
  return {
    ...next,
    tasks: proposal.tasks.map((step) => ({
      id: newId(),
      key: step.key,
      title: step.title,
      notes: step.notes ?? "",
      deadline: step.deadline ?? null,
      selected: true,
    })),
  };
}
