import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { DayScreen, type DayScreenOwnProps } from "../day/DayScreen";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { row } from "../test/planRows";
import { habitRow, habitSnapshot } from "../test/habits";
import { hostProps } from "../test/workspace";
import type { HabitSnapshotRow } from "../core/generated/commandTypes";
import { HabitDetailPanel } from "./HabitDetailPanel";

const TODAY = "2025-03-05";

function props(over: Partial<DayScreenOwnProps> = {}): DayScreenOwnProps {
  let n = 0;
  return {
    ...hostProps({ today: TODAY, initialTab: "today" }),
    deps: { now: () => Date.parse("2025-03-05T02:00:00.000Z"), newId: () => `id-${++n}` },
    ...over,
  };
}

/** A day with one task in the morning and the habits `rows()` answers for any date. */
function dayShell(rows: () => HabitSnapshotRow[], today = TODAY): FakeShell {
  const shell = installFakeShell();
  shell.always("prepare_daily_tasks", { ok: null });
  shell.always("list_day", (args) => [row({ planId: "p1", title: "写信", dayRank: 2, executionDate: args.date as string })]);
  shell.always("productivity_snapshot", { ok: { settings: [], projects: [{ id: "J", name: "搬家", status: "active", archivedAt: null }], tasks: [], days: [] } });
  shell.always("habit_snapshot", (args) => habitSnapshot(args.date as string, structuredClone(rows()), today, "UTC"));
  shell.always("habit_command", { ok: null });
  return shell;
}

async function openDay(over: Partial<DayScreenOwnProps> = {}) {
  const mounted = mount(<DayScreen {...props(over)} />);
  await flush(20);
  return mounted.container;
}

const titles = (root: ParentNode, where: string) =>
  [...(byLabel(root, where)?.querySelectorAll(".day-row-title") ?? [])].map((el) => el.textContent);
const doneSection = (root: ParentNode) => root.querySelector<HTMLElement>(".day-done");
const sent = (shell: FakeShell) =>
  shell.callsOf("habit_command").map((call) => call.args.command as { action: Record<string, unknown> });

