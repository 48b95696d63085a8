import { beforeEach, describe, expect, it } from "vitest";
import { deferred, installFakeShell, useBrowserPreview, type FakeShell } from "../test/fakeShell";
import {
  PersonalTaskClient,
  type CreateInput,
  type PersonalChange,
  type PersonalRead,
} from "./personalClient";

const PRODUCTIVITY_UNCONFIRMED_TEXT = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";
const TRASH_UNCONFIRMED_TEXT = "未能确认保存结果，请重试；同一操作不会重复提交。";

const A = { baseUrl: "https://h", expiresAt: null, user: null };
const SCOPE = JSON.stringify(["https://h", "local"]);

function task(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    title: `任务${id}`,
    notes: "说明",
    projectId: null,
    parentId: null,
    status: "todo",
    version: 1,
    plan: { kind: "date", date: "2026-03-02" },
    deadline: null,
    followUp: { kind: "instant", atUtc: "2026-03-03T01:00:00.000Z", displayTimezone: "Asia/Shanghai" },
    priority: 2,
    important: 0,
    waitingFor: "老王",
    waitingNote: "回信",
    labels: ["L1"],
    createdAt: "2026-03-01T00:00:00.000Z",
    ...extra,
  };
}

function workspace() {
  return {
    settings: [],
    tasks: [
      task("T", { version: 3 }),
      task("S1", { parentId: "T" }),
      task("S2", { parentId: "T" }),
      task("C", { parentId: "T", status: "cancelled" }),
      task("P", { projectId: "J" }),
      task("Q", { projectId: "J", parentId: "P" }),
    ],
    projects: [
      { id: "J", name: "活跃", status: "active", archivedAt: null },
      { id: "K", name: "暂停", status: "paused", archivedAt: null },
      { id: "R", name: "归档", status: "active", archivedAt: "2026-01-01T00:00:00Z" },
    ],
    days: [],
  };
}

const EXPECTED = [
  ["T", 3],
  ["S1", 1],
  ["S2", 1],
  ["C", 1],
  ["P", 1],
  ["Q", 1],
];

function base(): PersonalRead {
  return {
    scopeKey: SCOPE,
    work: workspace() as unknown as PersonalRead["work"],
    trash: [{ id: "D", batchId: "B", title: "删掉的", version: 4, projectId: null, canRestore: true }],
    fallbackZone: "UTC",
    prepareError: null,
  };
}

function shellWith(): FakeShell {
  const shell = installFakeShell();
  shell.always("account_status", { ok: A });
  shell.always("productivity_command", { ok: null });
  shell.always("trash_command", { ok: null });
  return shell;
}

async function failure(promise: Promise<unknown>): Promise<string | null> {
  try {
    await promise;
  } catch (error) {
    return (error as { text: string | null }).text;
  }
  throw new Error("expected a failure");
}

const sent = (shell: FakeShell) =>
  shell.calls
    .filter((c) => c.cmd === "productivity_command" || c.cmd === "trash_command")
    .map((c) => (c.args.command as { action: unknown }).action);

describe("personal read", () => {
  it("refuses outside the app without sending anything", async () => {
    useBrowserPreview();
    expect(await failure(new PersonalTaskClient().read())).toBe("请在 Tavrin 应用中读取个人任务");
  });

  it("prepares the day, reads both snapshots between two scope reads and keeps only simple task batches", async () => {
    const shell = shellWith();
    shell.always("prepare_daily_tasks", { ok: null });
    shell.always("productivity_snapshot", { ok: workspace() });
    const entries = [
      { id: "B1", taskId: "T1", targetType: "task", title: "一", taskCount: 1, simpleTask: 1, version: 4, projectId: null, canRestore: true },
      { id: "B2", taskId: "J", targetType: "project", title: "项目", taskCount: 1, simpleTask: 0, version: null, projectId: null, canRestore: true },
      { id: "B3", taskId: "T3", targetType: "task", title: "三", taskCount: 1, simpleTask: 0, version: 2, projectId: null, canRestore: true },
      { id: "B4", taskId: "T4", targetType: "task", title: "四", taskCount: 1, simpleTask: 1, version: "2", projectId: null, canRestore: true },
    ];
    shell.always("trash_snapshot", { ok: { tasks: [], projects: [], entries, settings: {}, recoveryPolicy: "" } });
    const read = await new PersonalTaskClient().read();
    expect(shell.calls.map((c) => c.cmd)).toEqual([
      "prepare_daily_tasks",
      "account_status",
      "productivity_snapshot",
      "trash_snapshot",
      "account_status",
    ]);
    expect(read.scopeKey).toBe(SCOPE);
    expect(read.work.tasks).toHaveLength(6);
    expect(read.trash).toEqual([{ id: "T1", batchId: "B1", title: "一", version: 4, projectId: null, canRestore: true }]);
    expect(read.fallbackZone).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC");
    expect(read.prepareError).toBeNull();
  });

  it("still reads after a failed preparation, and fails when the account changed meanwhile", async () => {
    const shell = shellWith();
    shell.script("prepare_daily_tasks", { fail: "USER:某行无法处理" }, { ok: null });
    shell.always("productivity_snapshot", { ok: workspace() });
    shell.always("trash_snapshot", { ok: { entries: [] } });
    const client = new PersonalTaskClient();
    const read = await client.read();
    expect(read.prepareError).toBe("某行无法处理");
    expect(read.work.tasks).toHaveLength(6);

    shell.script("account_status", { ok: A }, { ok: { ...A, user: { id: "u1", email: "", displayName: "" } } });
    expect(await failure(client.read())).toBe("账号已变化，请重新读取");
  });
});

