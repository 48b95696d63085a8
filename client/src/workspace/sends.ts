// The workspace view's sends: one kept envelope per action type, so a send of unknown outcome
// followed by the same action repeats its operation id (the core replays it), while another
// action of the same type replaces the kept one. Every send waits for the day's preparation and
// fails with its text when it failed; the zone confirmation only waits for one under way, since
// a failed preparation may be what it mends.
import { invokeCommand } from "../core/commands";
import type { ProductivityAction, ProductivityCommand } from "../core/generated/commandTypes";
import { PendingCommands } from "../core/pendingCommands";
import { dayPrepared, preparationSettled } from "../core/prepareDay";
import { defaultDeps, isoInstant, type ClientDeps } from "../core/planning";
import { canonicalJson } from "../lib/text";

export type { ProductivityAction, ProductivityCommand } from "../core/generated/commandTypes";
export type ActionOf<T extends ProductivityAction["type"]> = Extract<ProductivityAction, { type: T }>;

export class WorkspaceSends {
  private readonly registry = new PendingCommands<ProductivityCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  isSaving(type: ProductivityAction["type"]): boolean {
    return this.registry.isSaving(type);
  }

  /** Sends one action; answers the command that went out. */
  async send(action: ProductivityAction): Promise<ProductivityCommand> {
    const text = canonicalJson(action);
    const { envelope } = await this.registry.execute(
      action.type,
      (kept) => canonicalJson(kept.action) === text,
      () => ({ operationId: this.deps.newId(), occurredAt: isoInstant(this.deps.now()), action }),
      async (command) => {
        if (action.type === "zone") await preparationSettled();
        else await dayPrepared();
        return invokeCommand("productivity_command", { command });
      },
    );
    return envelope;
  }
}

/** The sends of the page's workspace views: an unconfirmed send outlives the view that made it. */
export const workspaceSends = new WorkspaceSends();
