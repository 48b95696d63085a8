import { describe, expect, it } from "vitest";
import { Failure } from "../core/failure";
import { dataUrl } from "../test/notePictures";
import { isValidPictureSrc, NOTES_TOO_LONG_TEXT, readNotes, writeNotes } from "./notes";


const JPEG = dataUrl("image/jpeg", 200);

describe("reading a notes text", () => {
  it.each([
    ["Hi", "Hi", []],
    ['{"tavrinNote":1,"subtitle":"Hi","blocks":[{"kind":"text","text":"a"}]}', "Hi", [{ kind: "text", text: "a" }]],
  ])("%s", (notes, subtitle, blocks) => {
    expect(readNotes(notes)).toEqual({ subtitle, blocks });
  });

  it.each([
    '{"tavrinNote":2,"subtitle":"Hi","blocks":[]}',
    '{ "tavrinNote":1,"subtitle":"Hi","blocks":[]}',
    '{"subtitle":"Hi","tavrinNote":1,"blocks":[]}',
    '{"tavrinNote":1,"subtitle":"Hi","blocks":[',
    '{"tavrinNote":12,"subtitle":"Hi","blocks":[]}',
    '{"tavrinNote":1,"subtitle":7,"blocks":[]}',
  ])("takes %s as all subtitle", (notes) => {
    expect(readNotes(notes)).toEqual({ subtitle: notes, blocks: [] });
  });

  it("drops blank text blocks and pictures whose source is not valid", () => {
    const notes = JSON.stringify({
      tavrinNote: 1,
      subtitle: "S",
      blocks: [
        { kind: "text", text: "  " },
        { kind: "image", src: dataUrl("image/gif", 100) },
        { kind: "image", src: JPEG },
        { kind: "video", src: JPEG },
        null,
      ],
    });
    expect(readNotes(notes)).toEqual({ subtitle: "S", blocks: [{ kind: "image", src: JPEG }] });
  });
});

describe("picture sources", () => {
  it.each([
    [dataUrl("image/png", 30), true],
    [dataUrl("image/png", 29), false],
    [dataUrl("image/jpeg", 70_000), true],
    [dataUrl("image/jpeg", 70_001), false],
    [dataUrl("image/webp", 100, "ab+/9="), true],
    [dataUrl("image/gif", 100), false],
    ["data:image/jpeg," + "A".repeat(100), false],
    [dataUrl("image/jpeg", 100).replace(/A$/, " "), false],
    [dataUrl("image/jpeg", 100).replace(/A$/, "%"), false],
    ["https://x.test/a.jpg", false],
    [42, false],
  ])("%#: valid %s", (src, valid) => {
    expect(isValidPictureSrc(src)).toBe(valid);
  });
});

describe("writing a notes text", () => {
  it.each([
    ["Hi", [{ kind: "text", text: " a " }], '{"tavrinNote":1,"subtitle":"Hi","blocks":[{"kind":"text","text":"a"}]}'],
    ["Hi", [{ kind: "image", src: JPEG }], `{"tavrinNote":1,"subtitle":"Hi","blocks":[{"kind":"image","src":"${JPEG}"}]}`],
    ["Hi", [{ kind: "text", text: "  " }], "Hi"],
    ["  ", [], ""],
    ["a\nb", [], "a b"],
    ["a\r\nb", [{ kind: "text", text: "x\ny" }], '{"tavrinNote":1,"subtitle":"a b","blocks":[{"kind":"text","text":"x\\ny"}]}'],
  ] as const)("%j with %j", (subtitle, blocks, notes) => {
    expect(writeNotes(subtitle, blocks)).toBe(notes);
  });

  it("reads back what it wrote", () => {
    const blocks = [
      { kind: "text" as const, text: 'say "hi"\n</b>' },
      { kind: "image" as const, src: JPEG },
    ];
    expect(readNotes(writeNotes("Hi", blocks))).toEqual({ subtitle: "Hi", blocks });
  });

  it("refuses a JSON form beyond 90,000 characters and takes one just within", () => {
    const picture = { kind: "image" as const, src: dataUrl("image/jpeg", 60_000) };
    const withText = (length: number) => [picture, { kind: "text" as const, text: "x".repeat(length) }];
    const fitting = 90_000 - writeNotes("", withText(1)).length + 1;
    expect(writeNotes("", withText(fitting)).length).toBe(90_000);
    const over = withText(fitting + 1);
    let failure: unknown;
    try {
      writeNotes("", over);
    } catch (caught) {
      failure = caught;
    }
    expect(failure).toBeInstanceOf(Failure);
    expect((failure as Failure).text).toBe(NOTES_TOO_LONG_TEXT);
  });
});