describe("personal create", () => {
  const input = (extra: Partial<CreateInput> = {}): CreateInput => ({ taskId: "N", title: "新任务", ...extra });

  it.each<[string, Partial<CreateInput>, string]>([
    ["blank title", { title: "  " }, "任务标题需为1至500个字符"],
    ["long title", { title: "字".repeat(501) }, "任务标题需为1至500个字符"],
    ["long notes", { notes: "x".repeat(100_001) }, "任务说明过长"],
    ["existing id", { taskId: "T" }, "任务身份已存在，请重新读取"],
    ["bad date", { deadline: { kind: "date", date: "2026-02-30" } }, "截止日期无效"],
    ["bad instant", { deadline: { kind: "instant", atUtc: "2026-03-01T08:00:00" } }, "截止时刻无效"],
    ["bad kind", { deadline: { kind: "week" } }, "日期类型无效"],
    ["paused project", { projectId: "K" }, "请选择进行中的个人项目"],
    ["archived project", { projectId: "R" }, "请选择进行中的个人项目"],
    ["unknown parent", { parentId: "X" }, "父任务已不存在，请重新读取"],
    ["parent is a subtask", { parentId: "S1" }, "子任务不能再拆子任务"],
    ["parent in another project", { parentId: "P" }, "子任务必须与父任务属于同一项目"],
  ])("refuses %s locally", async (_name, extra, message) => {
    const shell = shellWith();
    expect(await failure(new PersonalTaskClient().create(base(), input(extra)))).toBe(message);
    expect(shell.calls).toEqual([]);
  });

  it("sends the trimmed title with the fixed defaults, and the parent only when given", async () => {
    const shell = shellWith();
    const client = new PersonalTaskClient();
    await client.create(base(), input({ title: " 写周报 " }));
    await client.create(base(), { taskId: "M", title: "子", projectId: "J", parentId: "P" });
    const [first, second] = sent(shell);
    expect(JSON.stringify(first)).toBe(
      '{"type":"task","id":"N","expectedVersion":null,"title":"写周报","notes":"","projectId":null,"plan":null,' +
        '"deadline":null,"followUp":null,"priority":4,"waitingFor":"","waitingNote":"","labels":[],"arrangeOnCreate":false}',
    );
    expect(second).toMatchObject({ id: "M", projectId: "J", parentId: "P" });
  });
});

describe("personal change", () => {
  it.each<[string, string, PersonalChange, string]>([
    ["missing task", "X", { kind: "status", status: "todo" }, "任务已不存在，请重新读取"],
    ["empty title", "T", { kind: "edit", title: "" }, "请填写有效任务标题"],
    ["long notes", "T", { kind: "edit", notes: "x".repeat(100_001) }, "任务说明过长"],
    ["bad deadline", "T", { kind: "edit", deadline: { kind: "week" } }, "日期类型无效"],
    ["blocked status", "T", { kind: "status", status: "blocked" }, "个人任务状态无效"],
    ["paused project", "T", { kind: "move", projectId: "K", confirmDescendants: true }, "请选择进行中的个人项目"],
    ["unconfirmed subtasks", "T", { kind: "move", projectId: "J" }, "请先确认移动全部子任务"],
    ["reorder of a subtask", "S1", { kind: "reorder", orderedIds: [] }, "只能排序子任务"],
    ["reorder with a cancelled child", "T", { kind: "reorder", orderedIds: ["S2", "S1", "C"] }, "子任务已变化，请重新读取后再排序"],
    ["reorder with a repeat", "T", { kind: "reorder", orderedIds: ["S2", "S2"] }, "子任务已变化，请重新读取后再排序"],
    ["reorder missing a child", "T", { kind: "reorder", orderedIds: ["S2"] }, "子任务已变化，请重新读取后再排序"],
    ["restore of an unknown entry", "T", { kind: "restore", batchId: "B" }, "该任务已恢复或需要在原回收站处理"],
  ])("refuses %s locally", async (_name, id, change, message) => {
    const shell = shellWith();
    expect(await failure(new PersonalTaskClient().change(base(), id, change))).toBe(message);
    expect(shell.calls).toEqual([]);
  });

  it("maps each change to its one action, with versions and counts from the read", async () => {
    const shell = shellWith();
    const client = new PersonalTaskClient();
    const b = base();
    await client.change(b, "T", { kind: "edit", title: "新" });
    await client.change(b, "S1", { kind: "status", status: "completed" });
    await client.change(b, "S2", { kind: "undoStatus", operationId: "O9" });
    await client.change(b, "T", { kind: "move", projectId: "J", confirmDescendants: true });
    await client.change(b, "P", { kind: "reorder", orderedIds: ["Q"] });
    await client.change(b, "S1", { kind: "delete" });
    await client.change(b, "D", { kind: "restore", batchId: "B" });
    expect(shell.calls.map((c) => c.cmd).filter((c) => c !== "account_status")).toEqual([
      ...Array(5).fill("productivity_command"),
      "trash_command",
      "trash_command",
    ]);
    expect(sent(shell)).toEqual([
      {
        type: "task",
        id: "T",
        expectedVersion: 3,
        title: "新",
        notes: "说明",
        projectId: null,
        plan: { kind: "date", date: "2026-03-02" },
        deadline: null,
        followUp: { kind: "instant", atUtc: "2026-03-03T01:00:00.000Z", displayTimezone: "Asia/Shanghai" },
        priority: 2,
        waitingFor: "老王",
        waitingNote: "回信",
        labels: ["L1"],
      },
      { type: "status", id: "S1", status: "completed", confirmRelated: false, expectedTasks: EXPECTED, expectedVersion: 1 },
      { type: "undoStatus", id: "S2", expectedVersion: 1, originalOperationId: "O9", expectedTasks: EXPECTED },
      {
        type: "move",
        id: "T",
        expectedVersion: 3,
        projectId: "J",
        parentId: null,
        sectionId: null,
        confirmCount: 4,
        expectedTasks: EXPECTED,
      },
      { type: "reorder", parentId: "P", orderedIds: ["Q"] },
      {
        type: "delete",
        targetType: "task",
        id: "S1",
        expectedVersion: 1,
        mode: "cascade",
        confirmAll: false,
        expectedTasks: EXPECTED,
      },
      { type: "restoreChecked", batchId: "B", expectedDeletedTasks: [["D", 4]] },
    ]);
  });
});

