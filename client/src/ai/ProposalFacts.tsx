// What a checked proposal says, shown as text: its summary, anything the screen adds, the
// assumptions, the open question and the next action.
import type { ComponentChildren } from "preact";
import type { Proposal } from "./types";

export function ProposalFacts({ proposal, children }: { proposal: Proposal; children?: ComponentChildren }) {
  return (
    <section class="planner-section planner-proposal" aria-label="建议">
      <p class="planner-summary">{proposal.summary}</p>
      {children}
      {proposal.assumptions.length > 0 ? (
        <ul class="planner-assumptions" aria-label="假设">
          {proposal.assumptions.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      ) : null}
      {proposal.question !== null ? <p class="planner-question">{`需要补充：${proposal.question}`}</p> : null}
      {proposal.nextAction.trim() !== "" ? <p class="planner-next">{`下一步：${proposal.nextAction}`}</p> : null}
    </section>
  );
}
