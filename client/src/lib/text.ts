// Text helpers shared by the screens.

/** Orders two texts by their UTF-16 code units, as the core's sort orders do: -1, 0 or 1. */
export function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The title the user typed, without the blanks around it (ideographic spaces included). */
export function typedTitle(typed: string): string {
  return typed.trim();
}
