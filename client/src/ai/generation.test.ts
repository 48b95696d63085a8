import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  ASSISTANT_POLLING,
  buildGenerationRequest,
  cancelGeneration,
  PLANNER_POLLING,
  requestBytes,
  resumeGeneration,
  runGeneration,
  SPLIT_POLLING,
  type GenerationInput,
  type GenerationOutcome,
  type PollingRules,
} from "./generation";
import {
  freshPlannerRecord,
  plannerWithGeneration,
  savePlannerRecord,
  type GenerationState,
  type PlannerRecord,
} from "./recovery";
import type { Run } from "./types";
import { aiContext, contextTask, proposal, serveGateway } from "../test/aiContext";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

const KEY = "tavrin-ai-planner-v1:test";
const REQUEST_ID = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

let shell: FakeShell;
let record: PlannerRecord;
let ids = 0;
const newId = () => `00000000-0000-4000-8000-${String(++ids).padStart(12, "0")}`;

function stored(): PlannerRecord {
  return JSON.parse(localStorage.getItem(KEY)!);
}

const hooks = (signal?: AbortSignal) => ({
  save(change: Parameters<typeof plannerWithGeneration>[1]) {
    const next = plannerWithGeneration(record, change, newId);
    savePlannerRecord(KEY, next, localStorage);
    record = next;
  },
  newId: () => REQUEST_ID,
  signal,
});

const plannerInput = (overrides: Partial<GenerationInput> = {}): GenerationInput => ({
  mode: "clarify",
  input: "整理书桌",
  constraints: "",
  context: aiContext(),
  availableMinutes: null,
  ...overrides,
});

function serve(generate: unknown, polls: unknown[] = [], cancel?: unknown): void {
  serveGateway(shell, generate, polls, cancel);
}

const ok = (body: unknown) => ({ status: 200, body });
const run = (status: string, extra: Partial<Run> = {}): Run => ({ id: REQUEST_ID, status, ...extra });

function gatewayCalls(): { method: string; path: string; body: unknown }[] {
  return shell.callsOf("ai_gateway_request").map((call) => call.args.request as never);
}

function polls(): number {
  return gatewayCalls().filter((request) => request.method === "GET").length;
}

function start(
  input: GenerationInput = plannerInput(),
  polling: PollingRules = PLANNER_POLLING,
  signal?: AbortSignal,
): { outcome: GenerationOutcome | undefined } {
  const result: { outcome: GenerationOutcome | undefined } = { outcome: undefined };
  void runGeneration({ input, kept: { request: record.request, run: record.run }, polling, hooks: hooks(signal) }).then(
    (outcome) => (result.outcome = outcome),
  );
  return result;
}

beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
  ids = 0;
  record = freshPlannerRecord({ mode: "clarify", context: aiContext() }, newId);
});

