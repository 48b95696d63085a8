import { describe, expect, it, vi } from "vitest";
import css from "../styles.css?raw";
import { THEME_PROPERTIES, deriveTheme, mix } from "./derive";
import {
  THEME_STORAGE_KEY,
  applyThemeColor,
  currentThemeColor,
  loadThemeColor,
  saveThemeColor,
  subscribeThemeColor,
} from "./themeStore";
import { installFakeShell } from "../test/fakeShell";

const rootProperty = (name: string) => document.documentElement.style.getPropertyValue(name);

describe("deriving the theme", () => {
  it.each([
    ["#3366CC", ["#3366CC", "#2F5CB6", "#7497DC", "#85A3E0", "#3366CC", "#7497DC", "#FFFFFF", "#111111"]],
    ["#D1453B", ["#D1453B", "#B8382F", "#F28D82", "#FFA399", "#D1453B", "#F28D82", "#FFFFFF", "#111111"]],
    ["#A6D6C3", ["#A6D6C3", "#94BEAE", "#A6D6C3", "#B1DBCA", "#2E7A64", "#A6D6C3", "#111111", "#111111"]],
  ])("%s", (color, expected) => {
    const values = deriveTheme(color);
    expect(THEME_PROPERTIES.map((p) => values[p])).toEqual(expected);
  });

  it("rounds halves up per channel", () => {
    // 0x01 and 0x02 mixed half-way is 1.5 on every channel.
    expect(mix("#010101", "#020202", 0.5)).toBe("#020202");
  });

  it("gives the style sheet the initial values of #A6D6C3", () => {
    const rootBlock = css.slice(css.indexOf(":root {"), css.indexOf("}", css.indexOf(":root {")));
    const values = deriveTheme("#A6D6C3");
    for (const property of THEME_PROPERTIES) {
      expect(rootBlock).toContain(`${property}: ${values[property]};`);
    }
  });
});

describe("applying the theme", () => {
  it("shows the stored default #BDE7EE as #A6D6C3, in storage too, and notifies once", () => {
    const listener = vi.fn();
    const unsubscribe = subscribeThemeColor(listener);
    applyThemeColor("#bde7ee");
    unsubscribe();
    expect(document.documentElement.dataset.themeColor).toBe("#A6D6C3");
    expect(rootProperty("--primary-light")).toBe("#A6D6C3");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("#A6D6C3");
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledWith("#A6D6C3");
  });

  it("refuses an invalid colour and changes nothing", () => {
    applyThemeColor("#3366CC");
    const listener = vi.fn();
    const unsubscribe = subscribeThemeColor(listener);
    for (const text of ["red", "#3366C", "3366CC", "#3366CC ", "#3366CG"]) {
      expect(() => applyThemeColor(text)).toThrow("请选择有效的颜色。");
    }
    unsubscribe();
    expect(listener).not.toHaveBeenCalled();
    expect(currentThemeColor()).toBe("#3366CC");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("#3366CC");
  });

  it("still applies when local storage refuses to write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(applyThemeColor("#c8bde8")).toBe("#C8BDE8");
    expect(rootProperty("--primary-light")).toBe("#C8BDE8");
  });
});

describe("loading and saving the theme", () => {
  it.each([
    { stored: "nope", answer: { fail: "无法读取主题设置。" }, shown: "#A6D6C3" },
    { stored: "#C8BDE8", answer: { ok: { color: "#E8C77A" } }, shown: "#E8C77A" },
    { stored: "#C8BDE8", answer: { fail: "请选择有效的颜色。" }, shown: "#C8BDE8" },
    { stored: null, answer: { ok: { color: "#BDE7EE" } }, shown: "#A6D6C3" },
  ])("desktop: storage $stored, core $answer → $shown", async ({ stored, answer, shown }) => {
    if (stored) localStorage.setItem(THEME_STORAGE_KEY, stored);
    const shell = installFakeShell();
    shell.script("read_theme_color", answer);
    await loadThemeColor();
    expect(shell.callsOf("read_theme_color")).toEqual([{ cmd: "read_theme_color", args: {} }]);
    expect(document.documentElement.dataset.themeColor).toBe(shown);
    expect(rootProperty("--primary-light")).toBe(shown);
  });

  it("browser preview: loads the local copy without a call", async () => {
    localStorage.setItem(THEME_STORAGE_KEY, "#D1453B");
    await loadThemeColor();
    expect(document.documentElement.dataset.themeColor).toBe("#D1453B");
    expect(rootProperty("--primary-light-hover")).toBe("#B8382F");
  });

  it("desktop: a rejected save reaches the caller and leaves colour and subscribers alone", async () => {
    applyThemeColor("#A6D6C3");
    const shell = installFakeShell();
    shell.script("save_theme_color", { fail: "无法保存主题设置。" });
    const listener = vi.fn();
    const unsubscribe = subscribeThemeColor(listener);
    await expect(saveThemeColor("#3366cc")).rejects.toMatchObject({ text: "无法保存主题设置。" });
    unsubscribe();
    expect(shell.callsOf("save_theme_color")).toEqual([
      { cmd: "save_theme_color", args: { color: "#3366CC" } },
    ]);
    expect(listener).not.toHaveBeenCalled();
    expect(currentThemeColor()).toBe("#A6D6C3");
    expect(document.documentElement.dataset.themeColor).toBe("#A6D6C3");
  });

  it("desktop: a successful save applies the upper-case colour", async () => {
    const shell = installFakeShell();
    shell.script("save_theme_color", { ok: null });
    await expect(saveThemeColor("#3366cc")).resolves.toBe("#3366CC");
    expect(document.documentElement.dataset.themeColor).toBe("#3366CC");
  });

  it("desktop: an invalid colour is refused before any call", async () => {
    const shell = installFakeShell();
    await expect(saveThemeColor("red")).rejects.toThrow("请选择有效的颜色。");
    expect(shell.calls).toHaveLength(0);
  });

  it("browser preview: a save writes local storage and applies", async () => {
    await saveThemeColor("#e8c77a");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("#E8C77A");
    expect(document.documentElement.dataset.themeColor).toBe("#E8C77A");
  });
});
