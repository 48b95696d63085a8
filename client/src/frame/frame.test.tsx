import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import type * as preact from "preact";
import { render } from "preact";
import { boot } from "./boot";
import { App } from "./App";
import { WorkspaceFrame } from "./WorkspaceFrame";
import type { FrameScreens } from "./screens";
import { setScreenFlags, type ScreenFlags } from "../core/busy";
import { dispatchPageEvent, listenPageEvent } from "../core/events";
import { CLOSE_QUESTION_TEXT, registerCloseFlush, useUnsavedInput } from "../core/closeGuard";
import { invokeCommand } from "../core/commands";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { row } from "../test/planRows";

const A = { id: "a", name: "Alpha", outcome: null, status: "active", archivedAt: null };
const B = { id: "b", name: "Beta", outcome: "出版", status: "archived", archivedAt: null };
const C = { id: "c", name: "Gamma", outcome: null, status: "active", archivedAt: "2026-01-01T00:00:00Z" };

/** A desktop shell whose sidebar reads answer at once. */
function desktopShell(): FakeShell {
  const shell = installFakeShell();
  shell.always("list_projects", { ok: [A, B, C] });
  shell.always("account_status", { ok: { baseUrl: "https://x.test", expiresAt: null, user: null } });
  shell.always("lan_sync_status", { ok: { state: "starting" } });
  shell.always("lan_entity_conflicts", { ok: [] });
  shell.always("plugin:window|is_maximized", { ok: false });
  return shell;
}

/** Test screens that show which screen is up and hand their callbacks to the test. */
function probeScreens() {
  const probe: {
    onScheduled?: (date: string) => void;
    props?: Record<string, unknown>;
  } = {};
  const show = (name: string) => (given: object) => {
    const props = given as Record<string, unknown>;
    probe.props = props;
    if (typeof props.onScheduled === "function") probe.onScheduled = props.onScheduled as (d: string) => void;
    return <p data-screen={name}>{name}</p>;
  };
  const screens: Partial<FrameScreens> = {
    todos: show("todos"),
    day: show("day"),
    projects: show("projects"),
    inbox: show("inbox"),
    dayContent: show("dayContent"),
    taskEditor: ({ taskId, onClose }) => (
      <div data-editor={taskId}>
        <button type="button" onClick={onClose}>
          close editor
        </button>
      </div>
    ),
  };
  return { probe, screens };
}

/** A screen sets its flags in the shared busy store. */
const report = (flags: Partial<ScreenFlags>) => setScreenFlags("probe", flags);

const shownScreen = (root: ParentNode) => root.querySelector("[data-screen]")?.getAttribute("data-screen");

describe("start-up", () => {
  it("stops without a root: nothing rendered, no command sent", async () => {
    const shell = desktopShell();
    await expect(boot()).rejects.toThrow("Missing application root");
    expect(shell.calls).toHaveLength(0);
    expect(document.body.innerHTML).toBe("");
  });

  it("applies the theme before the first render", async () => {
    const shell = desktopShell();
    const gate = deferred();
    shell.script("read_theme_color", () => gate.promise);
    document.body.innerHTML = '<div id="root"></div>';
    const booted = boot();
    await flush();
    expect(document.getElementById("root")!.innerHTML).toBe("");
    gate.resolve({ color: "#3366CC" });
    await act(async () => {
      await booted;
    });
    expect(document.documentElement.dataset.themeColor).toBe("#3366CC");
    expect(document.querySelector(".desktop-shell")).not.toBeNull();
  });
});

