// Running one generation: the checks of the input, the request saved in the screen's recovery
// record before it is sent, polling while the run is running, the rules that clear or keep the
// request after a failure, and cancel. Every answer's proposal is checked before it is kept.
import { aiRequest, AiRequestError, AI_INCOMPLETE_ANSWER_TEXT, AI_REQUEST_FAILED } from "../core/ai";
import { asFailure } from "../core/failure";
import {
  AVAILABLE_MINUTES_TEXT,
  GENERATION_SAVE_FAILED_TEXT,
  GOAL_REQUIRED_TEXT,
  INPUT_TOO_LONG_TEXT,
  POLL_LIMIT_TEXT,
  REQUEST_TOO_LARGE_TEXT,
  RUN_NOT_FOUND_TEXT,
} from "./messages";
import { checkProposal, type ProposalCode } from "./proposal";
import type { GenerationChange, GenerationState } from "./recovery";
import { isRun, type AiContext, type GenerationMode, type GenerationRequest, type Run } from "./types";

/** When a running run is asked again, and how often at most. */
export interface PollingRules {
  firstDelayMs: number;
  intervalMs: number;
  /** null: poll while it runs. */
  maxPolls: number | null;
}

export const PLANNER_POLLING: PollingRules = { firstDelayMs: 1000, intervalMs: 1200, maxPolls: null };
export const ASSISTANT_POLLING: PollingRules = { firstDelayMs: 1000, intervalMs: 1200, maxPolls: 75 };
export const SPLIT_POLLING: PollingRules = { firstDelayMs: 1200, intervalMs: 1200, maxPolls: 40 };

export const MAX_INPUT_LENGTH = 8000;
export const MAX_CONSTRAINTS_LENGTH = 2000;
export const MAX_PLANNER_REQUEST_BYTES = 120_000;

/** The constraints each screen sends in place of the user's: the assistant's two modes and the task split. */
export const ASSISTANT_DECOMPOSE_CONSTRAINTS = "给出3至7项平铺任务；不配置估时、依赖或奖励。";
export const ASSISTANT_NEXT_CONSTRAINTS = "只读解释一个已有行动，不新建任务，不改日期和状态。";
export const ASSISTANT_NEXT_INPUT = "请根据现有任务解释一个可执行的下一步，不创建或修改任何任务。";
export const SPLIT_CONSTRAINTS =
  "summary 用一段话说明如何把这条任务写得更可执行，可建议调整标题并补充备注要点，不要用列表。nextAction 只写建议采用的任务标题，不超过40个字。tasks 只包含3至7条子任务，title 是子任务标题，criteria 是这一步要看到的结果。不要创建顶层任务，不要修改日期。";

export interface GenerationInput {
  mode: GenerationMode;
  input: string;
  constraints: string;
  context: AiContext;
  /**
   * The planner panel's available minutes (null when left empty); given only by the panel,
   * which also caps the request's size. Its request carries them in the context.
   */
  availableMinutes?: number | null;
}

function isPlanner(input: GenerationInput): boolean {
  return input.availableMinutes !== undefined;
}

/** The refusal of an input before anything is built, or null. */
export function generationInputError(input: GenerationInput): string | null {
  if (input.input.trim() === "") return GOAL_REQUIRED_TEXT;
  if (input.input.length > MAX_INPUT_LENGTH || input.constraints.length > MAX_CONSTRAINTS_LENGTH) {
    return INPUT_TOO_LONG_TEXT;
  }
  const minutes = input.availableMinutes;
  if (minutes !== undefined && minutes !== null && !(Number.isInteger(minutes) && minutes >= 1 && minutes <= 1440)) {
    return AVAILABLE_MINUTES_TEXT;
  }
  return null;
}

export function buildGenerationRequest(input: GenerationInput, id: string): GenerationRequest {
  const context = isPlanner(input) ? { ...input.context, availableMinutes: input.availableMinutes ?? null } : input.context;
  return { id, mode: input.mode, input: input.input, constraints: input.constraints, context };
}

export function requestBytes(request: GenerationRequest): number {
  return new TextEncoder().encode(JSON.stringify(request)).length;
}

/** A request whose run has not ended: it is resent or polled, never replaced. */
export function isStillRunning(state: GenerationState): boolean {
  return state.request !== null && (state.run === null || state.run.status === "running");
}

