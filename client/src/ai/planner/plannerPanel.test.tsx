import { beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { PlannerPanel, type PlannerPanelProps } from "./PlannerPanel";
import { PlannerOverlay } from "./PlannerOverlay";
import { OUTDATED_TEXT } from "./usePlannerPanel";
import { freshPlannerRecord, plannerRecoveryKey, type PlannerRecord } from "../recovery";
import type { AiApplyReceipt } from "../../core/ai";
import { busyState, holds } from "../../core/busy";
import type { ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import { aiContext, contextTask, projectTaskRow, proposal, serveGateway, snapshotTask } from "../../test/aiContext";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { advance, byText, click, flush, mount } from "../../test/render";

const P = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
const F = "8d444840-9dc0-11d1-b245-5ffdce74fad2";
const RUN = "6fa459ea-ee8a-3ca4-894e-db77e160355e";
const BASE = "https://127.0.0.1:8443";
const USER = "0f8fad5b-d9cb-469f-a165-70867728950e";
const KEY = plannerRecoveryKey({ baseUrl: BASE, userId: USER, mode: "decompose", projectId: P, sourceId: null });
const INBOX_KEY = plannerRecoveryKey({ baseUrl: BASE, userId: USER, mode: "clarify", projectId: null, sourceId: null });

let shell: FakeShell;
let ids: number;
const newId = () => `00000000-0000-4000-8000-${String(++ids).padStart(12, "0")}`;
let projectVersion: number;
let moreTasks: SnapshotTask[];

function snapshot(): ProductivitySnapshot {
  return {
    settings: [{ timeZone: "Asia/Shanghai", version: 1 }],
    tasks: [snapshotTask(F, P, { title: "旧任务" }), ...moreTasks],
    projects: [{ id: P, name: "车库", outcome: "", status: "active", archivedAt: null, version: projectVersion, planVersion: 10 }],
    days: [],
  };
}

function serve(generate: unknown, polls: unknown[] = [], cancel: unknown = { status: 200, body: { id: RUN, status: "cancelled" } }) {
  serveGateway(shell, generate, polls, cancel);
}

const ok = (body: unknown) => ({ status: 200, body });
const gateway = () => shell.callsOf("ai_gateway_request").map((call) => call.args.request as { method: string; path: string; body: unknown });

const fixtureProposal = proposal({
  projectName: "",
  tasks: [
    { key: "s1", title: "  清点工具 ", criteria: " 工具清单 ", estimatedMinutes: 30, dependsOn: [] },
    { key: "s2", title: "买收纳箱", criteria: "箱子到货", estimatedMinutes: null, dependsOn: ["s1"], notes: "两个" },
  ],
});

const receiptOf = (taskIds: string[], undone = false): AiApplyReceipt => ({
  operationId: "99999999-9999-4999-8999-999999999999",
  taskIds,
  projectId: P,
  sourceCaptureId: "88888888-8888-4888-8888-888888888888",
  resolutionId: "99999999-9999-4999-8999-999999999999",
  appliedAt: "2026-01-05T08:00:00+00:00",
  undone,
});

function open(overrides: Partial<PlannerPanelProps> = {}) {
  const props: PlannerPanelProps = {
    mode: "decompose",
    projectId: P,
    onClose: vi.fn(),
    onApplied: vi.fn(),
    onOpenTask: vi.fn(),
    newId,
    ...overrides,
  };
  const view = mount(<PlannerPanel {...props} />);
  return { ...view, props };
}

const dialog = () => document.querySelector<HTMLDialogElement>("dialog.planner-panel")!;
const field = (name: string, index = 0) => dialog().querySelectorAll<HTMLInputElement>(`[name="${name}"]`)[index];
const button = (text: string) => byText(dialog(), text, "button") as HTMLButtonElement | undefined;
const selection = () => [...dialog().querySelectorAll<HTMLInputElement>('input[name="selected"]')].map((box) => box.checked);

async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flush();
}

function stored(key = KEY): PlannerRecord {
  return JSON.parse(localStorage.getItem(key)!);
}

/** A kept record of the decompose panel, made as the panel makes it. */
function keptRecord(overrides: Partial<PlannerRecord> = {}): PlannerRecord {
  const context = aiContext({
    project: { id: P, name: "车库", outcome: "", version: 3, planVersion: 10 },
    tasks: [contextTask(F, { title: "旧任务" })],
  });
  return {
    ...freshPlannerRecord({ mode: "decompose", context }, () => "33333333-3333-4333-8333-333333333333", "整理车库"),
    request: { id: RUN, mode: "decompose", input: "整理车库", constraints: "周末", context: { ...context, availableMinutes: null } },
    constraints: "周末",
    ...overrides,
  };
}

beforeEach(() => {
  shell = installFakeShell();
  ids = 0;
  projectVersion = 3;
  moreTasks = [];
  shell.always("account_status", { ok: { baseUrl: BASE, expiresAt: null, user: { id: USER, email: "a@b.c", displayName: "阿" } } });
  shell.always("productivity_snapshot", () => snapshot());
  shell.always("project_tasks", { ok: [] });
  shell.always("content_snapshot", { ok: { captures: [], records: [], tasks: [], contexts: [], events: [], resolutions: [] } });
});

describe("opening the panel", () => {
  it.each([
    ["clarify", "整理想法"],
    ["decompose", "拆成步骤"],
    ["resume", "继续推进"],
  ])("titles the overlay of mode %s", async (mode, title) => {
    mount(<PlannerOverlay request={{ mode, projectId: P }} onClose={vi.fn()} onApplied={vi.fn()} onOpenTask={vi.fn()} />);
    await flush();
    expect(dialog().getAttribute("aria-label")).toBe(title);
    expect(dialog().querySelector("h2")!.textContent).toBe(title);
  });

  it("counts as a busy screen while it is open", async () => {
    const view = open();
    await flush();
    expect(holds(busyState(), "screenBusy")).toBe(true);
    view.unmount();
    expect(holds(busyState(), "screenBusy")).toBe(false);
  });

  it("restores a kept record under the account's key: goal, constraints, steps with their selection and receipt", async () => {
    const steps = [
      { key: "s1", title: "清点工具", criteria: "工具清单", estimatedMinutes: 30, dependsOn: [], id: "a1", selected: false },
      { key: "s2", title: "买收纳箱", criteria: "箱子到货", estimatedMinutes: null, dependsOn: [], id: "a2", selected: true },
    ];
    localStorage.setItem(
      KEY,
      JSON.stringify(keptRecord({ run: { id: RUN, status: "ready", proposal: fixtureProposal }, tasks: steps, receipt: receiptOf(["a2"]) })),
    );
    const { props } = open();
    await flush();
    expect(shell.calls.map((call) => call.cmd).slice(0, 1)).toEqual(["account_status"]);
    expect(field("input").value).toBe("整理车库");
    expect(field("constraints").value).toBe("周末");
    expect(selection()).toEqual([false, true]);
    expect(field("title", 1).value).toBe("买收纳箱");
    expect(button("撤销本次采用")).toBeDefined();
    await click(button("买收纳箱"));
    expect(props.onOpenTask).toHaveBeenCalledWith("a2");
    expect(gateway()).toEqual([]);
  });

  it("replaces a stored record of another shape with a fresh one", async () => {
    localStorage.setItem(KEY, JSON.stringify({ schema: 1, input: 5 }));
    open();
    await flush();
    expect(stored()).toMatchObject({ schema: 1, input: "", request: null, tasks: [], newProjectId: expect.any(String) });
    expect(field("input").value).toBe("");
  });

  it("resumes polling the kept run that is still running, without a new generation", async () => {
    vi.useFakeTimers();
    localStorage.setItem(KEY, JSON.stringify(keptRecord({ run: { id: RUN, status: "running" } })));
    serve(ok({ id: "other", status: "running" }), [ok({ id: RUN, status: "running" }), ok({ id: RUN, status: "ready", proposal: fixtureProposal })]);
    open();
    await flush();
    await advance(1200);
    await advance(1200);
    expect(gateway().map((request) => `${request.method} ${request.path}`)).toEqual([
      `GET /v1/ai/runs/${RUN}`,
      `GET /v1/ai/runs/${RUN}`,
    ]);
    expect(selection()).toEqual([true, true]);
  });

  it("asks ai_receipt for a kept command before anything else, and sends nothing more when it is there", async () => {
    const pending = { operationId: "99999999-9999-4999-8999-999999999999" } as never;
    localStorage.setItem(KEY, JSON.stringify(keptRecord({ run: { id: RUN, status: "ready", proposal: fixtureProposal }, pendingApply: pending })));
    shell.script("ai_receipt", { ok: receiptOf([]) });
    const { props } = open();
    await flush();
    expect(shell.calls.map((call) => call.cmd).slice(0, 2)).toEqual(["account_status", "ai_receipt"]);
    expect(shell.callsOf("ai_apply")).toEqual([]);
    expect(props.onApplied).toHaveBeenCalledTimes(1);
    expect(stored()).toMatchObject({ pendingApply: null, receipt: receiptOf([]) });
  });

  it("marks the proposal outdated when a read on window focus finds the project moved on", async () => {
    localStorage.setItem(KEY, JSON.stringify(keptRecord({ run: { id: RUN, status: "ready", proposal: fixtureProposal } })));
    open();
    await flush();
    expect(byText(dialog(), OUTDATED_TEXT)).toBeUndefined();
    projectVersion = 4;
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(byText(dialog(), OUTDATED_TEXT)).toBeDefined();
  });

  it("marks a proposal outdated when the project moved on since it was generated, and only then", async () => {
    localStorage.setItem(KEY, JSON.stringify(keptRecord({ run: { id: RUN, status: "ready", proposal: fixtureProposal } })));
    const first = open();
    await flush();
    expect(byText(dialog(), OUTDATED_TEXT)).toBeUndefined();
    first.unmount();
    projectVersion = 4;
    open();
    await flush();
    expect(byText(dialog(), OUTDATED_TEXT)).toBeDefined();
  });
});

describe("generating, applying and undoing in a project", () => {
  async function generated() {
    vi.useFakeTimers();
    serve(ok({ id: RUN, status: "running" }), [ok({ id: RUN, status: "ready", proposal: fixtureProposal })]);
    const view = open();
    await flush();
    await type(field("input"), "整理车库");
    await click(button("生成建议"));
    await advance(1000);
    return view;
  }

  it("sends the project's context, shows the new steps selected and applies exactly the selected steps", async () => {
    const { props } = await generated();
    const post = gateway()[0];
    expect(post).toMatchObject({ method: "POST", path: "/v1/ai/runs" });
    expect(post.body).toMatchObject({
      mode: "decompose",
      input: "整理车库",
      context: {
        project: { id: P, name: "车库", outcome: "", version: 3, planVersion: 10 },
        tasks: [{ id: F, title: "旧任务", version: 0, estimatedMinutes: null }],
        source: null,
        recovery: null,
        recentRecords: [],
        availableMinutes: null,
      },
    });
    expect(selection()).toEqual([true, true]);
    const [s1, s2] = stored().tasks;
    expect(new Set([s1.id, s2.id]).size).toBe(2);
    expect(field("projectName").value).toBe("车库");
    expect(field("createProject").checked).toBe(false);

    shell.always("ai_receipt", { ok: null });
    shell.script("ai_apply", { fail: "AI_APPLY_UNCONFIRMED" }, { ok: receiptOf([s1.id, s2.id]) });
    await click(button("采用所选步骤"));
    expect(byText(dialog(), "保存结果尚未确认。请查询结果或重试同一批采用，草稿已锁定以防重复创建。")).toBeDefined();
    await click(button("采用所选步骤"));
    const sent = shell.callsOf("ai_apply").map((call) => call.args.command as Record<string, unknown>);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
    expect(JSON.stringify(sent[0])).toBe(
      JSON.stringify({
        operationId: sent[0].operationId,
        runId: RUN,
        input: "整理车库",
        source: null,
        project: { id: P, version: 3, planVersion: 10 },
        newProject: null,
        basisTasks: [{ id: F, version: 0 }],
        tasks: [
          { id: s1.id, key: "s1", title: "清点工具", criteria: "工具清单", estimatedMinutes: 30, dependsOn: [] },
          { id: s2.id, key: "s2", title: "买收纳箱", criteria: "箱子到货", estimatedMinutes: null, dependsOn: ["s1"], notes: "两个" },
        ],
        reward: null,
      }),
    );
    expect(shell.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith("ai_") && cmd !== "ai_gateway_request")).toEqual([
      "ai_receipt",
      "ai_apply",
      "ai_receipt",
      "ai_apply",
    ]);
    expect(shell.callsOf("ai_receipt")[0].args).toEqual({ operationId: sent[0].operationId });

    expect(props.onApplied).toHaveBeenCalledTimes(1);
    expect(byText(dialog(), "所选步骤已保存。你可以回到项目或收件箱继续安排。")).toBeDefined();
    await click(button("清点工具"));
    expect(props.onOpenTask).toHaveBeenCalledWith(s1.id);

    shell.script("ai_undo", { ok: null });
    await click(button("撤销本次采用"));
    const undo = shell.callsOf("ai_undo")[0].args as { operationId: string; applyOperationId: string };
    expect(undo.applyOperationId).toBe("99999999-9999-4999-8999-999999999999");
    expect(undo.operationId).toBe(stored().undoOperationId);
    expect(byText(dialog(), "已撤销本次采用，原文已保留。")).toBeDefined();
  });

  it("keeps prerequisites selected together and refuses a goal edited after generating", async () => {
    await generated();
    await click(field("selected", 0));
    expect(selection()).toEqual([false, false]);
    await click(field("selected", 1));
    expect(selection()).toEqual([true, true]);
    await type(field("input"), "整理车库和阁楼");
    await click(button("采用所选步骤"));
    expect(byText(dialog(), "输入已修改，请先重新生成建议。")).toBeDefined();
    expect(shell.callsOf("ai_receipt")).toEqual([]);
  });

  it("refuses to generate for a project of more than 100 tasks, before anything is sent", async () => {
    const many = Array.from({ length: 101 }, (_, n) => snapshotTask(`00000000-0000-4000-8000-${String(n).padStart(12, "0")}`, P));
    shell.always("productivity_snapshot", () => ({ ...snapshot(), tasks: many }));
    open();
    await flush();
    await type(field("input"), "整理车库");
    await click(button("生成建议"));
    expect(byText(dialog(), "当前项目超过100项安全读取边界，请手动管理或拆分项目。原草稿及回执仍可核对。")).toBeDefined();
    expect(gateway()).toEqual([]);
  });

  it("stops a running generation through the service's cancel", async () => {
    vi.useFakeTimers();
    serve(ok({ id: RUN, status: "running" }), [ok({ id: RUN, status: "running" })]);
    open();
    await flush();
    await type(field("input"), "整理车库");
    await click(button("生成建议"));
    await click(button("停止生成"));
    expect(gateway().map((request) => `${request.method} ${request.path}`)).toEqual([
      "POST /v1/ai/runs",
      `POST /v1/ai/runs/${RUN}/cancel`,
    ]);
    expect(stored().run).toMatchObject({ id: RUN, status: "cancelled" });
    expect(button("停止生成")).toBeUndefined();
  });
});

