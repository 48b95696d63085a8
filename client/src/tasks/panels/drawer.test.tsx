import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ProductivitySnapshot } from "../../core/commands";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { row } from "../../test/planRows";
import { byLabel, byText, click, flush, mount } from "../../test/render";
import { detailsRecord } from "../../test/taskDetails";
import { chooseDrawer } from "./drawer";
import { SubtaskComposer } from "./SubtaskComposer";
import { TaskDrawer } from "./TaskDrawer";
import { SubtaskClient } from "../subtaskClient";
import { act } from "preact/test-utils";

const NOW = Date.parse("2026-01-05T02:00:00Z");
const TASK = "3f0c8a52-1c1e-4d7e-9a51-0b1f2b6f7c01";

function snapshot(days: string[]): ProductivitySnapshot {
  return {
    settings: [{ timeZone: "Asia/Shanghai", version: 1 }],
    tasks: [],
    projects: [],
    days: [],
    legacyPlans: days.map((date, rank) => ({ taskId: TASK, date, focus: 0, rank })).concat([{ taskId: "other", date: "2026-01-09", focus: 0, rank: 0 }]),
  };
}

const task = (over: Record<string, unknown> = {}) => ({ id: TASK, status: "todo", projectId: null, completedAt: null, ...over });

describe("the drawer's choice", () => {
  it.each([
    ["a completed task: its completion day in the workspace zone", task({ status: "completed", completedAt: "2026-01-03T17:00:00Z" }), ["2026-01-02", "2026-01-04"], { kind: "day", date: "2026-01-04" }],
    ["today among the plan days", task(), ["2026-01-02", "2026-01-05"], { kind: "day", date: "2026-01-05" }],
    ["else the latest plan day", task(), ["2026-01-07", "2026-01-02"], { kind: "day", date: "2026-01-07" }],
    ["no plan day, in a project", task({ projectId: "p" }), [], { kind: "unplanned", context: "项目" }],
    ["no plan day, without a project", task(), [], { kind: "unplanned", context: "杂事" }],
  ])("%s", (_, given, days, choice) => {
    expect(chooseDrawer(given, snapshot(days), NOW, "UTC")).toMatchObject(choice);
  });
});

describe("the drawer", () => {
  let shell: FakeShell;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(NOW));
    shell = installFakeShell();
    shell.always("task_details", { ok: detailsRecord({ taskId: TASK, version: 2 }) });
  });

  function open(given: ReturnType<typeof task>, days: string[]) {
    return mount(<TaskDrawer task={given} snapshot={snapshot(days)} onClose={() => {}} onChanged={() => {}} />).container;
  }

  it("reads the chosen day and opens the day task editor on the task's row", async () => {
    shell.script("list_day", { ok: [row({ taskId: "x", planId: "px" }), row({ taskId: TASK, planId: "p1", executionDate: "2026-01-04", version: 2, status: "completed" })] });
    const root = open(task({ status: "completed", completedAt: "2026-01-03T17:00:00Z" }), ["2026-01-02", "2026-01-04"]);
    await flush();
    expect(shell.callsOf("list_day").map((call) => call.args)).toEqual([{ date: "2026-01-04" }]);
    expect(byLabel(root, "任务详情")!.querySelector('textarea[aria-label="任务标题"]')).not.toBeNull();
  });

  it("opens the unplanned panel of a task without plan days", async () => {
    const root = open(task(), []);
    await flush();
    expect(byLabel(root, "杂事任务详情")).toBeDefined();
    expect(shell.callsOf("list_day")).toHaveLength(0);
  });

  it("says the plan changed when the row is missing, and reads again", async () => {
    shell.script("list_day", { ok: [] }, { ok: [row({ taskId: TASK, planId: "p1", executionDate: "2026-01-05", version: 2 })] });
    shell.always("productivity_snapshot", { ok: snapshot(["2026-01-05"]) });
    const root = open(task(), ["2026-01-05"]);
    await flush();
    expect(byText(root, "任务安排已变化，请重新读取后再编辑。", "p")).toBeDefined();
    expect(byText(root, "关闭任务详情", "button")).toBeDefined();
    await click(byText(root, "重新读取", "button"));
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(1);
    expect(root.querySelector('textarea[aria-label="任务标题"]')).not.toBeNull();
  });
});

describe("the subtask composer", () => {
  const parent = { taskId: TASK, version: 2, status: "todo", planDay: "2026-01-05" };

  it("is offered for a todo task only", () => {
    const root = mount(<SubtaskComposer parent={{ ...parent, status: "completed" }} onSaved={() => {}} />).container;
    const button = byText(root, "拆分子任务", "button") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("先撤销完成后再拆分");
  });

  it("asks to confirm the summary plan, shows a failure, and closes emptied after a success", async () => {
    const shell = installFakeShell();
    shell.script("add_subtasks", { fail: "父任务已有安排，请确认转换为汇总项后重试。" }, { ok: null });
    const saved: number[] = [];
    const root = mount(<SubtaskComposer parent={parent} client={new SubtaskClient()} onSaved={() => saved.push(1)} />).container;
    await click(byText(root, "拆分子任务", "button"));
    const form = byLabel(root, "添加子任务")!;
    const lines = byLabel(form, "子任务（每行一条）") as HTMLTextAreaElement;
    act(() => {
      lines.value = "选菜\n付款";
      lines.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const check = form.querySelector<HTMLInputElement>("input[type=checkbox]")!;
    expect(check.parentElement!.textContent).toBe("父任务已安排在 1月5日 周一。确认转为汇总项，原安排退出执行清单，历史保留；子任务需单独安排。");
    await click(byText(form, "保存子任务", "button"));
    expect(byText(form, "请确认将父任务的已有安排转换为汇总记录", "p")).toBeDefined();
    expect(shell.calls).toHaveLength(0);
    act(() => {
      check.checked = true;
      check.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await click(byText(form, "保存子任务", "button"));
    expect(byText(form, "父任务已有安排，请确认转换为汇总项后重试。", "p")).toBeDefined();
    await click(byText(form, "保存子任务", "button"));
    // The question was a refusal: the same subtasks go again as a new operation.
    type Sent = { operationId: string; tasks: { title: string }[] };
    const [asked, confirmed] = shell.callsOf("add_subtasks").map((call) => call.args.command as Sent);
    expect(confirmed.tasks.map((t) => t.title)).toEqual(asked.tasks.map((t) => t.title));
    expect(confirmed.operationId).not.toBe(asked.operationId);
    expect(saved).toEqual([1]);
    expect(byLabel(root, "添加子任务")).toBeUndefined();
    await click(byText(root, "拆分子任务", "button"));
    expect((byLabel(root, "子任务（每行一条）") as HTMLTextAreaElement).value).toBe("");
  });
});
