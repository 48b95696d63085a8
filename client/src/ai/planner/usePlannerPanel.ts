// The planner panel's state: its recovery record (kept in local storage on every change), the
// context read now, and the actions of generating, cancelling, editing and selecting steps,
// applying the selection once and undoing it. The panel counts as a busy screen while it is open.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { readAccountStatus } from "../../core/accountStore";
import { useScreenFlags } from "../../core/busy";
import { useUnsavedInput } from "../../core/closeGuard";
import { errorText } from "../../core/errors";
import { useWindowFocus } from "../../frame/useWindowFocus";
import { readWorkspaceSnapshot } from "../../projects/projectClient";
import { applyOnce, confirmPendingApply, undoOnce, type ApplyOutcome, type UndoOutcome } from "../apply";
import { buildAiContext, emptyContext, readProjectReads, type ContextResult } from "../context";
import {
  isStillRunning,
  PLANNER_POLLING,
  resumeGeneration,
  runGeneration,
  type GenerationHooks,
  type GenerationOutcome,
} from "../generation";
import {
  freshPlannerRecord,
  heldPlannerRecords,
  keepPlannerRecordAside,
  loadPlannerRecord,
  plannerRecoveryKey,
  plannerWithGeneration,
  savePlannerRecord,
  type GenerationChange,
  type KeptRecord,
  type ListedStorage,
  type PlannerRecord,
  type PlannerStep,
} from "../recovery";
import { runErrorMessage, type AiContext, type GenerationMode, type Proposal } from "../types";
import { buildPlannerCommand } from "./command";
import { contextOutdated } from "./outdated";
import { MAX_PROJECT_TASKS, READ_BOUND_TEXT } from "../assistant/command";
import { withSelection } from "./selection";
import { useGenerationRunner } from "../useGenerationRunner";

export const PLANNER_TITLES: Readonly<Record<GenerationMode, string>> = {
  clarify: "整理想法",
  decompose: "拆成步骤",
  resume: "继续推进",
};

export const OUTDATED_TEXT = "项目或任务在生成后已有更新，这份建议可能已过时。请重新生成建议。";
export const RUN_UNFINISHED_TEXT = "这次生成没有完成，输入已保留，可以重新生成。";

export function invalidProposalText(code: string): string {
  return `规划服务返回的建议未通过检查（${code}），没有显示。输入已保留，可以重新生成。`;
}

/** What a screen shows when a generation ends: a notice or an error; null when it shows nothing new. */
export function generationMessages(outcome: GenerationOutcome): { notice: string | null; error: string | null } | null {
  switch (outcome.kind) {
    case "refused":
      return { notice: null, error: outcome.message };
    case "settled": {
      const failed = outcome.run.status !== "ready" && outcome.run.status !== "needs_input";
      return { notice: null, error: failed ? runErrorMessage(outcome.run) ?? RUN_UNFINISHED_TEXT : null };
    }
    case "invalidProposal":
      return { notice: null, error: invalidProposalText(outcome.code) };
    case "failed":
      return { notice: null, error: outcome.error.message };
    case "pollLimit":
    case "notFound":
      return { notice: outcome.message, error: null };
    case "stopped":
    case "idle":
      return null;
  }
}

export interface PlannerPanelProps {
  mode: GenerationMode;
  projectId: string | null;
  /** The text typed where the panel was opened (the inbox's capture field). */
  initialInput?: string;
  onClose(): void;
  onApplied(): void;
  onOpenTask(taskId: string): void;
  /** Where the record lives; the web view's local storage unless a test gives another. */
  storage?: ListedStorage;
  newId?: () => string;
  now?: () => number;
}

export interface PlannerState {
  loading: boolean;
  /** Opening failed (the account could not be read): nothing else works. */
  openError: string | null;
  record: PlannerRecord | null;
  /** The context read last; null until read or when the read failed. */
  context: AiContext | null;
  contextError: string | null;
  generating: boolean;
  applying: boolean;
  undoing: boolean;
  notice: string | null;
  error: string | null;
  /** `ai_apply` found the workspace moved on: nothing more until the panel is reopened. */
  staleFromApply: boolean;
  /** Earlier records of this panel kept aside with an application that can still be undone. */
  held: KeptRecord[];
}

type PlannerAction =
  | { type: "opened"; record: PlannerRecord }
  | { type: "openFailed"; text: string }
  | { type: "record"; record: PlannerRecord }
  | { type: "context"; result: ContextResult }
  | { type: "flag"; flag: "generating" | "applying" | "undoing"; on: boolean }
  | { type: "say"; notice?: string | null; error?: string | null }
  | { type: "stale" }
  | { type: "held"; held: KeptRecord[] };

