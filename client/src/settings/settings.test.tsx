import { describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useEffect, useState } from "preact/hooks";
import { releaseNotice } from "./releaseNotice";
import { SettingsFrame, type SettingsSection } from "./SettingsFrame";
import { UpdateCard } from "./UpdateCard";
import type { AccountSectionProps } from "./AccountSection";
import { setScreenFlags, type ScreenFlags } from "../core/busy";
import { WorkspaceFrame } from "../frame/WorkspaceFrame";
import { dispatchPageEvent } from "../core/events";
import { applyThemeColor, currentThemeColor } from "../theme/themeStore";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";

const URL_OK = "https://dl.example.test/t.bin";
const release = (over: Record<string, unknown>) => ({
  version: "1.0.2",
  minimumVersion: "1.0.0",
  notes: null,
  windows: { url: URL_OK, sha256: "0".repeat(64) },
  ...over,
});

describe("release notice", () => {
  it.each([
    { name: "no release", check: { current: "1.0.1", release: null }, text: "更新服务尚未就绪，可以继续使用当前版本。", url: null },
    { name: "newer", check: { current: "1.0.1", release: release({}) }, text: "可以安装 1.0.2。", url: URL_OK },
    {
      name: "newer with notes",
      check: { current: "1.0.1", release: release({ notes: "修复若干问题" }) },
      text: "修复若干问题 可以安装 1.0.2。",
      url: URL_OK,
    },
    {
      name: "required over http",
      check: { current: "1.0.1", release: release({ version: "1.1.0", minimumVersion: "1.1.0", windows: { url: "http://dl.example.test/t.bin" } }) },
      text: "此版本已停止支持。1.1.0 已发布，安装包尚未提供。",
      url: null,
    },
    {
      name: "required with a user name",
      check: { current: "1.0.1", release: release({ version: "1.1.0", minimumVersion: "1.1.0", windows: { url: "https://u:p@dl.example.test/t.bin" } }) },
      text: "此版本已停止支持。1.1.0 已发布，安装包尚未提供。",
      url: null,
    },
    {
      name: "required over https",
      check: { current: "1.0.1", release: release({ version: "1.1.0", minimumVersion: "1.1.0" }) },
      text: "此版本已停止支持，请安装 1.1.0。",
      url: URL_OK,
    },
    { name: "no windows entry", check: { current: "1.0.1", release: release({ windows: null }) }, text: "已发布 1.0.2，安装包尚未提供。", url: null },
    { name: "relative address", check: { current: "1.0.1", release: release({ windows: { url: "/t.bin" } }) }, text: "已发布 1.0.2，安装包尚未提供。", url: null },
    { name: "numeric compare", check: { current: "1.0.10", release: release({ version: "1.0.9" }) }, text: "当前已是最新版本。", url: null },
    { name: "1.2.3 vs 1.10.0", check: { current: "1.2.3", release: release({ version: "1.10.0" }) }, text: "可以安装 1.10.0。", url: URL_OK },
    { name: "leading letter", check: { current: "1.0.1", release: release({ version: "v1.0.2" }) }, text: "无法识别版本号。", url: null },
    { name: "two parts", check: { current: "1.0.1", release: release({ minimumVersion: "1.0" }) }, text: "无法识别版本号。", url: null },
    { name: "seven digits", check: { current: "1.0.1234567", release: release({}) }, text: "无法识别版本号。", url: null },
  ])("$name", ({ check, text, url }) => {
    expect(releaseNotice(check as never)).toEqual({ text, url });
  });
});

/** An account section that sets the busy conditions the test names in the shared busy store. */
function busyAccount() {
  const control: { report?: (busy: Partial<ScreenFlags>) => void; renders: AccountSectionProps[] } = { renders: [] };
  function Account(props: AccountSectionProps) {
    control.renders.push(props);
    useEffect(() => {
      control.report = (busy) => setScreenFlags("account-stand-in", busy);
    }, []);
    return <input aria-label="账号输入" />;
  }
  return { control, Account };
}

