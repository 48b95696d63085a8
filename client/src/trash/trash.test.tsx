import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { dispatchPageEvent } from "../core/events";
import { pick, pickerOptions, pickerText } from "../test/picker";
import { typeInto } from "../test/workspace";
import { TrashPanel } from "./TrashPanel";

const SAVED =
  "操作已保存。恢复会重新检查归属和父子关系；已提升或转为独立的任务保留当前位置。下一步需重新选择。";
const POLICY = "删除的内容保留 30 天。";

const task = (id: string, title: string, parentTaskId: string | null = null, projectId: string | null = null, version = 1) => ({
  id,
  title,
  version,
  projectId,
  parentTaskId,
  sectionId: null,
});

const TASKS = [
  task("T1", "写周报", null, "P1", 4),
  task("T2", "<b>收集</b>", "T1", "P1"),
  task("T3", "整理", "T2", "P1"),
  task("T4", "别的", null, null),
];
const PROJECTS = [{ id: "P1", title: "项目A", version: 7, templateCount: 1, linkCount: 2 }];

function batch(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    title: "写周报",
    targetType: "task",
    taskCount: 1,
    deletedAt: "2026-05-01T08:00:00.000Z",
    recoveryStartedAt: "2026-05-01T08:00:01.000Z",
    expiresAt: "2026-05-31T08:00:01.000Z",
    canRestore: true,
    ...extra,
  };
}

function snapshot(extra: Record<string, unknown> = {}) {
  return {
    tasks: TASKS,
    projects: PROJECTS,
    entries: [],
    settings: { recoveryDays: 30, version: 3 },
    recoveryPolicy: POLICY,
    ...extra,
  };
}

function shellWith(snap: Record<string, unknown> = snapshot()): FakeShell {
  const shell = installFakeShell();
  shell.always("trash_snapshot", { ok: snap });
  shell.always("trash_command", { ok: null });
  return shell;
}

async function open(onChanged?: () => void) {
  const mounted = mount(<TrashPanel onChanged={onChanged} />);
  await flush(10);
  return mounted.container;
}

const choose = (root: ParentNode, label: string, value: string) => typeInto(byLabel(root, label), value, "change");
const button = (root: ParentNode, text: string) => byText(root, text, "button") as HTMLButtonElement;
const sent = (shell: FakeShell) =>
  shell.callsOf("trash_command").map((call) => (call.args.command as { action: Record<string, unknown> }).action);
const operationIds = (shell: FakeShell) =>
  shell.callsOf("trash_command").map((call) => (call.args.command as { operationId: string }).operationId);
const alertText = (root: ParentNode) => root.querySelector(".trash-panel [role=alert]")?.textContent ?? "";
const statusText = (root: ParentNode) => root.querySelector(".trash-status")?.textContent ?? "";
const options = (root: ParentNode, label: string) =>
  [...(byLabel(root, label) as HTMLSelectElement).options].map((o) => o.textContent);
const daysInput = (root: ParentNode) => byLabel(root, "允许恢复的天数") as HTMLInputElement;
const confirmBox = (root: ParentNode) =>
  byText(root, "确认整项目及 3 个任务删除", "label")?.querySelector("input") as HTMLInputElement | undefined;

