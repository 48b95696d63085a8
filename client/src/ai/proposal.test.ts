import { describe, expect, it } from "vitest";
import { checkProposal, isReadyTask } from "./proposal";
import type { AiContext, AiContextTask } from "./types";
import { aiContext, contextTask, proposal, PROJECT_ID } from "../test/aiContext";

const READY = "11111111-1111-4111-8111-111111111111";
const DONE = "22222222-2222-4222-8222-222222222222";
const RECORD = "33333333-3333-4333-8333-333333333333";

type Proposal = Record<string, unknown>;
type Step = Record<string, unknown>;

function withSteps(change: (steps: Step[]) => void): Proposal {
  const p = proposal();
  change(p.tasks as Step[]);
  return p;
}

function stepChange(index: number, change: Partial<Step>): Proposal {
  return withSteps((steps) => Object.assign(steps[index], change));
}

const context: AiContext = aiContext({
  project: { id: PROJECT_ID, name: "搬家", outcome: "", version: 3, planVersion: 7 },
  tasks: [contextTask(READY, { dependencies: [DONE], version: 2 }), contextTask(DONE, { status: "completed" })],
  recovery: { version: 4 },
  recentRecords: [{ id: RECORD, version: 1 }],
});

const ref = (kind: string, id: string, version: number) => ({ kind, id, version });

describe("checkProposal", () => {
  it.each<[string, Proposal, string | null]>([
    ["the base proposal", proposal(), null],
    ["an extra key", proposal({ extra: 1 }), "AI_INVALID_PROPOSAL"],
    ["a missing key", (({ nextAction: _n, ...rest }) => rest)(proposal()), "AI_INVALID_PROPOSAL"],
    ["not an object", [] as unknown as Proposal, "AI_INVALID_PROPOSAL"],
    ["summary empty", proposal({ summary: "" }), "AI_INVALID_PROPOSAL"],
    ["summary blank", proposal({ summary: " \u3000" }), "AI_INVALID_PROPOSAL"],
    ["summary of 1001 units", proposal({ summary: "a".repeat(1001) }), "AI_INVALID_PROPOSAL"],
    ["summary of 1000 units", proposal({ summary: "好".repeat(1000) }), null],
    ["summary of 500 surrogate pairs and one unit", proposal({ summary: "😀".repeat(500) + "a" }), "AI_INVALID_PROPOSAL"],
    ["project name of 121", proposal({ projectName: "a".repeat(121) }), "AI_INVALID_PROPOSAL"],
    ["next action not a text", proposal({ nextAction: null }), "AI_INVALID_PROPOSAL"],
    ["six assumptions", proposal({ assumptions: ["a", "b", "c", "d", "e", "f"] }), "AI_INVALID_PROPOSAL"],
    ["a blank assumption", proposal({ assumptions: [" "] }), "AI_INVALID_PROPOSAL"],
    ["question empty", proposal({ question: "" }), "AI_INVALID_PROPOSAL"],
    ["nine steps", withSteps((s) => s.push(...Array.from({ length: 7 }, (_, i) => ({ ...s[0], key: `s${i + 3}` })))), "AI_INVALID_PROPOSAL"],
    ["eight steps", withSteps((s) => s.push(...Array.from({ length: 6 }, (_, i) => ({ ...s[0], key: `s${i + 3}` })))), null],
    ["step key s0", stepChange(0, { key: "s0" }), "AI_INVALID_TASK"],
    ["step key s100", stepChange(0, { key: "s100" }), "AI_INVALID_TASK"],
    ["step key s01", stepChange(0, { key: "s01" }), "AI_INVALID_TASK"],
    ["step key s99", withSteps((s) => ((s[0].key = "s99"), (s[1].dependsOn = ["s99"]))), null],
    ["estimate 481", stepChange(0, { estimatedMinutes: 481 }), "AI_INVALID_TASK"],
    ["estimate 2.5", stepChange(0, { estimatedMinutes: 2.5 }), "AI_INVALID_TASK"],
    ["estimate 480", stepChange(0, { estimatedMinutes: 480 }), null],
    ["deadline 2025-02-30", stepChange(0, { deadline: "2025-02-30" }), "AI_INVALID_TASK"],
    ["deadline 2025-2-3", stepChange(0, { deadline: "2025-2-3" }), "AI_INVALID_TASK"],
    ["deadline null and notes empty", stepChange(0, { deadline: null, notes: "" }), null],
    ["deadline 2024-02-29", stepChange(0, { deadline: "2024-02-29" }), null],
    ["a step with an extra key", stepChange(0, { selected: true }), "AI_INVALID_TASK"],
    ["a blank title", stepChange(1, { title: "  " }), "AI_INVALID_TASK"],
    ["nine prerequisites", stepChange(1, { dependsOn: Array(9).fill("s1") }), "AI_INVALID_TASK"],
    ["two steps s1", stepChange(1, { key: "s1", dependsOn: [] }), "AI_DUPLICATE_STEP"],
    ["s1 and s2 depending on each other", stepChange(0, { dependsOn: ["s2"] }), "AI_DEPENDENCY_CYCLE"],
    ["s1 depending on itself", stepChange(0, { dependsOn: ["s1"] }), "AI_DEPENDENCY_CYCLE"],
    ["s2 depending on s9", stepChange(1, { dependsOn: ["s9"] }), "AI_UNKNOWN_DEPENDENCY"],
    ["s2 depending on s1 twice", stepChange(1, { dependsOn: ["s1", "s1"] }), "AI_DUPLICATE_DEPENDENCY"],
    ["a blank reward condition", proposal({ reward: { title: "奶茶", condition: " " } }), "AI_INVALID_REWARD"],
    ["a reward with an extra key", proposal({ reward: { title: "奶茶", condition: "做完", when: 1 } }), "AI_INVALID_REWARD"],
    ["a reward", proposal({ reward: { title: "奶茶", condition: "做完" } }), null],
    ["suggestion abc", proposal({ suggestedTaskId: "abc" }), "AI_UNKNOWN_SUGGESTION"],
    ["suggestion of no task", proposal({ suggestedTaskId: RECORD }), "AI_UNREADY_SUGGESTION"],
    ["suggestion of a completed task", proposal({ suggestedTaskId: DONE }), "AI_UNREADY_SUGGESTION"],
    ["suggestion of a ready task", proposal({ suggestedTaskId: READY }), null],
    ["a reference of kind note", proposal({ references: [ref("note", READY, 2)] }), "AI_INVALID_REFERENCE"],
    ["a task reference of another version", proposal({ references: [ref("task", READY, 1)] }), "AI_INVALID_REFERENCE"],
    ["a record reference of another version", proposal({ references: [ref("record", RECORD, 2)] }), "AI_INVALID_REFERENCE"],
    ["one kind and id twice", proposal({ references: [ref("task", READY, 2), ref("task", READY, 2)] }), "AI_INVALID_REFERENCE"],
    ["references null", proposal({ references: null }), "AI_INVALID_REFERENCE"],
    [
      "current references of each kind",
      proposal({ references: [ref("task", READY, 2), ref("record", RECORD, 1), ref("recovery", PROJECT_ID, 4)] }),
      null,
    ],
    ["no question, no steps, no suggestion", proposal({ tasks: [] }), "AI_EMPTY_PROPOSAL"],
    ["only a question", proposal({ tasks: [], question: "预算多少？" }), null],
    // The first failing rule decides.
    ["a bad step and a bad reward", proposal({ tasks: [{ key: "s0" }], reward: 1 }), "AI_INVALID_TASK"],
  ])("%s", (_name, candidate, code) => {
    expect(checkProposal(candidate, context, null)).toBe(code);
  });

  it("judges a suggestion against the available minutes", () => {
    const timed = aiContext({ tasks: [contextTask(READY, { estimatedMinutes: 30 })] });
    const suggesting = proposal({ suggestedTaskId: READY });
    expect(checkProposal(suggesting, timed, 30)).toBeNull();
    expect(checkProposal(suggesting, timed, 20)).toBe("AI_UNREADY_SUGGESTION");
  });

  it("refuses a recovery reference when the context has no recovery card", () => {
    const bare = aiContext({ project: context.project });
    expect(checkProposal(proposal({ references: [ref("recovery", PROJECT_ID, 0)] }), bare, null)).toBe(
      "AI_INVALID_REFERENCE",
    );
  });
});

