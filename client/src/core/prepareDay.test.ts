import { describe, expect, it } from "vitest";
import { afterDayPrepared, prepareDailyTasks } from "./prepareDay";
import { deferred, installFakeShell } from "../test/fakeShell";

describe("single-flight day preparation", () => {
  it("lets three concurrent reads share one call, then starts a new one", async () => {
    const shell = installFakeShell();
    const gate = deferred();
    shell.script("prepare_daily_tasks", () => gate.promise, { ok: null });
    const reads = [1, 2, 3].map((n) => afterDayPrepared(async () => n));
    expect(shell.callsOf("prepare_daily_tasks")).toEqual([
      {
        cmd: "prepare_daily_tasks",
        args: { timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone },
      },
    ]);
    gate.resolve(null);
    await expect(Promise.all(reads)).resolves.toEqual([1, 2, 3]);
    await afterDayPrepared(async () => 4);
    expect(shell.callsOf("prepare_daily_tasks")).toHaveLength(2);
  });

  it("fails every waiting reader with the same text", async () => {
    const shell = installFakeShell();
    shell.script("prepare_daily_tasks", { fail: "USER:无法识别设备时区" }, { ok: null });
    let readsRun = 0;
    const reads = [1, 2, 3].map(() => afterDayPrepared(async () => (readsRun += 1)));
    const results = await Promise.allSettled(reads);
    expect(results.map((r) => r.status === "rejected" && r.reason.text)).toEqual([
      "USER:无法识别设备时区",
      "USER:无法识别设备时区",
      "USER:无法识别设备时区",
    ]);
    expect(readsRun).toBe(0);
    await prepareDailyTasks();
    expect(shell.callsOf("prepare_daily_tasks")).toHaveLength(2);
  });
});
