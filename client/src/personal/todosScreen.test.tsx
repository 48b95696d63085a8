import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { options } from "preact";
import { act } from "preact/test-utils";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { TIMER_STORAGE_KEY } from "../focus/storage";
import { TodosList } from "./TodosScreen";
import { PersonalTaskClient } from "./personalClient";
import type { TodosOwnProps } from "./useTodosScreen";

const A = { baseUrl: "https://h", expiresAt: null, user: null };

function task(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    title: `任务${id}`,
    projectId: null,
    parentId: null,
    status: "todo",
    version: 3,
    plan: null,
    deadline: null,
    followUp: null,
    priority: 4,
    important: 0,
    labels: [],
    createdAt: "2026-03-01T00:00:00.000Z",
    ...extra,
  };
}

/** A shell whose workspace follows the sent status and delete actions. */
function workspaceShell(tasks: ReturnType<typeof task>[]): FakeShell {
  const shell = installFakeShell();
  let live = tasks;
  let entries: unknown[] = [];
  shell.always("prepare_daily_tasks", { ok: null });
  shell.always("account_status", { ok: A });
  shell.always("productivity_snapshot", () => ({ settings: [], projects: [], labels: [], days: [], tasks: structuredClone(live) }));
  shell.always("trash_snapshot", () => ({ entries: structuredClone(entries) }));
  shell.always("productivity_command", (args) => {
    const action = (args.command as { action: { type: string; id: string; status?: string } }).action;
    live = live.map((t) =>
      t.id === action.id ? { ...t, version: t.version + 1, status: action.type === "undoStatus" ? "todo" : action.status! } : t,
    );
    return null;
  });
  shell.always("trash_command", (args) => {
    const command = args.command as { operationId: string; action: { type: string; id: string } };
    if (command.action.type === "delete") {
      const gone = live.find((t) => t.id === command.action.id)!;
      live = live.filter((t) => t !== gone);
      entries = [
        { id: command.operationId, taskId: gone.id, targetType: "task", title: gone.title, taskCount: 1, simpleTask: 1, version: gone.version + 1, projectId: null, canRestore: true },
      ];
    }
    return null;
  });
  return shell;
}

function props(over: Partial<TodosOwnProps> = {}): TodosOwnProps {
  return { revision: 0, focusCounter: 0, onChanged: vi.fn(), client: new PersonalTaskClient(), ...over };
}

