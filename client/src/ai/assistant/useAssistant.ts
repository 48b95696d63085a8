// The action assistant's state for one scope (a project, or the loose tasks) and one mode: its
// recovery record (kept in local storage on every change, never over a record it cannot read),
// the context read now with the "next" suggestions, generating, keeping steps and applying them
// once. The dialog counts as a busy screen while it is open.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { useScreenFlags } from "../../core/busy";
import { errorText } from "../../core/errors";
import { readScopeKey } from "../../personal/personalClient";
import { readWorkspaceSnapshot } from "../../projects/projectClient";
import { buildAiContext, buildLooseTasksContext, readProjectReads } from "../context";
import {
  ASSISTANT_DECOMPOSE_CONSTRAINTS,
  ASSISTANT_NEXT_CONSTRAINTS,
  ASSISTANT_NEXT_INPUT,
  ASSISTANT_POLLING,
  isStillRunning,
  resumeGeneration,
  runGeneration,
  type GenerationHooks,
  type GenerationInput,
  type GenerationOutcome,
} from "../generation";
import { generationMessages } from "../planner/usePlannerPanel";
import {
  assistantRecoveryKey,
  assistantWithGeneration,
  freshAssistantRecord,
  loadAssistantRecord,
  saveAssistantRecord,
  type AssistantMode,
  type AssistantRecord,
  type GenerationChange,
  type RecoveryStorage,
} from "../recovery";
import type { AiContext } from "../types";
import { useGenerationRunner } from "../useGenerationRunner";
import { applyDecompose } from "./applyDecompose";
import { MAX_PROJECT_TASKS, READ_BOUND_TEXT } from "./command";
import { MAX_SCOPE_TASKS, nextContext, nextSuggestions, type Suggestion } from "./suggestions";

export interface AssistantProps {
  /** The project of the scope; null for the loose tasks. */
  projectId: string | null;
  mode: AssistantMode;
  storage?: RecoveryStorage;
  newId?: () => string;
  now?: () => number;
}

export interface AssistantState {
  loading: boolean;
  openError: string | null;
  record: AssistantRecord | null;
  /** The stored record could not be read: it is left as it is and nothing is saved. */
  unreadable: string | null;
  context: AiContext | null;
  contextError: string | null;
  /** The project's live tasks, as last read. */
  liveTasks: number;
  suggestions: Suggestion[];
  generating: boolean;
  applying: boolean;
  notice: string | null;
  error: string | null;
}

type AssistantAction =
  | { type: "opened"; record: AssistantRecord; unreadable: string | null }
  | { type: "openFailed"; text: string }
  | { type: "record"; record: AssistantRecord }
  | { type: "context"; context: AiContext | null; error: string | null; liveTasks: number; suggestions: Suggestion[] }
  | { type: "flag"; flag: "generating" | "applying"; on: boolean }
  | { type: "say"; notice: string | null; error: string | null };

const INITIAL: AssistantState = {
  loading: true,
  openError: null,
  record: null,
  unreadable: null,
  context: null,
  contextError: null,
  liveTasks: 0,
  suggestions: [],
  generating: false,
  applying: false,
  notice: null,
  error: null,
};

function assistantReducer(state: AssistantState, action: AssistantAction): AssistantState {
  switch (action.type) {
    case "opened":
      return { ...state, record: action.record, unreadable: action.unreadable };
    case "openFailed":
      return { ...state, loading: false, openError: action.text };
    case "record":
      return { ...state, record: action.record };
    case "context":
      return {
        ...state,
        loading: false,
        context: action.context,
        contextError: action.error,
        liveTasks: action.liveTasks,
        suggestions: action.suggestions,
      };
    case "flag":
      return { ...state, [action.flag]: action.on };
    case "say":
      return { ...state, notice: action.notice, error: action.error };
  }
}

interface ScopeRead {
  context: AiContext | null;
  error: string | null;
  liveTasks: number;
  suggestions: Suggestion[];
}

/** The scope's context now: the project's (live tasks counted), or the loose tasks'. */
async function readScope(projectId: string | null, now: number): Promise<ScopeRead> {
  const snapshot = await readWorkspaceSnapshot();
  if (projectId === null) {
    const context = buildLooseTasksContext(snapshot, now, MAX_SCOPE_TASKS);
    return { context, error: null, liveTasks: 0, suggestions: nextSuggestions(context, snapshot.tasks, snapshot.projects) };
  }
  const liveTasks = snapshot.tasks.filter((task) => task.projectId === projectId).length;
  const reads = await readProjectReads(projectId);
  const built = buildAiContext(snapshot, projectId, reads.rows, now, reads.content);
  if ("error" in built) return { context: null, error: built.error, liveTasks, suggestions: [] };
  return { context: built.context, error: null, liveTasks, suggestions: nextSuggestions(built.context, snapshot.tasks, snapshot.projects) };
}

