import { describe, expect, it } from "vitest";

// What the planning service sends is data: the AI screens render it as text, never as markup.
const sources = import.meta.glob<string>(["./**/*.ts", "./**/*.tsx", "!./**/*.test.ts", "!./**/*.test.tsx"], {
  query: "?raw",
  import: "default",
  eager: true,
});

describe("the AI screens' sources", () => {
  it("are read", () => {
    expect(Object.keys(sources)).toContain("./proposal.ts");
  });

  it.each(Object.entries(sources))("%s sets no markup from text", (_path, text) => {
    expect(text).not.toMatch(/innerHTML|outerHTML|dangerouslySetInnerHTML|insertAdjacentHTML|document\.write/);
  });
});
