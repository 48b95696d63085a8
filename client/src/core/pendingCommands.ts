// Makes retries safe: an operation that was sent but not confirmed keeps its envelope, so
// sending the same intent again repeats the identical operation id, which the core replays
// instead of applying twice.
import { isRejectedFailure } from "./errors";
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
  /**
   * Strict: a kept envelope of another intent is not replaced (the call fails with
   * `pendingText`), and a rejected failure drops the kept envelope.
   */
  strict?: boolean;
  pendingText?: string;
  /**
   * Whole failure texts that also count as refusals for a strict registry, besides the
   * prefixes of `isRejectedFailure`: a command answering its conflict as a fixed sentence
   * refuses the operation just as definitely.
   */
  rejectedTexts?: readonly string[];
  /**
   * For a strict registry whose commands answer every refusal as a plain sentence: the only
   * failure texts that leave the outcome unknown. Any other text drops the kept envelope; a
   * failure without a text keeps it, since nothing says the operation was refused.
   */
  unconfirmedTexts?: readonly string[];
}

export class PendingCommands<E> {
  private readonly kept = new Map<string, E>();
  private readonly saving = new Set<string>();
  private readonly strict: boolean;
  private readonly pendingText: string;
  private readonly rejectedTexts: readonly string[];
  private readonly unconfirmedTexts: readonly string[] | undefined;

  constructor(options: PendingOptions = {}) {
    this.strict = options.strict ?? false;
    this.pendingText = options.pendingText ?? STRICT_PENDING_TEXT;
    this.rejectedTexts = options.rejectedTexts ?? [];
    this.unconfirmedTexts = options.unconfirmedTexts;
  }

  private isRefusal(failure: unknown): boolean {
    if (this.unconfirmedTexts !== undefined) {
      const text = asFailure(failure).text;
      return text !== null && !this.unconfirmedTexts.includes(text);
    }
    if (isRejectedFailure(failure)) return true;
    const text = asFailure(failure).text;
    return text !== null && this.rejectedTexts.includes(text);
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
      if (this.strict && this.isRefusal(failure)) this.kept.delete(key);
      throw failure;
    } finally {
      this.saving.delete(key);
    }
  }
}
