import { beforeEach, describe, expect, it, vi } from "vitest";
import { AssistantDialog } from "./AssistantDialog";
import { applyDecompose } from "./applyDecompose";
import {
  APPLY_BOUND_TEXT,
  buildAssistantCommand,
  CREATED_TEXT,
  GOAL_CHANGED_TEXT,
  NOTHING_KEPT_TEXT,
  PREVIEW_MISMATCH_TEXT,
  READ_BOUND_TEXT,
  RECEIPT_MISMATCH_TEXT,
  SCOPE_CHANGED_TEXT,
  UNDONE_BEFORE_TEXT,
  VIEW_ONLY_TEXT,
} from "./command";
import { nextSuggestions } from "./suggestions";
import type { AiApplyCommand, AiApplyReceipt } from "../../core/ai";
import type { ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import { ASSISTANT_DECOMPOSE_CONSTRAINTS } from "../generation";
import { POLL_LIMIT_TEXT, UNREADABLE_ASSISTANT_RECORD_TEXT } from "../messages";
import { assistantHistoryKey, assistantRecoveryKey, type AssistantRecord } from "../recovery";
import { aiContext, contextTask, proposal, serveGateway, snapshotTask } from "../../test/aiContext";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { advance, byText, click, flush, mount } from "../../test/render";

const P = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
const F1 = "8d444840-9dc0-11d1-b245-5ffdce74fad2";
const F2 = "9d444840-9dc0-11d1-b245-5ffdce74fad2";
const RUN = "6fa459ea-ee8a-3ca4-894e-db77e160355e";
const BASE = "https://127.0.0.1:8443";
const USER = "0f8fad5b-d9cb-469f-a165-70867728950e";
const SCOPE = JSON.stringify([BASE, USER]);
const KEY = assistantRecoveryKey(SCOPE, P, "decompose");
const STEP_IDS = ["11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222", "33333333-3333-4333-8333-333333333333"];

let shell: FakeShell;
let ids: number;
const newId = () => `00000000-0000-4000-8000-${String(++ids).padStart(12, "0")}`;
let projectTaskList: SnapshotTask[];

const ok = (body: unknown) => ({ status: 200, body });
const decomposeProposal = proposal({
  tasks: [
    { key: "s1", title: "打包书", criteria: "书装箱", estimatedMinutes: null, dependsOn: [] },
    { key: "s2", title: "订车", criteria: "车已订", estimatedMinutes: null, dependsOn: [] },
    { key: "s3", title: "退租", criteria: "押金退回", estimatedMinutes: null, dependsOn: [], notes: "找房东" },
  ],
});

function decomposeRecord(overrides: Partial<AssistantRecord> = {}): AssistantRecord {
  const context = aiContext({
    project: { id: P, name: "搬家", outcome: "", version: 3, planVersion: 10 },
    tasks: [contextTask(F1, { version: 2 }), contextTask(F2, { version: 5 })],
  });
  return {
    schema: 1,
    scopeKey: SCOPE,
    projectId: P,
    mode: "decompose",
    input: "搬家",
    request: { id: RUN, mode: "decompose", input: "搬家", constraints: ASSISTANT_DECOMPOSE_CONSTRAINTS, context },
    run: { id: RUN, status: "ready", proposal: decomposeProposal },
    tasks: [
      { id: STEP_IDS[0], key: "s1", title: "打包书", notes: "  ", deadline: null, selected: true },
      { id: STEP_IDS[1], key: "s2", title: "订车", notes: "", deadline: null, selected: false },
      { id: STEP_IDS[2], key: "s3", title: "退租", notes: "找房东", deadline: null, selected: true },
    ],
    pending: null,
    receipt: null,
    ...overrides,
  };
}

const receiptFor = (command: AiApplyCommand, overrides: Partial<AiApplyReceipt> = {}): AiApplyReceipt => ({
  operationId: command.operationId,
  taskIds: command.tasks.map((task) => task.id),
  projectId: P,
  sourceCaptureId: null,
  resolutionId: null,
  appliedAt: "2026-01-05T08:00:00+00:00",
  undone: false,
  ...overrides,
} as AiApplyReceipt);

function snapshot(): ProductivitySnapshot {
  return {
    settings: [{ timeZone: "Asia/Shanghai", version: 1 }],
    tasks: projectTaskList,
    projects: [{ id: P, name: "搬家", outcome: "", status: "active", archivedAt: null, version: 3, planVersion: 10 }],
    days: [],
  };
}

beforeEach(() => {
  shell = installFakeShell();
  ids = 0;
  projectTaskList = [snapshotTask(F1, P, { version: 2 }), snapshotTask(F2, P, { version: 5, createdAt: "2026-01-02T00:00:00+00:00" })];
  shell.always("account_status", { ok: { baseUrl: BASE, expiresAt: null, user: { id: USER, email: "a@b.c", displayName: "阿" } } });
  shell.always("productivity_snapshot", () => snapshot());
  shell.always("project_tasks", { ok: [] });
  shell.always("content_snapshot", { ok: { captures: [], records: [], tasks: [], contexts: [], events: [], resolutions: [] } });
});

const dialog = () => document.querySelector<HTMLDialogElement>("dialog.assistant-dialog")!;
const button = (text: string) => byText(dialog(), text, "button") as HTMLButtonElement | undefined;
const shownAlert = () => [...dialog().querySelectorAll('[role="alert"]')].map((el) => el.textContent);
const shownStatus = () => [...dialog().querySelectorAll('[role="status"]')].map((el) => el.textContent);
const stored = (key = KEY) => JSON.parse(localStorage.getItem(key)!) as AssistantRecord;
const gateway = () => shell.callsOf("ai_gateway_request").map((call) => call.args.request as { method: string; path: string; body: any });

async function openDecompose() {
  mount(<AssistantDialog projectId={P} onClose={vi.fn()} newId={newId} />);
  await flush(10);
  await click(button("拆解任务"));
  await flush(10);
}

describe("the decompose command", () => {
  it("sends the kept steps as flat tasks of the project after a null receipt", async () => {
    localStorage.setItem(KEY, JSON.stringify(decomposeRecord()));
    shell.always("ai_receipt", { ok: null });
    shell.always("ai_apply", (args) => receiptFor(args.command as AiApplyCommand));
    await openDecompose();
    await click(button("创建所选任务"));
    await flush(10);
    const [sent] = shell.callsOf("ai_apply").map((call) => call.args.command as AiApplyCommand);
    const operationId = sent.operationId;
    expect(shell.callsOf("ai_receipt").map((call) => call.args.operationId)).toEqual([operationId]);
    expect(JSON.stringify(sent)).toBe(
      JSON.stringify({
        operationId,
        runId: RUN,
        input: "搬家",
        source: null,
        project: { id: P, version: 3, planVersion: 10 },
        newProject: null,
        basisTasks: [{ id: F1, version: 2 }, { id: F2, version: 5 }],
        tasks: [
          { id: STEP_IDS[0], key: "s1", title: "打包书", criteria: "完成所述行动", estimatedMinutes: null, dependsOn: [] },
          { id: STEP_IDS[2], key: "s3", title: "退租", criteria: "找房东", estimatedMinutes: null, dependsOn: [] },
        ],
        reward: null,
      }),
    );
    expect(shownStatus()).toContain(CREATED_TEXT);
    expect(stored()).toMatchObject({ pending: null, receipt: { operationId } });
    // The created batch stays as it is; only a new generation starts another.
    expect(button("创建所选任务")).toBeUndefined();
    expect(dialog().querySelector<HTMLInputElement>('input[name="selected"]')!.disabled).toBe(true);
    expect(button("生成任务")!.disabled).toBe(false);
  });

  it("keeps the first 1,000 characters of long notes as the criteria", () => {
    const record = decomposeRecord();
    record.tasks[0].notes = " " + "😀".repeat(1000) + "多";
    record.tasks[2].notes = "注".repeat(1000);
    const built = buildAssistantCommand(record, newId) as { command: AiApplyCommand };
    expect(built.command.tasks.map((task) => task.criteria)).toEqual(["😀".repeat(1000), "注".repeat(1000)]);
  });

  it("carries a kept step's deadline", () => {
    const record = decomposeRecord();
    record.tasks[0].deadline = "2026-02-01";
    const built = buildAssistantCommand(record, newId) as { command: AiApplyCommand };
    expect(built.command.tasks.map((task) => task.deadline)).toEqual(["2026-02-01", undefined]);
  });

  it("asks the service for flat tasks with the fixed constraints, and refuses a project of 101 live tasks at generation", async () => {
    serveGateway(shell, ok({ id: RUN, status: "ready", proposal: decomposeProposal }));
    await openDecompose();
    const goal = dialog().querySelector<HTMLTextAreaElement>('textarea[name="input"]')!;
    goal.value = "搬家";
    goal.dispatchEvent(new Event("input", { bubbles: true }));
    await flush();
    await click(button("生成任务"));
    expect(gateway()[0].body).toMatchObject({ mode: "decompose", input: "搬家", constraints: "给出3至7项平铺任务；不配置估时、依赖或奖励。" });
    expect([...dialog().querySelectorAll(".assistant-step-title")].map((el) => el.textContent)).toEqual(["打包书", "订车", "退租"]);

    projectTaskList = Array.from({ length: 101 }, (_, i) => snapshotTask(`00000000-0000-4000-9000-${String(i).padStart(12, "0")}`, P));
    document.body.innerHTML = "";
    await openDecompose();
    await click(button("生成任务"));
    expect(shownAlert()).toContain(READ_BOUND_TEXT);
    expect(gateway()).toHaveLength(1);
  });

  it.each([
    ["a next run", { mode: "next" as const }, VIEW_ONLY_TEXT],
    ["a run that is not ready", { run: { id: RUN, status: "needs_input" } }, VIEW_ONLY_TEXT],
    ["an edited goal", { input: "搬家了" }, GOAL_CHANGED_TEXT],
    ["no kept step", { tasks: decomposeRecord().tasks.map((step) => ({ ...step, selected: false })) }, NOTHING_KEPT_TEXT],
  ])("is refused from %s", (_case, overrides, text) => {
    expect(buildAssistantCommand(decomposeRecord(overrides), newId)).toEqual({ error: text });
  });
});

describe("applying", () => {
  const deps = (scopes: string[] = [SCOPE], liveTasks = 2) => {
    const saves: AssistantRecord[] = [];
    let call = 0;
    return {
      saves,
      deps: {
        scopeKey: async () => scopes[Math.min(call++, scopes.length - 1)],
        save: (record: AssistantRecord) => void saves.push(record),
        newId,
        liveTasks,
      },
    };
  };
  const keptCommand = () => (buildAssistantCommand(decomposeRecord(), () => "44444444-4444-4444-8444-444444444444") as { command: AiApplyCommand }).command;

  it("refuses before any call: 101 live tasks, or a kept command that differs from the record's", async () => {
    const changed = { ...keptCommand(), tasks: keptCommand().tasks.map((task, i) => (i === 0 ? { ...task, title: "打包衣服" } : task)) };
    expect((await applyDecompose(decomposeRecord(), deps([SCOPE], 101).deps)).message).toBe(APPLY_BOUND_TEXT);
    expect((await applyDecompose(decomposeRecord({ pending: changed }), deps().deps)).message).toBe(PREVIEW_MISMATCH_TEXT);
    expect(shell.calls.filter((c) => c.cmd === "ai_receipt" || c.cmd === "ai_apply")).toEqual([]);
  });

  it("takes a kept command whose keys stand in another order, and sends it unchanged", async () => {
    const kept = keptCommand();
    // Every object's keys in reverse order, at every depth.
    const reversed = (value: unknown): unknown =>
      Array.isArray(value)
        ? value.map(reversed)
        : value !== null && typeof value === "object"
          ? Object.fromEntries(Object.entries(value).reverse().map(([k, v]) => [k, reversed(v)]))
          : value;
    const reordered = reversed(kept) as AiApplyCommand;
    expect(JSON.stringify(reordered)).not.toBe(JSON.stringify(kept));
    shell.always("ai_receipt", { ok: null });
    shell.always("ai_apply", (args) => receiptFor(args.command as AiApplyCommand));
    const outcome = await applyDecompose(decomposeRecord({ pending: reordered }), deps().deps);
    expect(outcome).toMatchObject({ applied: true, message: CREATED_TEXT });
    expect(shell.callsOf("ai_apply")[0].args.command).toEqual(reordered);
  });

  it("stops when the account changes around a call, keeping the record and its operation id, and calls nothing more", async () => {
    shell.always("ai_receipt", { ok: null });
    const { deps: changing, saves } = deps([SCOPE, JSON.stringify([BASE, "someone-else"])]);
    const outcome = await applyDecompose(decomposeRecord(), changing);
    expect(outcome.message).toBe(SCOPE_CHANGED_TEXT);
    expect(outcome.record.pending?.operationId).toBe(saves[0].pending?.operationId);
    expect(shell.callsOf("ai_receipt")).toHaveLength(1);
    expect(shell.callsOf("ai_apply")).toEqual([]);
  });

  it.each([
    ["operation id", { operationId: "55555555-5555-4555-8555-555555555555" }],
    ["project", { projectId: "55555555-5555-4555-8555-555555555555" }],
    ["task ids in order", { taskIds: [STEP_IDS[2], STEP_IDS[0]] }],
  ])("refuses a receipt of another %s and keeps the command", async (_case, overrides) => {
    shell.always("ai_receipt", (args) => receiptFor({ ...keptCommand(), operationId: args.operationId as string }, overrides));
    const outcome = await applyDecompose(decomposeRecord(), deps().deps);
    expect(outcome).toMatchObject({ applied: false, message: RECEIPT_MISMATCH_TEXT });
    expect(outcome.record.pending).not.toBeNull();
    expect(shell.callsOf("ai_apply")).toEqual([]);
  });

  it("takes a matching receipt, undone or not, and keeps the command on an unconfirmed application", async () => {
    shell.script("ai_receipt", (args) => receiptFor({ ...keptCommand(), operationId: args.operationId as string }, { undone: true }));
    expect(await applyDecompose(decomposeRecord(), deps().deps)).toMatchObject({ applied: true, message: UNDONE_BEFORE_TEXT });

    shell.script("ai_receipt", { ok: null });
    shell.always("ai_apply", { fail: "AI_APPLY_UNCONFIRMED" });
    const failed = await applyDecompose(decomposeRecord(), deps().deps);
    expect(failed.message).toBe("AI_APPLY_UNCONFIRMED。采用结果未确认，请核对并重试同一次采用。");
    expect(failed.record.pending).not.toBeNull();

    shell.script("ai_receipt", { ok: null });
    shell.always("ai_apply", (args) => receiptFor(args.command as AiApplyCommand));
    const retried = await applyDecompose(failed.record, deps().deps);
    expect(retried.applied).toBe(true);
    const sent = shell.callsOf("ai_apply").map((call) => (call.args.command as AiApplyCommand).operationId);
    expect(sent[0]).toBe(sent[1]);
  });
});

describe("the next suggestions", () => {
  const PAUSED = "aaaaaaaa-0000-4000-8000-000000000000";
  const ID = (n: number) => `0000000${n}-0000-4000-8000-000000000000`;
  const A = "a1000000-0000-4000-8000-000000000000";
  const B = "b1000000-0000-4000-8000-000000000000";
  const tasks = [
    snapshotTask(ID(1), null, { title: "b 已开始", status: "in_progress", rawStatus: "in_progress" }),
    snapshotTask(B, null, { title: "b 待办" }),
    snapshotTask(A, null, { title: "a 待办" }),
    snapshotTask(ID(4), null, { title: "阻塞", status: "blocked", rawStatus: "blocked" }),
    snapshotTask(ID(5), PAUSED, { title: "暂停项目的" }),
    snapshotTask(ID(6), null, { title: "逾期", deadline: { kind: "date", date: "2026-01-04" } }),
  ];
  const projects = [{ id: PAUSED, name: "暂停", status: "paused", archivedAt: null }];
  const context = aiContext({
    tasks: [
      contextTask(ID(1), { status: "in_progress" }),
      contextTask(B),
      contextTask(A),
      contextTask(ID(4), { status: "blocked" }),
      contextTask(ID(5)),
      contextTask(ID(6)),
    ].map((task, i) => ({ ...task, title: tasks[i].title })),
  });

  it("offers three ready tasks, overdue first, then started, then by id, each with its reason", () => {
    expect(nextSuggestions(context, tasks, projects)).toEqual([
      { taskId: ID(6), title: "逾期", reason: "已逾期，宜先了结" },
      { taskId: ID(1), title: "b 已开始", reason: "已经开始，趁热推进" },
      { taskId: A, title: "a 待办", reason: "随时可以开始" },
    ]);
  });

  it("counts an instant deadline on its day in the workspace zone, and only the first 100 tasks", () => {
    const late = [{ ...tasks[5], deadline: { kind: "instant", atUtc: "2026-01-04T17:00:00Z", displayTimezone: "UTC" } }];
    // 17:00 UTC on the 4th is already the 5th in Shanghai: not overdue.
    expect(nextSuggestions(aiContext({ tasks: [contextTask(ID(6))] }), late as SnapshotTask[], [])[0].reason).toBe("随时可以开始");
    const many = Array.from({ length: 100 }, (_, i) => contextTask(`10000000-0000-4000-8000-${String(i).padStart(12, "0")}`, { status: "completed" }));
    expect(nextSuggestions(aiContext({ tasks: [...many, contextTask(ID(6))] }), tasks, [])).toEqual([]);
  });

  it("shows them at once and asks in mode resume with them as the candidates, read only", async () => {
    shell.always("productivity_snapshot", () => ({ settings: [{ timeZone: "Asia/Shanghai", version: 1 }], tasks, projects, days: [] }));
    const answer = proposal({ tasks: [], summary: "先把逾期的了结", suggestedTaskId: ID(6) });
    serveGateway(shell, ok({ id: RUN, status: "ready", proposal: answer }));
    mount(<AssistantDialog projectId={null} onClose={vi.fn()} newId={newId} now={() => Date.parse("2026-01-05T04:00:00Z")} />);
    await flush(10);
    expect([...dialog().querySelectorAll(".assistant-suggestion-title")].map((el) => el.textContent)).toEqual(["逾期", "b 已开始", "a 待办"]);
    expect(gateway()).toEqual([]);
    await click(button("解释下一步"));
    const body = gateway()[0].body;
    expect(body).toMatchObject({
      mode: "resume",
      input: "请根据现有任务解释一个可执行的下一步，不创建或修改任何任务。",
      constraints: "只读解释一个已有行动，不新建任务，不改日期和状态。",
      context: { personal: { candidateTaskIds: [ID(6), ID(1), A] } },
    });
    expect(byText(dialog(), "先把逾期的了结")).toBeDefined();
    expect(byText(dialog(), "建议先做：逾期")).toBeDefined();
    expect(button("创建所选任务")).toBeUndefined();
  });
});

describe("the assistant's record", () => {
  it("gives up after 75 polls of a running run, and can be asked again", async () => {
    vi.useFakeTimers();
    serveGateway(shell, ok({ id: RUN, status: "running" }), [ok({ id: RUN, status: "running" })]);
    mount(<AssistantDialog projectId={null} onClose={vi.fn()} newId={newId} />);
    await flush(10);
    await click(button("解释下一步"));
    await advance(1000);
    for (let i = 0; i < 75; i += 1) await advance(1200);
    expect(gateway()).toHaveLength(76);
    expect(shownStatus()).toContain(POLL_LIMIT_TEXT);
    expect(button("查询结果")).toBeDefined();
  });

  it("copies the record under its history key before a second generation", async () => {
    localStorage.setItem(KEY, JSON.stringify(decomposeRecord()));
    const first = localStorage.getItem(KEY);
    serveGateway(shell, ok({ id: "second", status: "ready", proposal: decomposeProposal }));
    await openDecompose();
    await click(button("生成任务"));
    expect(localStorage.getItem(assistantHistoryKey(KEY, RUN))).toBe(first);
    expect(stored().request?.id).not.toBe(RUN);
  });

  it("leaves a malformed stored record untouched and says so", async () => {
    localStorage.setItem(KEY, '{"schema":1,"mode":"decompose"}');
    await openDecompose();
    expect(shownAlert()).toContain(UNREADABLE_ASSISTANT_RECORD_TEXT);
    expect(button("生成任务")!.disabled).toBe(true);
    expect(localStorage.getItem(KEY)).toBe('{"schema":1,"mode":"decompose"}');
  });
});
