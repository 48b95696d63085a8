import { beforeEach, describe, expect, it, vi } from "vitest";
import { applyOnce, confirmPendingApply, undoOnce, type ApplyState } from "./apply";
import type { AiApplyCommand, AiApplyReceipt } from "../core/ai";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

const OP = "44444444-4444-4444-8444-444444444444";
const UNDO = "55555555-5555-4555-8555-555555555555";

const command: AiApplyCommand = {
  operationId: OP,
  runId: "66666666-6666-4666-8666-666666666666",
  input: "整理书桌",
  source: null,
  project: null,
  newProject: null,
  basisTasks: [],
  tasks: [{ id: "77777777-7777-4777-8777-777777777777", key: "s1", title: "清空", criteria: "空了", estimatedMinutes: null, dependsOn: [] }],
  reward: null,
};

const receipt = (undone = false): AiApplyReceipt => ({
  operationId: OP,
  taskIds: [command.tasks[0].id],
  projectId: null,
  sourceCaptureId: "88888888-8888-4888-8888-888888888888",
  resolutionId: OP,
  appliedAt: "2026-01-05T08:00:00+00:00",
  undone,
});

interface Record extends ApplyState {
  input: string;
}

let shell: FakeShell;
let saved: Record[];
const save = (record: Record) => void saved.push(record);
const failingSave = () => {
  throw new DOMException("full", "QuotaExceededError");
};
const empty: Record = { input: "整理书桌", pendingApply: null, receipt: null, undoOperationId: null };
const commands = () => shell.calls.map((call) => call.cmd);

beforeEach(() => {
  shell = installFakeShell();
  saved = [];
});

describe("applyOnce", () => {
  it("saves the command before any call and sends nothing when that fails", async () => {
    const outcome = await applyOnce(empty, command, failingSave);
    expect(outcome).toMatchObject({ status: "unsaved", message: "无法保存恢复记录，尚未创建任务。请检查设备存储后重试。" });
    expect(outcome.record.pendingApply).toBeNull();
    expect(shell.calls).toEqual([]);
  });

  it("takes a receipt that exists without sending the command", async () => {
    shell.script("ai_receipt", () => {
      expect(saved[0].pendingApply).toEqual(command);
      return receipt();
    });
    const synced = vi.fn();
    window.addEventListener("tavrin-lan-sync", synced);
    const outcome = await applyOnce({ ...empty, undoOperationId: UNDO }, command, save);
    window.removeEventListener("tavrin-lan-sync", synced);
    expect(commands()).toEqual(["ai_receipt"]);
    expect(shell.calls[0].args).toEqual({ operationId: OP });
    expect(outcome).toMatchObject({ status: "applied", message: "所选步骤已保存。你可以回到项目或收件箱继续安排。" });
    expect(outcome.record).toEqual({ ...empty, receipt: receipt() });
    expect(saved.at(-1)).toEqual(outcome.record);
    expect(synced).toHaveBeenCalledTimes(1);
  });

  it("shows an undone receipt as undone", async () => {
    shell.script("ai_receipt", { ok: receipt(true) });
    expect((await applyOnce(empty, command, save)).message).toBe("已撤销本次采用，原文已保留。");
  });

  it("sends the saved command when there is no receipt, and the same operation id on every retry", async () => {
    shell.always("ai_receipt", { ok: null }).script("ai_apply", { fail: "AI_APPLY_UNCONFIRMED" }, { ok: receipt() });
    const first = await applyOnce(empty, command, save);
    expect(first).toMatchObject({
      status: "pending",
      message: "保存结果尚未确认。请查询结果或重试同一批采用，草稿已锁定以防重复创建。",
    });
    expect(first.record.pendingApply).toEqual(command);
    // A retry with another command built meanwhile still sends the kept one.
    const second = await applyOnce(first.record, { ...command, operationId: UNDO }, save);
    expect(second.status).toBe("applied");
    expect(commands()).toEqual(["ai_receipt", "ai_apply", "ai_receipt", "ai_apply"]);
    expect(shell.callsOf("ai_apply").map((call) => call.args)).toEqual([{ command }, { command }]);
    expect(shell.callsOf("ai_receipt").map((call) => call.args.operationId)).toEqual([OP, OP]);
  });

  it.each([
    ["AI_INVALID_COMMAND", "所选内容未通过检查，请检查标题、完成标准与时长后再采用。", false],
    ["AI_INVALID_DEPENDENCIES", "步骤依赖未通过检查。请一并选择前置步骤，并将它们归入项目。", false],
    ["AI_OPERATION_CHANGED", "本次保存内容与恢复记录不一致，已停止写入。请重新打开面板核对。", false],
    ["AI_ALREADY_APPLIED", "这份建议已被采用，请返回项目查看任务。", false],
    ["AI_STALE_PROJECT", "项目、任务或恢复资料已更新。请关闭后重新打开项目，再生成建议，避免覆盖新进展。", true],
    ["AI_STALE_SOURCE", "原文已更新，请关闭后重新打开这条原文，再生成建议。", true],
  ])("%s shows its message and drops the command", async (code, message, outdated) => {
    shell.script("ai_receipt", { ok: null }).script("ai_apply", { fail: code });
    const outcome = await applyOnce(empty, command, save);
    expect(outcome).toMatchObject({ status: "dropped", message, outdated });
    expect(outcome.record.pendingApply).toBeNull();
    expect(saved.at(-1)?.pendingApply).toBeNull();
  });

  it("shows any other text as it came and keeps the command", async () => {
    shell.script("ai_receipt", { ok: null }).script("ai_apply", { fail: "无法打开本机数据库。" });
    const outcome = await applyOnce(empty, command, save);
    expect(outcome).toMatchObject({ status: "pending", message: "无法打开本机数据库。" });
    expect(outcome.record.pendingApply).toEqual(command);
  });

  it("keeps the command when the receipt cannot be read", async () => {
    shell.script("ai_receipt", { fail: "AI_APPLY_UNCONFIRMED" });
    const outcome = await applyOnce(empty, command, save);
    expect(outcome.status).toBe("pending");
    expect(commands()).toEqual(["ai_receipt"]);
  });
});