function desktopShell(): FakeShell {
  const shell = installFakeShell();
  shell.always("account_status", { ok: { baseUrl: "https://acct.test", expiresAt: null, user: null } });
  shell.always("app_release_check", { ok: { current: "1.0.1", release: null } });
  shell.always("list_projects", { ok: [] });
  return shell;
}

function openSettings(initialSection: SettingsSection = "account", extra: { Account?: (p: AccountSectionProps) => preact.JSX.Element } = {}) {
  const onBack = vi.fn();
  const onOpenProject = vi.fn();
  const view = mount(
    <SettingsFrame
      initialSection={initialSection}
      revision={0}
      onBack={onBack}
      onOpenProject={onOpenProject}
      accountSection={extra.Account}
    />,
  );
  return { ...view, onBack, onOpenProject };
}

const category = async (root: ParentNode, label: string) => {
  await click(byText(root.querySelector('[aria-label="设置分类"]')!, label, "button"));
};

describe("settings frame closing", () => {
  const closers: { name: string; act(root: HTMLElement): void }[] = [
    {
      name: "Escape",
      act: () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })),
    },
    { name: "×", act: (root) => byLabel(root, "关闭设置")!.click() },
    {
      name: "press outside the panel",
      act: (root) => root.querySelector(".settings-layer")!.dispatchEvent(new Event("pointerdown", { bubbles: true })),
    },
    { name: "tavrin-account-back", act: () => dispatchPageEvent("tavrin-account-back") },
  ];
  const conditions: (keyof ScreenFlags)[] = ["accountAction", "restarting", "passwordSaving"];

  it.each(closers)("$name closes when nothing is busy", async ({ act: close }) => {
    desktopShell();
    const { container, onBack } = openSettings();
    await flush();
    act(() => close(container));
    await flush();
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it.each(closers.flatMap((closer) => conditions.map((condition) => ({ ...closer, condition }))))(
    "$name keeps it open while $condition",
    async ({ act: close, condition }) => {
      desktopShell();
      const { control, Account } = busyAccount();
      const { container, onBack } = openSettings("account", { Account });
      await flush();
      act(() => control.report!({ [condition]: true }));
      await flush();
      expect((byLabel(container, "关闭设置") as HTMLButtonElement).disabled).toBe(true);
      act(() => close(container));
      await flush();
      expect(onBack).not.toHaveBeenCalled();
    },
  );

  it("a press inside the panel does not close it", async () => {
    desktopShell();
    const { container, onBack } = openSettings();
    await flush();
    act(() => {
      container.querySelector(".settings-head")!.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    });
    expect(onBack).not.toHaveBeenCalled();
  });

  it("keeps keys typed in the panel from the workspace shortcuts", async () => {
    const shell = desktopShell();
    shell.always("lan_sync_status", { ok: { state: "starting" } });
    shell.always("lan_entity_conflicts", { ok: [] });
    const { container } = mount(<WorkspaceFrame />);
    await flush();
    await click(byLabel(container, "项目总览"));
    await click(byLabel(container, "设置"));
    const input = container.querySelector(".settings-panel input") as HTMLInputElement;
    input.focus();
    act(() => {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "q", bubbles: true, cancelable: true }));
    });
    await flush();
    expect(byText(container, "我的项目", "h1")).toBeDefined();
  });

  it("marks the current category and keeps the theme and update state across switches", async () => {
    const shell = desktopShell();
    const { container } = openSettings("general");
    await flush();
    const nav = container.querySelector('[aria-label="设置分类"]')!;
    expect([...nav.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["账户与安全", "外观", "通用"]);
    expect(byText(nav, "通用", "button")!.getAttribute("aria-current")).toBe("page");
    await category(container, "外观");
    expect(byText(nav, "外观", "button")!.getAttribute("aria-current")).toBe("page");
    expect(byText(nav, "通用", "button")!.getAttribute("aria-current")).toBeNull();
    await category(container, "通用");
    expect(shell.callsOf("app_release_check")).toHaveLength(1);
    expect(container.querySelector(".update-status")!.textContent).toBe("更新服务尚未就绪，可以继续使用当前版本。");
  });
});

