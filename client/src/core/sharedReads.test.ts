import { describe, expect, it } from "vitest";
import { invokeCommand } from "./commands";
import { dispatchPageEvent } from "./events";
import { deferred, installFakeShell } from "../test/fakeShell";

/** A shell whose snapshot reads wait for the test and number their answers. */
function slowShell() {
  const shell = installFakeShell();
  const gates: ReturnType<typeof deferred<void>>[] = [];
  shell.always("productivity_snapshot", () => {
    const gate = deferred<void>();
    gates.push(gate);
    const n = gates.length;
    return gate.promise.then(() => ({ read: n }));
  });
  shell.always("productivity_command", { ok: null });
  shell.always("prepare_daily_tasks", { ok: null });
  shell.always("account_status", { ok: { user: null } });
  shell.always("list_day", { ok: [] });
  shell.always("habit_snapshot", { ok: { habits: [] } });
  return { shell, gates };
}

const read = () => invokeCommand("productivity_snapshot", {}) as Promise<unknown>;

describe("overlapping snapshot reads", () => {
  it("share one call while it runs; a read after its answer goes to the core again", async () => {
    const { shell, gates } = slowShell();
    const first = read();
    const second = read();
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(1);
    gates[0].resolve();
    expect(await first).toEqual({ read: 1 });
    expect(await second).toBe(await first);
    const third = read();
    gates[1].resolve();
    expect(await third).toEqual({ read: 2 });
  });

  it.each([
    ["a command that may write settles", async () => void (await invokeCommand("productivity_command", { command: {} } as never)), 2],
    ["a sync refresh is announced", async () => dispatchPageEvent("tavrin-lan-sync"), 2],
    ["a read-only command settles", async () => void (await invokeCommand("account_status", {})), 1],
    ["the day list is read", async () => void (await invokeCommand("list_day", { date: "2026-01-06" })), 1],
    ["a day's habits are read", async () => void (await invokeCommand("habit_snapshot", { date: "2026-01-06" })), 1],
  ])("a read begun after %s gets its own call only when needed", async (_case, between, calls) => {
    const { shell, gates } = slowShell();
    const first = read();
    await between();
    const later = read();
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(calls);
    for (const gate of gates) gate.resolve();
    expect(await first).toEqual({ read: 1 });
    expect(await later).toEqual({ read: calls });
  });

  it("a failed shared read fails both callers, and the next read is sent again", async () => {
    const shell = installFakeShell();
    shell.script("productivity_snapshot", { fail: "数据库暂不可用" }, { ok: { read: 2 } });
    const [a, b] = [read(), read()];
    await expect(a).rejects.toMatchObject({ text: "数据库暂不可用" });
    await expect(b).rejects.toMatchObject({ text: "数据库暂不可用" });
    expect(await read()).toEqual({ read: 2 });
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(2);
  });

  it.each([
    ["the page's first preparation", [] as string[], 2],
    ["a preparation that repeats the last one with nothing changed", ["prepare"], 1],
    ["a preparation after a change settled", ["prepare", "write"], 2],
  ])("a read begun before %s keeps its share only when nothing may have moved", async (_case, before, calls) => {
    const { shell, gates } = slowShell();
    const prepare = () => invokeCommand("prepare_daily_tasks", { timeZone: "UTC" });
    for (const step of before) {
      if (step === "prepare") await prepare();
      else await invokeCommand("productivity_command", { command: {} } as never);
    }
    const first = read();
    await prepare();
    const later = read();
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(calls);
    for (const gate of gates) gate.resolve();
    expect(await later).toEqual({ read: calls });
    await first;
  });
});