const INITIAL_STATE: PlannerState = {
  loading: true,
  openError: null,
  record: null,
  context: null,
  contextError: null,
  generating: false,
  applying: false,
  undoing: false,
  notice: null,
  error: null,
  staleFromApply: false,
  held: [],
};

function plannerReducer(state: PlannerState, action: PlannerAction): PlannerState {
  switch (action.type) {
    case "opened":
      return { ...state, record: action.record };
    case "openFailed":
      return { ...state, loading: false, openError: action.text };
    case "record":
      return { ...state, record: action.record };
    case "context":
      return "context" in action.result
        ? { ...state, loading: false, context: action.result.context, contextError: null }
        : { ...state, loading: false, context: null, contextError: action.result.error };
    case "flag":
      return { ...state, [action.flag]: action.on };
    case "say":
      return {
        ...state,
        notice: action.notice === undefined ? state.notice : action.notice,
        error: action.error === undefined ? state.error : action.error,
      };
    case "stale":
      return { ...state, staleFromApply: true };
    case "held":
      return { ...state, held: action.held };
  }
}

/** The proposal of a ready or waiting run, once checked and kept. */
export function shownProposal(record: PlannerRecord | null): Proposal | null {
  const proposal = record?.run?.proposal;
  return proposal ? (proposal as Proposal) : null;
}

/** A receipt that still stands (not undone). */
function holdsReceipt(record: PlannerRecord | null): boolean {
  return !!record?.receipt && !record.receipt.undone;
}

/** A record that a new typed text may take the place of: nothing of it is in flight. */
function replaceable(record: PlannerRecord): boolean {
  return !isStillRunning(record) && record.pendingApply === null && record.undoOperationId === null;
}

/** Steps of the proposal that the user has edited or deselected and not applied. */
export function holdsEditedSteps(record: PlannerRecord | null): boolean {
  const proposal = shownProposal(record);
  if (!record || !proposal || record.pendingApply || record.receipt) return false;
  const proposed = new Map(proposal.tasks.map((step) => [step.key, step]));
  return record.tasks.some((step) => {
    const original = proposed.get(step.key);
    if (!original || !step.selected) return true;
    return (
      step.title !== original.title ||
      step.criteria !== original.criteria ||
      step.estimatedMinutes !== original.estimatedMinutes ||
      (step.notes ?? "") !== (original.notes ?? "") ||
      (step.deadline ?? null) !== (original.deadline ?? null)
    );
  });
}

export type StepEdit = Partial<Pick<PlannerStep, "title" | "criteria" | "estimatedMinutes" | "notes" | "deadline">>;
export type RecordEdit = Partial<
  Pick<
    PlannerRecord,
    | "input"
    | "constraints"
    | "availableMinutes"
    | "projectName"
    | "outcome"
    | "createProject"
    | "keepReward"
    | "rewardTitle"
    | "rewardCondition"
  >
>;

export interface PlannerPanelModel {
  state: PlannerState;
  title: string;
  proposal: Proposal | null;
  outdated: boolean;
  /** Editing is locked: a command is kept or a receipt stands. */
  locked: boolean;
  /** The tasks the receipt created, with their titles. */
  created: { id: string; title: string }[];
  actions: {
    edit(change: RecordEdit): void;
    editStep(id: string, change: StepEdit): void;
    select(id: string, selected: boolean): void;
    generate(): void;
    cancel(): void;
    apply(): void;
    undo(): void;
    /** Undoes the application of a record kept aside, by its key. */
    undoHeld(key: string): void;
    openTask(id: string): void;
  };
}