describe("run modes", () => {
  it("browser preview: the frame alone with the brand link and 杂事", async () => {
    const { container } = mount(<App />);
    await flush();
    expect(byLabel(container, "窗口标题栏")).toBeUndefined();
    const brand = byLabel(container, "Tavrin 首页") as HTMLAnchorElement;
    expect(brand.getAttribute("href")).toBe("#todos");
    expect(byText(container, "杂事", "button")).toBeDefined();
    for (const absent of ["今日", "收件箱"]) expect(byText(container, absent, "button")).toBeUndefined();
    for (const label of ["项目导航", "账号：未登录", "设置"]) expect(byLabel(container, label)).toBeUndefined();
    expect(container.querySelector(".sync-indicator")).toBeNull();
    expect(byText(container, "杂事", "h1")).toBeDefined();
  });

  it("desktop shell: title bar, full sidebar and the sync widget", async () => {
    desktopShell();
    const { container } = mount(<App />);
    await flush();
    const shellBox = container.querySelector(".desktop-shell")!;
    expect(shellBox.firstElementChild?.getAttribute("aria-label")).toBe("窗口标题栏");
    for (const name of ["今日", "杂事", "收件箱"]) expect(byText(container, name, "button")).toBeDefined();
    expect(byLabel(container, "项目导航")).toBeDefined();
    const account = byLabel(container, "账号：未登录")!;
    expect(account.textContent).toBe("未登录");
    expect(byLabel(container, "设置")).toBeDefined();
    expect(container.querySelector('.sync-indicator [role="img"]')?.getAttribute("aria-label")).toBe(
      "同步：正在连接；待上传 0；冲突 0",
    );
    expect(byText(container, "杂事", "h1")).toBeDefined();
  });
});

describe("title bar", () => {
  it("shows restore after a toggle and re-reads on every resize", async () => {
    const shell = desktopShell();
    shell.script("plugin:window|is_maximized", { ok: false }, { ok: true });
    shell.always("plugin:window|toggle_maximize", { ok: null });
    const { container } = mount(<App />);
    await flush();
    const middle = () => container.querySelector(".title-buttons button:nth-child(2)") as HTMLButtonElement;
    expect([middle().getAttribute("aria-label"), middle().title]).toEqual(["最大化窗口", "最大化"]);
    await click(middle());
    expect([middle().getAttribute("aria-label"), middle().title]).toEqual(["还原窗口", "还原"]);
    expect(container.querySelector(".resize-edge")).toBeNull();
    const reads = shell.callsOf("plugin:window|is_maximized").length;
    act(() => shell.emit("tavrin-window-resized", { width: 900, height: 700 }));
    await flush();
    expect(shell.callsOf("plugin:window|is_maximized")).toHaveLength(reads + 1);
  });

  it("shows a failed operation until the next attempt", async () => {
    const shell = desktopShell();
    shell.script("plugin:window|minimize", { fail: "not allowed" }, { ok: null });
    const { container } = mount(<App />);
    await flush();
    await click(byLabel(container, "最小化窗口"));
    expect(container.querySelector(".title-bar [role=alert]")?.textContent).toBe("窗口操作未成功，请重试。");
    await click(byLabel(container, "最小化窗口"));
    expect(container.querySelector(".title-bar [role=alert]")).toBeNull();
  });

  it("drags from the press, toggles on a double press and resizes from the edges", async () => {
    const shell = desktopShell();
    shell.always("plugin:window|start_dragging", { ok: null });
    shell.always("plugin:window|internal_toggle_maximize", { ok: null });
    shell.always("plugin:window|start_resize_dragging", { ok: null });
    const { container } = mount(<App />);
    await flush();
    const drag = container.querySelector(".title-drag")!;
    expect(drag.getAttribute("title")).toBe("拖动窗口，双击最大化或还原");
    const press = (el: Element, detail: number, button = 0) =>
      act(() => {
        el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button, detail }));
      });
    press(drag, 1);
    press(drag, 1, 2);
    press(drag, 2);
    press(container.querySelector(".edge-se")!, 1);
    await flush();
    expect(shell.calls.map((c) => c.cmd).filter((c) => c.startsWith("plugin:window|") && !c.endsWith("is_maximized"))).toEqual([
      "plugin:window|start_dragging",
      "plugin:window|internal_toggle_maximize",
      "plugin:window|start_resize_dragging",
    ]);
    expect(shell.callsOf("plugin:window|start_resize_dragging")[0].args).toEqual({ direction: "SouthEast" });
  });

  it("closes through the close request: flushes first, then destroys unless one fails", async () => {
    const shell = desktopShell();
    shell.always("plugin:window|close", { ok: null });
    shell.always("plugin:window|destroy", { ok: null });
    const { container } = mount(<App />);
    await flush();
    await click(byLabel(container, "关闭窗口"));
    expect(shell.callsOf("plugin:window|close")).toHaveLength(1);
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(0);
    const unregister = registerCloseFlush(() => false);
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(0);
    unregister();
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(1);
  });
});

