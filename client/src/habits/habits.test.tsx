import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { habitRow, habitRule, habitSnapshot } from "../test/habits";
import { dispatchPageEvent } from "../core/events";
import { holdsUnsavedInput } from "../core/closeGuard";
import type { HabitSnapshotRow } from "../core/generated/commandTypes";
import { HabitsPanel } from "./HabitsPanel";

const PROJECTS = [{ id: "J", name: "搬家", status: "active", archivedAt: null }];

/** Answers every snapshot read from `rows`, for the date asked. */
function shellWith(rows: () => HabitSnapshotRow[], today = "2025-03-05"): FakeShell {
  const shell = installFakeShell();
  shell.always("habit_snapshot", (args) => habitSnapshot(args.date as string, structuredClone(rows()), today));
  shell.always("productivity_snapshot", { ok: { settings: [], projects: PROJECTS, tasks: [], days: [] } });
  shell.always("habit_command", { ok: null });
  return shell;
}

async function open() {
  const mounted = mount(<HabitsPanel />);
  await flush(20);
  return mounted.container;
}

async function typeInto(el: Element | undefined | null, value: string) {
  if (!el) throw new Error("field is missing");
  await act(async () => {
    (el as HTMLInputElement).value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await flush();
}

const readDates = (shell: FakeShell) => shell.callsOf("habit_snapshot").map((call) => call.args.date);
const sent = (shell: FakeShell) =>
  shell.callsOf("habit_command").map((call) => (call.args.command as { action: Record<string, unknown> }).action);
const button = (root: ParentNode, text: string) => byText(root, text, "button") as HTMLButtonElement | undefined;
const card = (root: ParentNode, name: string) => root.querySelector<HTMLElement>(`article[aria-label="${name}"]`)!;
const lines = (el: HTMLElement) => [...el.querySelectorAll("p, li")].map((p) => p.textContent);
const alertText = (root: ParentNode) => root.querySelector("[role=alert]")?.textContent ?? null;
const field = (root: ParentNode, label: string) => byLabel(root, label) as HTMLInputElement;

describe("habit panel", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    // Still 2025-03-04 in UTC, already 2025-03-05 in the workspace.
    vi.setSystemTime(new Date("2025-03-04T20:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("reads the UTC date, moves to the workspace's today, and reads the projects", async () => {
    const shell = shellWith(() => [habitRow("H1", "晨读")]);
    const root = await open();
    expect(readDates(shell)).toEqual(["2025-03-04", "2025-03-05"]);
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(1);
    expect(field(root, "记录日期").value).toBe("2025-03-05");
    expect(card(root, "晨读")).not.toBeNull();

    await typeInto(field(root, "记录日期"), "");
    expect(field(root, "记录日期").value).toBe("2025-03-05");
    expect(readDates(shell)).toHaveLength(2);
  });

  it("drops an answer for a date it has left, and shows a failed read in the alert", async () => {
    const shell = shellWith(() => [habitRow("H1", "晨读")]);
    const root = await open();
    const slow = deferred();
    shell.script("habit_snapshot", () => slow.promise, { fail: "无法读取数据，请重试。" });
    await typeInto(field(root, "记录日期"), "2025-03-01");
    await typeInto(field(root, "记录日期"), "2025-03-02");
    expect(alertText(root)).toBe("无法读取数据，请重试。");
    slow.resolve(habitSnapshot("2025-03-01", [habitRow("H2", "旧答复")]));
    await flush();
    expect(root.querySelector('article[aria-label="旧答复"]')).toBeNull();
  });

  it.each<[string, Parameters<typeof habitRow>[2], string]>([
    ["an interval", { schedule: { intervalDays: 3 } }, "每 3 天 · 未记录"],
    ["weekly, done", { schedule: { frequency: "weekly", weeklyTarget: 3 }, entry: { status: "done" } }, "每周 3 次 · 已完成"],
    ["daily, skipped", { entry: { status: "skipped" } }, "每日 · 已跳过"],
    ["weekdays", { schedule: { frequency: "weekdays", weekdays: "[1,3]" } }, "星期 1、3 · 未记录"],
    ["no version", { schedule: null, applicable: false }, "该日尚未开始 · 该日不适用"],
    ["a paused version", { schedule: { paused: true }, applicable: false }, "每日 · 已暂停"],
    ["the practice", { habit: { triggerContext: "晨起", normalVersion: "读 20 页" } }, "触发：晨起；正常版本：读 20 页；最低版本：—"],
    ["a listed project", { habit: { projectId: "J" } }, "关联项目：搬家（仅提供上下文）"],
    ["a missing project", { habit: { projectId: "X" } }, "关联项目：项目引用（仅提供上下文）"],
    [
      "an incomplete week",
      { week: { done: 2, target: 7, skipped: 1, incomplete: true } },
      "2025-03-03 ～ 2025-03-09：2/7，跳过 1 天 · 进行中 · 不完整周，不作完整周达标评价",
    ],
    ["remaining dates", { week: { remainingDates: ["2025-03-05", "2025-03-06"] } }, "剩余可用日期 2 天：2025-03-05、2025-03-06"],
    ["no remaining date", {}, "剩余可用日期 0 天：无"],
    ["a recorded entry", { entry: { status: "done", timezone: "UTC", scheduleVersion: 0 } }, "原日期 2025-03-05 · UTC · 规则版本 1"],
  ])("shows %s on the card", async (_name, parts, line) => {
    shellWith(() => [habitRow("H1", "晨读", parts)]);
    const root = await open();
    expect(lines(card(root, "晨读"))).toContain(line);
  });

  it("renders names and notes as text", async () => {
    shellWith(() => [habitRow("H1", "<b>读</b>", { habit: { notes: "<i>x</i>" } })]);
    const root = await open();
    expect(root.querySelector("b, i")).toBeNull();
    expect(byText(root, "<b>读</b>", "h3")).toBeDefined();
  });

  it("records done with the typed note, takes an entry back with its own note and version", async () => {
    const shell = shellWith(() => [habitRow("H1", "晨读"), habitRow("H2", "拉伸", { entry: { status: "done", note: "旧", version: 1 } })]);
    const synced = vi.fn();
    window.addEventListener("tavrin-lan-sync", synced);
    const root = await open();
    await typeInto(field(root, "晨读备注"), "累");
    await click(button(card(root, "晨读"), "完成"));
    await flush(10);
    await click(button(card(root, "拉伸"), "撤销记录"));
    await flush(10);
    window.removeEventListener("tavrin-lan-sync", synced);
    const [first, second] = sent(shell);
    expect(first).toEqual({ type: "entry", id: "H1", date: "2025-03-05", status: "done", note: "累", timeZone: "Asia/Shanghai", expectedVersion: null });
    expect(second).toEqual({ type: "entry", id: "H2", date: "2025-03-05", status: null, note: "旧", timeZone: "Asia/Shanghai", expectedVersion: 1 });
    expect(synced).toHaveBeenCalledTimes(2);
    // Each write is followed by a read of the record date.
    expect(readDates(shell).slice(-1)).toEqual(["2025-03-05"]);
  });

  it("disables check-ins on a date after today and for a habit that does not apply", async () => {
    shellWith(() => [habitRow("H1", "晨读"), habitRow("H2", "拉伸", { applicable: false, entry: { status: "done" } })]);
    const root = await open();
    const disabled = (name: string, text: string) => button(card(root, name), text)!.disabled;
    expect([disabled("晨读", "完成"), disabled("拉伸", "完成"), disabled("拉伸", "跳过"), disabled("拉伸", "撤销记录")]).toEqual([false, true, true, false]);
    await typeInto(field(root, "记录日期"), "2025-03-06");
    expect([disabled("晨读", "完成"), disabled("晨读", "跳过")]).toEqual([true, true]);
  });

  it("refuses a second send of the same habit while the first runs", async () => {
    const shell = shellWith(() => [habitRow("H1", "晨读")]);
    const root = await open();
    const first = deferred();
    shell.script("habit_command", () => first.promise);
    const done = button(card(root, "晨读"), "完成")!;
    await act(async () => {
      done.click();
      button(card(root, "晨读"), "跳过")!.click();
    });
    await flush();
    expect(alertText(root)).toBe("正在保存，请稍候");
    expect(shell.callsOf("habit_command")).toHaveLength(1);
    first.resolve(null);
    await flush(10);
    expect(button(card(root, "晨读"), "完成")!.disabled).toBe(false);
  });

  it.each([
    { outcome: "an unknown outcome", text: "未能确认保存结果，请重试；同一操作不会重复提交。", shown: "未能确认保存结果，请重试；同一操作不会重复提交。", same: true },
    { outcome: "a conflict", text: "内容已更新，请刷新后重试；未保存的输入仍保留。", shown: "记录已改变，已刷新；请检查后重试。", same: false },
    { outcome: "a refusal", text: "习惯已删除", shown: "习惯已删除", same: false },
  ])("after $outcome shows its text, reads again, and the next save repeats the operation id: $same", async ({ text, shown, same }) => {
    const shell = shellWith(() => [habitRow("H1", "晨读")]);
    const root = await open();
    shell.script("habit_command", { fail: text }, { ok: null });
    const reads = readDates(shell).length;
    await click(button(card(root, "晨读"), "完成"));
    await flush(10);
    expect(alertText(root)).toBe(shown);
    expect(readDates(shell).length).toBe(reads + 1);
    await click(button(card(root, "晨读"), "完成"));
    await flush(10);
    const ids = shell.callsOf("habit_command").map((call) => (call.args.command as { operationId: string }).operationId);
    expect(ids[0] === ids[1]).toBe(same);
    expect(alertText(root)).toBeNull();
  });

  it("holds a live refresh while a typed note differs from the stored one; the refresh clears typed notes", async () => {
    const shell = shellWith(() => [habitRow("H1", "晨读", { entry: { status: "done", note: "好" } })]);
    const root = await open();
    await typeInto(field(root, "晨读备注"), "累");
    const reads = readDates(shell).length;
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await advance(1100);
    expect(readDates(shell).length).toBe(reads);
    await typeInto(field(root, "晨读备注"), "好");
    await advance(1100);
    expect(readDates(shell).length).toBe(reads + 1);
    expect(field(root, "晨读备注").value).toBe("好");
  });

  it("folds habits that reached their target, searches all practice texts, and says when none is listed", async () => {
    shellWith(() => [
      habitRow("H1", "晨读", { habit: { minimumVersion: "read one page" } }),
      habitRow("H2", "跑步", { collapsed: true, schedule: { frequency: "weekly", weeklyTarget: 3 } }),
    ]);
    const root = await open();
    const folded = byText(root, "本周已达标（仍可记录额外完成）", "summary")!.parentElement!;
    expect(folded.querySelector('article[aria-label="跑步"]')).not.toBeNull();
    expect(button(card(folded, "跑步"), "完成")!.disabled).toBe(false);

    await typeInto(field(root, "搜索习惯"), "READ");
    expect([...root.querySelectorAll("article")].map((a) => a.getAttribute("aria-label"))).toEqual(["晨读"]);
    await typeInto(field(root, "搜索习惯"), "没有");
    expect(byText(root, "暂无匹配习惯，可以创建一个小实践。", "p")).toBeDefined();
  });
});

describe("habit create form", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    vi.setSystemTime(new Date("2025-03-05T02:00:00Z"));
  });

  async function openForm(shell: FakeShell) {
    void shell;
    const root = await open();
    await click(button(root, "创建习惯"));
    return root;
  }
  const select = async (root: ParentNode, label: string, value: string) => typeInto(field(root, label), value);

  it("starts daily on today, with the day boxes and target of the other frequencies", async () => {
    const root = await openForm(shellWith(() => []));
    // The untouched form holds no input a window close would ask about; a changed one does.
    expect(holdsUnsavedInput()).toBe(false);
    expect(field(root, "频率").value).toBe("daily");
    expect(field(root, "开始日期").value).toBe("2025-03-05");
    await select(root, "频率", "weekdays");
    expect(holdsUnsavedInput()).toBe(true);
    const boxes = [...root.querySelectorAll<HTMLInputElement>("[aria-label='适用星期'] input")];
    expect(boxes.map((b) => [b.getAttribute("aria-label"), b.checked])).toEqual([
      ["周1", true], ["周2", false], ["周3", false], ["周4", false], ["周5", false], ["周6", false], ["周日", false],
    ]);
    await click(field(root, "周1"));
    expect(button(root, "保存习惯")!.disabled).toBe(true);
    await select(root, "频率", "weekly");
    expect(field(root, "每周目标").value).toBe("3");
    expect(button(root, "保存习惯")!.disabled).toBe(false);
    const options = [...root.querySelectorAll<HTMLOptionElement>("select[aria-label='关联项目'] option")];
    expect(options.map((o) => o.textContent)).toEqual(["独立习惯", "搬家"]);
  });

  it.each([
    ["daily", [], "", { weekdays: [], weeklyTarget: 1 }],
    ["weekly", [], "5", { weekdays: [], weeklyTarget: 5 }],
    ["weekdays", ["周3"], "", { weekdays: [1, 3], weeklyTarget: 1 }],
  ])("sends a %s habit with its own weekdays and target, then closes", async (frequency, ticks, target, expected) => {
    const shell = shellWith(() => []);
    const root = await openForm(shell);
    await typeInto(field(root, "习惯名称"), "晨读");
    await select(root, "频率", frequency);
    for (const tick of ticks) await click(field(root, tick));
    if (target !== "") await typeInto(field(root, "每周目标"), target);
    await select(root, "关联项目", "J");
    await select(root, "关联项目", "");
    await click(button(root, "保存习惯"));
    await flush(10);
    const [action] = sent(shell);
    expect(action).toEqual({
      type: "create",
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      name: "晨读",
      startDate: "2025-03-05",
      frequency,
      triggerContext: "",
      normalVersion: "",
      minimumVersion: "",
      notes: "",
      projectId: null,
      ...expected,
    });
    expect(root.querySelector("form.habit-create")).toBeNull();
  });
});

