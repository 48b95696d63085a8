// Page-local events: CustomEvents on `window`, each named "tavrin-" and a role.
import type { FocusTimerState } from "../focus/timerState";
import { endSharedReads } from "./sharedReads";

export interface PageEventDetails {
  "tavrin-lan-sync": undefined;
  "tavrin-task-editor-closed": undefined;
  "tavrin-work-task": string;
  "tavrin-work-project": string;
  "tavrin-work-review": string;
  "tavrin-project-settings": string;
  "tavrin-open-account": undefined;
  "tavrin-account-back": undefined;
  "tavrin-pomodoro": FocusTimerState;
}

export type PageEventName = keyof PageEventDetails;

type PlainEvent = {
  [K in PageEventName]: PageEventDetails[K] extends undefined ? K : never;
}[PageEventName];
type DetailEvent = Exclude<PageEventName, PlainEvent>;

export function dispatchPageEvent(name: PlainEvent): void;
export function dispatchPageEvent<K extends DetailEvent>(name: K, detail: PageEventDetails[K]): void;
export function dispatchPageEvent(name: PageEventName, detail?: unknown): void {
  // A refresh announces changes a read under way may lack: the re-reads go to the core.
  if (name === "tavrin-lan-sync") endSharedReads();
  const event =
    detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail });
  window.dispatchEvent(event);
}

/** Listens to one page event; the callback gets the detail (undefined for plain events). */
export function listenPageEvent<K extends PageEventName>(
  name: K,
  callback: (detail: PageEventDetails[K] | undefined) => void,
): () => void {
  const handler = (event: Event) => {
    callback(((event as CustomEvent).detail ?? undefined) as PageEventDetails[K] | undefined);
  };
  window.addEventListener(name, handler);
  return () => window.removeEventListener(name, handler);
}