describe("habits in the day list", () => {
  it("lists the applicable habits by placement, done ones folded, skipped and not-yet-done collapsed ones left out", async () => {
    dayShell(() => [
      habitRow("H1", "晨读", { placement: { dayPeriod: "morning", dayRank: 1, version: 3 } }),
      habitRow("H2", "散步", { placement: { dayPeriod: "evening" } }),
      habitRow("H3", "拉伸", { entry: { status: "done" } }),
      habitRow("H4", "冥想", { entry: { status: "skipped" } }),
      habitRow("H5", "跑步", { collapsed: true }),
      habitRow("H6", "游泳", { collapsed: true, entry: { status: "done" } }),
      habitRow("H7", "练琴", { applicable: false }),
    ]);
    const root = await openDay();
    expect(titles(root, "上午")).toEqual(["晨读", "写信"]);
    expect(titles(root, "晚上")).toEqual(["散步"]);
    const done = doneSection(root)!;
    expect(done.querySelector("summary")!.textContent).toBe("已完成 · 2");
    expect([...done.querySelectorAll(".day-row-title")].map((el) => el.textContent)).toEqual(["拉伸", "游泳"]);

    const open = byLabel(root, "完成习惯：晨读") as HTMLButtonElement;
    expect(open.getAttribute("aria-pressed")).toBe("false");
    const handle = byLabel(root, "拖动排序：晨读")!;
    expect(handle.getAttribute("title")).toBe("拖动排序；方向键调整顺序与时段");
    expect(byLabel(root, "撤销完成：拉伸")!.getAttribute("aria-pressed")).toBe("true");
    expect(byLabel(root, "拖动排序：拉伸")).toBeUndefined();
    expect(byText(handle.closest("li")!, "习惯", "span")).toBeDefined();
  });

  it("moves an open habit through the plan update with its placement version", async () => {
    const shell = dayShell(() => [habitRow("H1", "晨读", { placement: { dayPeriod: "morning", dayRank: 1, version: 3 } })]);
    shell.always("update_plan", { ok: null });
    const root = await openDay();
    const item = byLabel(root, "拖动排序：晨读")!.closest("li")!;
    await act(async () => {
      item.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
    });
    await flush(10);
    const [plan] = shell.callsOf("update_plan");
    const command = plan.args.command as { habitChanges: unknown[] };
    expect(command.habitChanges).toEqual([{ habitId: "H1", expectedVersion: 3, dayPeriod: "afternoon", dayRank: expect.any(Number) }]);
  });

  it("toggles the check-in of the shown day under its own key, then reads again and tells the others", async () => {
    const shell = dayShell(() => [
      habitRow("H1", "晨读"),
      habitRow("H2", "拉伸", { entry: { status: "done", note: "好", version: 2 } }),
    ]);
    const synced = vi.fn();
    window.addEventListener("tavrin-lan-sync", synced);
    const root = await openDay();
    const reads = shell.callsOf("habit_snapshot").length;
    await click(byLabel(root, "完成习惯：晨读"));
    await flush(10);
    await click(byLabel(root, "撤销完成：拉伸"));
    await flush(10);
    window.removeEventListener("tavrin-lan-sync", synced);
    expect(sent(shell).map((c) => c.action)).toEqual([
      { type: "entry", id: "H1", date: TODAY, status: "done", note: "", timeZone: "UTC", expectedVersion: null },
      { type: "entry", id: "H2", date: TODAY, status: null, note: "好", timeZone: "UTC", expectedVersion: 2 },
    ]);
    // Each toggle reads the day again; the sync it announces may read once more.
    expect(shell.callsOf("habit_snapshot").length).toBeGreaterThanOrEqual(reads + 2);
    expect(synced).toHaveBeenCalledTimes(2);
  });

  it.each([
    { outcome: "an unknown outcome", text: "未能确认保存结果，请重试；同一操作不会重复提交。", shown: "习惯暂未保存，请再次勾选重试。", same: true, reread: false },
    { outcome: "a conflict", text: "内容已更新，请刷新后重试；未保存的输入仍保留。", shown: "习惯记录已更新，请检查后重试。", same: false, reread: true },
    { outcome: "a bare conflict code", text: "STATE_CONFLICT", shown: "习惯记录已更新，请检查后重试。", same: false, reread: true },
  ])("after $outcome shows $shown; the next toggle repeats the operation: $same", async ({ text, shown, same, reread }) => {
    const shell = dayShell(() => [habitRow("H1", "晨读")]);
    shell.script("habit_command", { fail: text }, { ok: null });
    const root = await openDay();
    const reads = shell.callsOf("habit_snapshot").length;
    await click(byLabel(root, "完成习惯：晨读"));
    await flush(10);
    expect(byText(root, shown, "p")?.getAttribute("role")).toBe("alert");
    expect(shell.callsOf("habit_snapshot").length).toBe(reread ? reads + 1 : reads);
    await click(byLabel(root, "完成习惯：晨读"));
    await flush(10);
    const [first, second] = sent(shell) as unknown as { operationId: string }[];
    expect(first.operationId === second.operationId).toBe(same);
  });

  it("disables the toggles on a future day and ignores an answer for another date", async () => {
    const shell = dayShell(() => [habitRow("H1", "晨读")]);
    const root = await openDay({ chosenDate: "2025-03-06" });
    expect((byLabel(root, "完成习惯：晨读") as HTMLButtonElement).disabled).toBe(true);

    const late = deferred();
    shell.script("habit_snapshot", () => late.promise);
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    late.resolve(habitSnapshot("2025-03-01", [habitRow("H9", "旧答复")], TODAY, "UTC"));
    await flush(10);
    expect(titles(root, "上午")).not.toContain("旧答复");
  });

  it("reads again on a window focus", async () => {
    const shell = dayShell(() => [habitRow("H1", "晨读")]);
    await openDay();
    const reads = shell.callsOf("habit_snapshot").length;
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(shell.callsOf("habit_snapshot").length).toBe(reads + 1);
  });

  it("opens the habit's detail from its name", async () => {
    dayShell(() => [habitRow("H1", "晨读")]);
    const onSelectHabit = vi.fn();
    const root = await openDay({ onSelectHabit });
    await click(byText(root, "晨读", "button"));
    expect(onSelectHabit).toHaveBeenCalledWith("H1");
  });
});

