// Selecting the planner's steps so that a selection never leaves out a prerequisite: selecting
// a step selects every step it depends on, transitively; deselecting one deselects every
// selected step left depending on an unselected one.
import type { PlannerStep } from "../recovery";

export function withSelection(steps: readonly PlannerStep[], id: string, selected: boolean): PlannerStep[] {
  const chosen = new Map(steps.map((step) => [step.key, step.selected]));
  const byKey = new Map(steps.map((step) => [step.key, step]));
  const target = steps.find((step) => step.id === id);
  if (!target) return [...steps];
  if (selected) {
    const pending = [target.key];
    const seen = new Set<string>();
    while (pending.length > 0) {
      const key = pending.pop()!;
      if (seen.has(key)) continue;
      seen.add(key);
      chosen.set(key, true);
      pending.push(...(byKey.get(key)?.dependsOn ?? []).filter((dep) => byKey.has(dep)));
    }
  } else {
    chosen.set(target.key, false);
    let changed = true;
    while (changed) {
      changed = false;
      for (const step of steps) {
        if (chosen.get(step.key) && step.dependsOn.some((dep) => chosen.get(dep) === false)) {
          chosen.set(step.key, false);
          changed = true;
        }
      }
    }
  }
  return steps.map((step) => (chosen.get(step.key) === step.selected ? step : { ...step, selected: chosen.get(step.key)! }));
}
