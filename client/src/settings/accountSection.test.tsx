import { describe, expect, it, vi, beforeEach } from "vitest";
import { act } from "preact/test-utils";
import { SettingsFrame } from "./SettingsFrame";
import { dispatchPageEvent } from "../core/events";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type Answer, type FakeShell } from "../test/fakeShell";

const BASE = "https://acct.test";
const USER = { id: "0f8fad5b-d9cb-469f-a165-70867728950e", displayName: "小明", email: "a@b.c" };
const nobody = { baseUrl: BASE, expiresAt: null, user: null };
const signedIn = (expiresAt: string | null = "2026-01-05T09:00:00Z") => ({ baseUrl: BASE, expiresAt, user: USER });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-01-05T08:00:00Z"));
});

function shellWith(status: Answer): FakeShell {
  const shell = installFakeShell();
  shell.script("account_status", status);
  return shell;
}

async function openAccount(status: Answer = { ok: nobody }) {
  const shell = shellWith(status);
  const onBack = vi.fn();
  const view = mount(<SettingsFrame initialSection="account" revision={0} onBack={onBack} onOpenProject={() => {}} />);
  await flush();
  const section = view.container.querySelector<HTMLElement>('[data-section="account"]')!;
  return { ...view, shell, onBack, section };
}

const input = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll("label")].find((l) => l.firstChild?.textContent?.trim() === label);
  return found?.querySelector<HTMLInputElement | HTMLTextAreaElement>("input, textarea") ?? null;
};

