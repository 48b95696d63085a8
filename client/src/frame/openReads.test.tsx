// How often the page reads the whole-workspace snapshots as it opens: the screens' first reads
// and the refocus of the window share one call; a sync pass announced during open reads again.
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { flush, mount } from "../test/render";
import { deferred, installFakeShell } from "../test/fakeShell";

function openingShell(lastSuccess: string | null) {
  const shell = installFakeShell();
  shell.always("list_projects", { ok: [] });
  shell.always("account_status", { ok: { baseUrl: "https://x.test", expiresAt: null, user: null } });
  shell.always("lan_sync_status", { ok: { state: "online", lastSuccess, entityCursor: 3 } });
  shell.always("lan_entity_conflicts", { ok: [] });
  shell.always("plugin:window|is_maximized", { ok: false });
  shell.always("prepare_daily_tasks", { ok: null });
  // The snapshots answer only when the test lets them: a large workspace takes seconds.
  const answers = deferred<void>();
  shell.always("productivity_snapshot", () => answers.promise.then(() => ({ settings: [], tasks: [], projects: [], days: [] })));
  shell.always("trash_snapshot", () => answers.promise.then(() => ({ entries: [] })));
  return { shell, answer: answers.resolve };
}

describe("reads at open", () => {
  it.each([
    ["no sync pass yet", null, 1],
    ["a sync pass announced while the first reads run", "2026-01-01T00:00:00Z", 2],
  ])("%s: the expected count of snapshot reads", async (_case, lastSuccess, reads) => {
    const { shell, answer } = openingShell(lastSuccess);
    mount(<App />);
    window.dispatchEvent(new Event("focus"));
    for (let i = 0; i < 10; i++) await flush();
    answer();
    for (let i = 0; i < 10; i++) await flush();
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(reads);
    expect(shell.callsOf("trash_snapshot")).toHaveLength(reads);
  });
});
