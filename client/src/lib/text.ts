// Text helpers shared by the screens.

/** Orders two texts by their UTF-16 code units, as the core's sort orders do: -1, 0 or 1. */
export function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The title the user typed, without the blanks around it (ideographic spaces included). */
export function typedTitle(typed: string): string {
  return typed.trim();
}

/** The JSON text of a value with its object keys sorted, so two equal values give one text. */
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_key, member: unknown) => {
    if (member === null || typeof member !== "object" || Array.isArray(member)) return member;
    const sorted: Record<string, unknown> = {};
    for (const key of Object.keys(member).sort()) sorted[key] = (member as Record<string, unknown>)[key];
    return sorted;
  });
}
