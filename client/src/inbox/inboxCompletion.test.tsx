import { describe, expect, it, vi } from "vitest";
import type { InboxItemView } from "../core/planning";
import { PersonalTaskClient } from "../personal/personalClient";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { NOW, sentActions, snapshotReads, task, workShell, workspace, type Workspace } from "../test/workspace";
import { WorkspaceSends } from "../workspace/sends";
import { InboxScreen } from "./InboxScreen";

const item = (over: Partial<InboxItemView> = {}): InboxItemView => ({
  important: false,
  taskId: "t1",
  title: "读书",
  version: 2,
  createdAt: "2026-01-05T08:00:00.000Z",
  ...over,
});

function openInbox(work: Workspace, items: InboxItemView[] = [item()]) {
  const holder = { work };
  const shell = workShell(holder);
  shell.always("list_inbox", () => structuredClone(items));
  const clock = { now: () => NOW, newId: () => crypto.randomUUID() };
  const completionDeps = { client: new PersonalTaskClient(), sends: new WorkspaceSends(clock) };
  const mounted = mount(<InboxScreen revision={0} focusCounter={0} onScheduled={vi.fn()} deps={clock} completionDeps={completionDeps} />);
  return { shell, holder, root: mounted.container };
}

const errorLine = (root: ParentNode) => root.querySelector(".inbox-status-error")?.textContent ?? null;

describe("completing inbox tasks", () => {
  it("reads the workspace, completes with the shown version, keeps the row marked until it is reopened", async () => {
    const work = workspace({ tasks: [task("t1", { title: "读书", version: 2 }), task("x", { version: 7 })] });
    const { root, shell, holder } = openInbox(work);
    await flush(10);
    const reads = snapshotReads(shell);
    holder.work = workspace({ tasks: [task("t1", { title: "读书", version: 3, status: "completed" }), task("x", { version: 7 })] });
    shell.script("productivity_snapshot", { ok: structuredClone(work) });
    await click(byLabel(root, "完成任务：读书"));
    await flush(20);
    expect(snapshotReads(shell)).toBeGreaterThan(reads);
    expect(sentActions(shell)).toEqual([
      { type: "status", id: "t1", expectedVersion: 2, status: "completed", confirmRelated: false, expectedTasks: [["t1", 2], ["x", 7]] },
    ]);
    const row = byLabel(root, "撤销完成：读书")!;
    expect(row.closest("li")!.className).toBe("inbox-done");

    await click(row);
    await flush(20);
    expect(sentActions(shell)[1]).toEqual({
      type: "status",
      id: "t1",
      expectedVersion: 3,
      status: "todo",
      confirmRelated: false,
      expectedTasks: [["t1", 3], ["x", 7]],
    });
    expect(byLabel(root, "完成任务：读书")).toBeDefined();
  });

  it("refuses a task gone from the workspace and a reopening after a later change", async () => {
    const { root, shell, holder } = openInbox(workspace({ tasks: [] }));
    await flush(10);
    await click(byLabel(root, "完成任务：读书"));
    await flush(20);
    expect(errorLine(root)).toBe("任务已变化，请重新读取收件箱。");
    expect(sentActions(shell)).toEqual([]);

    holder.work = workspace({ tasks: [task("t1", { title: "读书", version: 2 })] });
    shell.script("productivity_snapshot", { ok: structuredClone(holder.work) }, { ok: workspace({ tasks: [task("t1", { version: 3, status: "completed" })] }) });
    await click(byLabel(root, "完成任务：读书"));
    await flush(20);
    expect(errorLine(root)).toBeNull();
    holder.work = workspace({ tasks: [task("t1", { version: 4, status: "completed" })] });
    await click(byLabel(root, "撤销完成：读书"));
    await flush(20);
    expect(errorLine(root)).toBe("任务已更新，请重新读取后再操作，避免撤销后续的完成记录。");
    expect(sentActions(shell)).toHaveLength(1);
  });

  it("asks before completing unfinished subtasks and sends the tasks read when it asked", async () => {
    const before = workspace({
      tasks: [
        task("t1", { title: "读书", version: 2 }),
        task("s1", { parentId: "t1", version: 1 }),
        task("s2", { parentId: "t1", version: 1 }),
        task("s3", { parentId: "t1", status: "completed" }),
      ],
    });
    const { root, shell, holder } = openInbox(before);
    await flush(10);
    await click(byLabel(root, "完成任务：读书"));
    await flush(20);
    const dialog = byLabel(root, "确认完成子任务")!;
    expect([...dialog.querySelectorAll("p")].map((p) => p.textContent)).toEqual(["完成「读书」？", "将同时完成 2 个未结束的子任务。"]);
    await click(byText(dialog, "取消", "button"));
    expect(byLabel(root, "确认完成子任务")).toBeUndefined();
    expect(sentActions(shell)).toEqual([]);

    await click(byLabel(root, "完成任务：读书"));
    await flush(20);
    holder.work = workspace({ tasks: [task("t1", { version: 9 }), task("s1", { version: 5 })] });
    await click(byText(root, "完成任务和子任务", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      {
        type: "status",
        id: "t1",
        expectedVersion: 2,
        status: "completed",
        confirmRelated: true,
        expectedTasks: [["t1", 2], ["s1", 1], ["s2", 1], ["s3", 1]],
      },
    ]);
    expect(byLabel(root, "撤销完成：读书")).toBeDefined();
  });

  it("shows a refused completion in the error line and leaves the row open", async () => {
    const { root, shell } = openInbox(workspace({ tasks: [task("t1", { title: "读书", version: 2 })] }));
    shell.script("productivity_command", { fail: "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。" });
    await flush(10);
    await click(byLabel(root, "完成任务：读书"));
    await flush(20);
    expect(errorLine(root)).toBe("内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。");
    expect(byLabel(root, "完成任务：读书")).toBeDefined();
  });
});
