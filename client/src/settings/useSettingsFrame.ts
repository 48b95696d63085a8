// The settings frame's state: one reducer for the shown category, the categories shown so far and
// the account status read at opening, with the closing rules around it. The account section
// keeps its busy conditions in the shared busy store; while one holds the settings do not close.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import { readAccountStatus } from "../core/accountStore";
import { holds, useBusy, type BusyState } from "../core/busy";
import type { AccountStatus } from "../core/commands";
import { errorText } from "../core/errors";
import { listenPageEvent } from "../core/events";

export type SettingsSection = "account" | "appearance" | "general";

export interface SettingsState {
  section: SettingsSection;
  /** A category keeps its state once shown: it stays mounted and is hidden when left. */
  visited: ReadonlySet<SettingsSection>;
  status: AccountStatus | null;
  statusError: string | null;
}

export type SettingsAction =
  | { type: "choose"; section: SettingsSection }
  | { type: "status"; status: AccountStatus }
  | { type: "statusFailed"; text: string };

export function initialSettings(section: SettingsSection): SettingsState {
  return {
    section,
    visited: new Set([section]),
    status: null,
    statusError: null,
  };
}

export function settingsReducer(state: SettingsState, action: SettingsAction): SettingsState {
  switch (action.type) {
    case "choose":
      return {
        ...state,
        section: action.section,
        visited: state.visited.has(action.section) ? state.visited : new Set([...state.visited, action.section]),
      };
    case "status":
      return { ...state, status: action.status, statusError: null };
    case "statusFailed":
      return { ...state, statusError: action.text };
  }
}

/** A sign-in, sign-out or reopening runs, or a password change is saving. */
export function isLocked(busy: BusyState): boolean {
  return holds(busy, "accountAction") || holds(busy, "restarting") || holds(busy, "passwordSaving");
}

export function useSettingsFrame(initialSection: SettingsSection, onBack: () => void) {
  const [state, dispatch] = useReducer(settingsReducer, initialSection, initialSettings);
  const locked = useBusy(isLocked);
  const latest = useRef({ locked, onBack });
  latest.current = { locked, onBack };

  const close = useCallback(() => {
    if (!latest.current.locked) latest.current.onBack();
  }, []);

  const readStatus = useCallback(() => {
    readAccountStatus().then(
      (status) => dispatch({ type: "status", status }),
      (failure) => dispatch({ type: "statusFailed", text: errorText(failure) }),
    );
  }, []);

  useEffect(readStatus, []);

  useEffect(() => {
    // Escape from anywhere; the capture phase sees it before the panel keeps keys to itself.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("keydown", onKey, true);
    const unlisten = listenPageEvent("tavrin-account-back", close);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      unlisten();
    };
  }, [close]);

  const choose = useCallback((section: SettingsSection) => dispatch({ type: "choose", section }), []);

  return { state, locked, close, readStatus, choose };
}