describe("the close question", () => {
  function HoldsInput({ holds }: { holds: boolean }) {
    useUnsavedInput(holds);
    return null;
  }

  function closeShell() {
    const shell = desktopShell();
    shell.always("plugin:window|destroy", { ok: null });
    return shell;
  }
  const question = () => document.querySelector('[role="alertdialog"]');
  const answer = (text: string) => click(byText(question()!, text, "button"));
  const destroyed = (shell: FakeShell) => shell.callsOf("plugin:window|destroy").length;

  it("asks while a form holds input: 返回 keeps the window, 关闭 closes it; without input it closes at once", async () => {
    const shell = closeShell();
    const view = mount(
      <>
        <App />
        <HoldsInput holds={true} />
      </>,
    );
    await flush();
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(question()!.textContent).toContain(CLOSE_QUESTION_TEXT);
    expect(document.activeElement?.textContent).toBe("返回");
    // A repeated request while the question is shown asks nothing more.
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(document.querySelectorAll('[role="alertdialog"]')).toHaveLength(1);
    await answer("返回");
    expect(question()).toBeNull();
    expect(destroyed(shell)).toBe(0);

    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    await answer("关闭");
    await flush();
    expect(destroyed(shell)).toBe(1);

    act(() =>
      render(
        <>
          <App />
          <HoldsInput holds={false} />
        </>,
        view.container,
      ),
    );
    act(() => shell.emit("tavrin-window-close-requested"));
    await flush();
    expect(question()).toBeNull();
    expect(destroyed(shell)).toBe(2);
  });

  it("keeps the window open until a command in flight answers, at most five seconds", async () => {
    vi.useFakeTimers();
    const shell = closeShell();
    const saving = deferred();
    shell.script("save_task_details", () => saving.promise);
    mount(<App />);
    await flush();
    void invokeCommand("save_task_details", { command: {} } as never).catch(() => {});
    act(() => shell.emit("tavrin-window-close-requested"));
    await advance(1000);
    expect(destroyed(shell)).toBe(0);
    saving.resolve(null);
    await flush();
    expect(destroyed(shell)).toBe(1);

    shell.script("save_task_details", { pending: true });
    void invokeCommand("save_task_details", { command: {} } as never);
    act(() => shell.emit("tavrin-window-close-requested"));
    await advance(4900);
    expect(destroyed(shell)).toBe(1);
    await advance(200);
    expect(destroyed(shell)).toBe(2);
  });
});

describe("project list", () => {
  it("lists only active projects without an archive time", async () => {
    desktopShell();
    const { container } = mount(<App />);
    await flush();
    const items = [...container.querySelectorAll('[aria-label="项目列表"] button')];
    expect(items.map((b) => b.textContent)).toEqual(["Alpha"]);
    const overview = byLabel(container, "项目总览")!;
    expect(overview.textContent).toBe("项目 1");
    expect(overview.title).toBe("查看全部项目");
    expect(byLabel(container, "新建项目")?.title).toBe("新建项目");
  });

  it("shows a failure with 重试, and 正在读取… while the list is empty and pending", async () => {
    const shell = desktopShell();
    const gate = deferred();
    shell.script("list_projects", { fail: "数据库暂不可用" }, () => gate.promise);
    const { container } = mount(<App />);
    await flush();
    const nav = byLabel(container, "项目导航")!;
    expect(nav.querySelector("[role=alert]")?.textContent).toBe("数据库暂不可用");
    await click(byText(nav, "重试", "button"));
    expect(nav.querySelector("[role=status]")?.textContent).toBe("正在读取…");
    gate.resolve([A]);
    await flush();
    expect(nav.querySelector("[role=status]")).toBeNull();
    expect(nav.querySelector("[role=alert]")).toBeNull();
  });

  it("re-reads on a revision bump and on window focus; the newest read wins", async () => {
    const shell = desktopShell();
    const { probe, screens } = probeScreens();
    const slow = deferred();
    const fast = deferred();
    shell.script("list_projects", { ok: [A] }, () => slow.promise, () => fast.promise);
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    expect(shell.callsOf("list_projects")).toHaveLength(1);
    act(() => (probe.props!.onChanged as () => void)());
    await flush();
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(shell.callsOf("list_projects")).toHaveLength(3);
    fast.resolve([{ ...A, name: "Newest" }]);
    await flush();
    slow.resolve([{ ...A, name: "Stale" }]);
    await flush();
    const names = [...container.querySelectorAll('[aria-label="项目列表"] button')].map((b) => b.textContent);
    expect(names).toEqual(["Newest"]);
  });
});

