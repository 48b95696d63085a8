import { describe, expect, it } from "vitest";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { pickerOptions, pickerText } from "../test/picker";
import { hostProps, project, sentActions, snapshotReads, task, typeInto, viewDeps, workShell, workspace, type Workspace } from "../test/workspace";
import { WorkspaceView } from "./WorkspaceView";

const MOVE = "搬家";

function moving(over: Partial<Workspace> = {}): Workspace {
  return workspace({
    projects: [
      project("P", MOVE, { version: 5, planVersion: 2, focused: 0 }),
      project("Q", "旧项目", { status: "completed", archivedAt: "2026-01-02T00:00:00Z" }),
    ],
    tasks: [
      task("A", { title: "A", projectId: "P", sectionId: "S1" }),
      task("B", { title: "B", projectId: "P", sectionId: "S1" }),
      task("C", { title: "C", projectId: "P", status: "completed" }),
      task("C1", { title: "C1", projectId: "P", parentId: "C", status: "completed" }),
      task("D", { title: "D", projectId: "P", status: "cancelled" }),
    ],
    sections: [{ id: "S1", projectId: "P", name: "阶段一", rank: 0, version: 3 }],
    ...over,
  });
}

async function openProjects(work: Workspace, initialProjectId: string | null = null) {
  const holder = { work };
  const shell = workShell(holder);
  const { container } = mount(<WorkspaceView {...hostProps({ initialTab: "projects", initialProjectId })} deps={viewDeps()} />);
  await flush(20);
  return { shell, holder, root: container };
}

const select = (root: ParentNode, label: string) => byLabel(root, label) as HTMLSelectElement;
const checkbox = (root: ParentNode, text: string) =>
  [...root.querySelectorAll("label")].find((el) => el.textContent === text)!.querySelector("input")!;
const dialogText = (root: ParentNode) => root.querySelector("dialog .work-impact")?.textContent;

