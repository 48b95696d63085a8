import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { DayScreen, COMPLETION_ANIMATION_MS, type DayScreenOwnProps } from "./DayScreen";
import { dispatchPageEvent, listenPageEvent } from "../core/events";
import { busyState, holds, subscribeBusy } from "../core/busy";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, useBrowserPreview, type FakeShell } from "../test/fakeShell";
import { TIMER_STORAGE_KEY } from "../focus/storage";
import type { PlanItemView } from "../core/planning";
import { row } from "../test/planRows";

const TODAY = "2026-01-06";
const GENERIC = "未能确认操作结果，请重试；相同操作不会重复保存。";

function props(over: Partial<DayScreenOwnProps> = {}): DayScreenOwnProps {
  let n = 0;
  return {
    revision: 0,
    today: TODAY,
    chosenDate: null,
    initialTab: "today",
    initialProjectId: null,
    initialReviewId: null,
    searchCounter: 0,
    onTimeZone: vi.fn(),
    onShowDay: vi.fn(),
    onSelectTask: vi.fn(),
    onSelectHabit: vi.fn(),
    onChanged: vi.fn(),
    deps: { now: () => Date.parse("2026-01-05T16:30:00.000Z"), newId: () => `id-${++n}` },
    ...over,
  };
}

/** A desktop shell whose day reads answer from `days` (date → rows). */
function dayShell(days: Record<string, PlanItemView[]> = {}): FakeShell {
  const shell = installFakeShell();
  shell.always("prepare_daily_tasks", { ok: null });
  shell.always("list_day", (args) => structuredClone(days[args.date as string] ?? []));
  shell.always("habit_snapshot", (args) => ({ date: args.date, today: TODAY, timeZone: "UTC", habits: [] }));
  return shell;
}

const listReads = (shell: FakeShell) => shell.callsOf("list_day").map((c) => c.args.date);
const shownTitles = (root: ParentNode, period: string) =>
  [...(byLabel(root, period)?.querySelectorAll(".day-row-title") ?? [])].map((el) => el.textContent);
const rowOf = (root: ParentNode, title: string) =>
  [...root.querySelectorAll<HTMLElement>(".day-row")].find((el) => el.querySelector(".day-row-title")?.textContent === title)!;

async function press(target: Element, key: string) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
  await flush();
}

async function typeAndEnter(root: ParentNode, label: string, text: string) {
  const input = byLabel(root, label) as HTMLInputElement;
  await act(async () => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => {
    input.form!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
  });
  await flush();
}

const A = row({ taskId: "ta", planId: "pa", title: "A", dayRank: 1, createdAt: "2026-01-05T08:00:00Z", executionDate: TODAY });
const B = row({ taskId: "tb", planId: "pb", title: "B", dayRank: 0, createdAt: "2026-01-05T07:00:00Z", executionDate: TODAY });
const C = row({ taskId: "tc", planId: "pc", title: "C", dayRank: 2, createdAt: "2026-01-05T09:00:00Z", executionDate: TODAY });