describe("what the project holds in the context", () => {
  const G = "9d444840-9dc0-11d1-b245-5ffdce74fad2";

  it.each([
    ["shows a suggestion that fits the time", F, true],
    ["refuses a suggestion that takes longer than the time", G, false],
  ])("%s", async (_name, suggested, shown) => {
    vi.useFakeTimers();
    moreTasks = [snapshotTask(G, P, { title: "长任务", createdAt: "2026-01-02T00:00:00+00:00" })];
    shell.always("project_tasks", { ok: [projectTaskRow(F, { estimatedMinutes: 30 }), projectTaskRow(G, { estimatedMinutes: 90 })] });
    serve(ok({ id: RUN, status: "ready", proposal: proposal({ tasks: [], suggestedTaskId: suggested }) }));
    open();
    await flush();
    await type(field("input"), "整理车库");
    await type(field("availableMinutes"), "60");
    await click(button("生成建议"));
    await advance(1000);
    const context = (gateway()[0].body as { context: { availableMinutes: number; tasks: { estimatedMinutes: number }[] } }).context;
    expect([context.availableMinutes, context.tasks.map((task) => task.estimatedMinutes)]).toEqual([60, [30, 90]]);
    const refusal = byText(dialog(), "规划服务返回的建议未通过检查（AI_UNREADY_SUGGESTION），没有显示。输入已保留，可以重新生成。");
    expect([refusal === undefined, dialog().querySelector(".planner-summary") !== null]).toEqual([shown, shown]);
  });

  it("sends the recovery card and the five newest records, and applies on that basis", async () => {
    vi.useFakeTimers();
    const records = [1, 2, 3, 4, 5, 6].map((n) => ({
      id: `0000000${n}-0000-4000-8000-000000000000`,
      title: n === 6 ? "标".repeat(121) : `记录 ${n}`,
      body: "正文",
      recordType: "note",
      weeklyReview: false,
      version: n + 10,
      sourceCaptureId: null,
      updatedAt: `2026-01-0${n}T00:00:00.000Z`,
      links: [n % 2 === 0 ? { targetType: "project", targetId: P } : { targetType: "task", targetId: F }],
    }));
    const card = {
      projectId: P,
      definitionOfDone: "车能停进去",
      blockerText: "",
      reviewDate: null,
      nextActionTaskId: null,
      lastContext: "清".repeat(1001),
      restartHint: "",
      waitingNote: "",
      updatedAt: "2026-01-04T00:00:00.000Z",
      version: 7,
      nextActionCleared: 0,
    };
    const tasks = [{ id: F, title: "旧任务", projectId: P, status: "todo", version: 0, sourceCaptureId: null, leaf: 1 }];
    shell.always("content_snapshot", { ok: { captures: [], records, tasks, contexts: [card], events: [], resolutions: [] } });
    serve(ok({ id: RUN, status: "ready", proposal: fixtureProposal }));
    open();
    await flush();
    await type(field("input"), "整理车库");
    await click(button("生成建议"));
    const context = (gateway()[0].body as { context: Record<string, unknown> & { recovery: Record<string, unknown>; recentRecords: Record<string, unknown>[] } }).context;
    expect(context.recovery).toMatchObject({ version: 7, definitionOfDone: "车能停进去", lastContext: "清".repeat(1000) });
    expect(context.recentRecords.map((item) => item.version)).toEqual([16, 15, 14, 13, 12]);
    expect(context.recentRecords[0]).toMatchObject({ title: "标".repeat(120), truncated: true });
    expect(context.truncated).toBe(true);

    shell.always("ai_receipt", { ok: null });
    shell.script("ai_apply", { ok: receiptOf([]) });
    await click(button("采用所选步骤"));
    const sent = shell.callsOf("ai_apply")[0].args.command as Record<string, unknown>;
    expect(sent.basisRecovery).toEqual({
      version: 7,
      records: [6, 5, 4, 3, 2].map((n) => ({ id: `0000000${n}-0000-4000-8000-000000000000`, version: n + 10 })),
    });
  });
});

