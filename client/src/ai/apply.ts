// Applying an accepted plan exactly once, and undoing it. The command is saved in the recovery
// record before any call; the core is first asked for a receipt of its operation id and the
// command is sent only when there is none, so a lost answer never creates tasks twice. The undo
// saves its own operation id first and reuses it on every retry.
import { applyAiPlan, readAiReceipt, undoAiPlan, type AiApplyCommand, type AiApplyReceipt } from "../core/ai";
import { dispatchPageEvent } from "../core/events";
import { asFailure } from "../core/failure";
import {
  APPLIED_TEXT,
  APPLY_SAVE_FAILED_TEXT,
  applyFailureText,
  FINAL_APPLY_CODES,
  NO_RECEIPT_YET_TEXT,
  STALE_APPLY_CODES,
  UNDO_CONFLICT_TEXT,
  UNDO_SAVE_FAILED_TEXT,
  UNDO_UNCONFIRMED_TEXT,
  UNDONE_TEXT,
} from "./messages";

/** The members of a recovery record that applying and undoing use. */
export interface ApplyState {
  pendingApply: AiApplyCommand | null;
  receipt: AiApplyReceipt | null;
  undoOperationId: string | null;
}

export type ApplyStatus =
  /** A receipt is held. */
  | "applied"
  /** The command is kept for a retry of the same command. */
  | "pending"
  /** The attempt ended with a code; the command was dropped. */
  | "dropped"
  /** The record could not be saved; nothing was sent. */
  | "unsaved";

export interface ApplyOutcome<R extends ApplyState> {
  record: R;
  status: ApplyStatus;
  message: string;
  /** The workspace moved on: no new proposal until the screen is reopened. */
  outdated: boolean;
}

/** Writes the record; throws when the storage refuses it. */
export type SaveRecord<R> = (record: R) => void;

function saveQuietly<R>(save: SaveRecord<R>, record: R): void {
  try {
    save(record);
  } catch {
    // The core holds the receipt: a later open asks for it again.
  }
}

/** Takes a receipt: the record keeps it and forgets the command and any undo id. */
function withReceipt<R extends ApplyState>(record: R, receipt: AiApplyReceipt, save: SaveRecord<R>): ApplyOutcome<R> {
  const next = { ...record, receipt, pendingApply: null, undoOperationId: null };
  saveQuietly(save, next);
  dispatchPageEvent("tavrin-lan-sync");
  return { record: next, status: "applied", message: receipt.undone ? UNDONE_TEXT : APPLIED_TEXT, outdated: false };
}

/** A failure of `ai_apply` or `ai_receipt`: a final code drops the command, anything else keeps it. */
function withFailure<R extends ApplyState>(record: R, failure: unknown, save: SaveRecord<R>): ApplyOutcome<R> {
  const text = asFailure(failure).text;
  const message = applyFailureText(text);
  if (text === null || !FINAL_APPLY_CODES.has(text)) return { record, status: "pending", message, outdated: false };
  const next = { ...record, pendingApply: null };
  saveQuietly(save, next);
  return { record: next, status: "dropped", message, outdated: STALE_APPLY_CODES.has(text) };
}

/**
 * Applies a plan once. A command the record already keeps is used unchanged (so every retry
 * sends the same operation id); otherwise `command` is saved first.
 */
export async function applyOnce<R extends ApplyState>(
  record: R,
  command: AiApplyCommand | null,
  save: SaveRecord<R>,
): Promise<ApplyOutcome<R>> {
  const kept = record.pendingApply ?? command;
  if (!kept) throw new Error("applyOnce needs a command");
  const saved = { ...record, pendingApply: kept };
  try {
    save(saved);
  } catch {
    return { record, status: "unsaved", message: APPLY_SAVE_FAILED_TEXT, outdated: false };
  }
  try {
    const receipt = (await readAiReceipt(kept.operationId)) ?? (await applyAiPlan(kept));
    return withReceipt(saved, receipt, save);
  } catch (failure) {
    return withFailure(saved, failure, save);
  }
}

/**
 * On reopening with a kept command: asks for its receipt before anything else, and sends
 * nothing when there is none yet.
 */
export async function confirmPendingApply<R extends ApplyState>(record: R, save: SaveRecord<R>): Promise<ApplyOutcome<R>> {
  const kept = record.pendingApply;
  if (!kept) throw new Error("confirmPendingApply needs a kept command");
  try {
    const receipt = await readAiReceipt(kept.operationId);
    if (receipt) return withReceipt(record, receipt, save);
    return { record, status: "pending", message: NO_RECEIPT_YET_TEXT, outdated: false };
  } catch (failure) {
    return withFailure(record, failure, save);
  }
}

export type UndoStatus =
  | "undone"
  /** The undo id is kept for a retry of the same undo. */
  | "pending"
  /** The application's results were used since: it cannot be undone. */
  | "conflict"
  | "unsaved"
  /** No receipt held, or it is undone already. */
  | "nothing";

export interface UndoOutcome<R extends ApplyState> {
  record: R;
  status: UndoStatus;
  message: string | null;
}

/** Undoes the held receipt once, under an undo id saved before the call. */
export async function undoOnce<R extends ApplyState>(
  record: R,
  save: SaveRecord<R>,
  newId: () => string = () => crypto.randomUUID(),
): Promise<UndoOutcome<R>> {
  const receipt = record.receipt;
  if (!receipt || receipt.undone) return { record, status: "nothing", message: null };
  const undoOperationId = record.undoOperationId ?? newId();
  const saved = { ...record, undoOperationId };
  try {
    save(saved);
  } catch {
    return { record, status: "unsaved", message: UNDO_SAVE_FAILED_TEXT };
  }
  try {
    await undoAiPlan(undoOperationId, receipt.operationId);
  } catch (failure) {
    if (asFailure(failure).text !== "AI_UNDO_CONFLICT") {
      return { record: saved, status: "pending", message: UNDO_UNCONFIRMED_TEXT };
    }
    const next = { ...saved, undoOperationId: null };
    saveQuietly(save, next);
    return { record: next, status: "conflict", message: UNDO_CONFLICT_TEXT };
  }
  const next = { ...saved, receipt: { ...receipt, undone: true } };
  saveQuietly(save, next);
  dispatchPageEvent("tavrin-lan-sync");
  return { record: next, status: "undone", message: UNDONE_TEXT };
}
