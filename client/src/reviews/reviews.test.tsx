import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { dispatchPageEvent } from "../core/events";
import { typeInto } from "../test/workspace";
import { ReviewScreen } from "./ReviewScreen";

const CONFLICT = "回顾已更新，请重新读取后重试；输入仍保留。";

function review(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    version: 2,
    start: "2024-05-06",
    end: "2024-05-12",
    achievements: "<i>搬完</i>",
    blockers: "",
    stopPause: "",
    nextFocus: "",
    updatedAt: "2024-05-12T10:00:00.000Z",
    projectIds: [],
    ...extra,
  };
}

const PROJECTS = [
  { id: "A", name: "项目A", status: "active", archived: false },
  { id: "B", name: "项目B", status: "active", archived: false },
  { id: "OLD", name: "旧房", status: "archived", archived: true },
];

function snapshot(extra: Record<string, unknown> = {}) {
  return {
    today: "2024-05-20",
    timeZone: "Asia/Shanghai",
    settings: { staleDays: 7, version: 5 },
    projects: PROJECTS,
    checks: [],
    reviews: [],
    ...extra,
  };
}

function shellWith(snap: Record<string, unknown> = snapshot()): FakeShell {
  const shell = installFakeShell();
  shell.always("review_snapshot", { ok: snap });
  shell.always("review_command", { ok: null });
  return shell;
}

async function open(props: { initialReviewId?: string | null; onBusy?: (busy: boolean) => void } = {}) {
  const mounted = mount(<ReviewScreen {...props} />);
  await flush(10);
  return mounted;
}

const button = (root: ParentNode, text: string) => byText(root, text, "button") as HTMLButtonElement;
const sent = (shell: FakeShell) =>
  shell.callsOf("review_command").map((call) => (call.args.command as { action: Record<string, unknown> }).action);
const operationIds = (shell: FakeShell) =>
  shell.callsOf("review_command").map((call) => (call.args.command as { operationId: string }).operationId);
const alertText = (root: ParentNode) => root.querySelector("[role=alert]")?.textContent ?? "";
const editorOf = (root: ParentNode) => root.querySelector<HTMLFormElement>("form[aria-label='周回顾编辑器']");
const field = (root: ParentNode, label: string) => byLabel(editorOf(root)!, label) as HTMLInputElement;
const save = (root: ParentNode) => click(editorOf(root)!.querySelector("button[type=submit]"));
const box = (root: ParentNode, text: string) =>
  byText(editorOf(root)!, text, "label")?.querySelector("input") as HTMLInputElement;

