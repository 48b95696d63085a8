// Derives the accent set of the style sheet from one colour: light and dark accents, their
// hover shades, readable text colours and the text colour on each accent.

export interface PaletteEntry {
  name: string;
  color: string;
  textColor: string;
}

export const PALETTE: readonly PaletteEntry[] = [
  { name: "青玉", color: "#A6D6C3", textColor: "#2E7A64" },
  { name: "朱砂", color: "#D1453B", textColor: "#D1453B" },
  { name: "金丹", color: "#E8C77A", textColor: "#8A6414" },
  { name: "紫府", color: "#C8BDE8", textColor: "#7B60AE" },
];

export const DEFAULT_COLOR = "#A6D6C3";
/** The core's stored default, shown by the page as the default colour. */
export const STORED_DEFAULT_COLOR = "#BDE7EE";

/** The root properties, in the order they are set. */
export const THEME_PROPERTIES = [
  "--primary-light",
  "--primary-light-hover",
  "--primary-dark",
  "--primary-dark-hover",
  "--primary-light-text",
  "--primary-dark-text",
  "--on-primary-light",
  "--on-primary-inverse",
] as const;

export type ThemeProperty = (typeof THEME_PROPERTIES)[number];

type Rgb = [number, number, number];

function channels(color: string): Rgb {
  return [1, 3, 5].map((at) => parseInt(color.slice(at, at + 2), 16)) as Rgb;
}

function hex(rgb: Rgb): string {
  return "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("").toUpperCase();
}

/** Per channel a·(1−t) + b·t, rounded with halves going up. */
export function mix(a: string, b: string, t: number): string {
  const x = channels(a);
  const y = channels(b);
  return hex([0, 1, 2].map((i) => Math.floor(x[i] * (1 - t) + y[i] * t + 0.5)) as Rgb);
}

export function luminance(color: string): number {
  const [r, g, b] = channels(color).map((value) => {
    const c = value / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(x: string, y: string): number {
  const a = luminance(x);
  const b = luminance(y);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

/** The first mix toward `target` (k/100, k = 0…100) that reads at 4.5 against `background`. */
export function readable(x: string, background: string, target: string): string {
  for (let k = 0; k <= 100; k += 1) {
    const candidate = mix(x, target, k / 100);
    if (contrast(candidate, background) >= 4.5) return candidate;
  }
  return target;
}

/** White or near-black text on `x`; ties go to white. */
export function on(x: string): string {
  return contrast(x, "#FFFFFF") >= contrast(x, "#111111") ? "#FFFFFF" : "#111111";
}

const VERMILION = "#D1453B";

/** The eight root properties for an upper-case colour, in `THEME_PROPERTIES` order. */
export function deriveTheme(color: string): Record<ThemeProperty, string> {
  const isVermilion = color === VERMILION;
  const dark = isVermilion ? "#F28D82" : readable(color, "#2F2F2F", "#FFFFFF");
  const paletteText = PALETTE.find((entry) => entry.color === color)?.textColor;
  return {
    "--primary-light": color,
    "--primary-light-hover": isVermilion ? "#B8382F" : mix(color, "#111111", 0.12),
    "--primary-dark": dark,
    "--primary-dark-hover": isVermilion ? "#FFA399" : mix(dark, "#FFFFFF", 0.12),
    "--primary-light-text": paletteText ?? readable(color, "#FFFFFF", "#0D0D0D"),
    "--primary-dark-text": readable(dark, "#2F2F2F", "#FFFFFF"),
    "--on-primary-light": on(color),
    "--on-primary-inverse": on(dark),
  };
}

const COLOR_PATTERN = /^#[0-9A-Fa-f]{6}$/;
export const INVALID_COLOR_TEXT = "请选择有效的颜色。";

/** "#" and six hexadecimal digits in either case, answered in upper case; else null. */
export function normalizeColor(text: unknown): string | null {
  return typeof text === "string" && COLOR_PATTERN.test(text) ? text.toUpperCase() : null;
}