describe("isReadyTask", () => {
  const T = READY;
  const P = DONE;
  const ready = (
    task: Partial<AiContextTask> = {},
    predecessor: Partial<AiContextTask> | null = {},
    more: { minutes?: number | null; extra?: AiContextTask[]; candidates?: string[] } = {},
  ): boolean => {
    const subject = contextTask(T, { dependencies: [P], plannedStart: "2026-01-05", estimatedMinutes: 30, ...task });
    const tasks = [subject, ...(predecessor ? [contextTask(P, { status: "completed", ...predecessor })] : []), ...(more.extra ?? [])];
    const ctx = aiContext({ tasks, ...(more.candidates ? { personal: { candidateTaskIds: more.candidates } } : {}) });
    return isReadyTask(subject, ctx, more.minutes ?? null);
  };

  it.each<[string, () => boolean, boolean]>([
    ["as given", () => ready(), true],
    ["in progress", () => ready({ status: "in_progress" }), true],
    ["blocked", () => ready({ status: "blocked" }), false],
    ["waiting", () => ready({ status: "waiting" }), false],
    ["completed", () => ready({ status: "completed" }), false],
    ["with a child", () => ready({}, {}, { extra: [contextTask("c", { parentId: T })] }), false],
    ["its predecessor todo", () => ready({}, { status: "todo" }), false],
    ["its predecessor not in the context", () => ready({}, null), false],
    ["planned to start the next day", () => ready({ plannedStart: "2026-01-06" }), false],
    ["executed the next day", () => ready({ executionDate: "2026-01-06" }), false],
    ["executed the day before", () => ready({ executionDate: "2026-01-04" }), true],
    ["20 minutes available", () => ready({}, {}, { minutes: 20 }), false],
    ["30 minutes available", () => ready({}, {}, { minutes: 30 }), true],
    ["no estimate with 30 minutes available", () => ready({ estimatedMinutes: null }, {}, { minutes: 30 }), false],
    ["no estimate, time unlimited", () => ready({ estimatedMinutes: null }), true],
    ["candidates without it", () => ready({}, {}, { candidates: [P] }), false],
    ["candidates with it", () => ready({}, {}, { candidates: [T] }), true],
  ])("%s", (_name, answer, expected) => {
    expect(answer()).toBe(expected);
  });
});