/** The failures after which the next generation starts afresh. */
export function clearsRequest(error: AiRequestError): boolean {
  const status = error.status;
  if (status === 400 || status === 401 || status === 403 || status === 413 || status === 429) return true;
  return error.code === "AI_DISABLED" || error.code === "AI_NOT_CONFIGURED";
}

export type GenerationOutcome =
  /** Nothing was sent. */
  | { kind: "refused"; message: string }
  /** The run ended (ready, needs input or failed); its proposal, if any, passed the check. */
  | { kind: "settled"; run: Run }
  /** The answer's proposal failed the check; it is neither shown nor kept. */
  | { kind: "invalidProposal"; code: ProposalCode; run: Run }
  /** A request failed; `cleared` tells whether the request and run were dropped. */
  | { kind: "failed"; error: AiRequestError; cleared: boolean }
  /** The poll limit ran out while the run was still running. */
  | { kind: "pollLimit"; run: Run; message: string }
  /** Cancel found no run still running; request, run and steps were dropped. */
  | { kind: "notFound"; message: string }
  /** The caller stopped waiting (the screen closed or cancel was pressed). */
  | { kind: "stopped" }
  /** There was no running request to resume. */
  | { kind: "idle" };

export interface GenerationHooks {
  /** Writes the change into the screen's recovery record; throws when the storage refuses it. */
  save(change: GenerationChange): void;
  /** Each answer kept, for the screen to show. */
  onAnswer?(run: Run): void;
  signal?: AbortSignal;
  newId?: () => string;
}

function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    }
    signal?.addEventListener("abort", done);
  });
}

function asRequestError(failure: unknown): AiRequestError {
  if (failure instanceof AiRequestError) return failure;
  return new AiRequestError(null, AI_REQUEST_FAILED, asFailure(failure).text ?? AI_INCOMPLETE_ANSWER_TEXT);
}

/** One generation's request and run as the runner goes along, and how each answer is kept. */
class GenerationSession {
  private state: GenerationState;

  constructor(
    state: GenerationState,
    private readonly hooks: GenerationHooks,
  ) {
    this.state = state;
  }

  get stopped(): boolean {
    return this.hooks.signal?.aborted === true;
  }

  private saveQuietly(change: GenerationChange): void {
    try {
      this.hooks.save(change);
    } catch {
      // The request is already saved: a later open polls it again.
    }
  }

  private runId(): string | null {
    return this.state.run?.id ?? this.state.request?.id ?? null;
  }

  /** Checks and keeps one answer that is a run. */
  accept(run: Run): GenerationOutcome | null {
    const request = this.state.request;
    const hasProposal = run.proposal !== undefined && run.proposal !== null;
    if (hasProposal && request) {
      const code = checkProposal(run.proposal, request.context, request.context.availableMinutes ?? null);
      if (code) {
        // The run is kept without the refused proposal, so its status still decides what comes next.
        const { proposal: _refused, ...rest } = run;
        this.keep(rest as Run, false);
        return { kind: "invalidProposal", code, run: this.state.run! };
      }
    }
    const newProposal = hasProposal && JSON.stringify(run.proposal) !== JSON.stringify(this.state.run?.proposal);
    this.keep(run, newProposal);
    this.hooks.onAnswer?.(run);
    return null;
  }

  private keep(run: Run, newProposal: boolean): void {
    this.state = { request: this.state.request, run };
    this.saveQuietly({ ...this.state, newProposal, clearSteps: false });
  }

  fail(failure: unknown): GenerationOutcome {
    const error = asRequestError(failure);
    const cleared = clearsRequest(error);
    if (cleared) this.clear(false);
    return { kind: "failed", error, cleared };
  }

  clear(clearSteps: boolean): void {
    this.state = { request: null, run: null };
    this.saveQuietly({ ...this.state, newProposal: false, clearSteps });
  }