describe("the inbox's planner", () => {
  it("plans the typed text without a project, with the new project on when a step has prerequisites", async () => {
    vi.useFakeTimers();
    serve(ok({ id: RUN, status: "running" }), [ok({ id: RUN, status: "ready", proposal: { ...fixtureProposal, projectName: "车库整理" } })]);
    open({ mode: "clarify", projectId: null, initialInput: "整理车库" });
    await flush();
    expect(field("input").value).toBe("整理车库");
    await click(button("生成建议"));
    await advance(1000);
    expect(gateway()[0].body).toMatchObject({
      mode: "clarify",
      input: "整理车库",
      context: { project: null, tasks: [], source: null, recovery: null, recentRecords: [], truncated: false, availableMinutes: null },
    });
    expect(field("createProject").checked).toBe(true);
    expect(field("projectName").value).toBe("车库整理");
    expect(stored(INBOX_KEY).createProject).toBe(true);
  });

  it("keeps a record whose application stands beside the new text's run, with its undo still offered", async () => {
    const applied = keptRecord({ input: "整理车库", run: { id: RUN, status: "ready", proposal: fixtureProposal }, receipt: receiptOf(["a2"]) });
    localStorage.setItem(INBOX_KEY, JSON.stringify(applied));
    open({ mode: "clarify", projectId: null, initialInput: "买菜" });
    await flush();
    expect(field("input").value).toBe("买菜");
    expect(stored(INBOX_KEY)).toMatchObject({ input: "买菜", receipt: null });
    expect(stored(`${INBOX_KEY}:history:${RUN}`)).toEqual(applied);
    const held = dialog().querySelector('[aria-label="之前采用的计划"]')!;
    expect(held.textContent).toContain("整理车库");

    shell.script("ai_undo", { ok: null });
    await click(byText(held, "撤销", "button"));
    expect(shell.callsOf("ai_undo")[0].args).toMatchObject({ applyOperationId: receiptOf([]).operationId });
    expect(stored(`${INBOX_KEY}:history:${RUN}`).receipt!.undone).toBe(true);
    expect(dialog().querySelector('[aria-label="之前采用的计划"]')).toBeNull();
  });

  it("keeps a reward the proposal offers", async () => {
    vi.useFakeTimers();
    const reward = { title: "喝奶茶", condition: "两步都完成" };
    serve(ok({ id: RUN, status: "ready", proposal: { ...fixtureProposal, reward } }));
    open({ mode: "clarify", projectId: null, initialInput: "整理车库" });
    await flush();
    await click(button("生成建议"));
    expect(field("keepReward").checked).toBe(true);
    expect([field("rewardTitle").value, field("rewardCondition").value]).toEqual(["喝奶茶", "两步都完成"]);
  });
});

