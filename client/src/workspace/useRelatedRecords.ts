// The related-records panel's state: what the content snapshot holds for one target (the raw
// text of a task's source capture, the records linked to it), read when the panel is shown, again
// whenever its target changes and after a sync event. An answer for an earlier target is dropped.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { invokeCommand } from "../core/commands";
import { errorText } from "../core/errors";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { isPlainObject } from "../lib/json";

export interface RelatedTarget {
  targetType: string;
  targetId: string;
}

export interface RelatedRecord {
  id: string;
  title: string;
  body: string;
}

export interface RelatedContent {
  /** The raw text of the target task's source capture: null when the task has none, empty when the capture is gone. */
  sourceText: string | null;
  records: RelatedRecord[];
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const objects = (list: unknown): Record<string, unknown>[] => (Array.isArray(list) ? list.filter(isPlainObject) : []);

function linksTo(record: Record<string, unknown>, target: RelatedTarget): boolean {
  return objects(record.links).some((link) => link.targetType === target.targetType && link.targetId === target.targetId);
}

export async function readRelatedContent(target: RelatedTarget): Promise<RelatedContent> {
  const snapshot = await invokeCommand("content_snapshot", {});
  let sourceText: string | null = null;
  if (target.targetType === "task") {
    const task = objects(snapshot?.tasks).find((row) => row.id === target.targetId);
    const captureId = task?.sourceCaptureId;
    if (typeof captureId === "string" && captureId !== "") {
      sourceText = text(objects(snapshot?.captures).find((row) => row.id === captureId)?.rawText);
    }
  }
  const records = objects(snapshot?.records)
    .filter((record) => linksTo(record, target))
    .map((record) => ({ id: text(record.id), title: text(record.title), body: text(record.body) }));
  return { sourceText, records };
}

interface RelatedState {
  content: RelatedContent | null;
  error: string | null;
}

type RelatedAction = { type: "reset" } | { type: "content"; content: RelatedContent } | { type: "error"; text: string };

function relatedReducer(state: RelatedState, action: RelatedAction): RelatedState {
  switch (action.type) {
    case "reset":
      return { content: null, error: null };
    case "content":
      return { ...state, content: action.content };
    case "error":
      return { ...state, error: action.text };
  }
}

export function useRelatedRecords(target: RelatedTarget): RelatedState {
  const [state, dispatch] = useReducer(relatedReducer, { content: null, error: null });
  const key = JSON.stringify([target.targetType, target.targetId]);
  const current = useRef(key);
  current.current = key;

  useEffect(() => {
    dispatch({ type: "reset" });
    let live = true;
    readRelatedContent(target).then(
      (content) => live && dispatch({ type: "content", content }),
      (failure) => live && dispatch({ type: "error", text: errorText(failure) }),
    );
    return () => void (live = false);
    // The key stands for the target.
  }, [key]);

  useLiveRefresh(
    () => readRelatedContent(target).then((content) => ({ key, content })),
    (answer) => {
      if (answer.key === current.current) dispatch({ type: "content", content: answer.content });
    },
    false,
    key,
  );
  return state;
}