describe("guards", () => {
  const controls = (root: ParentNode) => ({
    today: byText(root, "今日", "button") as HTMLButtonElement,
    todos: byText(root, "杂事", "button") as HTMLButtonElement,
    inbox: byText(root, "收件箱", "button") as HTMLButtonElement,
    project: root.querySelector('[aria-label="项目列表"] button') as HTMLButtonElement,
    account: byLabel(root, "账号：未登录") as HTMLButtonElement,
    settings: byLabel(root, "设置") as HTMLButtonElement,
  });

  it.each([
    { reported: { taskPanelEdited: true }, today: false, lists: false, q: false, settings: true },
    { reported: { projectsBusy: true }, today: false, lists: false, q: false, settings: false },
    { reported: {}, today: true, lists: true, q: true, settings: true },
  ] as { reported: Partial<ScreenFlags>; today: boolean; lists: boolean; q: boolean; settings: boolean }[])(
    "reported $reported",
    async ({ reported, today, lists, q, settings }) => {
      desktopShell();
      const { screens } = probeScreens();
      const { container } = mount(<WorkspaceFrame screens={screens} />);
      await flush();
      await click(byText(container, "收件箱", "button"));
      act(() => report(reported));
      await flush();
      const c = controls(container);
      expect(c.today.disabled).toBe(!today);
      for (const el of [c.todos, c.inbox, c.project, c.account]) expect(el.disabled).toBe(!lists);
      expect(c.settings.disabled).toBe(!settings);
      act(() => {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "q", bubbles: true }));
      });
      await flush();
      expect(shownScreen(container)).toBe(q ? "todos" : "inbox");
      act(() => {
        c.settings.click();
      });
      await flush();
      expect(byLabel(container, "设置") && container.querySelector('dialog[aria-label="设置"]') !== null).toBe(settings);
    },
  );

  it("a plan save in flight on the day screen holds the guards of a plan save until it ends", async () => {
    const shell = desktopShell();
    shell.always("prepare_daily_tasks", { ok: null });
    shell.always("productivity_snapshot", { ok: { settings: [], tasks: [], projects: [], days: [] } });
    shell.always("list_day", {
      ok: [
        row({ taskId: "ta", planId: "pa", title: "A", dayRank: 1 }),
        row({ taskId: "tb", planId: "pb", title: "B", dayRank: 2 }),
      ],
    });
    const save = deferred();
    shell.script("update_plan", () => save.promise);
    const { container } = mount(<WorkspaceFrame />);
    await flush();
    await click(byText(container, "今日", "button"));
    const first = container.querySelector(".day-row")!;
    await act(async () => {
      first.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
    });
    await flush();
    expect(shell.callsOf("update_plan")).toHaveLength(1);

    // Held: "今日", the lists, a project, the account, the settings and the shortcuts.
    const held = controls(container);
    expect(held.today.disabled).toBe(true);
    for (const el of [held.todos, held.inbox, held.project, held.account, held.settings]) expect(el.disabled).toBe(true);
    act(() => dispatchPageEvent("tavrin-work-project", "a"));
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "q", bubbles: true }));
    });
    await flush();
    expect(container.querySelector(".day-screen")).not.toBeNull();

    save.resolve(null);
    await flush(10);
    const free = controls(container);
    expect(free.today.disabled).toBe(false);
    for (const el of [free.todos, free.inbox, free.project, free.account, free.settings]) expect(el.disabled).toBe(false);
    act(() => dispatchPageEvent("tavrin-work-project", "a"));
    await flush();
    expect(container.querySelector(".day-screen")).toBeNull();
    expect(container.querySelector("section.projects-screen")).not.toBeNull();
  });

  it("opens a project from tavrin-work-project under the guard", async () => {
    desktopShell();
    const { probe, screens } = probeScreens();
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    act(() => report({ screenBusy: true }));
    act(() => dispatchPageEvent("tavrin-work-project", "a"));
    await flush();
    expect(shownScreen(container)).toBe("todos");
    act(() => report({ screenBusy: false }));
    act(() => dispatchPageEvent("tavrin-work-project", "a"));
    await flush();
    expect(shownScreen(container)).toBe("projects");
    expect(probe.props!.selectedProjectId).toBe("a");
    expect(container.querySelector('[aria-label="项目列表"] .selection-dot')).not.toBeNull();
    expect(byLabel(container, "项目总览")!.getAttribute("aria-current")).toBeNull();
  });

  it("handles project settings, task and review events", async () => {
    desktopShell();
    const { probe, screens } = probeScreens();
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    act(() => dispatchPageEvent("tavrin-project-settings", "p1"));
    await flush();
    expect(shownScreen(container)).toBe("day");
    expect(probe.props!.initialProjectId).toBe("p1");
    act(() => dispatchPageEvent("tavrin-work-task", "t1"));
    await flush();
    expect(container.querySelector("[data-editor]")?.getAttribute("data-editor")).toBe("t1");
    expect(probe.props!.initialProjectId).toBeNull();
    act(() => dispatchPageEvent("tavrin-work-review", "r1"));
    await flush();
    expect(container.querySelector("[data-editor]")).toBeNull();
    expect(shownScreen(container)).toBe("day");
    expect(probe.props!.initialReviewId).toBe("r1");
    expect(probe.props!.initialProjectId).toBeNull();
  });

  it("closing the task editor bumps the revision, then sends editor-closed and lan-sync", async () => {
    desktopShell();
    const { probe, screens } = probeScreens();
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    act(() => dispatchPageEvent("tavrin-work-task", "t1"));
    await flush();
    const seen: string[] = [];
    const stops = [
      listenPageEvent("tavrin-task-editor-closed", () => seen.push("closed")),
      listenPageEvent("tavrin-lan-sync", () => seen.push("sync")),
    ];
    const before = probe.props!.revision as number;
    await click(byText(container, "close editor", "button"));
    stops.forEach((stop) => stop());
    expect(seen).toEqual(["closed", "sync"]);
    expect(container.querySelector("[data-editor]")).toBeNull();
    expect(probe.props!.revision).toBe(before + 1);
  });
});