export function usePlannerPanel(props: PlannerPanelProps): PlannerPanelModel {
  const storage = props.storage ?? localStorage;
  const newId = props.newId ?? (() => crypto.randomUUID());
  const now = props.now ?? Date.now;
  const [state, dispatch] = useReducer(plannerReducer, INITIAL_STATE);
  useScreenFlags({ screenBusy: true });
  useUnsavedInput(holdsEditedSteps(state.record));
  const held = useRef<KeptRecord[]>([]);
  const showHeld = (next: KeptRecord[]) => {
    held.current = next;
    if (alive.current) dispatch({ type: "held", held: next });
  };

  const key = useRef<string | null>(null);
  const record = useRef<PlannerRecord | null>(null);
  const context = useRef<AiContext | null>(null);
  const alive = useRef(true);
  const latest = useRef(props);
  latest.current = props;

  /** Saves the record (throwing when the storage refuses it) and shows it. */
  const commit = (next: PlannerRecord) => {
    savePlannerRecord(key.current!, next, storage);
    record.current = next;
    if (alive.current) dispatch({ type: "record", record: next });
  };
  const commitQuietly = (next: PlannerRecord) => {
    try {
      commit(next);
    } catch {
      record.current = next;
      if (alive.current) dispatch({ type: "record", record: next });
    }
  };
  /**
   * Before a new text takes the record's key, an application that still stands is kept under the
   * record's history key, so that it stays undoable. False when that could not be saved: the
   * record then keeps its key.
   */
  const setAside = (kept: PlannerRecord): boolean => {
    if (!holdsReceipt(kept)) return true;
    try {
      keepPlannerRecordAside(key.current!, kept, storage);
      return true;
    } catch {
      return false;
    }
  };
  const say = (notice: string | null, error: string | null) => {
    if (alive.current) dispatch({ type: "say", notice, error });
  };

  const generationHooks = (signal?: AbortSignal): GenerationHooks => ({
    save(change: GenerationChange) {
      const previous = record.current!;
      let next = plannerWithGeneration(previous, change, newId);
      // A new request starts a new plan: the earlier receipt belongs to the earlier one.
      if (change.request && change.request.id !== previous.request?.id) {
        next = { ...next, receipt: null, undoOperationId: null };
      }
      commit(next);
    },
    signal,
  });

  const settleGeneration = (outcome: GenerationOutcome) => {
    const shown = generationMessages(outcome);
    if (shown) say(shown.notice, shown.error);
  };
  const runner = useGenerationRunner(alive, (on) => dispatch({ type: "flag", flag: "generating", on }), settleGeneration);


  const settleApply = (outcome: ApplyOutcome<PlannerRecord>) => {
    record.current = outcome.record;
    if (!alive.current) return;
    dispatch({ type: "record", record: outcome.record });
    if (outcome.outdated) dispatch({ type: "stale" });
    if (outcome.status === "applied") {
      say(outcome.message, null);
      latest.current.onApplied();
    } else {
      say(null, outcome.message);
    }
  };

  const readContext = async () => {
    const projectId = latest.current.projectId;
    let result: ContextResult;
    try {
      const [snapshot, reads] = await Promise.all([
        readWorkspaceSnapshot(),
        projectId === null ? Promise.resolve(null) : readProjectReads(projectId),
      ]);
      result = buildAiContext(snapshot, projectId, reads?.rows ?? [], now(), reads?.content ?? null);
    } catch (failure) {
      result = { error: errorText(failure) };
    }
    if (!alive.current) return;
    if ("context" in result) {
      context.current = result.context;
      const kept = record.current;
      if (kept) commitQuietly({ ...kept, launch: { mode: latest.current.mode, context: result.context } });
    }
    dispatch({ type: "context", result });
  };

  useEffect(() => {
    alive.current = true;
    const open = async () => {
      const { mode, projectId, initialInput } = latest.current;
      let baseUrl: string;
      let userId: string;
      try {
        const status = await readAccountStatus();
        baseUrl = status.baseUrl;
        userId = status.user?.id ?? "";
      } catch (failure) {
        if (alive.current) dispatch({ type: "openFailed", text: errorText(failure) });
        return;
      }
      key.current = plannerRecoveryKey({ baseUrl, userId, mode, projectId, sourceId: null });
      // The context is read after any kept command is confirmed; until then the record holds today's.
      const launch = { mode, context: emptyContext(now()) };
      const fresh = () => freshPlannerRecord(launch, newId, initialInput ?? "");
      let opened = loadPlannerRecord(key.current, fresh, storage);
      const typed = initialInput ?? "";
      if (typed.trim() !== "" && typed !== opened.input && replaceable(opened) && setAside(opened)) {
        opened = fresh();
        record.current = opened;
        commitQuietly(opened);
      }
      record.current = opened;
      if (!alive.current) return;
      dispatch({ type: "opened", record: opened });
      showHeld(heldPlannerRecords(key.current, storage));
      // A command saved before the panel closed is confirmed before anything else is read.
      if (opened.pendingApply) {
        dispatch({ type: "flag", flag: "applying", on: true });
        const outcome = await confirmPendingApply(opened, commit);
        if (!alive.current) return;
        dispatch({ type: "flag", flag: "applying", on: false });
        settleApply(outcome);
      }
      await readContext();
      const current = record.current;
      if (alive.current && current && isStillRunning(current)) {
        void runner.start((signal) => resumeGeneration({ kept: current, polling: PLANNER_POLLING, hooks: generationHooks(signal) }));
      }
    };
    void open();
    return () => {
      alive.current = false;
      runner.stop();
    };
  }, []);

  useWindowFocus(() => {
    if (!state.loading && state.openError === null) void readContext();
  });

  const edit = (change: RecordEdit) => {
    if (record.current) commitQuietly({ ...record.current, ...change });
  };

  const editStep = (id: string, change: StepEdit) => {
    const kept = record.current;
    if (!kept) return;
    commitQuietly({ ...kept, tasks: kept.tasks.map((step) => (step.id === id ? { ...step, ...change } : step)) });
  };

  const select = (id: string, selected: boolean) => {
    const kept = record.current;
    if (kept) commitQuietly({ ...kept, tasks: withSelection(kept.tasks, id, selected) });
  };

  const generate = () => {
    const kept = record.current;
    const current = context.current;
    if (!kept || !current) return;
    // The core takes at most this many project tasks as the basis of a plan: a larger project
    // is refused here, before anything is sent.
    if (current.tasks.length > MAX_PROJECT_TASKS) return say(null, READ_BOUND_TEXT);
    say(null, null);
    void runner.start((signal) =>
      runGeneration({
        input: {
          mode: latest.current.mode,
          input: kept.input,
          constraints: kept.constraints,
          context: current,
          availableMinutes: kept.availableMinutes,
        },
        kept: { request: kept.request, run: kept.run },
        polling: PLANNER_POLLING,
        hooks: generationHooks(signal),
      }),
    );
  };

  const cancel = async () => {
    const kept = record.current;
    if (kept) await runner.cancel({ request: kept.request, run: kept.run }, generationHooks());
  };

  const apply = async () => {
    const kept = record.current;
    if (!kept || state.applying) return;
    const built = buildPlannerCommand(kept, newId);
    if ("error" in built) return say(null, built.error);
    say(null, null);
    dispatch({ type: "flag", flag: "applying", on: true });
    const outcome = await applyOnce(kept, built.command, commit);
    if (alive.current) dispatch({ type: "flag", flag: "applying", on: false });
    settleApply(outcome);
  };

  const undo = async () => {
    const kept = record.current;
    if (!kept || state.undoing) return;
    say(null, null);
    dispatch({ type: "flag", flag: "undoing", on: true });
    const outcome: UndoOutcome<PlannerRecord> = await undoOnce(kept, commit, newId);
    record.current = outcome.record;
    if (!alive.current) return;
    dispatch({ type: "flag", flag: "undoing", on: false });
    dispatch({ type: "record", record: outcome.record });
    if (outcome.status === "undone") {
      say(outcome.message, null);
      latest.current.onApplied();
    } else if (outcome.message !== null) {
      say(null, outcome.message);
    }
  };

  const undoHeld = async (heldKey: string) => {
    const entry = held.current.find((kept) => kept.key === heldKey);
    if (!entry || state.undoing) return;
    say(null, null);
    dispatch({ type: "flag", flag: "undoing", on: true });
    const outcome = await undoOnce(entry.record, (next) => savePlannerRecord(heldKey, next, storage), newId);
    if (!alive.current) return;
    dispatch({ type: "flag", flag: "undoing", on: false });
    // Undone, or its tasks used since: nothing is left to undo. Otherwise it stays for a retry.
    const done = outcome.status === "undone" || outcome.status === "conflict" || outcome.status === "nothing";
    showHeld(held.current.flatMap((kept) => (kept.key !== heldKey ? [kept] : done ? [] : [{ key: heldKey, record: outcome.record }])));
    if (outcome.status === "undone") {
      say(outcome.message, null);
      latest.current.onApplied();
    } else if (outcome.message !== null) {
      say(null, outcome.message);
    }
  };

  const current = state.record;
  const receipt = current?.receipt ?? null;
  const stepTitles = new Map((current?.tasks ?? []).map((step) => [step.id, step.title.trim()]));
  const outdated =
    state.staleFromApply ||
    (!holdsReceipt(current) &&
      current?.request != null &&
      state.context !== null &&
      contextOutdated(current.request.context, state.context));

  return {
    state,
    title: PLANNER_TITLES[props.mode] ?? PLANNER_TITLES.clarify,
    proposal: shownProposal(current),
    outdated,
    locked: !!current?.pendingApply || holdsReceipt(current) || state.applying,
    created: receipt ? receipt.taskIds.map((id) => ({ id, title: stepTitles.get(id) ?? id })) : [],
    actions: {
      edit,
      editStep,
      select,
      generate,
      cancel: () => void cancel(),
      apply: () => void apply(),
      undo: () => void undo(),
      undoHeld: (heldKey) => void undoHeld(heldKey),
      openTask: (id) => latest.current.onOpenTask(id),
    },
  };
}