describe("account category", () => {
  it("reads the status once at opening; a failure offers 重新读取 until a status is read", async () => {
    const shell = installFakeShell();
    shell.script(
      "account_status",
      { fail: "无法读取当前账号。" },
      { ok: { baseUrl: "https://acct.test", expiresAt: null, user: { id: "u", email: "a@b.test", displayName: "阿青" } } },
    );
    const { container } = openSettings();
    await flush();
    expect(shell.callsOf("account_status")).toHaveLength(1);
    expect(container.querySelector('[data-section="account"] [role=alert]')?.textContent).toBe("无法读取当前账号。");
    await click(byText(container, "重新读取", "button"));
    expect(shell.callsOf("account_status")).toHaveLength(2);
    expect(container.querySelector('[data-section="account"] [role=alert]')).toBeNull();
    expect(byText(container, "重新读取", "button")).toBeUndefined();
    expect(container.querySelector('[data-section="account"]')!.textContent).toContain("a@b.test");
  });

  it("browser preview: shows the note and disables the inputs", async () => {
    const { container } = openSettings();
    await flush();
    expect(container.textContent).toContain("请在桌面或 Android 应用中登录账号。");
    const inputs = [...container.querySelectorAll<HTMLInputElement>('[data-section="account"] input')];
    expect(inputs.length).toBeGreaterThan(0);
    for (const input of inputs) expect(input.closest("fieldset")!.disabled).toBe(true);
  });
});