describe("habit detail", () => {
  async function openDetail(rows: HabitSnapshotRow[], projects: "J" | "pending" = "J") {
    const shell = dayShell(() => rows);
    if (projects === "pending") shell.always("productivity_snapshot", { pending: true });
    await openDay();
    const onClose = vi.fn();
    const mounted = mount(<HabitDetailPanel id="H1" onClose={onClose} />);
    await flush(10);
    const panel = byLabel(mounted.container, "习惯详情")!;
    const field = (label: string) => byText(panel, label, "dt")?.nextElementSibling?.textContent ?? null;
    return { panel, field, onClose };
  }

  it.each<[string, Parameters<typeof habitRow>[2], string]>([
    ["daily", {}, "每天"],
    ["an interval", { schedule: { intervalDays: 3 } }, "每 3 天"],
    ["weekly", { schedule: { frequency: "weekly", weeklyTarget: 3 } }, "每周 3 次"],
    ["weekdays", { schedule: { frequency: "weekdays", weekdays: "[1,3]" } }, "周一、周三"],
    ["unreadable weekdays", { schedule: { frequency: "weekdays", weekdays: "x" } }, "指定星期"],
  ])("reads %s as its repeat text", async (_name, parts, text) => {
    const { field } = await openDetail([habitRow("H1", "晨读", parts)]);
    expect(field("重复频率")).toBe(text);
  });

  it("shows the pills, the state, the day and part, the practice and the project, read-only", async () => {
    const { panel, field } = await openDetail([
      habitRow("H1", "晨读", {
        habit: { triggerContext: "晨起", projectId: "J", notes: "<b>慢</b>" },
        entry: { status: "done", note: "累" },
      }),
    ]);
    expect([...panel.querySelectorAll(".habit-pill")].map((p) => p.textContent)).toEqual(["习惯", "只读"]);
    expect(byText(panel, "已完成", "p")).toBeDefined();
    expect(field("日期与时段")).toBe("2025-03-05 · 上午");
    expect(field("触发情境")).toBe("晨起");
    expect(field("本次备注")).toBe("累");
    expect(field("关联项目")).toBe("搬家");
    expect(field("正常版本")).toBeNull();
    expect(panel.querySelector("b, input, textarea")).toBeNull();
    const close = byLabel(panel, "关闭习惯详情")!;
    expect(close.getAttribute("title")).toBe("收起详情");
  });

  it.each([
    ["the list loading", "pending" as const, "J", "读取中…"],
    ["a missing project", "J" as const, "X", "项目已不可用"],
  ])("names the project as %s", async (_name, projects, projectId, text) => {
    const { field, panel } = await openDetail([habitRow("H1", "晨读", { habit: { projectId } })], projects);
    expect(field("关联项目")).toBe(text);
    expect(byText(panel, "待完成", "p")).toBeDefined();
  });

  it("closes on Escape, unless a dialog is open or text is being composed", async () => {
    const { onClose } = await openDetail([habitRow("H1", "晨读")]);
    const press = async (init: KeyboardEventInit) =>
      act(async () => {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", ...init }));
      });
    await press({ isComposing: true });
    const dialog = document.createElement("dialog");
    dialog.setAttribute("open", "");
    document.body.appendChild(dialog);
    await press({});
    expect(onClose).not.toHaveBeenCalled();
    dialog.remove();
    await press({});
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
