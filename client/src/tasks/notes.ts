// The notes text of a task: plain words (all subtitle), or a compact JSON form that carries a
// subtitle and a description of text and picture blocks. Notes arrive from other devices too, so
// every picture source is checked before it is used and nothing in a note is ever read as markup.
import { refusal } from "../core/failure";

export type NoteBlock = { kind: "text"; text: string } | { kind: "image"; src: string };

export interface NoteContent {
  subtitle: string;
  blocks: NoteBlock[];
}

export const NOTES_TOO_LONG_TEXT = "描述和图片过长，请减少图片";

/** The longest notes text in the JSON form that a save may write. */
export const NOTES_LIMIT = 90_000;
export const PICTURE_SRC_MIN = 30;
export const PICTURE_SRC_MAX = 70_000;

const JSON_FORM_START = '{"tavrinNote":1';
const PICTURE_SRC = /^data:image\/(?:jpeg|png|webp);base64,[A-Za-z0-9+/=]*$/;

/** A picture source the page may show: a base64 data URL of a JPEG, PNG or WebP of bounded size. */
export function isValidPictureSrc(src: unknown): src is string {
  return (
    typeof src === "string" &&
    src.length >= PICTURE_SRC_MIN &&
    src.length <= PICTURE_SRC_MAX &&
    PICTURE_SRC.test(src)
  );
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

function readBlock(value: unknown): NoteBlock | null {
  if (typeof value !== "object" || value === null) return null;
  const block = value as Record<string, unknown>;
  if (block.kind === "text" && typeof block.text === "string" && !isBlank(block.text)) {
    return { kind: "text", text: block.text };
  }
  if (block.kind === "image" && isValidPictureSrc(block.src)) return { kind: "image", src: block.src };
  return null;
}

function readJsonForm(notes: string): NoteContent | null {
  if (!notes.startsWith(JSON_FORM_START)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(notes);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null) return null;
  const form = parsed as Record<string, unknown>;
  // The prefix also matches a longer number such as 12; only the version 1 form is ours.
  if (form.tavrinNote !== 1 || typeof form.subtitle !== "string" || !Array.isArray(form.blocks)) return null;
  const blocks = form.blocks.map(readBlock).filter((block): block is NoteBlock => block !== null);
  return { subtitle: form.subtitle, blocks };
}

/** Reads a notes text: the JSON form when it is exactly ours, else the whole text as subtitle. */
export function readNotes(notes: string): NoteContent {
  return readJsonForm(notes) ?? { subtitle: notes, blocks: [] };
}

/** The subtitle as stored: one line, without the blanks around it. */
function storedSubtitle(subtitle: string): string {
  return subtitle.replace(/\r\n|\r|\n/g, " ").trim();
}

function storedBlocks(blocks: readonly NoteBlock[]): NoteBlock[] {
  const kept: NoteBlock[] = [];
  for (const block of blocks) {
    if (block.kind === "text") {
      const text = block.text.trim();
      if (text !== "") kept.push({ kind: "text", text });
    } else if (isValidPictureSrc(block.src)) {
      kept.push({ kind: "image", src: block.src });
    }
  }
  return kept;
}

/**
 * Writes the notes text: the subtitle alone when no block is left, else the JSON form with its
 * members in the fixed order. A JSON form beyond the limit is refused.
 */
export function writeNotes(subtitle: string, blocks: readonly NoteBlock[]): string {
  const kept = storedBlocks(blocks);
  const line = storedSubtitle(subtitle);
  if (kept.length === 0) return line;
  const text = JSON.stringify({ tavrinNote: 1, subtitle: line, blocks: kept });
  if (text.length > NOTES_LIMIT) throw refusal(NOTES_TOO_LONG_TEXT);
  return text;
}