function type(root: ParentNode, label: string, value: string) {
  const field = input(root, label)!;
  act(() => {
    field.value = value;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const alerts = (root: ParentNode) => [...root.querySelectorAll("[role=alert]")].map((a) => a.textContent);
const submitButton = (root: ParentNode) => root.querySelector<HTMLButtonElement>(".account-submit")!;
const fieldLabels = (root: ParentNode) =>
  [...root.querySelectorAll(".account-form label")].map((l) => l.firstChild?.textContent?.trim());

async function submit(root: ParentNode) {
  await click(submitButton(root));
}

async function fillLogin(root: ParentNode) {
  type(root, "邮箱", "a@b.c");
  type(root, "密码", "secret12");
}

describe("account section: status to view", () => {
  it("nobody: the login form with the service address, the e-mail empty and focused", async () => {
    const { section } = await openAccount();
    expect(byText(section, "用户登录与注册", "h3")).toBeDefined();
    expect(input(section, "账号服务地址")!.value).toBe(BASE);
    expect(input(section, "邮箱")!.value).toBe("");
    expect(document.activeElement).toBe(input(section, "邮箱"));
    expect(section.querySelector("fieldset")!.disabled).toBe(false);
  });

  it("an account file that could not be used: the sentence with its path above the login form", async () => {
    const file = "/data/com.tavrin.desktop/active-account.json";
    const { section } = await openAccount({ ok: { ...nobody, unreadableAccountFile: file } });
    const note = section.querySelector("[role=status]")!;
    expect(note.textContent).toBe("账户文件无法读取，已以未登录状态打开。" + file);
    expect(byText(section, "用户登录与注册", "h3")).toBeDefined();
    const { section: plain } = await openAccount();
    expect(plain.textContent).not.toContain("账户文件无法读取");
  });

  it("signed in: the profile, 登录与安全 with the password action, and 退出登录", async () => {
    const { section } = await openAccount({ ok: signedIn() });
    const rows = [...section.querySelectorAll(".settings-row")].map((r) => r.textContent);
    expect(rows.slice(0, 3)).toEqual(["昵称小明", "账号a@b.c", "密码更改登录密码"]);
    expect(byText(section, "个人资料", "h3")).toBeDefined();
    expect(byText(section, "登录与安全", "h3")).toBeDefined();
    expect(byText(section, "退出登录", "button")).toBeDefined();
    expect(section.querySelector(".account-form")).toBeNull();
  });

  it.each(["2026-01-05T08:00:00Z", "2025-12-31T00:00:00Z"])("expired at %s: the note above the form, the e-mail kept and focused", async (expiresAt) => {
    const { section } = await openAccount({ ok: signedIn(expiresAt) });
    expect(section.querySelector(".account-expired")!.textContent).toBe("登录已到期，本机数据仍可使用。请重新登录继续同步。");
    expect(input(section, "邮箱")!.value).toBe("a@b.c");
    expect(document.activeElement).toBe(input(section, "邮箱"));
    expect(byText(section, "个人资料", "h3")).toBeUndefined();
  });

  it("a user without an expiry is signed in", async () => {
    const { section } = await openAccount({ ok: signedIn(null) });
    expect(byText(section, "个人资料", "h3")).toBeDefined();
  });

  it("a failed read shows the core's text with 重新读取; the form stays disabled until a read succeeds", async () => {
    const text = "无法打开本机数据库，请检查目录权限和磁盘空间后重试。";
    const { section, shell } = await openAccount({ fail: text });
    expect(alerts(section)).toEqual([text]);
    expect(section.querySelector("fieldset")!.disabled).toBe(true);
    shell.script("account_status", { ok: nobody });
    await click(byText(section, "重新读取", "button"));
    expect(alerts(section)).toEqual([]);
    expect(section.querySelector("fieldset")!.disabled).toBe(false);
  });

  it("the core's texts are shown as text, never as markup", async () => {
    const { section, shell } = await openAccount();
    shell.script("account_authenticate", { fail: "<b>邮箱</b>或密码不正确。" });
    await fillLogin(section);
    await submit(section);
    expect(alerts(section)).toEqual(["<b>邮箱</b>或密码不正确。"]);
    expect(section.querySelector("[role=alert] b")).toBeNull();
  });
});

describe("account section: the form", () => {
  it("lists the fields of each mode in order with their limits and placeholders", async () => {
    const { section } = await openAccount();
    expect(fieldLabels(section)).toEqual(["邮箱", "密码", "账号服务地址", "服务证书（可选）"]);
    const email = input(section, "邮箱") as HTMLInputElement;
    expect([email.type, email.required, email.maxLength, email.placeholder]).toEqual(["email", true, 254, "请输入邮箱"]);
    const password = input(section, "密码") as HTMLInputElement;
    expect([password.type, password.required, password.minLength, password.maxLength, password.placeholder]).toEqual([
      "password",
      true,
      6,
      128,
      "请输入密码",
    ]);
    const url = input(section, "账号服务地址") as HTMLInputElement;
    expect([url.type, url.required, url.placeholder]).toEqual(["url", true, "https://你的服务地址"]);
    expect(url.closest("details")!.querySelector("summary")!.textContent).toBe("高级连接设置");
    expect((input(section, "服务证书（可选）") as HTMLTextAreaElement).maxLength).toBe(65536);
    expect(submitButton(section).textContent).toBe("登录账号");
    expect(section.querySelector(".account-switch")!.textContent).toBe("还没有账号？注册账号");

    await click(byText(section, "注册账号", "button"));
    expect(fieldLabels(section)).toEqual(["昵称", "邮箱", "密码", "账号服务地址", "服务证书（可选）"]);
    const name = input(section, "昵称") as HTMLInputElement;
    expect([name.required, name.maxLength, name.placeholder]).toEqual([true, 60, "怎么称呼你"]);
    expect((input(section, "密码") as HTMLInputElement).placeholder).toBe("设置密码（6–128 个字符）");
    expect(submitButton(section).textContent).toBe("注册并登录");
    expect(section.querySelector(".account-switch")!.textContent).toBe("已有账号？返回登录");
  });

  it("显示密码 shows the password; switching the mode clears and hides it and clears the error, not the name", async () => {
    const { section, shell } = await openAccount();
    shell.script("account_authenticate", { fail: "该邮箱已注册，请登录。" });
    await click(byText(section, "注册账号", "button"));
    type(section, "昵称", "小明");
    await fillLogin(section);
    await click(byText(section, "显示密码", "button"));
    expect((input(section, "密码") as HTMLInputElement).type).toBe("text");
    expect(byText(section, "隐藏密码", "button")).toBeDefined();
    await submit(section);
    expect(alerts(section)).toEqual(["该邮箱已注册，请登录。"]);

    await click(byText(section, "返回登录", "button"));
    expect(input(section, "密码")!.value).toBe("");
    expect((input(section, "密码") as HTMLInputElement).type).toBe("password");
    expect(alerts(section)).toEqual([]);
    await click(byText(section, "注册账号", "button"));
    expect(input(section, "昵称")!.value).toBe("小明");
  });
});

describe("account section: the account action", () => {
  it("sends the name typed in the registration mode also after switching to login", async () => {
    const { section, shell } = await openAccount();
    shell.script("account_authenticate", { pending: true });
    await click(byText(section, "注册账号", "button"));
    type(section, "昵称", "小明");
    await click(byText(section, "返回登录", "button"));
    await fillLogin(section);
    await submit(section);
    expect(shell.callsOf("account_authenticate")).toEqual([
      {
        cmd: "account_authenticate",
        args: { login: { mode: "login", baseUrl: BASE, email: "a@b.c", password: "secret12", displayName: "小明", caPem: "" } },
      },
    ]);
  });

  it("runs one at a time, then clears the password, reopens and calls account_restart once; the dialog stays open", async () => {
    const { section, shell, container, onBack } = await openAccount();
    const gate = deferred();
    shell.script("account_authenticate", () => gate.promise);
    shell.script("account_restart", { pending: true });
    await fillLogin(section);
    await submit(section);
    expect(submitButton(section).textContent).toBe("正在连接…");
    expect(section.querySelector("fieldset")!.disabled).toBe(true);
    await submit(section);
    expect(shell.callsOf("account_authenticate")).toHaveLength(1);
    const closers = [
      () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })),
      () => byLabel(container, "关闭设置")!.click(),
      () => container.querySelector(".settings-layer")!.dispatchEvent(new Event("pointerdown", { bubbles: true })),
      () => dispatchPageEvent("tavrin-account-back"),
    ];
    for (const close of closers) act(close);
    expect((byLabel(container, "关闭设置") as HTMLButtonElement).disabled).toBe(true);

    gate.resolve(null);
    await flush();
    expect(input(section, "密码")!.value).toBe("");
    expect(section.querySelector(".account-reopening")!.textContent).toBe("已保存账号状态，正在重新打开工作空间…重新打开");
    expect(submitButton(section).textContent).toBe("正在打开工作空间…");
    expect(shell.callsOf("account_restart")).toEqual([{ cmd: "account_restart", args: {} }]);
    // The action has finished; the reopening alone holds the dialog open.
    expect((byText(section, "重新打开", "button") as HTMLButtonElement).disabled).toBe(false);
    for (const close of closers) act(close);
    await flush();
    expect(onBack).not.toHaveBeenCalled();
  });

  it("a rejected restart shows its text; 重新打开 calls it again", async () => {
    const { section, shell } = await openAccount({ ok: signedIn() });
    shell.script("account_logout", { ok: null });
    shell.script("account_restart", { fail: "could not restart: No such file" }, { pending: true });
    await click(byText(section, "退出登录", "button"));
    expect(shell.callsOf("account_logout")).toEqual([{ cmd: "account_logout", args: {} }]);
    expect(alerts(section)).toEqual(["could not restart: No such file"]);
    await click(byText(section, "重新打开", "button"));
    expect(shell.callsOf("account_restart")).toHaveLength(2);
    expect(alerts(section)).toEqual([]);
  });

  it("a rejected sign-in shows the core's text, ends the action and keeps the fields", async () => {
    const { section, shell, container } = await openAccount();
    shell.script("account_authenticate", { fail: "邮箱或密码不正确。" });
    await fillLogin(section);
    await submit(section);
    expect(alerts(section)).toEqual(["邮箱或密码不正确。"]);
    expect(input(section, "邮箱")!.value).toBe("a@b.c");
    expect(input(section, "密码")!.value).toBe("secret12");
    expect(submitButton(section).textContent).toBe("登录账号");
    expect(section.querySelector("fieldset")!.disabled).toBe(false);
    expect((byLabel(container, "关闭设置") as HTMLButtonElement).disabled).toBe(false);
    expect(shell.callsOf("account_restart")).toEqual([]);
  });
});

