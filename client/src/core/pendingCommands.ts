// Makes retries safe: an operation whose outcome is unknown keeps its envelope, so sending the
// same intent again repeats the identical operation id, which the core replays instead of
// applying twice.
import { isUnknownOutcome } from "./errors";
import { asFailure, refusal } from "./failure";

export const SAVING_TEXT = "正在保存，请稍候";
export const STRICT_PENDING_TEXT = "上次保存结果尚未确认，请先重试原内容";
export const PROJECT_FORM_PENDING_TEXT = "上次保存结果未确认，请先重试原内容";

export interface OperationStamp {
  operationId: string;
  occurredAt: string;
}

/** A fresh operation id (random version 4) and the current instant in ISO form with ms. */
export function newOperationStamp(): OperationStamp {
  return { operationId: crypto.randomUUID(), occurredAt: new Date().toISOString() };
}

export interface PendingOptions {
  /** Strict: a kept envelope of another intent is not replaced; the call fails with `pendingText`. */
  strict?: boolean;
  pendingText?: string;
}

/**
 * Keeps the envelope of a send whose outcome is unknown, so that the same intent resends it.
 * A definite refusal of the core drops it: the operation was not applied, and the next change
 * is a new operation. A refusal of the page sent nothing and leaves an earlier envelope kept.
 */
export class PendingCommands<E> {
  private readonly kept = new Map<string, E>();
  private readonly saving = new Set<string>();
  private readonly strict: boolean;
  private readonly pendingText: string;

  constructor(options: PendingOptions = {}) {
    this.strict = options.strict ?? false;
    this.pendingText = options.pendingText ?? STRICT_PENDING_TEXT;
  }

  /** The envelope kept for `key`, if its last send was not confirmed. */
  pending(key: string): E | undefined {
    return this.kept.get(key);
  }

  isSaving(key: string): boolean {
    return this.saving.has(key);
  }

  /** Forgets the kept envelope, for example when the screen drops its local state. */
  discard(key: string): void {
    this.kept.delete(key);
  }

  async execute<R>(
    key: string,
    isSame: (kept: E) => boolean,
    makeEnvelope: () => E,
    send: (envelope: E) => Promise<R>,
  ): Promise<{ envelope: E; result: R }> {
    if (this.saving.has(key)) throw refusal(SAVING_TEXT);
    let envelope = this.kept.get(key);
    if (envelope !== undefined && !isSame(envelope)) {
      if (this.strict) throw refusal(this.pendingText);
      envelope = undefined;
    }
    const fresh = envelope === undefined;
    if (envelope === undefined) {
      envelope = makeEnvelope();
      this.kept.set(key, envelope);
    }
    this.saving.add(key);
    try {
      const result = await send(envelope);
      this.kept.delete(key);
      return { envelope, result };
    } catch (failure) {
      const sentNothing = asFailure(failure).origin === "page";
      if (sentNothing ? fresh : !isUnknownOutcome(failure)) this.kept.delete(key);
      throw failure;
    } finally {
      this.saving.delete(key);
    }
  }
}
