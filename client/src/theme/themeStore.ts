// The page's current accent colour: loaded before the first render, applied to the document
// root, mirrored into local storage, and changed only by a successful save.
import { isDesktopShell } from "../core/bridge";
import { invokeCommand } from "../core/commands";
import { refusal } from "../core/failure";
import {
  DEFAULT_COLOR,
  INVALID_COLOR_TEXT,
  STORED_DEFAULT_COLOR,
  THEME_PROPERTIES,
  deriveTheme,
  normalizeColor,
} from "./derive";

export const THEME_STORAGE_KEY = "tavrin.theme.color";

let current = DEFAULT_COLOR;
const subscribers = new Set<(color: string) => void>();

export function currentThemeColor(): string {
  return current;
}

/** Registers a change listener; returns the function that removes it. */
export function subscribeThemeColor(listener: (color: string) => void): () => void {
  subscribers.add(listener);
  return () => subscribers.delete(listener);
}

function validColor(text: unknown): string {
  const color = normalizeColor(text);
  if (color === null) throw refusal(INVALID_COLOR_TEXT);
  return color;
}

/** Applies a colour to the root; throws "请选择有效的颜色。" for an invalid text. */
export function applyThemeColor(text: string): string {
  let color = validColor(text);
  if (color === STORED_DEFAULT_COLOR) color = DEFAULT_COLOR;
  const root = document.documentElement;
  const values = deriveTheme(color);
  for (const property of THEME_PROPERTIES) root.style.setProperty(property, values[property]);
  root.dataset.themeColor = color;
  try {
    localStorage.setItem(THEME_STORAGE_KEY, color);
  } catch {
    // The copy in local storage is a convenience; the applied colour stands without it.
  }
  current = color;
  for (const listener of [...subscribers]) listener(color);
  return color;
}

function storedColor(): string | null {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** Settles once a colour is applied; the first render waits for it. Never fails. */
export async function loadThemeColor(): Promise<void> {
  let candidate: string = storedColor() ?? DEFAULT_COLOR;
  if (isDesktopShell()) {
    try {
      const answer = await invokeCommand("read_theme_color", {});
      if (typeof answer?.color === "string") candidate = answer.color;
    } catch {
      // A failed read is silent: the local copy or the default stands.
    }
  }
  try {
    applyThemeColor(candidate);
  } catch {
    applyThemeColor(DEFAULT_COLOR);
  }
}

/**
 * Saves and applies a colour. In the desktop shell the core keeps it; elsewhere local storage
 * does. A failure reaches the caller and leaves the current colour as it was.
 */
export async function saveThemeColor(text: string): Promise<string> {
  const color = validColor(text);
  if (isDesktopShell()) {
    await invokeCommand("save_theme_color", { color });
  } else {
    localStorage.setItem(THEME_STORAGE_KEY, color);
  }
  return applyThemeColor(color);
}