describe("personal pending operations", () => {
  let shell: FakeShell;
  let client: PersonalTaskClient;
  beforeEach(() => {
    shell = shellWith();
    client = new PersonalTaskClient();
  });
  const complete: PersonalChange = { kind: "status", status: "completed" };
  const commands = () => shell.callsOf("productivity_command").map((c) => JSON.stringify(c.args));

  it("refuses a second change of a task while one is in flight", async () => {
    const gate = deferred();
    shell.script("productivity_command", () => gate.promise);
    const first = client.change(base(), "T", complete);
    await Promise.resolve();
    expect(await failure(client.change(base(), "T", { kind: "status", status: "todo" }))).toBe("正在保存，请稍候");
    gate.resolve(null);
    await first;
  });

  it("re-sends an unconfirmed operation byte for byte and refuses any other change of the task", async () => {
    shell.script("productivity_command", { fail: PRODUCTIVITY_UNCONFIRMED_TEXT }, { ok: null });
    expect(await failure(client.change(base(), "T", complete))).toBe(PRODUCTIVITY_UNCONFIRMED_TEXT);
    expect(await failure(client.change(base(), "T", { kind: "status", status: "todo" }))).toBe(
      "上次保存结果尚未确认，请先重试原内容",
    );
    expect(await failure(client.change(base(), "T", { kind: "delete" }))).toBe("上次保存结果尚未确认，请先重试原内容");
    const id = await client.change(base(), "T", complete);
    const [firstSend, retry] = commands();
    expect(retry).toBe(firstSend);
    expect(JSON.parse(retry).command.operationId).toBe(id);
    // Confirmed: the next change is a new operation.
    const next = await client.change(base(), "T", complete);
    expect(next).not.toBe(id);
  });

  it("keeps a failure without text and the trash generic text, but drops every other refusal", async () => {
    shell.script("trash_command", { fail: TRASH_UNCONFIRMED_TEXT }, { fail: undefined });
    await failure(client.change(base(), "T", { kind: "delete" }));
    await failure(client.change(base(), "T", { kind: "delete" }));
    expect(await failure(client.change(base(), "T", complete))).toBe("上次保存结果尚未确认，请先重试原内容");

    for (const text of ["内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。", "请预览并确认处理未结束子任务"]) {
      shell.script("productivity_command", { fail: text });
      const other = new PersonalTaskClient();
      expect(await failure(other.change(base(), "S1", complete))).toBe(text);
      const again = await other.change(base(), "S1", { kind: "status", status: "todo" });
      const [refused, sentAgain] = commands().slice(-2).map((c) => JSON.parse(c).command);
      expect(sentAgain.operationId).toBe(again);
      expect(sentAgain.operationId).not.toBe(refused.operationId);
    }
  });

  it("sends nothing when the account changed since the read, and forgets the kept operation", async () => {
    shell.script("productivity_command", { fail: PRODUCTIVITY_UNCONFIRMED_TEXT });
    await failure(client.change(base(), "T", complete));
    shell.script("account_status", { ok: { ...A, baseUrl: "https://other" } }, { ok: A });
    expect(await failure(client.change(base(), "T", complete))).toBe("账号已变化，请返回原账号后重试或重新读取");
    expect(commands()).toHaveLength(1);
    await client.change(base(), "T", { kind: "status", status: "todo" });
    expect(commands()).toHaveLength(2);
  });
});
