// Picture sources for the note tests.

/** A data URL of the given type and total length, its payload made of `fill`. */
export function dataUrl(type: string, length: number, fill = "A"): string {
  const head = `data:${type};base64,`;
  return head + fill.repeat(length - head.length);
}