describe("reopening with a kept command", () => {
  const kept: Record = { ...empty, pendingApply: command };

  it("asks for the receipt first and sends nothing while there is none", async () => {
    shell.script("ai_receipt", { ok: null });
    const outcome = await confirmPendingApply(kept, save);
    expect(outcome).toMatchObject({
      status: "pending",
      message: "尚未找到保存回执。请重试同一批采用；恢复记录与任务编号已保留。",
    });
    expect(outcome.record.pendingApply).toEqual(command);
    expect(commands()).toEqual(["ai_receipt"]);
  });

  it("takes the receipt when it is there", async () => {
    shell.script("ai_receipt", { ok: receipt() });
    const outcome = await confirmPendingApply(kept, save);
    expect(outcome.record).toEqual({ ...empty, receipt: receipt() });
    expect(commands()).toEqual(["ai_receipt"]);
  });
});

describe("undoOnce", () => {
  const applied: Record = { ...empty, receipt: receipt() };

  it("undoes only a held receipt that is not undone", async () => {
    for (const record of [empty, { ...empty, receipt: receipt(true) }]) {
      expect((await undoOnce(record, save)).status).toBe("nothing");
    }
    expect(shell.calls).toEqual([]);
  });

  it("saves a new undo id before the call and marks the receipt undone", async () => {
    shell.script("ai_undo", () => {
      expect(saved.at(-1)?.undoOperationId).toBe(UNDO);
      return null;
    });
    const outcome = await undoOnce(applied, save, () => UNDO);
    expect(shell.calls[0].args).toEqual({ operationId: UNDO, applyOperationId: OP });
    expect(outcome).toMatchObject({ status: "undone", message: "已撤销本次采用，原文已保留。" });
    expect(outcome.record.receipt).toEqual(receipt(true));
    expect(saved.at(-1)?.receipt?.undone).toBe(true);
  });

  it("sends nothing when the undo id cannot be saved", async () => {
    const outcome = await undoOnce(applied, failingSave, () => UNDO);
    expect(outcome).toMatchObject({ status: "unsaved", message: "无法保存撤销的恢复记录，尚未执行撤销。" });
    expect(shell.calls).toEqual([]);
  });

  it("keeps the undo id for a retry after an unconfirmed undo, and reuses it", async () => {
    shell.script("ai_undo", { fail: "AI_APPLY_UNCONFIRMED" }, { ok: null });
    const first = await undoOnce(applied, save, () => UNDO);
    expect(first).toMatchObject({ status: "pending", message: "撤销结果尚未确认，请重试原撤销；不会重新创建任务。" });
    expect(first.record.undoOperationId).toBe(UNDO);
    const second = await undoOnce(first.record, save, () => "another");
    expect(second.status).toBe("undone");
    expect(shell.callsOf("ai_undo").map((call) => call.args.operationId)).toEqual([UNDO, UNDO]);
  });

  it("drops the undo id after a conflict", async () => {
    shell.script("ai_undo", { fail: "AI_UNDO_CONFLICT" });
    const outcome = await undoOnce(applied, save, () => UNDO);
    expect(outcome).toMatchObject({
      status: "conflict",
      message: "任务已有后续修改、安排或关联内容，已保留这些内容，本次不能直接撤销。",
    });
    expect(outcome.record).toEqual(applied);
    expect(saved.at(-1)?.undoOperationId).toBeNull();
  });
});