describe("the project panel", () => {
  it("marks archived projects, counts top-level tasks and the leaf progress, and groups tasks by section", async () => {
    const { root } = await openProjects(moving());
    expect(await pickerOptions(root, "选择项目")).toEqual([MOVE, "旧项目（已归档）"]);
    expect(byLabel(root, "项目进度")!.textContent).toBe("已完成 1 · 未结束 2 · 已取消 1 · 叶子任务进度 1/3");
    expect([...select(root, "项目状态").options].map((o) => o.textContent)).toEqual(["活跃", "暂停", "已完成", "已取消"]);
    expect(byText(root, "未结束任务 2 项。可先打开任务移动，或明确选择批量取消。", "p")).toBeDefined();
    const groups = [...root.querySelectorAll(".work-project-tasks > section")].map((el) => [
      el.querySelector("h4")!.textContent,
      [...el.querySelectorAll(".work-row-title")].map((t) => t.textContent),
    ]);
    expect(groups).toEqual([
      ["未分区", ["C", "C1", "D"]],
      ["阶段一", ["A", "B"]],
    ]);
  });

  it("opens on the project a link names", async () => {
    const { root } = await openProjects(moving(), "Q");
    expect(pickerText(root, "选择项目")).toBe("旧项目（已归档）");
    expect(root.querySelector(".work-project h3")!.textContent).toBe("旧项目 · 已完成");
    expect(checkbox(root, "归档").checked).toBe(true);
  });

  it("builds the confirmation of each lifecycle choice and sends what was chosen with the versions read", async () => {
    const { root, shell } = await openProjects(moving());
    const cases: [string, boolean, string][] = [
      ["paused", false, "项目 → 暂停。暂停保留安排与真实期限；重开将按所选项取消归档。"],
      ["completed", true, "项目 → 已完成。未结束任务 2 项：A、B将批量取消，不会算作完成。"],
      ["completed", false, "项目 → 已完成。未结束任务 2 项：A、B请先移动或处理；有剩余任务时执行将被阻止。"],
    ];
    for (const [status, cancel, text] of cases) {
      await typeInto(select(root, "项目状态"), status, "change");
      const consent = checkbox(root, "结束项目时取消剩余任务");
      if (consent.checked !== cancel) await click(consent);
      await click(byText(root, "预览项目变更", "button"));
      expect(dialogText(root)).toBe(text);
      await click(byText(root, "返回检查", "button"));
    }
    expect(sentActions(shell)).toEqual([]);
    await click(byText(root, "预览项目变更", "button"));
    await click(byText(root, "确认执行", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      { type: "project", id: "P", expectedVersion: 5, status: "completed", archive: false, focused: false, cancelRemaining: false, expectedPlanVersion: 2 },
    ]);
  });

  it("archives a finished project without open tasks", async () => {
    const { root, shell } = await openProjects(moving({ tasks: [] }));
    await typeInto(select(root, "项目状态"), "completed", "change");
    await click(checkbox(root, "归档"));
    await click(checkbox(root, "关注（保留旧追踪选择）"));
    await click(byText(root, "预览项目变更", "button"));
    expect(dialogText(root)!.startsWith("项目 → 已完成，归档。")).toBe(true);
    await click(byText(root, "确认执行", "button"));
    await flush(20);
    expect(sentActions(shell)[0]).toMatchObject({ status: "completed", archive: true, focused: true });
  });

  it("sends an archive the core refuses, shows its answer, reads again and keeps the choice", async () => {
    const { root, shell } = await openProjects(moving());
    shell.script("productivity_command", { fail: "仅结束项目可归档" });
    await click(checkbox(root, "归档"));
    await click(byText(root, "预览项目变更", "button"));
    expect(dialogText(root)).toBe("项目 → 活跃，归档。暂停保留安排与真实期限；重开将按所选项取消归档。");
    const reads = snapshotReads(shell);
    await click(byText(root, "确认执行", "button"));
    await flush(20);
    expect(sentActions(shell)[0]).toMatchObject({ status: "active", archive: true });
    expect([...root.querySelectorAll("[role=alert]")].map((el) => el.textContent)).toContain("仅结束项目可归档");
    expect(checkbox(root, "归档").checked).toBe(true);
    expect(root.querySelector("dialog")).toBeNull();
    expect(snapshotReads(shell)).toBe(reads + 1);
  });
});

describe("sections", () => {
  it("creates and renames sections, and deletes one after saying where its tasks go", async () => {
    const { root, shell } = await openProjects(moving());
    expect([...select(root, "编辑分区").options].map((o) => o.textContent)).toEqual(["新建分区", "阶段一"]);
    await typeInto(byLabel(root, "分区名称"), "阶段二");
    expect((byLabel(root, "分区顺序") as HTMLInputElement).value).toBe("1");
    await typeInto(byLabel(root, "分区顺序"), "4");
    await click(byText(root, "保存分区", "button"));
    await flush(20);
    const created = sentActions(shell)[0];
    expect(created).toMatchObject({ type: "section", projectId: "P", name: "阶段二", rank: 4, delete: false, expectedVersion: null });
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);

    await typeInto(select(root, "编辑分区"), "S1", "change");
    await typeInto(byLabel(root, "分区名称"), "第一阶段");
    await click(byText(root, "保存分区", "button"));
    await flush(20);
    expect(sentActions(shell)[1]).toEqual({ type: "section", id: "S1", projectId: "P", name: "第一阶段", rank: 0, delete: false, expectedVersion: 3 });

    await click(byText(root, "删除分区", "button"));
    expect(dialogText(root)).toBe("删除分区「阶段一」，2 项任务进入未分区，任务不删除。");
    await click(byText(root, "确认执行", "button"));
    await flush(20);
    expect(sentActions(shell)[2]).toEqual({ type: "section", id: "S1", projectId: "P", name: "阶段一", rank: 0, delete: true, expectedVersion: 3 });
  });
});
