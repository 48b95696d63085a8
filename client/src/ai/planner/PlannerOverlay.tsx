// The frame's planner overlay: the planner panel for the mode and project a screen asked for.
import type { AiPlannerProps } from "../../frame/screens";
import type { GenerationMode } from "../types";
import { PlannerPanel } from "./PlannerPanel";

const MODES: readonly GenerationMode[] = ["clarify", "decompose", "resume"];

export function PlannerOverlay({ request, onClose, onApplied, onOpenTask }: AiPlannerProps) {
  const mode = MODES.find((known) => known === request.mode) ?? "clarify";
  return (
    <PlannerPanel
      key={`${mode}:${request.projectId ?? ""}`}
      mode={mode}
      projectId={request.projectId}
      onClose={onClose}
      onApplied={onApplied}
      onOpenTask={onOpenTask}
    />
  );
}