describe("trash panel", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] }));
  afterEach(() => vi.useRealTimers());

  it("says it is reading, then shows the heading, the policy and the empty trash", async () => {
    const shell = installFakeShell();
    const read = deferred();
    shell.script("trash_snapshot", () => read.promise);
    const mounted = mount(<TrashPanel />);
    await flush();
    const root = mounted.container;
    expect(byText(root, "回收站", "h2")).toBeDefined();
    expect(byText(root, "正在读取…")).toBeDefined();
    expect(daysInput(root)).toBeUndefined();
    read.resolve(snapshot());
    await flush();
    expect(byText(root, POLICY)).toBeDefined();
    expect(byText(root, "回收站为空。")).toBeDefined();
    expect(byText(root, "正在读取…")).toBeUndefined();
    expect(daysInput(root).value).toBe("30");
  });

  it.each([
    ["the core's text", { fail: "无法读取数据，请重试。" }],
    ["no text at all", { fail: null }],
  ])("shows the read failure with %s in the error line", async (_name, answer) => {
    const shell = installFakeShell();
    shell.always("trash_snapshot", answer);
    const root = await open();
    expect(alertText(root)).toBe("无法读取数据，请重试。");
    expect(byText(root, "正在读取…")).toBeUndefined();
  });

  it("saves the recovery window only for a new whole number from 1 to 3650", async () => {
    const shell = shellWith();
    const root = await open();
    for (const text of ["0", "3651", "2.5", "", "30"]) {
      await typeInto(daysInput(root), text);
      expect(button(root, "保存恢复窗口").disabled, text).toBe(true);
    }
    await typeInto(daysInput(root), "45");
    await click(button(root, "保存恢复窗口"));
    expect(sent(shell)).toEqual([{ type: "settings", recoveryDays: 45, expectedVersion: 3 }]);
  });

  it("previews a task with its descendants and the two task modes", async () => {
    shellWith();
    const root = await open();
    expect(await pickerOptions(root, "选择内容")).toEqual(["请选择", "写周报", "<b>收集</b>", "整理", "别的"]);
    expect(root.querySelector("b")).toBeNull();
    await pick(root, "选择内容", "T1");
    expect(byText(root, "写周报：2 个后代任务。")).toBeDefined();
    expect(options(root, "处理方式")).toEqual(["保留子项，提升为顶层任务", "连同所有子项删除"]);
    expect((byLabel(root, "处理方式") as HTMLSelectElement).value).toBe("promote");
    await pick(root, "选择内容", "T2");
    expect(byText(root, "<b>收集</b>：1 个后代任务。")).toBeDefined();
  });

  it("previews a project, asks to confirm its whole deletion and unticks on every change", async () => {
    const shell = shellWith();
    const root = await open();
    await choose(root, "内容类型", "project");
    expect(await pickerOptions(root, "选择内容")).toEqual(["请选择", "项目A"]);
    await pick(root, "选择内容", "P1");
    expect(byText(root, "项目A：3 个任务，2 个项目记录链接，1 个启用的重复模板（将停止）。")).toBeDefined();
    expect(options(root, "处理方式")).toEqual(["任务转为独立任务，解除项目链接", "整项目及其任务移入回收站"]);
    expect((byLabel(root, "处理方式") as HTMLSelectElement).value).toBe("detach");
    expect(confirmBox(root)).toBeUndefined();
    expect(button(root, "确认移入回收站").disabled).toBe(false);

    const tick = async () => {
      await click(confirmBox(root));
      expect(button(root, "确认移入回收站").disabled).toBe(false);
    };
    await choose(root, "处理方式", "cascade");
    expect(button(root, "确认移入回收站").disabled).toBe(true);
    await tick();
    await choose(root, "处理方式", "detach");
    await choose(root, "处理方式", "cascade");
    expect(confirmBox(root)!.checked).toBe(false);
    await tick();

    await click(button(root, "确认移入回收站"));
    expect(sent(shell)).toEqual([
      {
        type: "delete",
        targetType: "project",
        id: "P1",
        expectedVersion: 7,
        mode: "cascade",
        confirmAll: true,
        expectedTasks: TASKS.map((t) => [t.id, t.version]),
      },
    ]);
    // The type change clears the selection and sets the mode of the task.
    await choose(root, "内容类型", "project");
    await pick(root, "选择内容", "P1");
    await choose(root, "处理方式", "cascade");
    await click(confirmBox(root));
    await choose(root, "内容类型", "task");
    expect(pickerText(root, "选择内容")).toBe("");
    await choose(root, "内容类型", "project");
    await pick(root, "选择内容", "P1");
    expect((byLabel(root, "处理方式") as HTMLSelectElement).value).toBe("detach");
  });

  it("after a saved deletion reads again, tells the host, clears the choice and asks to choose again", async () => {
    const shell = shellWith();
    const onChanged = vi.fn();
    const root = await open(onChanged);
    await pick(root, "选择内容", "T1");
    shell.always("trash_snapshot", { ok: snapshot({ entries: [batch("B1")] }) });
    await click(button(root, "确认移入回收站"));
    expect(sent(shell)[0]).toMatchObject({ type: "delete", targetType: "task", id: "T1", expectedVersion: 4, mode: "promote", confirmAll: false });
    expect(shell.callsOf("trash_snapshot")).toHaveLength(2);
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(statusText(root)).toBe(SAVED);
    expect(pickerText(root, "选择内容")).toBe("");
    expect(byText(root, "删除影响预览")).toBeUndefined();
    expect(byText(root, "恢复 写周报", "button")).toBeDefined();
  });

  it.each([
    { outcome: "a conflict", text: "内容已更新，请刷新后重试；未保存的输入仍保留。", same: false },
    { outcome: "an unknown outcome", text: "未能确认保存结果，请重试；同一操作不会重复提交。", same: true },
  ])("shows $outcome unchanged, reads again; the same retry repeats the operation id: $same", async ({ text, same }) => {
    const shell = shellWith();
    const onChanged = vi.fn();
    const root = await open(onChanged);
    shell.script("trash_command", { fail: text }, { fail: text });
    await pick(root, "选择内容", "T4");
    await click(button(root, "确认移入回收站"));
    expect(alertText(root)).toBe(text);
    expect(statusText(root)).toBe("");
    expect(shell.callsOf("trash_snapshot")).toHaveLength(2);
    expect(onChanged).not.toHaveBeenCalled();
    expect(pickerText(root, "选择内容")).toBe("别的");
    await click(button(root, "确认移入回收站"));
    await choose(root, "处理方式", "cascade");
    await click(button(root, "确认移入回收站"));
    const ids = operationIds(shell);
    expect(ids[1] === ids[0]).toBe(same);
    expect(ids[2]).not.toBe(ids[0]);
    expect(alertText(root)).toBe("");
  });

  it("disables every control while a save runs", async () => {
    const shell = shellWith();
    const root = await open();
    const save = deferred();
    shell.script("trash_command", () => save.promise);
    await typeInto(daysInput(root), "45");
    await click(button(root, "保存恢复窗口"));
    const fieldsets = [...root.querySelectorAll("fieldset")];
    expect(fieldsets.length).toBe(2);
    expect(fieldsets.every((f) => f.disabled)).toBe(true);
    expect(button(root, "刷新回收站").disabled).toBe(true);
    save.resolve(null);
    await flush();
    expect(fieldsets.every((f) => f.disabled)).toBe(false);
  });

  it("lists open batches, restores one that can be restored and holds back an expired one", async () => {
    const shell = shellWith(
      snapshot({
        entries: [
          batch("B2", { title: "旧项目", targetType: "project", taskCount: 3, canRestore: false }),
          batch("B1"),
        ],
      }),
    );
    const root = await open();
    const blocks = [...root.querySelectorAll(".trash-entry")].map((el) => [...el.children].map((c) => c.textContent));
    expect(blocks).toEqual([
      [
        "旧项目",
        "项目 · 3 个任务 · 2026-05-01T08:00:00.000Z",
        "本机恢复起算：2026-05-01T08:00:01.000Z；恢复截止：2026-05-31T08:00:01.000Z · 已超过当前恢复窗口，内容和同步删除标记仍保留",
        "恢复 旧项目",
      ],
      [
        "写周报",
        "任务 · 1 个任务 · 2026-05-01T08:00:00.000Z",
        "本机恢复起算：2026-05-01T08:00:01.000Z；恢复截止：2026-05-31T08:00:01.000Z · 可恢复",
        "恢复 写周报",
      ],
    ]);
    expect(button(root, "恢复 旧项目").disabled).toBe(true);
    await click(button(root, "恢复 写周报"));
    expect(sent(shell)).toEqual([{ type: "restore", batchId: "B1" }]);
  });

  it("keeps an unsaved days input through a live refresh and follows the snapshot once it matches", async () => {
    const shell = shellWith();
    const root = await open();
    await typeInto(daysInput(root), "60");
    shell.always("trash_snapshot", { ok: snapshot({ settings: { recoveryDays: 90, version: 4 } }) });
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await advance(1000);
    expect(shell.callsOf("trash_snapshot")).toHaveLength(1);
    expect(daysInput(root).value).toBe("60");
    await typeInto(daysInput(root), "30");
    await advance(1000);
    expect(daysInput(root).value).toBe("90");
  });
});