describe("the checks before a generation", () => {
  const big = (bytes: number): GenerationInput => {
    const base = plannerInput({ context: aiContext({ tasks: [contextTask("t", { title: "" })] }) });
    const room = bytes - requestBytes(buildGenerationRequest(base, REQUEST_ID));
    // Three-byte characters, so the limit is seen to count UTF-8 bytes and not text length.
    const title = "好".repeat(Math.floor(room / 3)) + "a".repeat(room % 3);
    return { ...base, context: aiContext({ tasks: [contextTask("t", { title })] }) };
  };

  it.each<[string, GenerationInput, string]>([
    ["an empty goal", plannerInput({ input: " \n" }), "先写下你想实现的目标或需要整理的想法。"],
    ["a goal of 8001 units", plannerInput({ input: "a".repeat(8001) }), "原文最多 8,000 个字符，补充条件最多 2,000 个字符。内容没有被截断。"],
    ["constraints of 2001 units", plannerInput({ constraints: "a".repeat(2001) }), "原文最多 8,000 个字符，补充条件最多 2,000 个字符。内容没有被截断。"],
    ["0 minutes", plannerInput({ availableMinutes: 0 }), "本次可用时间请填写 1–1440 分钟，或留空。"],
    ["1441 minutes", plannerInput({ availableMinutes: 1441 }), "本次可用时间请填写 1–1440 分钟，或留空。"],
    ["2.5 minutes", plannerInput({ availableMinutes: 2.5 }), "本次可用时间请填写 1–1440 分钟，或留空。"],
    ["a request of 120,001 bytes", big(120_001), "本次项目资料超过 120,000 字节，请缩小项目范围后重新打开。输入与草稿已保留，尚未发送请求。"],
  ])("refuses %s and sends nothing", async (_name, input, message) => {
    serve(ok(run("ready")));
    const result = start(input);
    await vi.runAllTimersAsync();
    expect(result.outcome).toEqual({ kind: "refused", message });
    expect(shell.calls).toEqual([]);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("sends a request of 120,000 bytes, with the goal and constraints at their limits", async () => {
    serve(ok(run("ready")));
    const input = { ...big(120_000) };
    start(input);
    await vi.runAllTimersAsync();
    expect(requestBytes(gatewayCalls()[0].body as never)).toBe(120_000);
    start(plannerInput({ input: "a".repeat(8000), constraints: "b".repeat(2000), availableMinutes: 1440 }));
    await vi.runAllTimersAsync();
    expect(gatewayCalls()).toHaveLength(2);
  });

  it("sends nothing when the recovery record cannot be saved", async () => {
    serve(ok(run("ready")));
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const result = start();
    await vi.runAllTimersAsync();
    expect(result.outcome).toEqual({
      kind: "refused",
      message: "无法保存本次生成的恢复记录，尚未发送请求。请检查设备存储后重试。",
    });
    expect(shell.calls).toEqual([]);
  });
});

describe("a generation", () => {
  it("saves the request before sending it, then polls after 1 s and every 1.2 s while it runs", async () => {
    const ready = run("ready", { proposal: proposal({ projectName: "书桌" }) });
    serve(ok(run("running")), [ok(run("running")), ok(ready)]);
    shell.script("ai_gateway_request", () => {
      expect(stored().request).toMatchObject({ id: REQUEST_ID, input: "整理书桌" });
      return ok(run("running"));
    });
    const result = start(plannerInput({ availableMinutes: 45 }));
    await vi.advanceTimersByTimeAsync(999);
    expect(polls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1199);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(2);
    expect(result.outcome).toEqual({ kind: "settled", run: ready });
    expect(gatewayCalls()[0].body).toMatchObject({ id: REQUEST_ID, mode: "clarify", context: { availableMinutes: 45 } });
    expect(gatewayCalls()[1].path).toBe("/v1/ai/runs/" + REQUEST_ID);
    const kept = stored();
    expect(kept.run).toEqual(ready);
    expect(kept.tasks.map((step) => [step.key, step.selected])).toEqual([["s1", true], ["s2", true]]);
    expect(new Set(kept.tasks.map((step) => step.id)).size).toBe(2);
    expect(kept.projectName).toBe("书桌");
    // s2 has a prerequisite and the context has no project.
    expect(kept.createProject).toBe(true);
  });

  it("resends a request still running unchanged, with its id", async () => {
    const earlier = buildGenerationRequest(plannerInput({ input: "旧的目标" }), "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
    record = { ...record, request: earlier, run: { id: earlier.id, status: "running" } };
    serve(ok({ id: earlier.id, status: "ready", proposal: proposal() }));
    start(plannerInput({ input: "新的目标" }));
    await vi.runAllTimersAsync();
    expect(gatewayCalls()).toEqual([{ method: "POST", path: "/v1/ai/runs", body: earlier }]);
  });

  it("builds a new request once the kept run has ended", async () => {
    const earlier = buildGenerationRequest(plannerInput(), "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
    record = { ...record, request: earlier, run: { id: earlier.id, status: "ready" } };
    serve(ok(run("ready", { proposal: proposal() })));
    start();
    await vi.runAllTimersAsync();
    expect((gatewayCalls()[0].body as { id: string }).id).toBe(REQUEST_ID);
  });

  it("gives up after the assistant's 75 polls", async () => {
    serve(ok(run("running")), [ok(run("running"))]);
    const result = start(plannerInput({ availableMinutes: undefined }), ASSISTANT_POLLING);
    await vi.advanceTimersByTimeAsync(1000 + 74 * 1200);
    expect(polls()).toBe(75);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(polls()).toBe(75);
    expect(result.outcome).toMatchObject({
      kind: "pollLimit",
      message: "生成结果仍未确认，请主动查询或停止；手动任务管理不受影响。",
    });
    // The run is kept, so the same run can be asked again.
    expect(stored().request?.id).toBe(REQUEST_ID);
  });

  it("polls the split every 1.2 s from the start, at most 40 times", async () => {
    serve(ok(run("running")), [ok(run("running"))]);
    const result = start(plannerInput({ availableMinutes: undefined }), SPLIT_POLLING);
    await vi.advanceTimersByTimeAsync(1199);
    expect(polls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(polls()).toBe(40);
    expect(result.outcome?.kind).toBe("pollLimit");
  });

  it("neither shows nor keeps a refused proposal", async () => {
    serve(ok(run("running")), [ok(run("ready", { proposal: proposal({ summary: "" }) }))]);
    const onAnswer = vi.fn();
    let outcome: GenerationOutcome | undefined;
    void runGeneration({
      input: plannerInput(),
      kept: { request: null, run: null },
      polling: PLANNER_POLLING,
      hooks: { ...hooks(), onAnswer },
    }).then((value) => (outcome = value));
    await vi.runAllTimersAsync();
    expect(outcome).toMatchObject({ kind: "invalidProposal", code: "AI_INVALID_PROPOSAL" });
    expect(onAnswer).toHaveBeenCalledTimes(1);
    expect(stored().run).toEqual(run("ready"));
    expect(stored().tasks).toEqual([]);
  });

  it("stops polling when its signal is aborted", async () => {
    serve(ok(run("running")), [ok(run("running"))]);
    const stop = new AbortController();
    const result = start(plannerInput(), PLANNER_POLLING, stop.signal);
    await vi.advanceTimersByTimeAsync(2200);
    stop.abort();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(polls()).toBe(2);
    expect(result.outcome).toEqual({ kind: "stopped" });
  });

  it("resumes polling a kept request at once", async () => {
    const earlier = buildGenerationRequest(plannerInput(), REQUEST_ID);
    serve(undefined, [ok(run("ready", { proposal: proposal() }))]);
    let outcome: GenerationOutcome | undefined;
    const kept: GenerationState = { request: earlier, run: null };
    void resumeGeneration({ kept, polling: PLANNER_POLLING, hooks: hooks() }).then((value) => (outcome = value));
    await vi.advanceTimersByTimeAsync(0);
    expect(gatewayCalls()).toEqual([{ method: "GET", path: "/v1/ai/runs/" + REQUEST_ID, body: null }]);
    expect(outcome?.kind).toBe("settled");
  });
});

describe("after a failure", () => {
  it.each<[string, unknown, boolean]>([
    ["400", { status: 400, body: {} }, true],
    ["401", { status: 401, body: { error: "UNAUTHORIZED" } }, true],
    ["403", { status: 403, body: {} }, true],
    ["413", { status: 413, body: {} }, true],
    ["429", { status: 429, body: {} }, true],
    ["AI_DISABLED", { status: 503, body: { error: "AI_DISABLED" } }, true],
    ["AI_NOT_CONFIGURED", { status: 500, body: { code: "AI_NOT_CONFIGURED" } }, true],
    ["500", { status: 500, body: {} }, false],
    ["404 of a run not found", { status: 404, body: { error: "AI_RUN_NOT_FOUND" } }, false],
    ["a rejection", { fail: "无法确认 AI 请求结果，请检查网络后恢复。" }, false],
  ])("%s of the generation: cleared %s", async (_name, answer, clears) => {
    shell.always("ai_gateway_request", "fail" in (answer as object) ? (answer as { fail: string }) : { ok: answer });
    const result = start();
    await vi.runAllTimersAsync();
    expect(result.outcome).toMatchObject({ kind: "failed", cleared: clears });
    expect(stored().request === null).toBe(clears);
    expect(stored().run).toBeNull();
  });

  it("a poll failing with 429 clears the run as well", async () => {
    serve(ok(run("running")), [{ status: 429, body: { error: "RATE_LIMITED" } }]);
    const result = start();
    await vi.runAllTimersAsync();
    expect(result.outcome).toMatchObject({ kind: "failed", cleared: true, error: { message: "请求较多，请稍后重试。" } });
    expect(stored()).toMatchObject({ request: null, run: null });
  });
});

describe("cancel", () => {
  beforeEach(() => {
    const request = buildGenerationRequest(plannerInput(), REQUEST_ID);
    record = plannerWithGeneration(
      { ...record, request, run: run("running", { proposal: proposal() }) },
      { request, run: run("running", { proposal: proposal() }), newProposal: true, clearSteps: false },
      newId,
    );
  });

  const cancel = () => cancelGeneration({ request: record.request, run: record.run }, hooks());

  it("keeps an answer that is a run", async () => {
    serve(undefined, [], ok(run("cancelled")));
    expect(await cancel()).toEqual({ kind: "settled", run: run("cancelled") });
    expect(gatewayCalls()).toEqual([{ method: "POST", path: `/v1/ai/runs/${REQUEST_ID}/cancel`, body: {} }]);
    expect(stored().run).toEqual(run("cancelled"));
  });

  it("polls once after any other answer", async () => {
    serve(undefined, [ok(run("failed"))], ok({ accepted: true }));
    expect(await cancel()).toEqual({ kind: "settled", run: run("failed") });
    expect(gatewayCalls().map((request) => request.method)).toEqual(["POST", "GET"]);
  });

  it("clears request, run and steps when no run is found", async () => {
    serve(undefined, [], { status: 404, body: {} });
    expect(record.tasks).toHaveLength(2);
    expect(await cancel()).toEqual({ kind: "notFound", message: "未找到仍在运行的生成，输入已保留。" });
    expect(stored()).toMatchObject({ request: null, run: null, tasks: [] });
  });

  it("keeps the run after another failure", async () => {
    serve(undefined, [], { status: 500, body: {} });
    expect(await cancel()).toMatchObject({ kind: "failed", cleared: false });
    expect(record.request?.id).toBe(REQUEST_ID);
  });
});
