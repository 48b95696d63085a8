import { describe, expect, it } from "vitest";
import {
  assistantRecoveryKey,
  assistantWithGeneration,
  freshAssistantRecord,
  freshPlannerRecord,
  loadAssistantRecord,
  loadPlannerRecord,
  plannerRecoveryKey,
  saveAssistantRecord,
  savePlannerRecord,
  type AssistantRecord,
} from "./recovery";
import { buildGenerationRequest } from "./generation";
import { aiContext, proposal, PROJECT_ID } from "../test/aiContext";

const BASE = "https://127.0.0.1:8443";
const SCOPE = JSON.stringify([BASE, "u1"]);
const newId = () => "99999999-9999-4999-8999-999999999999";

describe("recovery keys", () => {
  it("names the planner record by account, mode and project, else source, else capture", () => {
    const scope = { baseUrl: BASE, userId: "u1", mode: "clarify" as const, projectId: null, sourceId: null };
    expect(plannerRecoveryKey(scope)).toBe("tavrin-ai-planner-v1:https%3A%2F%2F127.0.0.1%3A8443:u1:clarify:capture");
    expect(plannerRecoveryKey({ ...scope, sourceId: "c1" })).toMatch(/:clarify:c1$/);
    expect(plannerRecoveryKey({ ...scope, mode: "decompose", projectId: PROJECT_ID, sourceId: "c1" })).toMatch(
      new RegExp(`:decompose:${PROJECT_ID}$`),
    );
  });

  it("names the assistant record by the scope key, the project or the loose tasks, and the mode", () => {
    expect(assistantRecoveryKey(SCOPE, null, "next")).toBe(
      "tavrin-personal-agent-v1:%5B%22https%3A%2F%2F127.0.0.1%3A8443%22%2C%22u1%22%5D:todos:next",
    );
    expect(assistantRecoveryKey(SCOPE, PROJECT_ID, "decompose")).toMatch(new RegExp(`:${PROJECT_ID}:decompose$`));
  });
});

describe("the planner record", () => {
  const KEY = "tavrin-ai-planner-v1:k";
  const fresh = () => freshPlannerRecord({ mode: "clarify", context: aiContext() }, newId, "想法");

  it("reads back what was saved", () => {
    const record = { ...fresh(), availableMinutes: 30, projectName: "书桌" };
    savePlannerRecord(KEY, record, localStorage);
    expect(loadPlannerRecord(KEY, fresh, localStorage)).toEqual(record);
  });

  it.each([
    ["schema 2", JSON.stringify({ ...fresh(), schema: 2 })],
    ["not JSON", "{"],
    ["a member of the wrong type", JSON.stringify({ ...fresh(), tasks: {} })],
  ])("replaces a stored record of another shape (%s) by a fresh one", (_name, text) => {
    localStorage.setItem(KEY, text);
    expect(loadPlannerRecord(KEY, fresh, localStorage)).toEqual(fresh());
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(fresh());
  });

  it("starts afresh without writing when nothing is stored", () => {
    expect(loadPlannerRecord(KEY, fresh, localStorage).input).toBe("想法");
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe("the assistant record", () => {
  const KEY = assistantRecoveryKey(SCOPE, null, "decompose");

  it.each([
    ["schema 2", JSON.stringify({ ...freshAssistantRecord(SCOPE, null, "decompose"), schema: 2 })],
    ["not JSON", "not json"],
    ["another mode", JSON.stringify({ ...freshAssistantRecord(SCOPE, null, "decompose"), mode: "clarify" })],
  ])("reports a stored record of another shape (%s) and leaves its text untouched", (_name, text) => {
    localStorage.setItem(KEY, text);
    expect(loadAssistantRecord(KEY, localStorage)).toEqual({
      kind: "unreadable",
      message: "保存的个人草稿格式无法读取，原记录未覆盖。请使用原高级助手或保留副本后重新开始。",
    });
    expect(localStorage.getItem(KEY)).toBe(text);
  });

  it("copies a record with a request to its history before a new generation replaces it", () => {
    const request = (id: string) => buildGenerationRequest({ mode: "decompose", input: "搬家", constraints: "", context: aiContext() }, id);
    const first: AssistantRecord = { ...freshAssistantRecord(SCOPE, null, "decompose"), input: "搬家", request: request("r1") };
    saveAssistantRecord(KEY, first, localStorage);
    const firstText = localStorage.getItem(KEY);
    // A save of the same request, an answer kept, copies nothing.
    saveAssistantRecord(KEY, { ...first, run: { id: "r1", status: "running" } }, localStorage);
    expect(localStorage.getItem(KEY + ":history:r1")).toBeNull();
    const kept = localStorage.getItem(KEY);

    const second = { ...first, request: request("r2"), run: null };
    saveAssistantRecord(KEY, second, localStorage);
    expect(localStorage.getItem(KEY + ":history:r1")).toBe(kept);
    expect(kept).not.toBe(firstText);
    expect(loadAssistantRecord(KEY, localStorage)).toEqual({ kind: "found", record: second });
  });

  it("takes a new proposal's steps with new ids, selected", () => {
    const steps = proposal().tasks as Record<string, unknown>[];
    steps[0].notes = "先拍照";
    steps[0].deadline = "2026-01-09";
    const run = { id: "r1", status: "ready", proposal: { ...proposal(), tasks: steps } };
    const record = assistantWithGeneration(
      freshAssistantRecord(SCOPE, null, "decompose"),
      { request: null, run, newProposal: true, clearSteps: false },
      newId,
    );
    expect(record.tasks).toEqual([
      { id: newId(), key: "s1", title: "清空桌面", notes: "先拍照", deadline: "2026-01-09", selected: true },
      { id: newId(), key: "s2", title: "分类文件", notes: "", deadline: null, selected: true },
    ]);
  });
});