it("shows neither steps nor summary of a proposal that fails the check, and names its code", async () => {
  vi.useFakeTimers();
  serve(ok({ id: RUN, status: "ready", proposal: { ...fixtureProposal, extra: 1 } }));
  open({ mode: "clarify", projectId: null, initialInput: "整理车库" });
  await flush();
  await click(button("生成建议"));
  expect(byText(dialog(), "规划服务返回的建议未通过检查（AI_INVALID_PROPOSAL），没有显示。输入已保留，可以重新生成。")).toBeDefined();
  expect(dialog().querySelector(".planner-summary, .planner-step")).toBeNull();
  expect(stored(INBOX_KEY).run).not.toHaveProperty("proposal");
});

it("shows what the service sent as text, never as markup", async () => {
  vi.useFakeTimers();
  const hostile = proposal({
    summary: '<img src=x onerror="window.__pwned=1">',
    tasks: [{ key: "s1", title: "<b>x</b>", criteria: "<i>y</i>", estimatedMinutes: null, dependsOn: [] }],
  });
  serve(ok({ id: RUN, status: "ready", proposal: hostile }));
  open({ mode: "clarify", projectId: null, initialInput: "整理" });
  await flush();
  await click(button("生成建议"));
  expect(dialog().querySelector(".planner-summary")!.textContent).toBe('<img src=x onerror="window.__pwned=1">');
  expect(field("title").value).toBe("<b>x</b>");
  expect(dialog().querySelector("img, b, i")).toBeNull();
  expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
});
