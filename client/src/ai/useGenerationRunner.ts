// One generation at a time for a screen: starting one stops the one before, the screen's
// "generating" flag follows it, and its end is handed to the screen unless it was stopped.
import { useRef } from "preact/hooks";
import { cancelGeneration, type GenerationHooks, type GenerationOutcome } from "./generation";
import type { GenerationState } from "./recovery";

export interface GenerationRunner {
  start(run: (signal: AbortSignal) => Promise<GenerationOutcome>): Promise<void>;
  /** Stops waiting for the running generation (cancel, or the screen closing). */
  stop(): void;
  /** Stops waiting and cancels the kept run. */
  cancel(kept: GenerationState, hooks: GenerationHooks): Promise<void>;
}

export function useGenerationRunner(
  alive: { readonly current: boolean },
  setGenerating: (on: boolean) => void,
  settle: (outcome: GenerationOutcome) => void,
): GenerationRunner {
  const polling = useRef<AbortController | null>(null);
  const stop = () => {
    polling.current?.abort();
    polling.current = null;
  };
  return {
    async start(run) {
      polling.current?.abort();
      const controller = new AbortController();
      polling.current = controller;
      setGenerating(true);
      const outcome = await run(controller.signal);
      if (polling.current === controller) polling.current = null;
      if (!alive.current) return;
      if (outcome.kind !== "stopped") setGenerating(false);
      settle(outcome);
    },
    stop,
    async cancel(kept, hooks) {
      stop();
      const outcome = await cancelGeneration(kept, hooks);
      if (!alive.current) return;
      setGenerating(false);
      settle(outcome);
    },
  };
}