describe("account section: the password form", () => {
  async function openPasswordForm() {
    const opened = await openAccount({ ok: signedIn() });
    await click(byText(opened.section, "更改登录密码", "button"));
    return opened;
  }
  function fillPasswords(root: ParentNode, next = "abcdef", repeat = next) {
    type(root, "当前密码", "secret12");
    type(root, "新密码", next);
    type(root, "再次输入新密码", repeat);
  }
  const saveButton = (root: ParentNode) => root.querySelector<HTMLButtonElement>('.account-form button[type="submit"]')!;

  it("has three required password fields of 6 to 128 characters, 保存密码 and 取消; the action opens and closes it", async () => {
    const { section } = await openPasswordForm();
    expect(fieldLabels(section)).toEqual(["当前密码", "新密码", "再次输入新密码"]);
    for (const label of ["当前密码", "新密码", "再次输入新密码"]) {
      const field = input(section, label) as HTMLInputElement;
      expect([field.type, field.required, field.minLength, field.maxLength]).toEqual(["password", true, 6, 128]);
    }
    expect((input(section, "新密码") as HTMLInputElement).placeholder).toBe("6–128 个字符");
    expect(saveButton(section).textContent).toBe("保存密码");
    fillPasswords(section, "abcdef", "abcdeg");
    await click(saveButton(section));
    expect(alerts(section)).toEqual(["两次输入的新密码不一致。"]);
    await click(byText(section, "更改登录密码", "button"));
    expect(section.querySelector(".account-form")).toBeNull();
    await click(byText(section, "更改登录密码", "button"));
    expect(alerts(section)).toEqual([]);
    await click(byText(section, "取消", "button"));
    expect(section.querySelector(".account-form")).toBeNull();
  });

  it("unequal new passwords send nothing", async () => {
    const { section, shell } = await openPasswordForm();
    fillPasswords(section, "abcdef", "abcdeg");
    await click(saveButton(section));
    expect(alerts(section)).toEqual(["两次输入的新密码不一致。"]);
    expect(shell.callsOf("account_change_password")).toEqual([]);
  });

  it("saves once at a time with the dialog held open, then clears and closes the form with the note", async () => {
    const { section, shell, container } = await openPasswordForm();
    const gate = deferred();
    shell.script("account_change_password", () => gate.promise);
    fillPasswords(section);
    await click(saveButton(section));
    expect(saveButton(section).textContent).toBe("正在保存…");
    expect((byLabel(container, "关闭设置") as HTMLButtonElement).disabled).toBe(true);
    await click(saveButton(section));
    expect(shell.callsOf("account_change_password")).toEqual([
      { cmd: "account_change_password", args: { change: { currentPassword: "secret12", newPassword: "abcdef" } } },
    ]);
    gate.resolve(null);
    await flush();
    expect(section.querySelector(".account-form")).toBeNull();
    expect(section.querySelector("[role=status]")!.textContent).toBe("密码已更改。这台设备保持登录，其他设备需要重新登录。");
    await click(byText(section, "更改登录密码", "button"));
    expect(["当前密码", "新密码", "再次输入新密码"].map((label) => input(section, label)!.value)).toEqual(["", "", ""]);
    expect((byLabel(container, "关闭设置") as HTMLButtonElement).disabled).toBe(false);
  });

  it("a rejected change shows the core's text", async () => {
    const { section, shell } = await openPasswordForm();
    shell.script("account_change_password", { fail: "当前密码不正确，或登录已失效。" });
    fillPasswords(section);
    await click(saveButton(section));
    expect(alerts(section)).toEqual(["当前密码不正确，或登录已失效。"]);
    expect(saveButton(section).textContent).toBe("保存密码");
  });
});

describe("account section: outside the desktop shell", () => {
  it("shows the preview note with the forms disabled", async () => {
    const view = mount(<SettingsFrame initialSection="account" revision={0} onBack={() => {}} onOpenProject={() => {}} />);
    await flush();
    const section = view.container.querySelector<HTMLElement>('[data-section="account"]')!;
    expect(section.textContent).toContain("请在桌面或 Android 应用中登录账号。");
    expect(section.querySelector("fieldset")!.disabled).toBe(true);
  });
});