  /** Sends one request and keeps its answer: the run kept, or how the generation ends. */
  async ask(request: Parameters<typeof aiRequest>[0]): Promise<GenerationOutcome | Run> {
    let answer: unknown;
    try {
      answer = await aiRequest(request);
    } catch (failure) {
      return this.stopped ? { kind: "stopped" } : this.fail(failure);
    }
    if (this.stopped) return { kind: "stopped" };
    if (!isRun(answer)) return this.fail(new AiRequestError(null, AI_REQUEST_FAILED, AI_INCOMPLETE_ANSWER_TEXT));
    return this.accept(answer) ?? answer;
  }

  /** Polls while the run is running, within the rules' limit. */
  async poll(rules: PollingRules, run: Run, firstDelayMs: number): Promise<GenerationOutcome> {
    let current = run;
    let polls = 0;
    while (current.status === "running") {
      if (rules.maxPolls !== null && polls >= rules.maxPolls) {
        return { kind: "pollLimit", run: current, message: POLL_LIMIT_TEXT };
      }
      await sleep(polls === 0 ? firstDelayMs : rules.intervalMs, this.hooks.signal);
      if (this.stopped) return { kind: "stopped" };
      polls += 1;
      const answer = await this.ask({ kind: "poll", runId: current.id });
      if (!isRun(answer)) return answer;
      current = answer;
    }
    return { kind: "settled", run: current };
  }

  /** Cancel: a run answered is kept, any other answer is followed by one poll. */
  async cancel(): Promise<GenerationOutcome> {
    const runId = this.runId();
    if (runId === null) return { kind: "notFound", message: RUN_NOT_FOUND_TEXT };
    let answer: unknown;
    try {
      answer = await aiRequest({ kind: "cancel", runId });
    } catch (failure) {
      if (failure instanceof AiRequestError && failure.status === 404) {
        this.clear(true);
        return { kind: "notFound", message: RUN_NOT_FOUND_TEXT };
      }
      return this.fail(failure);
    }
    if (isRun(answer)) return this.accept(answer) ?? { kind: "settled", run: answer };
    const polled = await this.ask({ kind: "poll", runId });
    return isRun(polled) ? { kind: "settled", run: polled } : polled;
  }
}

export interface GenerationRun {
  input: GenerationInput;
  /** The request and run the recovery record holds now. */
  kept: GenerationState;
  polling: PollingRules;
  hooks: GenerationHooks;
}

/**
 * Runs a generation to its end. The input is checked; a request still running is resent
 * unchanged, otherwise a new one is built (and, in the planner panel, refused above 120,000
 * UTF-8 bytes). It is saved before it is sent; a failing save sends nothing.
 */
export async function runGeneration({ input, kept, polling, hooks }: GenerationRun): Promise<GenerationOutcome> {
  const refusal = generationInputError(input);
  if (refusal) return { kind: "refused", message: refusal };
  const resend = isStillRunning(kept);
  const request = resend ? kept.request! : buildGenerationRequest(input, (hooks.newId ?? (() => crypto.randomUUID()))());
  if (!resend && isPlanner(input) && requestBytes(request) > MAX_PLANNER_REQUEST_BYTES) {
    return { kind: "refused", message: REQUEST_TOO_LARGE_TEXT };
  }
  const state: GenerationState = { request, run: resend ? kept.run : null };
  try {
    hooks.save({ ...state, newProposal: false, clearSteps: false });
  } catch {
    return { kind: "refused", message: GENERATION_SAVE_FAILED_TEXT };
  }
  const session = new GenerationSession(state, hooks);
  const answer = await session.ask({ kind: "generate", request });
  if (!isRun(answer)) return answer;
  return session.poll(polling, answer, polling.firstDelayMs);
}

/** Polls a kept request that is still running (a screen reopened), asking at once. */
export async function resumeGeneration({ kept, polling, hooks }: Omit<GenerationRun, "input">): Promise<GenerationOutcome> {
  const runId = kept.run?.id ?? kept.request?.id;
  if (!isStillRunning(kept) || !runId) return { kind: "idle" };
  const session = new GenerationSession(kept, hooks);
  return session.poll(polling, kept.run ?? { id: runId, status: "running" }, 0);
}

/**
 * Cancels the kept run. The screen first stops its polling (through the signal it gave the
 * runner); this call uses hooks without a signal of their own.
 */
export function cancelGeneration(kept: GenerationState, hooks: GenerationHooks): Promise<GenerationOutcome> {
  return new GenerationSession(kept, hooks).cancel();
}