describe("review screen", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] }));
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("shows the heading and the reading note before the first snapshot, then the zone and no checks", async () => {
    const shell = installFakeShell();
    const read = deferred();
    shell.script("review_snapshot", () => read.promise);
    const { container: root } = await open();
    expect(root.querySelector("h2")?.textContent).toBe("项目检查与周回顾");
    expect(byText(root, "正在读取本机记录…")).toBeDefined();
    read.resolve(snapshot({ timeZone: "UTC" }));
    await flush();
    expect(
      byText(root, "检查活跃项目。推进证据包括已完成任务、关联的推进记录和恢复卡更新；“未记录”不代表没有实际工作。日期按 UTC 计算。"),
    ).toBeDefined();
    expect(byText(root, "当前没有需要提醒的活跃项目。")).toBeDefined();
    expect(byText(root, "正在读取本机记录…")).toBeUndefined();
  });

  it("shows a failed read in the alert", async () => {
    const shell = installFakeShell();
    shell.always("review_snapshot", { fail: "无法读取项目检查和周回顾，请重试。" });
    const { container: root } = await open();
    expect(alertText(root)).toBe("无法读取项目检查和周回顾，请重试。");
  });

  it("shows a check with its reasons and last evidence, and reviews with their linked projects, all as text", async () => {
    shellWith(
      snapshot({
        checks: [
          {
            id: "P9",
            name: "搬家",
            reasons: ["<b>7 天未记录推进</b>", "2 个任务已逾期"],
            lastProgressAt: "2024-05-01T16:30:00.000Z",
            daysWithoutRecordedProgress: 19,
            overdueCount: 2,
          },
        ],
        reviews: [review("R1", { projectIds: ["OLD", "GONE"] })],
      }),
    );
    const opened: unknown[] = [];
    const listener = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener("tavrin-work-project", listener);
    const { container: root } = await open();
    await click(button(root, "搬家"));
    expect(opened).toEqual(["P9"]);
    expect([...root.querySelectorAll(".review-check li")].map((li) => li.textContent)).toEqual([
      "<b>7 天未记录推进</b>",
      "2 个任务已逾期",
    ]);
    expect(root.querySelector("b")).toBeNull();
    const when = new Date("2024-05-01T16:30:00.000Z").toLocaleString("zh-CN", { timeZone: "Asia/Shanghai" });
    expect(byText(root, `最近推进证据：${when}`)).toBeDefined();
    expect(when).toContain("2024/5/2");
    expect(button(root, "周回顾 2024-05-06 — 2024-05-12")).toBeDefined();
    await click(button(root, "旧房（已归档）"));
    expect(opened).toEqual(["P9", "OLD"]);
    expect(byText(root, "关联项目已删除", "span")).toBeDefined();
    window.removeEventListener("tavrin-work-project", listener);
  });

  it("saves the stale days with the settings version", async () => {
    const shell = shellWith();
    const { container: root } = await open();
    await typeInto(byLabel(root, "未记录推进的天数"), "14");
    await click(button(root, "保存检查天数"));
    expect(sent(shell)).toEqual([{ type: "settings", staleDays: 14, expectedVersion: 5 }]);
    expect(shell.callsOf("review_snapshot")).toHaveLength(2);
  });

  it("creates a review on today, saves its fields and links in ticking order, then closes and reads again", async () => {
    const shell = shellWith();
    const { container: root } = await open();
    await click(button(root, "新建周回顾"));
    const editor = editorOf(root)!;
    expect(editor.querySelector("legend")?.textContent).toBe("新建周回顾");
    expect([field(root, "期间开始").value, field(root, "期间结束").value]).toEqual(["2024-05-20", "2024-05-20"]);
    for (const label of ["推进成果", "阻塞", "停止 / 暂停", "下周重点"]) {
      const area = field(root, label) as unknown as HTMLTextAreaElement;
      expect([area.tagName, area.getAttribute("rows"), area.maxLength, area.value]).toEqual(["TEXTAREA", "3", 25000, ""]);
    }
    expect([...editor.querySelectorAll(".review-project-box")].map((l) => l.textContent)).toEqual(["项目A", "项目B", "旧房（已归档）"]);
    await typeInto(field(root, "推进成果"), "完成搬家清单");
    await typeInto(field(root, "下周重点"), "装修");
    await click(box(root, "项目A"));
    await click(box(root, "项目B"));
    await click(box(root, "项目A"));
    await click(box(root, "旧房（已归档）"));
    await save(root);
    const [action] = sent(shell);
    expect(action).toEqual({
      type: "save",
      id: action.id,
      expectedVersion: null,
      start: "2024-05-20",
      end: "2024-05-20",
      achievements: "完成搬家清单",
      blockers: "",
      stopPause: "",
      nextFocus: "装修",
      projectIds: ["B", "OLD"],
    });
    expect(action.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(editorOf(root)).toBeNull();
    expect(shell.callsOf("review_snapshot")).toHaveLength(2);
  });

  it.each([
    { outcome: "a conflict", text: CONFLICT, same: false },
    { outcome: "an unknown outcome", text: "未能确认保存结果，请重试；同一操作不会重复提交。", same: true },
  ])("keeps the editor after $outcome; the unchanged action resends the same envelope: $same", async ({ text, same }) => {
    const shell = shellWith(snapshot({ reviews: [review("R1")] }));
    const { container: root } = await open();
    await click(button(root, "周回顾 2024-05-06 — 2024-05-12"));
    expect(editorOf(root)!.querySelector("legend")?.textContent).toBe("编辑周回顾");
    expect(field(root, "推进成果").value).toBe("<i>搬完</i>");
    await typeInto(field(root, "阻塞"), "等钥匙");
    shell.script("review_command", { fail: text }, { fail: text });
    // A newer version read meanwhile does not change the open editor.
    shell.always("review_snapshot", { ok: snapshot({ reviews: [review("R1", { version: 3 })] }) });
    await save(root);
    expect(alertText(root)).toBe(text);
    expect(field(root, "阻塞").value).toBe("等钥匙");
    await save(root);
    await typeInto(field(root, "阻塞"), "等钥匙和物业");
    await save(root);
    const ids = operationIds(shell);
    expect(ids[1] === ids[0]).toBe(same);
    expect(ids[2]).not.toBe(ids[0]);
    expect(sent(shell).map((a) => a.expectedVersion)).toEqual([2, 2, 2]);
    expect(shell.callsOf("review_command")).toHaveLength(3);
  });

  it("runs one send at a time and reports busy while saving or dirty", async () => {
    const shell = shellWith();
    const busy: boolean[] = [];
    const { container: root, unmount } = await open({ onBusy: (on) => busy.push(on) });
    await click(button(root, "新建周回顾"));
    await typeInto(field(root, "推进成果"), "x");
    expect(busy.at(-1)).toBe(true);
    const answer = deferred();
    shell.script("review_command", () => answer.promise);
    await save(root);
    expect(editorOf(root)!.querySelector("fieldset")!.disabled).toBe(true);
    expect(editorOf(root)!.querySelector("button[type=submit]")!.textContent).toBe("正在保存…");
    expect(button(root, "新建周回顾").disabled).toBe(true);
    await act(async () => editorOf(root)!.requestSubmit());
    expect(shell.callsOf("review_command")).toHaveLength(1);
    expect(alertText(root)).toBe("");
    answer.resolve(null);
    await flush();
    expect(busy.at(-1)).toBe(false);
    unmount();
    expect(busy.at(-1)).toBe(false);
  });

  it("asks before dropping unsaved edits, on cancel and on opening another review", async () => {
    shellWith(snapshot({ reviews: [review("R1")] }));
    const { container: root } = await open();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await click(button(root, "新建周回顾"));
    await click(button(root, "取消"));
    expect(confirm).not.toHaveBeenCalled();
    expect(editorOf(root)).toBeNull();

    await click(button(root, "新建周回顾"));
    await typeInto(field(root, "推进成果"), "草稿");
    await click(button(root, "取消"));
    expect(confirm).toHaveBeenLastCalledWith("放弃未保存的回顾修改？");
    expect(field(root, "推进成果").value).toBe("草稿");
    await click(button(root, "周回顾 2024-05-06 — 2024-05-12"));
    expect(confirm).toHaveBeenLastCalledWith("当前回顾尚未保存，放弃这些修改？");
    expect(field(root, "推进成果").value).toBe("草稿");
    const leave = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(leave);
    expect(leave.defaultPrevented).toBe(true);

    confirm.mockReturnValue(true);
    await click(button(root, "周回顾 2024-05-06 — 2024-05-12"));
    expect(field(root, "推进成果").value).toBe("<i>搬完</i>");
    const calm = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(calm);
    expect(calm.defaultPrevented).toBe(false);
  });

  it("shows a link to a deleted project as a ticked box that unticking removes", async () => {
    const shell = shellWith(snapshot({ reviews: [review("R1", { projectIds: ["GONE", "A"] })] }));
    const { container: root } = await open();
    await click(button(root, "周回顾 2024-05-06 — 2024-05-12"));
    const gone = box(root, "关联项目已删除（取消勾选后可保存）");
    expect(gone.checked).toBe(true);
    expect(box(root, "项目A").checked).toBe(true);
    await click(gone);
    expect(box(root, "关联项目已删除（取消勾选后可保存）")).toBeUndefined();
    await save(root);
    expect(sent(shell)[0].projectIds).toEqual(["A"]);
  });

  it.each([
    ["present", "R1", "<i>搬完</i>", ""],
    ["in the trash", "R404", null, "这份回顾不存在或已移入回收站"],
  ])("opens a handed-over review that is %s, once", async (_name, id, text, alert) => {
    shellWith(snapshot({ reviews: [review("R1")] }));
    const { container: root } = await open({ initialReviewId: id });
    expect(editorOf(root) === null ? null : field(root, "推进成果").value).toBe(text);
    expect(alertText(root)).toBe(alert);
    // Handled once: a later read neither reopens the review nor repeats the alert.
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await click(button(root, "新建周回顾"));
    await click(button(root, "取消"));
    await click(button(root, "刷新检查"));
    expect(editorOf(root)).toBeNull();
    expect(alertText(root)).toBe("");
  });

  it("holds live refreshes while the stale days differ or an editor is open", async () => {
    const shell = shellWith();
    const { container: root } = await open();
    const reads = () => shell.callsOf("review_snapshot").length;
    await typeInto(byLabel(root, "未记录推进的天数"), "9");
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await advance(1000);
    expect(reads()).toBe(1);
    await typeInto(byLabel(root, "未记录推进的天数"), "7");
    await advance(1000);
    expect(reads()).toBe(2);
    await click(button(root, "新建周回顾"));
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await advance(1000);
    expect(reads()).toBe(2);
    await click(button(root, "取消"));
    await advance(1000);
    expect(reads()).toBe(3);
  });
});