describe("habit rule editor", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    vi.setSystemTime(new Date("2025-03-05T02:00:00Z"));
  });

  const twoVersions = () => [
    habitRule(0, { effectiveUntil: "2025-03-10" }),
    habitRule(1, { effectiveFrom: "2025-03-10", paused: true }),
  ];

  it("lists the history ascending and, with a rule still ahead, offers no change", async () => {
    shellWith(() => [habitRow("H1", "晨读", { rules: twoVersions().reverse() })], "2025-03-09");
    const root = await open();
    const history = [...card(root, "晨读").querySelectorAll("details li")].map((li) => li.textContent);
    expect(history).toEqual(["版本 1：2025-03-03 至 2025-03-10（不含） · 每日", "版本 2：2025-03-10 至 以后 · 暂停"]);
    expect(lines(card(root, "晨读"))).toContain("已安排 2025-03-10 生效的规则，生效后可再次调整。");
    expect(button(card(root, "晨读"), "暂停、恢复或变更规则")).toBeUndefined();
  });

  it.each([
    ["2025-03-09", "2025-03-10"],
    ["2025-03-10", "2025-03-17"],
  ])("takes next Monday from %s as %s", async (today, monday) => {
    shellWith(() => [habitRow("H1", "晨读")], today);
    const root = await open();
    await click(button(root, "暂停、恢复或变更规则"));
    await typeInto(field(root, "生效日期"), "nextWeek");
    await click(button(root, "预览变更"));
    expect(root.querySelector(".work-preview p")!.textContent).toContain(`的 ${monday} 起：`);
  });

  it("previews without sending, sends the previewed rule, and starts anew at the habit's next version", async () => {
    let version = 4;
    const shell = installFakeShell();
    shell.always("habit_snapshot", (args) => ({
      ...habitSnapshot(args.date as string, [
        habitRow("H1", "晨读", { habit: { version }, schedule: { frequency: "weekly", weeklyTarget: 2 } }),
      ]),
      timeZone: "UTC",
    }));
    shell.always("productivity_snapshot", { ok: { settings: [], projects: [], tasks: [], days: [] } });
    shell.always("habit_command", () => {
      version = 5;
      return null;
    });
    const root = await open();
    await click(button(root, "暂停、恢复或变更规则"));
    expect(field(root, "频率").value).toBe("weekly");
    expect(field(root, "周目标").value).toBe("2");
    await typeInto(field(root, "执行状态"), "paused");
    await click(button(root, "预览变更"));
    expect(root.querySelector(".work-preview p")!.textContent).toBe(
      "UTC 的 2025-03-06 起：暂停，不产生执行要求。原规则保留至生效日前一天；历史记录及其时区保持原样。跨规则或暂停的周标记为不完整周。",
    );
    await click(button(root, "返回修改"));
    await typeInto(field(root, "执行状态"), "active");
    await typeInto(field(root, "频率"), "daily");
    await click(button(root, "预览变更"));
    expect(root.querySelector(".work-preview p")!.textContent).toBe(
      "UTC 的 2025-03-06 起：每日。原规则保留至生效日前一天；历史记录及其时区保持原样。跨规则或暂停的周标记为不完整周。",
    );
    expect(root.querySelector<HTMLFieldSetElement>(".habit-rule-form fieldset")!.disabled).toBe(true);
    expect(sent(shell)).toEqual([]);
    await click(button(root, "确认规则变更"));
    await flush(10);
    expect(sent(shell)).toEqual([
      { type: "rule", id: "H1", expectedVersion: 4, effectiveFrom: "2025-03-06", timeZone: "UTC", frequency: "daily", weekdays: [], weeklyTarget: 2, paused: false, confirmed: true },
    ]);
    expect(root.querySelector(".habit-rule-form")).toBeNull();
    await click(button(root, "暂停、恢复或变更规则"));
    expect(field(root, "频率").value).toBe("weekly");
  });
});