describe("day reads", () => {
  it("prepares once, lists the day in its parts, and shows a failed snapshot in the suggestion area", async () => {
    const shell = dayShell({ [TODAY]: [A, B, C, row({ planId: "pe", title: "E", dayPeriod: "evening" })] });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    const dayReads = shell.calls.map((c) => c.cmd).filter((cmd) => cmd !== "habit_snapshot");
    expect(dayReads).toEqual(["prepare_daily_tasks", "list_day", "productivity_snapshot"]);
    expect(shell.callsOf("habit_snapshot").map((c) => c.args)).toEqual([{ date: TODAY }]);
    expect(shell.callsOf("list_day")[0].args).toEqual({ date: TODAY });
    expect(shownTitles(container, "上午")).toEqual(["A", "C", "B"]);
    expect(shownTitles(container, "晚上")).toEqual(["E"]);
    expect(byText(byLabel(container, "建议")!, "该功能尚未提供。", "p")?.getAttribute("role")).toBe("alert");
    expect(byText(container, "今日", "h1")).toBeDefined();
  });

  it("still lists the day when the preparation fails, with its text beside the rows", async () => {
    const shell = dayShell({ [TODAY]: [row({ title: "买菜", executionDate: TODAY })] });
    shell.always("prepare_daily_tasks", { fail: GENERIC });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    expect(listReads(shell)).toEqual([TODAY]);
    expect(shownTitles(container, "上午")).toEqual(["买菜"]);
    expect(container.querySelector(".day-prepare-error")?.textContent).toBe(GENERIC);
  });

  it("shows a failed list read, with the fixed read text when the failure has none", async () => {
    const shell = dayShell();
    shell.always("list_day", { fail: "无法读取本机任务，请重试。" });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    expect(container.querySelector(".day-list-error")?.textContent).toBe("无法读取本机任务，请重试。");
    shell.always("list_day", { fail: { code: 1 } });
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(container.querySelector(".day-list-error")?.textContent).toBe("无法读取本机任务，请重试。");
  });

  it("in a browser preview shows its own texts and calls nothing", async () => {
    useBrowserPreview();
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    expect(container.querySelector(".day-list-error")?.textContent).toBe("当前为浏览器预览。请打开桌面应用查看本机任务。");
    await typeAndEnter(container, "添加任务", "买菜");
    expect(container.querySelector(".day-capture-error")?.textContent).toBe("请在 Tavrin 桌面应用中录入任务。浏览器预览不会保存任务。");
  });

  it("reads again on a window focus, on a new local date, and lets the newest read win", async () => {
    const shell = dayShell({ [TODAY]: [A] });
    const view = mount(<DayScreen {...props()} />);
    await flush();
    const slow = deferred();
    shell.script("list_day", () => slow.promise);
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    const { render } = await import("preact");
    await act(async () => {
      render(<DayScreen {...props({ today: "2026-01-07" })} />, view.container);
    });
    await flush();
    slow.resolve([row({ title: "old" })]);
    await flush();
    expect(listReads(shell)).toEqual([TODAY, TODAY, "2026-01-07"]);
    expect(shownTitles(view.container, "上午")).toEqual([]);
    expect(shell.callsOf("prepare_daily_tasks")).toHaveLength(3);
  });

  it("re-reads on tavrin-lan-sync, held while a completion is saving", async () => {
    vi.useFakeTimers();
    const shell = dayShell({ [TODAY]: [A] });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    const gate = deferred();
    shell.script("change_completion", () => gate.promise);
    await click(container.querySelector(".day-toggle"));
    act(() => dispatchPageEvent("tavrin-lan-sync"));
    await advance(1500);
    expect(listReads(shell)).toEqual([TODAY]);
    gate.reject(GENERIC);
    await flush();
    await advance(1000);
    expect(listReads(shell)).toEqual([TODAY, TODAY]);
  });

  it("reports the workspace zone of the snapshot", async () => {
    const shell = dayShell();
    shell.always("productivity_snapshot", { ok: { settings: [{ timeZone: "Europe/Berlin", version: 0 }], tasks: [], projects: [], days: [] } });
    const given = props();
    mount(<DayScreen {...given} />);
    await flush();
    expect(given.onTimeZone).toHaveBeenCalledWith("Europe/Berlin");
  });

  it("renders titles from the core as text", async () => {
    dayShell({ [TODAY]: [row({ title: "<img src=x onerror=alert(1)><b>粗</b>" })] });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    expect(container.querySelector("img, b")).toBeNull();
    expect(container.querySelector(".day-row-title")?.textContent).toBe("<img src=x onerror=alert(1)><b>粗</b>");
  });
});

describe("capture on the day screen", () => {
  it("a capture answered on another day shows that day, reads it and clears the field", async () => {
    const shell = dayShell({ "2026-01-09": [row({ title: "买菜", executionDate: "2026-01-09" })] });
    shell.script("capture_task_on_date", { ok: row({ title: "买菜", executionDate: "2026-01-09" }) });
    const given = props({ chosenDate: "2026-01-09" });
    const { container } = mount(<DayScreen {...given} />);
    await flush();
    await typeAndEnter(container, "添加任务", "  买菜　");
    expect(shell.callsOf("capture_task_on_date")).toHaveLength(1);
    expect(listReads(shell)).toEqual(["2026-01-09", "2026-01-09"]);
    expect((byLabel(container, "添加任务") as HTMLInputElement).value).toBe("");
    expect(given.onChanged).toHaveBeenCalled();
  });

  it("moves to the answered date when it is not the shown one", async () => {
    const shell = dayShell({ "2026-01-09": [row({ title: "买菜", executionDate: "2026-01-09" })] });
    shell.script("capture_task", { ok: row({ title: "买菜", executionDate: "2026-01-09" }) });
    const given = props();
    const { container } = mount(<DayScreen {...given} />);
    await flush();
    await typeAndEnter(container, "添加任务", "买菜");
    expect(given.onShowDay).toHaveBeenCalledWith("2026-01-09");
    expect(byText(container, "2026-01-09", "h1")).toBeDefined();
    expect(listReads(shell)).toEqual([TODAY, "2026-01-09"]);
    expect(shownTitles(container, "上午")).toEqual(["买菜"]);
  });

  it("shows a failure as it arrives and keeps the field", async () => {
    const failure = "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。";
    const shell = dayShell();
    shell.script("capture_task", { fail: failure });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await typeAndEnter(container, "添加任务", "买菜");
    expect(container.querySelector(".day-capture-error")?.textContent).toBe(failure);
    expect((byLabel(container, "添加任务") as HTMLInputElement).value).toBe("买菜");
    expect(listReads(shell)).toEqual([TODAY]);
  });
});

