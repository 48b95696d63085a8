import { describe, expect, it } from "vitest";
import { browserTimeZone } from "../core/prepareDay";
import { byLabel, byText, click, flush, mount } from "../test/render";
import type { FakeShell } from "../test/fakeShell";
import { hostProps, sentActions, snapshotReads, task, typeInto, viewDeps, workShell, workspace, type Workspace } from "../test/workspace";
import { ZONE_EXPLANATION } from "./SettingsTab";
import { WorkspaceView } from "./WorkspaceView";

const CONFLICT = "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";
const UNCONFIRMED = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";

function template(id: string, over: Record<string, unknown> = {}) {
  return {
    template: { id, title: `模板${id}`, projectId: null, startDate: "2026-01-01", timeZone: "Asia/Shanghai", intervalDays: 1, weekdays: "[]", enabled: true, expandedThrough: null, version: 3, ...over },
    rules: [],
    futureTasks: [{ id: `${id}-f`, version: 1, occurrenceKey: "2026-01-07", title: `模板${id}`, exception: false, status: "todo" }],
    through: "2026-02-05",
    remaining: 0,
  };
}

async function openSettings(work: Workspace, templates: unknown[] = []) {
  const holder = { work };
  const shell = workShell(holder);
  shell.always("recurrence_snapshot", () => ({ templates: structuredClone(templates) }));
  const { container } = mount(<WorkspaceView {...hostProps({ initialTab: "settings" })} deps={viewDeps()} />);
  await flush(20);
  return { shell, holder, root: container };
}

const zoneInput = (root: ParentNode) => byLabel(root, "IANA 时区") as HTMLInputElement;
const alerts = (root: ParentNode) => [...root.querySelectorAll("[role=alert]")].map((el) => el.textContent);
const failNext = (shell: FakeShell, text: string) => shell.script("productivity_command", { fail: text });