describe("shortcuts", () => {
  async function onProjects() {
    desktopShell();
    const { probe, screens } = probeScreens();
    const view = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    await click(byLabel(view.container, "项目总览"));
    expect(shownScreen(view.container)).toBe("projects");
    return { ...view, probe };
  }
  const press = (target: EventTarget, init: KeyboardEventInit) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  };

  it("'q' with nothing focused opens the personal list and bumps the focus counter", async () => {
    const { container, probe } = await onProjects();
    press(document.body, { key: "q" });
    await flush();
    expect(shownScreen(container)).toBe("todos");
    expect(probe.props!.focusCounter).toBe(1);
  });

  it("'q' inside an input is typing", async () => {
    const { container } = await onProjects();
    const input = document.createElement("input");
    container.appendChild(input);
    input.focus();
    const event = press(input, { key: "q" });
    await flush();
    expect(event.defaultPrevented).toBe(false);
    expect(shownScreen(container)).toBe("projects");
  });

  it("Ctrl+Shift+N works inside an input", async () => {
    const { container } = await onProjects();
    const input = document.createElement("input");
    container.appendChild(input);
    input.focus();
    press(input, { key: "N", ctrlKey: true, shiftKey: true });
    await flush();
    expect(shownScreen(container)).toBe("todos");
  });

  it.each([
    { name: "with Ctrl", init: { key: "q", ctrlKey: true } },
    { name: "as an auto-repeat", init: { key: "q", repeat: true } },
    { name: "while composing", init: { key: "q", isComposing: true } },
  ])("'q' $name does nothing", async ({ init }) => {
    const { container } = await onProjects();
    press(document.body, init);
    await flush();
    expect(shownScreen(container)).toBe("projects");
  });

  it("'q' while a dialog element is open does nothing", async () => {
    const { container } = await onProjects();
    const dialog = document.createElement("dialog");
    dialog.setAttribute("open", "");
    document.body.appendChild(dialog);
    press(document.body, { key: "q" });
    await flush();
    expect(shownScreen(container)).toBe("projects");
  });
});