describe("theme card", () => {
  const radios = (root: ParentNode) => [...root.querySelectorAll<HTMLInputElement>('[role="radiogroup"] input[type="radio"]')];

  it("lists the palette in order with ✓ after the current colour", async () => {
    desktopShell();
    applyThemeColor("#E8C77A");
    const { container } = openSettings("appearance");
    await flush();
    const group = container.querySelector('[role="radiogroup"]')!;
    expect(group.getAttribute("aria-label")).toBe("主题颜色");
    expect([...group.querySelectorAll("label")].map((l) => l.textContent)).toEqual(["青玉", "朱砂", "金丹✓", "紫府"]);
    expect(radios(container).map((r) => r.value)).toEqual(["#A6D6C3", "#D1453B", "#E8C77A", "#C8BDE8"]);
    expect(radios(container)[2].checked).toBe(true);
  });

  it("saves a choice, locks while saving and drops a picker change meanwhile", async () => {
    const shell = desktopShell();
    const gate = deferred();
    shell.script("save_theme_color", () => gate.promise);
    const { container } = openSettings("appearance");
    await flush();
    act(() => {
      radios(container)[1].click();
    });
    await flush();
    const status = () => container.querySelector('[data-section="appearance"] [role=status], [data-section="appearance"] [role=alert]')!.textContent;
    expect(status()).toBe("正在保存…");
    expect(radios(container).every((r) => r.disabled)).toBe(true);
    const picker = container.querySelector('input[type="color"]') as HTMLInputElement;
    act(() => {
      picker.value = "#123456";
      picker.dispatchEvent(new Event("change", { bubbles: true }));
    });
    gate.resolve(null);
    await flush();
    expect(shell.callsOf("save_theme_color")).toEqual([{ cmd: "save_theme_color", args: { color: "#D1453B" } }]);
    expect(status()).toBe("自动保存，重启后仍会保留。");
    expect(currentThemeColor()).toBe("#D1453B");
  });

  it("keeps the previous colour after a rejected save", async () => {
    const shell = desktopShell();
    shell.script("save_theme_color", { fail: "无法保存主题设置。" });
    applyThemeColor("#A6D6C3");
    const { container } = openSettings("appearance");
    await flush();
    act(() => {
      radios(container)[3].click();
    });
    await flush();
    expect(container.querySelector('[data-section="appearance"] [role=alert]')?.textContent).toBe("主题颜色暂未保存，请重试。");
    expect(currentThemeColor()).toBe("#A6D6C3");
    expect(radios(container)[0].checked).toBe(true);
  });

  it("shows the picked #bde7ee as #A6D6C3 and then disables 恢复青玉", async () => {
    const shell = desktopShell();
    shell.always("save_theme_color", { ok: null });
    applyThemeColor("#3366CC");
    const { container } = openSettings("appearance");
    await flush();
    const reset = byText(container, "恢复青玉", "button") as HTMLButtonElement;
    expect(reset.disabled).toBe(false);
    const picker = container.querySelector('input[type="color"]') as HTMLInputElement;
    act(() => {
      picker.value = "#bde7ee";
      picker.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await flush();
    expect(container.querySelector(".theme-value")!.textContent).toBe("#A6D6C3");
    expect(reset.disabled).toBe(true);
  });
});

describe("update card", () => {
  const general = async (shell: FakeShell) => {
    const view = openSettings("general");
    await flush();
    return { ...view, shell };
  };
  const status = (root: ParentNode) => root.querySelector(".update-status")!.textContent;

  it("shows … and 正在检查更新… before the first answer, then the answer", async () => {
    const shell = desktopShell();
    const gate = deferred();
    shell.script("app_release_check", () => gate.promise);
    const { container } = await general(shell);
    expect(container.querySelector(".update-version")!.textContent).toBe("…");
    expect(status(container)).toBe("正在检查更新…");
    const checkButton = byText(container, "正在检查…", "button") as HTMLButtonElement;
    expect(checkButton.disabled).toBe(true);
    gate.resolve({ current: "1.0.1", release: release({}) });
    await flush();
    expect(container.querySelector(".update-version")!.textContent).toBe("1.0.1");
    expect(status(container)).toBe("可以安装 1.0.2。");
    expect(byText(container, "下载新版本", "button")).toBeDefined();
  });

  it("shows the check running from its very first frame, before the opening check is sent", () => {
    desktopShell();
    const container = document.createElement("div");
    document.body.appendChild(container);
    // Rendered outside act, so the opening check's effect has not run yet.
    render(<UpdateCard />, container);
    try {
      const first = byText(container, "正在检查…", "button") as HTMLButtonElement | undefined;
      expect(first?.disabled).toBe(true);
      expect(byText(container, "检查更新", "button")).toBeUndefined();
    } finally {
      act(() => render(null, container));
      container.remove();
    }
  });

  it("locks both buttons while checking, ignores a second click and first removes the address", async () => {
    const shell = desktopShell();
    const gate = deferred();
    shell.script("app_release_check", { ok: { current: "1.0.1", release: release({}) } }, () => gate.promise);
    const { container } = await general(shell);
    await click(byText(container, "检查更新", "button"));
    expect(byText(container, "下载新版本", "button")).toBeUndefined();
    expect(status(container)).toBe("可以安装 1.0.2。");
    const checking = byText(container, "正在检查…", "button") as HTMLButtonElement;
    expect(checking.disabled).toBe(true);
    await click(checking);
    expect(shell.callsOf("app_release_check")).toHaveLength(2);
    gate.resolve({ current: "1.0.1", release: release({}) });
    await flush();
    expect(byText(container, "下载新版本", "button")).toBeDefined();
  });

  it.each([
    { name: "the core's text", failure: "更新服务返回 500", text: "暂时无法检查更新。" },
    { name: "a page error", failure: new Error("页面出错"), text: "页面出错" },
  ])("a failed check shows $name as $text", async ({ failure, text }) => {
    const shell = desktopShell();
    shell.script("app_release_check", { fail: failure });
    const { container } = await general(shell);
    expect(status(container)).toBe(text);
    expect(byText(container, "下载新版本", "button")).toBeUndefined();
  });

  it.each([
    { failure: "下载地址无效。", text: "无法打开下载页面。" },
    { failure: new Error("页面出错"), text: "页面出错" },
  ])("download sends the address; a failure $failure shows $text", async ({ failure, text }) => {
    const shell = desktopShell();
    shell.always("app_release_check", { ok: { current: "1.0.1", release: release({}) } });
    shell.script("app_release_open", { fail: failure });
    const open = vi.spyOn(window, "open");
    const { container } = await general(shell);
    await click(byText(container, "下载新版本", "button"));
    expect(shell.callsOf("app_release_open")).toEqual([{ cmd: "app_release_open", args: { url: URL_OK } }]);
    expect(open).not.toHaveBeenCalled();
    expect(status(container)).toBe(text);
  });
});

describe("archived projects", () => {
  const A = { id: "a", name: "Alpha", outcome: "x", status: "active", archivedAt: null };
  const B = { id: "b", name: "Beta", outcome: "出版", status: "archived", archivedAt: null };
  const C = { id: "c", name: "Gamma", outcome: null, status: "active", archivedAt: "2026-01-01T00:00:00Z" };
  const rows = (root: ParentNode) => [...root.querySelectorAll(".archived-item")].map((r) => r.textContent);
  const section = (root: ParentNode) => root.querySelector('[data-section="general"]')!;

  it("lists archived projects in list order with their outcome", async () => {
    const shell = desktopShell();
    shell.always("list_projects", { ok: [A, B, C] });
    const { container } = openSettings("general");
    await flush();
    expect(rows(container)).toEqual(["Beta出版", "Gamma未填写预期结果"]);
  });

  it("shows the pending, empty and failed states", async () => {
    const shell = desktopShell();
    const gate = deferred();
    shell.script("list_projects", () => gate.promise, { fail: "数据库暂不可用" }, { ok: [A] });
    const { container } = openSettings("general");
    await flush();
    expect(section(container).textContent).toContain("正在读取归档项目…");
    gate.resolve([A]);
    await flush();
    expect(section(container).textContent).toContain("暂无归档项目。");
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(section(container).querySelector("[role=alert]")?.textContent).toBe("数据库暂不可用");
    await click(byText(section(container), "重试", "button"));
    expect(shell.callsOf("list_projects")).toHaveLength(3);
    expect(section(container).textContent).toContain("暂无归档项目。");
  });

  it("reads again on a revision bump and on focus; the newest read wins", async () => {
    const shell = desktopShell();
    const slow = deferred();
    shell.script("list_projects", { ok: [] }, () => slow.promise, { ok: [B] });
    let bump!: () => void;
    function Host() {
      const [revision, setRevision] = useState(0);
      bump = () => setRevision((n) => n + 1);
      return <SettingsFrame initialSection="general" revision={revision} onBack={() => {}} onOpenProject={() => {}} />;
    }
    const { container } = mount(<Host />);
    await flush();
    act(() => bump());
    await flush();
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(shell.callsOf("list_projects")).toHaveLength(3);
    slow.resolve([C]);
    await flush();
    expect(rows(container)).toEqual(["Beta出版"]);
  });

  it("choosing one closes the settings and opens it in the projects screen", async () => {
    const shell = desktopShell();
    shell.always("list_projects", { ok: [A, B, C] });
    shell.always("lan_sync_status", { ok: { state: "starting" } });
    shell.always("lan_entity_conflicts", { ok: [] });
    let selected: string | null = null;
    const { container } = mount(
      <WorkspaceFrame
        screens={{
          projects: ({ selectedProjectId }) => {
            selected = selectedProjectId;
            return <h1>projects screen</h1>;
          },
        }}
      />,
    );
    await flush();
    await click(byLabel(container, "设置"));
    await category(container, "通用");
    await click(container.querySelector(".archived-item"));
    expect(container.querySelector("dialog")).toBeNull();
    expect(byText(container, "projects screen", "h1")).toBeDefined();
    expect(selected).toBe("b");
  });
});
