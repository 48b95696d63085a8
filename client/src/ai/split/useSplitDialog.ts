// The task split's state: it reads the task, asks the planning service for subtasks at once,
// shows the checked result and the titles it takes, and hands those titles to the opener, which
// creates them. Every read is made afresh, so the limit of live subtasks is counted on the
// stored state, and again just before the titles are handed over.
import { useEffect, useReducer, useRef } from "preact/hooks";
import type { ProductivitySnapshot } from "../../core/commands";
import { errorText } from "../../core/errors";
import { readWorkspaceSnapshot } from "../../projects/projectClient";
import { planDays } from "../../tasks/panels/drawer";
import type { SubtaskParent } from "../../tasks/subtaskClient";
import { buildAiContext, readProjectReads } from "../context";
import { runGeneration, SPLIT_CONSTRAINTS, SPLIT_POLLING } from "../generation";
import type { AiContext, Proposal } from "../types";
import { splitInput, splitOutcome, splitTarget, takenTitles, type SplitResult, type SplitTarget } from "./splitRules";

export interface SplitDialogProps {
  taskId: string;
  onClose(): void;
  /** Creates the taken titles as subtasks of `parent`; rejects with the failure to show. */
  onTake(parent: SubtaskParent, titles: string[], confirmed: boolean): Promise<void>;
  now?: () => number;
}

export interface SplitState {
  phase: "working" | "shown" | "failed" | "creating" | "created";
  result: SplitResult | null;
  /** The titles that would be created now. */
  titles: string[];
  /** The task's plan day: taking the titles turns its plan into a summary record. */
  planDay: string | null;
  confirmed: boolean;
  error: string | null;
}

type SplitAction =
  | { type: "working" }
  | { type: "failed"; text: string }
  | { type: "shown"; result: SplitResult; titles: string[]; planDay: string | null; error: string | null }
  | { type: "confirmed"; on: boolean }
  | { type: "creating" }
  | { type: "created" };

const INITIAL: SplitState = { phase: "working", result: null, titles: [], planDay: null, confirmed: false, error: null };

function splitReducer(state: SplitState, action: SplitAction): SplitState {
  switch (action.type) {
    case "working":
      return { ...INITIAL };
    case "failed":
      return { ...state, phase: state.result ? "shown" : "failed", error: action.text };
    case "shown":
      return { ...state, phase: "shown", result: action.result, titles: action.titles, planDay: action.planDay, error: action.error };
    case "confirmed":
      return { ...state, confirmed: action.on };
    case "creating":
      return { ...state, phase: "creating", error: null };
    case "created":
      return { ...state, phase: "created", error: null };
  }
}

function proposedTitles(proposal: Proposal): string[] {
  return proposal.tasks.map((step) => step.title);
}

/** The context of the split: the task's project when it is active, else none. */
async function splitContext(snapshot: ProductivitySnapshot, target: SplitTarget, now: number): Promise<AiContext> {
  const projectId = target.task.projectId;
  const project = projectId ? snapshot.projects.find((candidate) => candidate.id === projectId) : undefined;
  if (project && project.status === "active" && !project.archivedAt) {
    const reads = await readProjectReads(project.id);
    const result = buildAiContext(snapshot, project.id, reads.rows, now, reads.content);
    if ("context" in result) return result.context;
  }
  return (buildAiContext(snapshot, null, [], now) as { context: AiContext }).context;
}

export function useSplitDialog(props: SplitDialogProps) {
  const [state, dispatch] = useReducer(splitReducer, INITIAL);
  const alive = useRef(true);
  const polling = useRef<AbortController | null>(null);
  const proposal = useRef<Proposal | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const now = () => (latest.current.now ?? Date.now)();

  const fail = (text: string) => {
    if (alive.current) dispatch({ type: "failed", text });
  };

  const generate = async () => {
    dispatch({ type: "working" });
    proposal.current = null;
    polling.current?.abort();
    const controller = new AbortController();
    polling.current = controller;
    try {
      const snapshot = await readWorkspaceSnapshot();
      const target = splitTarget(snapshot, latest.current.taskId);
      if ("error" in target) return fail(target.error);
      const context = await splitContext(snapshot, target, now());
      const outcome = await runGeneration({
        input: { mode: "decompose", input: splitInput(target.task), constraints: SPLIT_CONSTRAINTS, context },
        kept: { request: null, run: null },
        polling: SPLIT_POLLING,
        // The split keeps no recovery record: it creates nothing before the titles are taken.
        hooks: { save: () => undefined, signal: controller.signal },
      });
      if (!alive.current) return;
      const ended = splitOutcome(outcome, target.task.title);
      if (ended === null) return;
      if ("error" in ended) return fail(ended.error);
      if (outcome.kind === "settled") proposal.current = outcome.run.proposal as Proposal;
      const taken = takenTitles(proposedTitles(proposal.current!), target.liveSubtasks);
      const planDay = planDays(snapshot, target.task.id).at(-1) ?? null;
      dispatch({
        type: "shown",
        result: ended.result,
        titles: "titles" in taken ? taken.titles : [],
        planDay,
        error: "error" in taken ? taken.error : null,
      });
    } catch (failure) {
      fail(errorText(failure));
    }
  };

  const take = async () => {
    const kept = proposal.current;
    if (!kept) return;
    dispatch({ type: "creating" });
    try {
      const snapshot = await readWorkspaceSnapshot();
      const target = splitTarget(snapshot, latest.current.taskId);
      if ("error" in target) return fail(target.error);
      const taken = takenTitles(proposedTitles(kept), target.liveSubtasks);
      if ("error" in taken) return fail(taken.error);
      const parent: SubtaskParent = {
        taskId: target.task.id,
        version: target.task.version,
        status: typeof target.task.rawStatus === "string" ? target.task.rawStatus : target.task.status,
        planDay: planDays(snapshot, target.task.id).at(-1) ?? null,
      };
      await latest.current.onTake(parent, taken.titles, state.confirmed);
      if (alive.current) dispatch({ type: "created" });
    } catch (failure) {
      fail(errorText(failure));
    }
  };

  useEffect(() => {
    alive.current = true;
    void generate();
    return () => {
      alive.current = false;
      polling.current?.abort();
    };
  }, []);

  return {
    state,
    actions: {
      retry: () => void generate(),
      take: () => void take(),
      confirm: (on: boolean) => dispatch({ type: "confirmed", on }),
    },
  };
}