describe("the workspace zone", () => {
  it("explains the setting and starts from the stored zone, or the device zone when none is set", async () => {
    const { root } = await openSettings(workspace());
    expect(byText(root, "工作空间时区", "h3")).toBeDefined();
    expect(byText(root, ZONE_EXPLANATION, "p")).toBeDefined();
    expect(zoneInput(root).value).toBe("Asia/Shanghai");

    const unset = await openSettings(workspace({ settings: [] }));
    expect(zoneInput(unset.root).value).toBe(browserTimeZone());
  });

  it("refuses a name the browser does not know and reads nothing", async () => {
    const { root, shell } = await openSettings(workspace());
    await typeInto(zoneInput(root), "Mars/Base");
    await click(byText(root, "预览时区影响", "button"));
    expect(alerts(root)).toContain("请输入有效 IANA 时区");
    expect(shell.callsOf("recurrence_snapshot")).toHaveLength(0);
    expect((byText(root, "确认工作空间时区", "button") as HTMLButtonElement).disabled).toBe(true);
  });

  it("previews the enabled templates and the moments whose shown time changes, then confirms with their versions", async () => {
    const work = workspace({
      settings: [{ timeZone: "Asia/Shanghai", version: 1 }],
      tasks: [
        task("A", { title: "<b>开会</b>", plan: { kind: "instant", atUtc: "2026-01-07T02:00:00Z", displayTimezone: "Asia/Shanghai" } }),
        task("B", { deadline: { kind: "date", date: "2026-01-08" } }),
      ],
    });
    const { root, shell, holder } = await openSettings(work, [template("T1"), template("T2", { enabled: false })]);
    await typeInto(zoneInput(root), "Europe/Berlin");
    await click(byText(root, "预览时区影响", "button"));
    await flush(10);
    expect(root.querySelector(".recurrence-zone-preview details summary")!.textContent).toContain("模板T1：Asia/Shanghai → Europe/Berlin");
    expect(root.querySelectorAll(".recurrence-zone-preview details")).toHaveLength(1);
    const moments = [...root.querySelectorAll(".work-moments li")].map((el) => el.textContent);
    expect(moments).toEqual(["<b>开会</b> · 计划 2026-01-07 10:00 → 2026-01-07 03:00"]);
    expect(root.querySelector(".work-moments b")).toBeNull();

    const reads = snapshotReads(shell);
    holder.work = workspace({ settings: [{ timeZone: "Europe/Berlin", version: 2 }] });
    await click(byText(root, "确认工作空间时区", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      { type: "zone", timeZone: "Europe/Berlin", expectedVersion: 1, expectedTemplates: [["T1", 3]] },
    ]);
    expect(snapshotReads(shell)).toBeGreaterThan(reads);
    expect(zoneInput(root).value).toBe("Europe/Berlin");
    expect(root.querySelector(".work-moments")).toBeNull();
    expect(root.querySelector(".workspace-zone")!.textContent).toBe("Europe/Berlin");
  });

  it("sends a null version for a workspace without a zone, keeps the typed zone through a refusal and the read after it, and discards back to the stored one", async () => {
    const { root, shell } = await openSettings(workspace({ settings: [] }), []);
    await typeInto(zoneInput(root), "Europe/Berlin");
    await click(byText(root, "预览时区影响", "button"));
    await flush(10);
    failNext(shell, CONFLICT);
    const reads = snapshotReads(shell);
    await click(byText(root, "确认工作空间时区", "button"));
    await flush(20);
    expect(sentActions(shell)[0]).toMatchObject({ expectedVersion: null, expectedTemplates: [] });
    expect(alerts(root)).toContain(CONFLICT);
    expect(zoneInput(root).value).toBe("Europe/Berlin");
    expect(snapshotReads(shell)).toBe(reads + 1);

    await click(byText(root, "放弃时区修改", "button"));
    expect(zoneInput(root).value).toBe(browserTimeZone());
    expect(root.querySelector(".recurrence-zone-preview .work-preview")).toBeNull();
    expect((byText(root, "确认工作空间时区", "button") as HTMLButtonElement).disabled).toBe(true);
  });

  it("drops the preview when the zone is typed again", async () => {
    const { root } = await openSettings(workspace(), [template("T1")]);
    await typeInto(zoneInput(root), "Europe/Berlin");
    await click(byText(root, "预览时区影响", "button"));
    await flush(10);
    await typeInto(zoneInput(root), "Europe/Paris");
    expect(root.querySelector(".recurrence-zone-preview details")).toBeNull();
    expect((byText(root, "确认工作空间时区", "button") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("labels", () => {
  const labelSelect = (root: ParentNode) => byLabel(root, "编辑标签") as HTMLSelectElement;
  const nameInput = (root: ParentNode) => byLabel(root, "标签名称") as HTMLInputElement;

  it("creates a label under a fresh id, renames one under its own id and version, and discards", async () => {
    const work = workspace({ labels: [{ id: "L1", name: "<i>家</i>", version: 4 }] });
    const { root, shell, holder } = await openSettings(work);
    expect([...labelSelect(root).options].map((o) => o.textContent)).toEqual(["新建标签", "<i>家</i>"]);
    expect(byText(root, "重命名保留标签身份和所有任务引用。", "p")).toBeDefined();

    await typeInto(nameInput(root), "工作");
    holder.work = { ...work, labels: [...work.labels, { id: "new", name: "工作", version: 0 }] };
    await click(byText(root, "保存标签", "button"));
    await flush(20);
    const created = sentActions(shell)[0];
    expect(created).toMatchObject({ type: "label", name: "工作", expectedVersion: null });
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(nameInput(root).value).toBe("");

    await typeInto(labelSelect(root), "L1", "change");
    expect(nameInput(root).value).toBe("<i>家</i>");
    await typeInto(nameInput(root), "家务");
    await click(byText(root, "放弃标签修改", "button"));
    expect(nameInput(root).value).toBe("<i>家</i>");
    await typeInto(nameInput(root), "家务");
    await click(byText(root, "保存标签", "button"));
    await flush(20);
    expect(sentActions(shell)[1]).toEqual({ type: "label", id: "L1", name: "家务", expectedVersion: 4 });

    await typeInto(labelSelect(root), "", "change");
    await typeInto(nameInput(root), "学习");
    await click(byText(root, "保存标签", "button"));
    await flush(20);
    expect(sentActions(shell)[2].id).not.toBe(created.id);
  });

  it("keeps the typed name after a refusal and re-sends the same operation on a retry", async () => {
    const { root, shell } = await openSettings(workspace({ labels: [{ id: "L1", name: "家", version: 0 }] }));
    await typeInto(nameInput(root), "家");
    failNext(shell, UNCONFIRMED);
    const reads = snapshotReads(shell);
    await click(byText(root, "保存标签", "button"));
    await flush(20);
    expect(alerts(root)).toContain(UNCONFIRMED);
    expect(nameInput(root).value).toBe("家");
    expect(snapshotReads(shell)).toBe(reads);

    await click(byText(root, "保存标签", "button"));
    await flush(20);
    const [first, second] = shell.callsOf("productivity_command").map((call) => call.args.command as { operationId: string });
    expect(second.operationId).toBe(first.operationId);
  });
});

describe("report and activity", () => {
  it("shows the stored report and the journal with the task title, project name or entity id, all as text", async () => {
    const event = (id: string, entityId: string, type: string) => ({
      id,
      entityId,
      occurredAt: "2026-01-06T01:00:00.000Z",
      payload: { operationId: id, occurredAt: "2026-01-06T01:00:00.000Z", action: { type } },
    });
    const work = workspace({
      tasks: [task("A", { title: "<b>读书</b>" })],
      projects: [{ id: "P", name: "搬家", status: "active", archivedAt: null, version: 1, createdAt: "2026-01-01T00:00:00Z" }],
      events: [event("e1", "A", "status"), event("e2", "P", "project"), event("e3", "owner", "zone")],
      migrationReport: "<script>x</script> 已映射 3 项",
    });
    const { root } = await openSettings(work);
    expect(byLabel(root, "升级映射报告")!.querySelector("pre")!.textContent).toBe("<script>x</script> 已映射 3 项");
    expect(root.querySelector(".work-settings script")).toBeNull();
    const rows = [...byLabel(root, "活动记录")!.querySelectorAll("li")].map((el) => el.textContent);
    expect(rows).toEqual([
      "2026-01-06 09:00 status <b>读书</b>",
      "2026-01-06 09:00 project 搬家",
      "2026-01-06 09:00 zone owner",
    ]);
  });
});