const titles = (root: ParentNode) => [...root.querySelectorAll(".todo-title")].map((el) => el.textContent);
const rowOf = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-task="${id}"]`)!;

async function choose(root: ParentNode, id: string, status: string) {
  const select = rowOf(root, id).querySelector("select")!;
  await act(async () => {
    select.value = status;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await flush(20);
}

describe("personal task list", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  });
  afterEach(() => vi.useRealTimers());

  it("lists tasks without a project, each top-level task followed by its subtasks, titles as text", async () => {
    workspaceShell([
      task("T", { title: "<b>父</b>" }),
      task("X", { projectId: "J" }),
      task("U"),
      task("S", { parentId: "T", status: "waiting", waitingFor: "", waitingNote: "回信" }),
    ]);
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    expect(titles(container)).toEqual(["<b>父</b>", "任务S", "任务U"]);
    expect(container.querySelector("b")).toBeNull();
    expect(rowOf(container, "S").querySelector(".todo-waiting")!.textContent).toBe("等待 未指定对象：回信");
    expect(rowOf(container, "T").textContent).toContain("P4");
  });

  it("offers the undo of a status change for 10 seconds and sends it with the change's operation id", async () => {
    const shell = workspaceShell([task("T")]);
    const onChanged = vi.fn();
    const { container } = mount(<TodosList {...props({ onChanged })} />);
    await flush(20);
    await choose(container, "T", "completed");
    expect(rowOf(container, "T").querySelector(".todo-status")!.textContent).toBe("已完成");
    const statusId = (shell.callsOf("productivity_command")[0].args.command as { operationId: string }).operationId;
    await click(byText(container, "撤销状态更改", "button"));
    await flush(20);
    const undo = shell.callsOf("productivity_command")[1].args.command as { action: Record<string, unknown> };
    expect(undo.action).toMatchObject({ type: "undoStatus", id: "T", expectedVersion: 4, originalOperationId: statusId });
    expect(rowOf(container, "T").querySelector(".todo-status")!.textContent).toBe("待办");
    expect(onChanged).toHaveBeenCalledTimes(2);

    await choose(container, "T", "in_progress");
    expect(byText(container, "撤销状态更改", "button")).toBeDefined();
    await advance(10_000);
    expect(byText(container, "撤销状态更改", "button")).toBeUndefined();
  });

  it("offers the restore of a deletion while the trash lists the task one version up, not after 10 seconds", async () => {
    const shell = workspaceShell([task("T"), task("U")]);
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    await click(rowOf(container, "T").querySelector(".todo-delete"));
    await flush(20);
    expect(titles(container)).toEqual(["任务U"]);
    await click(byText(container, "恢复任务", "button"));
    await flush(20);
    const restore = shell.callsOf("trash_command")[1].args.command as { action: Record<string, unknown> };
    expect(restore.action).toMatchObject({ type: "restoreChecked", expectedDeletedTasks: [["T", 4]] });

    await click(rowOf(container, "U").querySelector(".todo-delete"));
    await flush(20);
    await advance(10_000);
    expect(byText(container, "恢复任务", "button")).toBeUndefined();
  });

  it("shows a failed preparation beside the rows and a refused change in the alert, then reads again", async () => {
    const shell = workspaceShell([task("T")]);
    shell.script("prepare_daily_tasks", { fail: "USER:某行无法处理" });
    shell.script("productivity_command", { fail: "STATE_CONFLICT" });
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    expect(container.querySelector(".todos-prepare-error")!.textContent).toBe("某行无法处理");
    expect(titles(container)).toEqual(["任务T"]);
    const reads = shell.callsOf("productivity_snapshot").length;
    await choose(container, "T", "completed");
    expect(container.querySelector(".todos-alert")!.textContent).toBe("任务已发生变化，请重新读取后再操作。");
    expect(rowOf(container, "T").querySelector(".todo-status")!.textContent).toBe("待办");
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(reads + 1);
  });

  // A definite refusal lets the task go: the next change is sent as a new operation. An unknown
  // outcome keeps it: another change waits, the same change resends the same operation.
  it.each([
    { outcome: "a trigger's sentence", text: "请先到重复任务停止启用模板，再修改这项任务", kept: false },
    { outcome: "a database refusal", text: "CHECK constraint failed: tasks", kept: false },
    { outcome: "the generic sentence", text: "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。", kept: true },
  ])("after $outcome the task's command is kept: $kept", async ({ text, kept }) => {
    const shell = workspaceShell([task("T")]);
    shell.script("productivity_command", { fail: text });
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    await choose(container, "T", "completed");
    expect(container.querySelector(".todos-alert")!.textContent).toBe(text);
    await choose(container, "T", "in_progress");
    const sent = () => shell.callsOf("productivity_command").map((c) => c.args.command as { operationId: string });
    if (kept) {
      expect(container.querySelector(".todos-alert")!.textContent).toBe("上次保存结果尚未确认，请先重试原内容");
      expect(sent()).toHaveLength(1);
      await choose(container, "T", "completed");
      expect(sent()[1]).toEqual(sent()[0]);
    } else {
      expect(sent()).toHaveLength(2);
      expect(sent()[1].operationId).not.toBe(sent()[0].operationId);
      expect(rowOf(container, "T").querySelector(".todo-status")!.textContent).toBe("进行中");
    }
  });

  it("creates a task from the capture field and offers the focus timer only for unfinished rows", async () => {
    const shell = workspaceShell([task("T"), task("D", { status: "completed" })]);
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    const input = byLabel(container, "添加任务") as HTMLInputElement;
    await act(async () => {
      input.value = "  写周报 ";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => {
      input.form!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    });
    await flush(20);
    const created = shell.callsOf("productivity_command")[0].args.command as { action: Record<string, unknown> };
    expect(created.action).toMatchObject({ type: "task", title: "写周报", projectId: null, priority: 4 });
    expect(input.value).toBe("");

    const menuOf = async (id: string) => {
      await act(async () => {
        rowOf(container, id).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
      });
      return container.querySelector(".row-menu")!;
    };
    expect(byText(await menuOf("D"), "用番茄钟执行", "button")).toBeUndefined();
    await click(byText(await menuOf("T"), "用番茄钟执行", "button"));
    expect(JSON.parse(localStorage.getItem(TIMER_STORAGE_KEY)!).task).toEqual({ id: "T", title: "任务T" });
  });

  it("lists unfinished tasks before finished ones, each group in the workspace's order", async () => {
    workspaceShell([
      task("D", { status: "completed" }),
      task("T"),
      task("C", { status: "cancelled" }),
      task("W", { status: "waiting" }),
      task("U", { status: "in_progress" }),
    ]);
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    expect(titles(container)).toEqual(["任务T", "任务W", "任务U", "任务D", "任务C"]);
    expect(rowOf(container, "D").classList.contains("is-completed")).toBe(true);
    expect(rowOf(container, "T").classList.contains("day-row")).toBe(true);
  });

  it("re-renders no row while a title is typed into the capture field", async () => {
    workspaceShell([task("T"), task("U")]);
    const { container } = mount(<TodosList {...props()} />);
    await flush(20);
    let rowRenders = 0;
    const before = options.diffed;
    options.diffed = (vnode) => {
      if (typeof vnode.type === "function" && vnode.type.name.startsWith("TaskRow")) rowRenders += 1;
      before?.(vnode);
    };
    try {
      const input = byLabel(container, "添加任务") as HTMLInputElement;
      for (const text of ["写", "写周", "写周报"]) {
        await act(async () => {
          input.value = text;
          input.dispatchEvent(new Event("input", { bubbles: true }));
        });
      }
      expect(input.value).toBe("写周报");
    } finally {
      options.diffed = before;
    }
    expect(rowRenders).toBe(0);
  });
});
