import { beforeEach, describe, expect, it, vi } from "vitest";
import { SplitDialog } from "./SplitDialog";
import { ALL_EXIST_TEXT, splitInput, splitResult, SUBTASKS_FULL_TEXT, takenTitles } from "./splitRules";
import { SPLIT_CONSTRAINTS } from "../generation";
import type { ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import { SubtaskClient, type SubtaskParent } from "../../tasks/subtaskClient";
import { proposal, serveGateway, snapshotTask } from "../../test/aiContext";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { advance, byText, click, flush, mount } from "../../test/render";
import type { Proposal } from "../types";

const W = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
const RUN = "6fa459ea-ee8a-3ca4-894e-db77e160355e";

let shell: FakeShell;
let tasks: SnapshotTask[];
let legacyPlans: unknown[];

const ok = (body: unknown) => ({ status: 200, body });
const steps = (...titles: string[]) =>
  titles.map((title, i) => ({ key: `s${i + 1}`, title, criteria: `结果${i + 1}`, estimatedMinutes: null, dependsOn: [] }));
const ready = (overrides: Record<string, unknown> = {}) => ok({ id: RUN, status: "ready", proposal: proposal({ tasks: steps("收集数据", "写初稿", "发给组长"), ...overrides }) });
const subtasks = (count: number, title = (i: number) => `旧子任务${i}`) =>
  Array.from({ length: count }, (_, i) =>
    snapshotTask(`00000000-0000-4000-8000-${String(i + 1).padStart(12, "0")}`, null, { parentId: W, title: title(i) }),
  );

function snapshot(): ProductivitySnapshot {
  return { settings: [{ timeZone: "Asia/Shanghai", version: 1 }], tasks, projects: [], days: [], legacyPlans };
}

beforeEach(() => {
  shell = installFakeShell();
  tasks = [snapshotTask(W, null, { title: "写周报", notes: "本周三项", version: 4 })];
  legacyPlans = [];
  shell.always("productivity_snapshot", () => snapshot());
  shell.always("add_subtasks", { ok: null });
});

const gateway = () => shell.callsOf("ai_gateway_request").map((call) => call.args.request as { method: string; path: string; body: any });
const dialog = () => document.querySelector<HTMLDialogElement>("dialog.split-dialog")!;
const alertText = () => dialog().querySelector('[role="alert"]')?.textContent ?? null;

async function open(onTake = vi.fn(async (_parent: SubtaskParent, _titles: string[], _confirmed: boolean) => {})) {
  vi.useFakeTimers();
  mount(<SplitDialog taskId={W} onClose={vi.fn()} onTake={onTake} />);
  await flush(10);
  return onTake;
}

describe("the task split", () => {
  it("asks at once in mode decompose with the task's title and notes, polling every 1200 ms, and shows the result", async () => {
    serveGateway(shell, ok({ id: RUN, status: "running" }), [ok({ id: RUN, status: "running" }), ready({ summary: "先定三项再写", nextAction: "写好本周周报" })]);
    await open();
    expect(gateway()).toHaveLength(1);
    const body = gateway()[0].body;
    expect(body).toMatchObject({ mode: "decompose", input: "写周报\n本周三项", constraints: SPLIT_CONSTRAINTS });
    await advance(1199);
    expect(gateway()).toHaveLength(1);
    await advance(1);
    await advance(1200);
    expect(gateway().map((r) => `${r.method} ${r.path}`)).toEqual(["POST /v1/ai/runs", `GET /v1/ai/runs/${RUN}`, `GET /v1/ai/runs/${RUN}`]);
    expect(byText(dialog(), "先定三项再写")).toBeDefined();
    expect(byText(dialog(), "建议标题：写好本周周报")).toBeDefined();
    expect([...dialog().querySelectorAll(".split-step-title")].map((el) => el.textContent)).toEqual(["收集数据", "写初稿", "发给组长"]);
    expect([...dialog().querySelectorAll(".split-step-details")].map((el) => el.textContent)).toEqual(["结果1", "结果2", "结果3"]);
  });

  it.each([
    ["the task is gone", () => (tasks = []), null, "任务已不存在，请重新读取"],
    ["the task is a subtask", () => (tasks = [snapshotTask(W, null, { parentId: RUN })]), null, "子任务不能再拆子任务"],
    ["the run needs input with a question", null, ok({ id: RUN, status: "needs_input", proposal: proposal({ tasks: [], question: "预算多少？" }) }), "预算多少？"],
    ["the run needs input without one", null, ok({ id: RUN, status: "needs_input" }), "还需要补充条件才能拆分"],
    ["the run fails with a message", null, ok({ id: RUN, status: "failed", error: { message: "服务忙" } }), "服务忙"],
    ["the run fails without one", null, ok({ id: RUN, status: "failed" }), "没有生成可应用的建议"],
    ["the task has 20 live subtasks", () => tasks.push(...subtasks(20)), ready(), SUBTASKS_FULL_TEXT],
    ["every title is a live subtask already", () => tasks.push(...subtasks(3, (i) => [" 收集数据", "写初稿 ", "发给组长"][i])), ready(), ALL_EXIST_TEXT],
  ])("fails when %s", async (_case, arrange, answer, text) => {
    arrange?.();
    serveGateway(shell, answer);
    const onTake = await open();
    expect(alertText()).toBe(text);
    expect(byText(dialog(), "添加这些子任务", "button")).toBeUndefined();
    expect(onTake).not.toHaveBeenCalled();
  });

  it("ends as a run that is not ready when it is still running after 40 polls", async () => {
    serveGateway(shell, ok({ id: RUN, status: "running" }), [ok({ id: RUN, status: "running" })]);
    await open();
    for (let i = 0; i < 41; i += 1) await advance(1200);
    expect(gateway()).toHaveLength(41);
    expect(alertText()).toBe("没有生成可应用的建议");
  });

  it("counts cancelled subtasks out of the room, and hands the fresh titles to the opener with the summary confirmation", async () => {
    tasks.push(...subtasks(17), ...subtasks(1, () => "写初稿").map((t) => ({ ...t, id: RUN })));
    tasks.push(snapshotTask("11111111-1111-4111-8111-111111111111", null, { parentId: W, title: "收集数据", status: "cancelled", rawStatus: "cancelled" }));
    legacyPlans = [{ taskId: W, date: "2026-01-05" }];
    serveGateway(shell, ready({ tasks: steps("收集数据", "写初稿", "发给组长", "归档") }));
    const client = new SubtaskClient();
    const onTake = await open(vi.fn((parent: SubtaskParent, titles: string[], confirmed: boolean) => client.addTitles(parent, titles, confirmed)));
    expect([...dialog().querySelectorAll(".split-taken li")].map((el) => el.textContent)).toEqual(["收集数据", "发给组长"]);
    await click(dialog().querySelector<HTMLInputElement>('input[name="confirmSummary"]'));
    await click(byText(dialog(), "添加这些子任务", "button"));
    expect(onTake).toHaveBeenCalledTimes(1);
    const [command] = shell.callsOf("add_subtasks").map((call) => call.args.command as any);
    expect(command).toMatchObject({ parentTaskId: W, expectedVersion: 4, confirmSummaryPlan: true });
    expect(command.tasks.map((task: { title: string }) => task.title)).toEqual(["收集数据", "发给组长"]);
    expect(byText(dialog(), "子任务已添加。")).toBeDefined();
  });

  it("shows a service title as text, never as markup", async () => {
    serveGateway(shell, ready({ tasks: steps('<img src=x onerror="window.__pwned=1">', "b", "c") }));
    await open();
    expect(dialog().querySelector("img")).toBeNull();
    expect(dialog().querySelector(".split-step-title")!.textContent).toBe('<img src=x onerror="window.__pwned=1">');
  });
});

describe("the split's rules", () => {
  it.each([
    [18, 5, 2],
    [0, 9, 7],
    [19, 1, 1],
  ])("with %i live subtasks and %i new titles takes the first %i", (live, offered, taken) => {
    const titles = Array.from({ length: offered }, (_, i) => `新${i}`);
    expect(takenTitles(titles, subtasks(live))).toEqual({ titles: titles.slice(0, taken) });
  });

  it("cuts the input to 8000 units without halving a character", () => {
    expect(splitInput({ title: "写周报", notes: "" })).toBe("写周报\n");
    expect(splitInput({ title: "a".repeat(7999), notes: "😀" })).toBe("a".repeat(7999) + "\n");
    expect(splitInput({ title: "a".repeat(9000) })).toHaveLength(8000);
  });

  it("suggests the next action as title only with 1 to 80 characters, and details a step by its criteria, else its notes", () => {
    const made = (nextAction: string) =>
      splitResult(proposal({ nextAction, tasks: [{ key: "s1", title: "t", criteria: " ", notes: "备注", estimatedMinutes: null, dependsOn: [] }] }) as unknown as Proposal, "写周报");
    expect(made("x".repeat(80)).title).toBe("x".repeat(80));
    expect(made("x".repeat(81)).title).toBe("写周报");
    expect(made("  ").title).toBe("写周报");
    expect(made("").steps).toEqual([{ title: "t", details: "备注" }]);
  });
});