export function useAssistant(props: AssistantProps) {
  const storage = props.storage ?? localStorage;
  const newId = props.newId ?? (() => crypto.randomUUID());
  const now = props.now ?? Date.now;
  const [state, dispatch] = useReducer(assistantReducer, INITIAL);
  useScreenFlags({ screenBusy: true });

  const key = useRef<string | null>(null);
  const record = useRef<AssistantRecord | null>(null);
  const scope = useRef<ScopeRead | null>(null);
  const unreadable = useRef(false);
  const alive = useRef(true);

  const show = (next: AssistantRecord) => {
    record.current = next;
    if (alive.current) dispatch({ type: "record", record: next });
  };
  /** Saves the record (throwing when the storage refuses it) and shows it. */
  const commit = (next: AssistantRecord) => {
    if (unreadable.current) throw new Error("the stored record is kept as it is");
    saveAssistantRecord(key.current!, next, storage);
    show(next);
  };
  const commitQuietly = (next: AssistantRecord) => {
    try {
      commit(next);
    } catch {
      show(next);
    }
  };
  const say = (notice: string | null, error: string | null) => {
    if (alive.current) dispatch({ type: "say", notice, error });
  };
  const settleGeneration = (outcome: GenerationOutcome) => {
    const shown = generationMessages(outcome);
    if (shown) say(shown.notice, shown.error);
  };
  const runner = useGenerationRunner(alive, (on) => dispatch({ type: "flag", flag: "generating", on }), settleGeneration);

  const generationHooks = (signal?: AbortSignal): GenerationHooks => ({
    save(change: GenerationChange) {
      const previous = record.current!;
      let next = assistantWithGeneration(previous, change, newId);
      // A new request starts a new draft: the earlier command and receipt belong to the earlier one.
      if (change.request && change.request.id !== previous.request?.id) next = { ...next, pending: null, receipt: null };
      commit(next);
    },
    signal,
    newId,
  });


  const readContext = async () => {
    let read: ScopeRead;
    try {
      read = await readScope(props.projectId, now());
    } catch (failure) {
      read = { context: null, error: errorText(failure), liveTasks: 0, suggestions: [] };
    }
    scope.current = read;
    if (alive.current) dispatch({ type: "context", ...read });
  };

  useEffect(() => {
    alive.current = true;
    const open = async () => {
      let scopeKey: string;
      try {
        scopeKey = await readScopeKey();
      } catch (failure) {
        if (alive.current) dispatch({ type: "openFailed", text: errorText(failure) });
        return;
      }
      key.current = assistantRecoveryKey(scopeKey, props.projectId, props.mode);
      const loaded = loadAssistantRecord(key.current, storage);
      const fresh = freshAssistantRecord(scopeKey, props.projectId, props.mode);
      const opened = loaded.kind === "found" ? loaded.record : fresh;
      unreadable.current = loaded.kind === "unreadable";
      record.current = opened;
      if (!alive.current) return;
      dispatch({ type: "opened", record: opened, unreadable: loaded.kind === "unreadable" ? loaded.message : null });
      await readContext();
      const current = record.current;
      if (alive.current && !unreadable.current && isStillRunning(current)) void query();
    };
    void open();
    return () => {
      alive.current = false;
      runner.stop();
    };
  }, []);

  const generationInput = (): GenerationInput | string => {
    const read = scope.current;
    if (!read?.context) return read?.error ?? "";
    if (props.mode === "next") {
      return { mode: "resume", input: ASSISTANT_NEXT_INPUT, constraints: ASSISTANT_NEXT_CONSTRAINTS, context: nextContext(read.context, read.suggestions) };
    }
    if (read.liveTasks > MAX_PROJECT_TASKS) return READ_BOUND_TEXT;
    return { mode: "decompose", input: record.current!.input, constraints: ASSISTANT_DECOMPOSE_CONSTRAINTS, context: read.context };
  };

  const generate = () => {
    const kept = record.current;
    if (!kept || unreadable.current || state.generating || state.applying) return;
    const input = generationInput();
    if (typeof input === "string") return say(null, input);
    say(null, null);
    void runner.start((signal) =>
      runGeneration({ input, kept: { request: kept.request, run: kept.run }, polling: ASSISTANT_POLLING, hooks: generationHooks(signal) }),
    );
  };

  /** Asks again for a kept run that is still running. */
  function query() {
    const kept = record.current;
    if (!kept) return;
    say(null, null);
    void runner.start((signal) => resumeGeneration({ kept, polling: ASSISTANT_POLLING, hooks: generationHooks(signal) }));
  }

  const cancel = async () => {
    const kept = record.current;
    if (kept) await runner.cancel({ request: kept.request, run: kept.run }, generationHooks());
  };

  const apply = async () => {
    const kept = record.current;
    if (!kept || unreadable.current || state.applying) return;
    say(null, null);
    dispatch({ type: "flag", flag: "applying", on: true });
    try {
      // The project's size is counted on a fresh read; without one nothing is sent.
      let read: ScopeRead;
      try {
        read = await readScope(props.projectId, now());
      } catch (failure) {
        return say(null, errorText(failure));
      }
      scope.current = read;
      if (alive.current) dispatch({ type: "context", ...read });
      const outcome = await applyDecompose(kept, {
        scopeKey: readScopeKey,
        save: (next) => saveAssistantRecord(key.current!, next, storage),
        newId,
        liveTasks: read.liveTasks,
      });
      show(outcome.record);
      say(outcome.applied ? outcome.message : null, outcome.applied ? null : outcome.message);
    } finally {
      if (alive.current) dispatch({ type: "flag", flag: "applying", on: false });
    }
  };

  const current = state.record;
  // The kept steps are fixed once a command is kept or a receipt stands.
  const locked = !!current?.pending || !!current?.receipt || state.applying;
  return {
    state,
    locked,
    /** A kept run still running while nothing polls it: it can be asked again or stopped. */
    waiting: !state.generating && !!current && isStillRunning(current) && !state.unreadable,
    actions: {
      editInput: (input: string) => {
        if (record.current && !unreadable.current) commitQuietly({ ...record.current, input });
      },
      keep: (id: string, selected: boolean) => {
        const kept = record.current;
        if (!kept || unreadable.current) return;
        commitQuietly({ ...kept, tasks: kept.tasks.map((step) => (step.id === id ? { ...step, selected } : step)) });
      },
      generate,
      query,
      cancel: () => void cancel(),
      apply: () => void apply(),
    },
  };
}
