// The day task editor in the frame: opened from a row's title, saving beside the day list, and
// holding the window's close request while its edits cannot be saved.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { App } from "../../frame/App";
import { WorkspaceFrame } from "../../frame/WorkspaceFrame";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { row } from "../../test/planRows";
import { advance, byLabel, byText, click, flush, mount } from "../../test/render";
import { detailsRecord } from "../../test/taskDetails";

const TASK = "3f0c8a52-1c1e-4d7e-9a51-0b1f2b6f7c01";
const today = row({ taskId: TASK, planId: "p1", title: "买菜", executionDate: "2026-01-05", version: 3 });

let shell: FakeShell;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(new Date("2026-01-05T02:00:00Z"));
  shell = installFakeShell();
  shell.always("list_projects", { ok: [] });
  shell.always("account_status", { ok: { baseUrl: "", expiresAt: null, user: null } });
  shell.always("lan_sync_status", { ok: { state: "unpaired" } });
  shell.always("lan_entity_conflicts", { ok: [] });
  shell.always("prepare_daily_tasks", { ok: null });
  shell.always("productivity_snapshot", { ok: { settings: [{ timeZone: "Asia/Shanghai", version: 1 }], tasks: [], projects: [], days: [] } });
  shell.always("task_details", { ok: detailsRecord({ taskId: TASK, version: 3 }) });
});

function input(el: Element | undefined, value: string) {
  act(() => {
    (el as HTMLInputElement).value = value;
    el!.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function openFromTitle(container: HTMLElement) {
  await flush();
  await click(byText(container, "今日", "button"));
  await click(byText(container, "买菜", "button"));
  await flush();
  return byLabel(container, "任务详情")!;
}

describe("the day task editor in the frame", () => {
  it("opens from a row's title and moves the day screen to the row's new day, staying open", async () => {
    let moved = false;
    shell.always("list_day", (args) => {
      if (args.date === "2026-01-06") return moved ? [{ ...today, executionDate: "2026-01-06", version: 4 }] : [];
      return moved ? [] : [today];
    });
    shell.always("edit_task", () => {
      moved = true;
      return { ...today, executionDate: "2026-01-06", version: 4 };
    });
    const { container } = mount(<WorkspaceFrame />);
    const panel = await openFromTitle(container);
    expect(panel.classList.contains("task-panel")).toBe(true);
    await click(byText(panel, "明天", "button"));
    await flush();
    expect(shell.callsOf("edit_task")[0].args.command).toMatchObject({ executionDate: "2026-01-06", timeZone: "Asia/Shanghai" });
    expect(byText(container, "2026-01-06", "h1")).toBeDefined();
    expect(shell.callsOf("list_day").at(-1)!.args).toEqual({ date: "2026-01-06" });
    expect(byLabel(container, "任务详情")).toBeDefined();
  });

  it("holds navigation while edits are unsaved", async () => {
    shell.always("list_day", { ok: [today] });
    const { container } = mount(<WorkspaceFrame />);
    const panel = await openFromTitle(container);
    input(byLabel(panel, "副标题"), "两斤");
    expect((byText(container, "今日", "button") as HTMLButtonElement).disabled).toBe(true);
  });

  it("lets the window close after its edits are saved, and keeps it open when the save fails", async () => {
    shell.always("list_day", { ok: [today] });
    shell.script("save_task_details", { fail: "安排已发生变化，请刷新后重试。" }, { ok: detailsRecord({ taskId: TASK, version: 4, notes: "两斤" }) });
    shell.always("plugin:window|is_maximized", { ok: false });
    shell.always("plugin:window|destroy", { ok: null });
    const { container } = mount(<App />);
    const panel = await openFromTitle(container);
    input(byLabel(panel, "副标题"), "两斤");
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(0);
    expect(byText(panel, "安排已发生变化，请刷新后重试。", "p")).toBeDefined();
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(shell.callsOf("save_task_details")).toHaveLength(2);
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(1);
    await advance(1000);
  });
});