describe("completion on the day screen", () => {
  it("plays the completion, then reads the list again", async () => {
    vi.useFakeTimers();
    const shell = dayShell({ [TODAY]: [A] });
    shell.script("change_completion", { ok: { ...A, status: "completed", activeCompletionId: "c1", version: 1 } });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await click(rowOf(container, "A").querySelector(".day-toggle"));
    const shown = rowOf(container, "A");
    expect(shown.classList.contains("is-celebrating")).toBe(true);
    expect(shown.querySelector(".day-toggle")?.getAttribute("aria-checked")).toBe("true");
    expect(listReads(shell)).toEqual([TODAY]);
    await advance(COMPLETION_ANIMATION_MS);
    expect(listReads(shell)).toEqual([TODAY, TODAY]);
  });

  it("shows a refusal unchanged in the error line", async () => {
    const conflict = "任务状态已变化，请重新读取列表后再操作。";
    const shell = dayShell({ [TODAY]: [A] });
    shell.script("change_completion", { fail: conflict });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await click(container.querySelector(".day-toggle"));
    expect(container.querySelector(".day-error-line [role=alert]")?.textContent).toBe(conflict);
  });
});

describe("arranging on the day screen", () => {
  it("an arrow key sends the batch and reads the day after it is saved", async () => {
    const shell = dayShell({ [TODAY]: [A, B, C] });
    shell.script("update_plan", { ok: null });
    const given = props();
    const planSave: boolean[] = [];
    const stop = subscribeBusy(() => planSave.push(holds(busyState(), "planSave")));
    const { container } = mount(<DayScreen {...given} />);
    await flush();
    await press(rowOf(container, "A"), "ArrowRight");
    stop();
    const command = shell.callsOf("update_plan")[0].args.command as Record<string, unknown>;
    expect(command).toMatchObject({ date: TODAY, operationId: "id-1" });
    expect((command.changes as { planId: string; dayPeriod: string; dayRank: number }[]).map((c) => [c.planId, c.dayPeriod, c.dayRank])).toEqual([
      ["pa", "afternoon", 1],
      ["pc", "morning", 1],
      ["pb", "morning", 2],
    ]);
    expect("habitChanges" in command).toBe(false);
    expect(listReads(shell)).toEqual([TODAY, TODAY]);
    expect(planSave).toContain(true);
  });

  it("an unconfirmed save keeps its batch: retry resends it; 重新读取 drops it and reads", async () => {
    const shell = dayShell({ [TODAY]: [A, B, C] });
    shell.script("update_plan", { fail: GENERIC }, { fail: GENERIC }, { ok: null });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await press(rowOf(container, "B"), "ArrowUp");
    expect(byText(container, GENERIC, "p")).toBeDefined();
    expect(shownTitles(container, "上午")).toEqual(["A", "B", "C"]);
    await press(rowOf(container, "C"), "ArrowUp");
    expect(shell.callsOf("update_plan")).toHaveLength(1);

    await click(byText(container, "重试保存排序与星标", "button"));
    const [first, second] = shell.callsOf("update_plan");
    expect(second.args).toEqual(first.args);
    expect(byText(container, GENERIC, "p")).toBeDefined();

    await click(byText(container, "重新读取", "button"));
    expect(shownTitles(container, "上午")).toEqual(["A", "C", "B"]);
    expect(byText(container, "重试保存排序与星标", "button")).toBeUndefined();
    await press(rowOf(container, "B"), "ArrowUp");
    const third = shell.callsOf("update_plan")[2].args.command as Record<string, unknown>;
    expect(third.operationId).not.toBe((first.args.command as Record<string, unknown>).operationId);
  });

  it.each(["安排已发生变化，请刷新后重试。", "STATE_CONFLICT"])(
    "a batch refused with %j shows the conflict sentence, is dropped and the day is read again",
    async (text) => {
      const shell = dayShell({ [TODAY]: [A, B, C] });
      shell.script("update_plan", { fail: text }, { ok: null });
      const { container } = mount(<DayScreen {...props()} />);
      await flush();
      const reads = listReads(shell).length;
      await press(rowOf(container, "B"), "ArrowUp");
      expect(byText(container, "任务或习惯安排已更新，请重新读取后再调整。", "p")).toBeDefined();
      expect(byText(container, "重试保存排序与星标", "button")).toBeUndefined();
      expect(listReads(shell).length).toBe(reads + 1);
      expect(shownTitles(container, "上午")).toEqual(["A", "C", "B"]);

      await press(rowOf(container, "B"), "ArrowUp");
      const [refused, next] = shell.callsOf("update_plan").map((c) => (c.args.command as { operationId: string }).operationId);
      expect(next).not.toBe(refused);
    },
  );

  it("the star and the estimate save through the same batch", async () => {
    const shell = dayShell({ [TODAY]: [A, row({ ...C, isFocus: true, focusRank: 4 })] });
    shell.script("update_plan", { ok: null }, { ok: null });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await click(rowOf(container, "A").querySelector(".day-star"));
    const estimate = rowOf(container, "A").querySelector<HTMLInputElement>(".day-estimate")!;
    await act(async () => {
      estimate.value = "45";
      estimate.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press(estimate, "Enter");
    const changes = shell.callsOf("update_plan").map((c) => (c.args.command as { changes: unknown[] }).changes[0]);
    expect(changes).toEqual([
      { taskId: "ta", planId: "pa", expectedVersion: 0, isFocus: true, estimatedMinutes: null, focusRank: 5 },
      { taskId: "ta", planId: "pa", expectedVersion: 0, isFocus: false, estimatedMinutes: 45, focusRank: 0 },
    ]);
  });

  it("an estimate out of range is refused on the screen", async () => {
    const shell = dayShell({ [TODAY]: [A] });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    const estimate = container.querySelector<HTMLInputElement>(".day-estimate")!;
    await act(async () => {
      estimate.value = "0";
      estimate.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press(estimate, "Enter");
    expect(byText(container, "预计投入需为 1–1440 分钟；留空表示待估时", "p")).toBeDefined();
    expect(shell.callsOf("update_plan")).toHaveLength(0);
  });
});

describe("row menu", () => {
  async function openMenu(target: Element) {
    await act(async () => {
      target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 70 }));
    });
    await flush();
  }

  it("starts a focus phase for the task and closes", async () => {
    dayShell({ [TODAY]: [A] });
    const published: unknown[] = [];
    const stop = listenPageEvent("tavrin-pomodoro", (state) => published.push(state));
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await openMenu(rowOf(container, "A"));
    const menu = container.querySelector<HTMLElement>(".row-menu")!;
    expect([menu.style.left, menu.style.top]).toEqual(["40px", "70px"]);
    await click(byText(menu, "用番茄钟执行", "button"));
    stop();
    expect(container.querySelector(".row-menu")).toBeNull();
    expect(published).toHaveLength(1);
    const stored = JSON.parse(localStorage.getItem(TIMER_STORAGE_KEY)!);
    expect(stored.task).toEqual({ id: "ta", title: "A" });
    expect(stored.phase.kind).toBe("running");
  });

  it("opens on a completed row without the focus item, not while the screen is busy; Escape and a press outside close it", async () => {
    const shell = dayShell({ [TODAY]: [A, row({ planId: "pd", title: "D", status: "completed", activeCompletionId: "c" })] });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    await openMenu(rowOf(container, "D"));
    const items = [...container.querySelectorAll(".row-menu [role=menuitem]")].map((item) => item.textContent);
    expect(items).toEqual(["删除任务"]);
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });

    await openMenu(rowOf(container, "A"));
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(container.querySelector(".row-menu")).toBeNull();
    await openMenu(rowOf(container, "A"));
    await act(async () => {
      document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    });
    expect(container.querySelector(".row-menu")).toBeNull();

    shell.script("change_completion", () => new Promise(() => {}));
    await click(rowOf(container, "A").querySelector(".day-toggle"));
    await openMenu(rowOf(container, "A"));
    expect(container.querySelector(".row-menu")).toBeNull();
  });

  it("deletes the row's task into the trash, then reads the day again; a failure shows in the error line", async () => {
    const shell = dayShell({ [TODAY]: [A] });
    shell.always("account_status", { ok: { baseUrl: "https://h", expiresAt: null, user: null } });
    const work = { settings: [], projects: [], days: [], tasks: [{ id: "ta", title: "A", projectId: null, parentId: null, status: "todo", version: 5 }] };
    shell.always("productivity_snapshot", { ok: work });
    shell.always("trash_snapshot", { ok: { entries: [] } });
    shell.script("trash_command", { ok: null }, { fail: "任务已删除或版本已变化，请刷新后重试。" });
    const onChanged = vi.fn();
    const { container } = mount(<DayScreen {...props({ onChanged })} />);
    await flush();
    const reads = listReads(shell).length;
    await openMenu(rowOf(container, "A"));
    await click(byText(container.querySelector(".row-menu")!, "删除任务", "button"));
    await flush(20);
    const [deleted] = shell.callsOf("trash_command");
    expect((deleted.args.command as { action: unknown }).action).toEqual({
      type: "delete",
      targetType: "task",
      id: "ta",
      expectedVersion: 5,
      mode: "cascade",
      confirmAll: false,
      expectedTasks: [["ta", 5]],
    });
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(listReads(shell).length).toBe(reads + 1);

    await openMenu(rowOf(container, "A"));
    await click(byText(container.querySelector(".row-menu")!, "删除任务", "button"));
    await flush(20);
    expect(byText(container.querySelector(".day-error-line")!, "任务已删除或版本已变化，请刷新后重试。", "p")).toBeDefined();
  });
});

