import { act } from "preact/test-utils";
import { describe, expect, it, vi } from "vitest";
import { flush, mount } from "../test/render";
import { dataUrl } from "../test/notePictures";
import { DescriptionEditor, editorBlocks, fillEditor } from "./DescriptionEditor";
import { writeNotes, type NoteBlock } from "./notes";
import type { PictureEncoder } from "./pictures";

const S = dataUrl("image/jpeg", 120);

function blocksOf(html: string): NoteBlock[] {
  const root = document.createElement("div");
  root.innerHTML = html;
  return editorBlocks(root);
}

describe("the description's blocks", () => {
  it("splits text at pictures and turns line breaks and paragraphs into line ends", () => {
    expect(blocksOf(`a<br>b<img src="${S}">c`)).toEqual([
      { kind: "text", text: "a\nb" },
      { kind: "image", src: S },
      { kind: "text", text: "c" },
    ]);
    const paragraphs = blocksOf("<p>x</p><p>y&nbsp;z</p>");
    expect(paragraphs).toHaveLength(1);
    expect(writeNotes("", paragraphs)).toBe('{"tavrinNote":1,"subtitle":"","blocks":[{"kind":"text","text":"x\\ny z"}]}');
    expect(blocksOf('a<img src="https://x.test/a.jpg">b<img>')).toEqual([{ kind: "text", text: "ab" }]);
  });

  it("puts blocks into the page as text and checked pictures only", () => {
    const root = document.createElement("div");
    fillEditor(root, [
      { kind: "text", text: '<img src=x onerror="alert(1)">' },
      { kind: "image", src: "javascript:alert(1)" },
      { kind: "image", src: S },
    ]);
    expect(root.childNodes).toHaveLength(2);
    expect(root.firstChild?.nodeType).toBe(Node.TEXT_NODE);
    expect(root.querySelectorAll("img")).toHaveLength(1);
    expect(root.querySelector("img")?.getAttribute("src")).toBe(S);
  });
});

function paste(target: Element, data: { html?: string; text?: string; files?: File[] }) {
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", {
    value: {
      files: data.files ?? [],
      items: [],
      getData: (type: string) => (type === "text/html" ? (data.html ?? "") : type === "text/plain" ? (data.text ?? "") : ""),
    },
  });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

describe("the description editor", () => {
  function mountEditor(encoder?: PictureEncoder) {
    const changes: NoteBlock[][] = [];
    const errors: string[] = [];
    const view = mount(
      <DescriptionEditor
        blocks={[{ kind: "text", text: "旧" }]}
        resetKey={1}
        disabled={false}
        onChange={(blocks) => changes.push(blocks)}
        onError={(text) => errors.push(text)}
        encoder={encoder}
      />,
    );
    const area = view.container.querySelector('[aria-label="任务描述"]')!;
    return { area, changes, errors };
  }

  it("inserts pasted HTML as its plain text", () => {
    const { area, changes } = mountEditor();
    expect(area.textContent).toBe("旧");
    const event = paste(area, { html: "<b>粗</b>", text: "粗" });
    expect(event.defaultPrevented).toBe(true);
    expect(area.querySelectorAll("*")).toHaveLength(0);
    expect(area.textContent).toBe("旧粗");
    expect(changes.at(-1)).toEqual([{ kind: "text", text: "旧粗" }]);
  });

  it("inserts a pasted picture through the pipeline, or shows why it cannot", async () => {
    const encoder: PictureEncoder = {
      open: vi.fn(async () => ({
        width: 2000,
        height: 1000,
        draw: () => {},
        encode: () => S,
        close: () => {},
      })),
    };
    const { area, changes, errors } = mountEditor(encoder);
    paste(area, { files: [new File(["x"], "a.png", { type: "image/png" })] });
    await flush();
    expect(area.querySelector("img")?.getAttribute("src")).toBe(S);
    expect(changes.at(-1)).toEqual([{ kind: "text", text: "旧" }, { kind: "image", src: S }]);
    (encoder.open as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error("broken"));
    paste(area, { files: [new File(["x"], "b.png", { type: "image/png" })] });
    await flush();
    expect(errors).toEqual(["无法处理这张图片"]);
    expect(area.querySelectorAll("img")).toHaveLength(1);
  });
});
