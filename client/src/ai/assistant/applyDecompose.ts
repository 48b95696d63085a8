// Applying the assistant's "decompose" command exactly once. The kept command must still match
// one built afresh from the record; it is saved before any call; the account and workspace are
// checked before and after each call; the core is asked for a receipt first and the command is
// sent only when there is none; and a receipt is taken only when it belongs to the command.
import { applyAiPlan, readAiReceipt, type AiApplyCommand, type AiApplyReceipt } from "../../core/ai";
import { dispatchPageEvent } from "../../core/events";
import { asFailure } from "../../core/failure";
import { APPLY_SAVE_FAILED_TEXT } from "../messages";
import type { AssistantRecord } from "../recovery";
import {
  APPLY_BOUND_TEXT,
  buildAssistantCommand,
  CREATED_TEXT,
  MAX_PROJECT_TASKS,
  PREVIEW_MISMATCH_TEXT,
  RECEIPT_MISMATCH_TEXT,
  receiptMatches,
  sameCommand,
  SCOPE_CHANGED_TEXT,
  UNCONFIRMED_SUFFIX,
  UNDONE_BEFORE_TEXT,
} from "./command";

export interface DecomposeApplyDeps {
  /** The scope key of the account and workspace now. */
  scopeKey(): Promise<string>;
  /** Writes the record; throws when the storage refuses it. */
  save(record: AssistantRecord): void;
  newId(): string;
  /** The project's live tasks now. */
  liveTasks: number;
}

export interface DecomposeApplyOutcome {
  record: AssistantRecord;
  applied: boolean;
  message: string;
}

class Stop extends Error {}

export async function applyDecompose(record: AssistantRecord, deps: DecomposeApplyDeps): Promise<DecomposeApplyOutcome> {
  const refuse = (message: string, kept = record): DecomposeApplyOutcome => ({ record: kept, applied: false, message });
  // A receipt held means this request's tasks exist: a second press must not make them again.
  if (record.receipt && !record.pending) {
    return { record, applied: true, message: record.receipt.undone ? UNDONE_BEFORE_TEXT : CREATED_TEXT };
  }
  if (deps.liveTasks > MAX_PROJECT_TASKS) return refuse(APPLY_BOUND_TEXT);
  const fresh = buildAssistantCommand({ ...record, pending: null }, deps.newId);
  if ("error" in fresh) return refuse(record.pending ? PREVIEW_MISMATCH_TEXT : fresh.error);
  const command: AiApplyCommand = record.pending ?? fresh.command;
  if (!sameCommand(command, fresh.command)) return refuse(PREVIEW_MISMATCH_TEXT);

  const saved: AssistantRecord = { ...record, pending: command };
  try {
    deps.save(saved);
  } catch {
    return refuse(APPLY_SAVE_FAILED_TEXT);
  }
  const inScope = async () => {
    let now: string | null = null;
    try {
      now = await deps.scopeKey();
    } catch {
      // An account that cannot be read counts as changed: nothing more is sent.
    }
    if (now !== record.scopeKey) throw new Stop(SCOPE_CHANGED_TEXT);
  };
  let receipt: AiApplyReceipt | null;
  try {
    await inScope();
    receipt = await readAiReceipt(command.operationId);
    await inScope();
    if (receipt === null) {
      receipt = await applyAiPlan(command);
      await inScope();
    }
  } catch (failure) {
    if (failure instanceof Stop) return refuse(failure.message, saved);
    const text = asFailure(failure).text ?? "AI_APPLY_UNCONFIRMED";
    return refuse(text + UNCONFIRMED_SUFFIX, saved);
  }
  if (!receiptMatches(receipt, command)) return refuse(RECEIPT_MISMATCH_TEXT, saved);
  const next: AssistantRecord = { ...saved, pending: null, receipt };
  try {
    deps.save(next);
  } catch {
    // The core holds the receipt: the next try asks for it again.
  }
  dispatchPageEvent("tavrin-lan-sync");
  return { record: next, applied: true, message: receipt.undone ? UNDONE_BEFORE_TEXT : CREATED_TEXT };
}