describe("suggestions on the day screen", () => {
  const snapshot = {
    settings: [{ timeZone: "Europe/Berlin", version: 0 }],
    tasks: [
      { id: "s1", title: "<i>读书</i>", projectId: null, parentId: null, status: "todo", version: 3, plan: null, deadline: { kind: "date", date: "2026-01-01" }, followUp: null, priority: 4, important: 0, createdAt: "2026-01-01T00:00:00Z" },
      { id: "ta", title: "A", projectId: null, parentId: null, status: "todo", version: 0, plan: null, deadline: null, followUp: null, priority: 4, important: 0, createdAt: "2026-01-01T00:00:00Z" },
    ],
    projects: [],
    days: [],
  };

  it("offers the tasks not on the day, accepts with the workspace zone and reads the day again", async () => {
    const shell = dayShell({ [TODAY]: [A] });
    shell.always("productivity_snapshot", { ok: snapshot });
    shell.script("accept_suggestion", { ok: null });
    const { container } = mount(<DayScreen {...props()} />);
    await flush();
    const area = byLabel(container, "建议")!;
    expect([...area.querySelectorAll(".suggestion-title")].map((el) => el.textContent)).toEqual(["<i>读书</i>"]);
    expect(area.querySelector("i")).toBeNull();
    expect(byText(area, "已逾期", "span")).toBeDefined();
    await click(byText(area, "加入今日", "button"));
    expect(shell.callsOf("accept_suggestion")[0].args.command).toMatchObject({
      taskId: "s1",
      expectedVersion: 3,
      executionDate: TODAY,
      timeZone: "Europe/Berlin",
    });
    expect(listReads(shell)).toEqual([TODAY, TODAY]);
  });

  it("says 加入当天 for another day and shows a failure's text, or the general one", async () => {
    const shell = dayShell();
    shell.always("productivity_snapshot", { ok: snapshot });
    shell.script("accept_suggestion", { fail: "任务已变化，请重新读取后转换；只安排父任务。" }, { fail: null });
    const { container } = mount(<DayScreen {...props({ chosenDate: "2026-01-09" })} />);
    await flush();
    const area = byLabel(container, "建议")!;
    await click(byText(area, "加入当天", "button"));
    expect(byText(area, "任务已变化，请重新读取后转换；只安排父任务。", "p")).toBeDefined();
    await click(byText(area, "加入当天", "button"));
    expect(byText(area, "暂时无法完成操作，请重试。", "p")).toBeDefined();
  });
});
