// The description field of a task panel: an editable area whose content turns into text and
// picture blocks. Its content is only ever built from text nodes and checked pictures, and
// pasted or dropped content is taken as plain text or as a picture file, never as markup.
import { useLayoutEffect, useRef } from "preact/hooks";
import { errorText } from "../core/errors";
import { isValidPictureSrc, type NoteBlock } from "./notes";
import { canvasEncoder, preparePicture, type PictureEncoder } from "./pictures";
import "./tasks.css";

export const DESCRIPTION_LABEL = "任务描述";
export const DESCRIPTION_PLACEHOLDER = "添加描述";
export const INSERT_PICTURE_TEXT = "插入图片";

// Elements whose start begins a new line of the description.
const LINE_STARTS = new Set([
  "P", "DIV", "LI", "UL", "OL", "H1", "H2", "H3", "H4", "H5", "H6", "BLOCKQUOTE", "PRE", "SECTION",
  "ARTICLE", "HEADER", "FOOTER", "TABLE", "TR", "DT", "DD",
]);

/** The blocks of an editor's content: text between pictures is one text block. */
export function editorBlocks(root: Node): NoteBlock[] {
  const blocks: NoteBlock[] = [];
  let text = "";
  const visit = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) {
        text += (child.nodeValue ?? "").replace(/\u00a0/g, " ");
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        const tag = (child as Element).tagName.toUpperCase();
        if (tag === "BR") {
          text += "\n";
        } else if (tag === "IMG") {
          const src = (child as Element).getAttribute("src");
          if (isValidPictureSrc(src)) {
            if (text !== "") blocks.push({ kind: "text", text });
            blocks.push({ kind: "image", src });
            text = "";
          }
        } else {
          if (LINE_STARTS.has(tag)) text += "\n";
          visit(child);
        }
      }
    }
  };
  visit(root);
  if (text !== "") blocks.push({ kind: "text", text });
  return blocks;
}

/** A picture element whose source is set only once it has passed the check. */
export function pictureElement(src: string): HTMLImageElement | null {
  if (!isValidPictureSrc(src)) return null;
  const image = document.createElement("img");
  image.alt = "";
  image.src = src;
  return image;
}

/** Replaces the editor's content with the blocks, as text nodes and checked pictures. */
export function fillEditor(root: HTMLElement, blocks: readonly NoteBlock[]): void {
  root.replaceChildren();
  for (const block of blocks) {
    const node = block.kind === "text" ? document.createTextNode(block.text) : pictureElement(block.src);
    if (node) root.appendChild(node);
  }
}

function rangeInside(root: HTMLElement): Range | null {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  return root.contains(range.commonAncestorContainer) ? range : null;
}

/** Puts a node where the caret is (or was last), else at the end, and moves the caret after it. */
export function insertAtCaret(root: HTMLElement, node: Node, remembered: Range | null = null): void {
  let range = rangeInside(root) ?? (remembered && root.contains(remembered.commonAncestorContainer) ? remembered : null);
  if (range) {
    range.deleteContents();
  } else {
    range = document.createRange();
    range.selectNodeContents(root);
    range.collapse(false);
  }
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  const selection = document.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

function pictureFile(data: DataTransfer | null): File | null {
  for (const file of Array.from(data?.files ?? [])) {
    if (file.type.startsWith("image/")) return file;
  }
  for (const item of Array.from(data?.items ?? [])) {
    if (item.kind === "file" && item.type.startsWith("image/")) return item.getAsFile();
  }
  return null;
}

export interface DescriptionEditorProps {
  blocks: readonly NoteBlock[];
  /** The content is set from `blocks` when this changes (a record read), not on every render. */
  resetKey: unknown;
  disabled: boolean;
  onChange(blocks: NoteBlock[]): void;
  onError(text: string): void;
  encoder?: PictureEncoder;
}

export function DescriptionEditor(props: DescriptionEditorProps) {
  const area = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const lastRange = useRef<Range | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useLayoutEffect(() => {
    if (area.current) fillEditor(area.current, latest.current.blocks);
  }, [props.resetKey]);

  const changed = () => {
    if (area.current) latest.current.onChange(editorBlocks(area.current));
  };
  const remember = () => {
    if (area.current) lastRange.current = rangeInside(area.current)?.cloneRange() ?? lastRange.current;
  };
  const insert = (node: Node) => {
    const root = area.current;
    if (!root) return;
    insertAtCaret(root, node, lastRange.current);
    lastRange.current = rangeInside(root)?.cloneRange() ?? null;
    changed();
  };
  const insertPicture = async (file: Blob) => {
    try {
      const src = await preparePicture(file, latest.current.encoder ?? canvasEncoder);
      const image = pictureElement(src);
      if (image) insert(image);
    } catch (failure) {
      latest.current.onError(errorText(failure));
    }
  };
  const takeTransfer = (data: DataTransfer | null) => {
    if (latest.current.disabled) return;
    const file = pictureFile(data);
    if (file) {
      void insertPicture(file);
      return;
    }
    const text = data?.getData("text/plain") ?? "";
    if (text !== "") insert(document.createTextNode(text.replace(/\r\n|\r/g, "\n")));
  };

  return (
    <div class="task-description">
      <div
        ref={area}
        class="task-description-area"
        role="textbox"
        aria-multiline="true"
        aria-label={DESCRIPTION_LABEL}
        data-placeholder={DESCRIPTION_PLACEHOLDER}
        contentEditable={!props.disabled}
        aria-disabled={props.disabled}
        onInput={changed}
        onKeyUp={remember}
        onMouseUp={remember}
        onBlur={remember}
        onPaste={(event) => {
          event.preventDefault();
          takeTransfer(event.clipboardData);
        }}
        onDrop={(event) => {
          event.preventDefault();
          takeTransfer(event.dataTransfer);
        }}
      />
      <button
        type="button"
        class="task-description-picture"
        disabled={props.disabled}
        onClick={() => fileInput.current?.click()}
      >
        {INSERT_PICTURE_TEXT}
      </button>
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        hidden
        disabled={props.disabled}
        aria-label={INSERT_PICTURE_TEXT}
        onChange={(event) => {
          const input = event.currentTarget;
          const file = input.files?.[0];
          input.value = "";
          if (file) void insertPicture(file);
        }}
      />
    </div>
  );
}