describe("day navigation and clock", () => {
  it("今日 shows the day screen for today with tab today", async () => {
    desktopShell();
    const { probe, screens } = probeScreens();
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    await click(byText(container, "今日", "button"));
    expect(shownScreen(container)).toBe("day");
    expect(probe.props!.chosenDate).toBeNull();
    expect(probe.props!.initialTab).toBe("today");
    expect(byText(container, "今日", "button")!.getAttribute("aria-current")).toBe("page");
  });

  it("goes to a valid scheduled day only", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    vi.setSystemTime(new Date("2026-01-05T10:00:00+08:00"));
    desktopShell();
    const { probe, screens } = probeScreens();
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    await click(byText(container, "收件箱", "button"));
    for (const bad of ["2026-02-30", "2026-1-5"]) {
      act(() => probe.onScheduled!(bad));
      await flush();
      expect(shownScreen(container)).toBe("inbox");
    }
    act(() => probe.onScheduled!("2026-01-07"));
    await flush();
    expect(shownScreen(container)).toBe("day");
    expect(probe.props!.chosenDate).toBe("2026-01-07");
  });

  it("follows midnight within 15 s, at once on focus, and keeps the state otherwise", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    vi.setSystemTime(new Date("2026-01-05T23:59:50+08:00"));
    desktopShell();
    const { probe, screens } = probeScreens();
    let renders = 0;
    const counting = {
      ...screens,
      todos: (props: object) => {
        renders += 1;
        return (screens.todos as (p: object) => preact.JSX.Element)(props);
      },
    };
    const { container } = mount(<WorkspaceFrame screens={counting as Partial<FrameScreens>} />);
    await flush();
    const settled = renders;
    await advance(5_000);
    expect(renders).toBe(settled);
    await advance(10_000);
    await click(byText(container, "今日", "button"));
    expect(probe.props!.today).toBe("2026-01-06");
    expect(probe.props!.chosenDate).toBeNull();

    vi.setSystemTime(new Date("2026-01-07T00:00:01+08:00"));
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(probe.props!.today).toBe("2026-01-07");
  });
});

describe("scrolling", () => {
  it("returns to the top on a screen, project or navigation change only", async () => {
    desktopShell();
    const { probe, screens } = probeScreens();
    const { container } = mount(<WorkspaceFrame screens={screens} />);
    await flush();
    const scroller = container.querySelector("main.workspace") as HTMLElement;
    const scrolledAfter = async (step: () => void | Promise<void>) => {
      scroller.scrollTop = 120;
      await step();
      await flush();
      return scroller.scrollTop;
    };
    expect(await scrolledAfter(() => click(byLabel(container, "项目总览")))).toBe(0);
    expect(await scrolledAfter(() => click(byLabel(container, "项目总览")))).toBe(0);
    expect(await scrolledAfter(() => click(container.querySelector('[aria-label="项目列表"] button')))).toBe(0);
    expect(await scrolledAfter(() => act(() => (probe.props!.onChanged as () => void)()))).toBe(120);
    expect(await scrolledAfter(() => act(() => report({ screenBusy: false })))).toBe(120);
  });
});
