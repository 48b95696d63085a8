// The project task panel beside the projects view's board: opened from a card's title, it saves
// the details and has the view read the project again.
import { act } from "preact/test-utils";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ProjectsScreen } from "../../projects/ProjectsScreen";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { advance, byLabel, byText, click, flush, mount } from "../../test/render";
import { detailsRecord } from "../../test/taskDetails";
import { ProjectRowPanel } from "./ProjectRowPanel";

const TASK = "3f0c8a52-1c1e-4d7e-9a51-0b1f2b6f7c01";

const project = {
  status: "active",
  archivedAt: null,
  focused: false,
  planVersion: 0,
  id: "p1",
  name: "搬家",
  outcome: "月底前搬完",
  targetDate: null,
  priority: 1,
  version: 0,
};

const taskRow = {
  statusReason: "",
  plannedStart: null,
  plannedEnd: null,
  dependencies: [],
  parentTaskId: null,
  taskRank: 0,
  hasSummaryPlan: false,
  important: false,
  taskId: TASK,
  title: "退租",
  version: 3,
  createdAt: "2026-01-01T00:00:00.000Z",
  status: "todo",
  executionDate: null,
  completionDate: null,
};

let shell: FakeShell;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(new Date("2026-01-05T02:00:00Z"));
  shell = installFakeShell()
    .always("list_projects", { ok: [project] })
    .always("project_tasks", { ok: [taskRow] })
    .always("productivity_snapshot", { ok: { settings: [{ timeZone: "Asia/Shanghai", version: 1 }], tasks: [], projects: [], days: [] } })
    .always("account_status", { ok: { baseUrl: "", expiresAt: null, user: null } })
    .always("task_details", { ok: detailsRecord({ taskId: TASK, title: "退租", version: 3 }) })
    .always("save_task_details", { ok: detailsRecord({ taskId: TASK, title: "退租", notes: "押金", version: 4 }) });
});

describe("the project task panel in the projects view", () => {
  it("opens for a card's title, saves every field with the title and has the view read again", async () => {
    const { container } = mount(
      <ProjectsScreen
        revision={0}
        selectedProjectId="p1"
        projectForm={null}
        navCounter={0}
        onSelect={() => {}}
        onProjectForm={() => {}}
        onChanged={() => {}}
        onOpenSettings={() => {}}
        onOpenAiPlanner={() => {}}
        taskPanel={ProjectRowPanel}
      />,
    );
    await flush();
    await click(byText(container, "退租", "button"));
    await flush();
    const panel = byLabel(container, "项目任务详情")!;
    const subtitle = byLabel(panel, "副标题") as HTMLInputElement;
    expect(subtitle.disabled).toBe(false);
    const reads = shell.callsOf("project_tasks").length;
    act(() => {
      subtitle.value = "押金";
      subtitle.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await advance(500);
    expect(shell.callsOf("save_task_details")[0].args.command).toMatchObject({ taskId: TASK, title: "退租", notes: "押金", expectedVersion: 3 });
    expect(shell.callsOf("project_tasks").length).toBeGreaterThan(reads);
  });
});
