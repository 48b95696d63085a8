import { describe, expect, it, vi } from "vitest";
import { checkRelease, openRelease, readAccountStatus, restartWorkspace } from "./accountStore";
import { invokeCommand, PREVIEW_COMMAND_TEXT } from "./commands";
import { isDesktopShell, redetectRunModeForTests } from "./bridge";

describe("browser preview (no window.__TAVRIN__)", () => {
  it("is not the desktop shell, and a bridge without the flag does not make it one", () => {
    expect(isDesktopShell()).toBe(false);
    (window as unknown as { __TAVRIN__: unknown }).__TAVRIN__ = { invoke: vi.fn() };
    redetectRunModeForTests();
    expect(isDesktopShell()).toBe(false);
  });

  it("answers the account status as signed out", async () => {
    await expect(readAccountStatus()).resolves.toEqual({ baseUrl: "", expiresAt: null, user: null });
  });

  it("answers the release check with the current version and no release", async () => {
    await expect(checkRelease()).resolves.toEqual({ current: "1.0.1", release: null });
  });

  it("opens a release address in a new tab without opener access", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await openRelease("https://x.test/a");
    expect(open).toHaveBeenCalledWith("https://x.test/a", "_blank", "noopener");
  });

  it("reloads the page for an account restart", async () => {
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ reload } as unknown as Location);
    await restartWorkspace();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("refuses every other command without sending it", async () => {
    await expect(invokeCommand("list_projects", {})).rejects.toMatchObject({ text: PREVIEW_COMMAND_TEXT });
  });
});
