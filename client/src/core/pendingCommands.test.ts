import { describe, expect, it } from "vitest";
import {
  PendingCommands,
  PROJECT_FORM_PENDING_TEXT,
  SAVING_TEXT,
  STRICT_PENDING_TEXT,
  newOperationStamp,
} from "./pendingCommands";
import { deferred } from "../test/fakeShell";
import { refusal } from "./failure";

const UNCONFIRMED = "未能确认操作结果，请重试；相同操作不会重复保存。";
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISO_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

interface Envelope {
  operationId: string;
  occurredAt: string;
  action: { title: string };
}

/** Drives a registry the way a screen does: key "t1", same intent = equal JSON of the action. */
function harness(registry: PendingCommands<Envelope>) {
  const sent: string[] = [];
  let clock = Date.parse("2026-01-05T08:00:00.000Z");
  const run = (title: string, outcome: () => Promise<unknown>) =>
    registry.execute(
      "t1",
      (kept) => JSON.stringify(kept.action) === JSON.stringify({ title }),
      () => {
        clock += 1000;
        return {
          operationId: crypto.randomUUID(),
          occurredAt: new Date(clock).toISOString(),
          action: { title },
        };
      },
      (envelope) => {
        sent.push(JSON.stringify(envelope));
        return outcome();
      },
    );
  return { sent, run };
}

const fail = (text: string) => () => Promise.reject(text);
const succeed = () => Promise.resolve("ok");

describe("PendingCommands", () => {
  it("makes stamps of a random v4 id and an ISO instant with milliseconds", () => {
    const stamp = newOperationStamp();
    expect(stamp.operationId).toMatch(UUID_V4);
    expect(stamp.occurredAt).toMatch(ISO_MS);
  });

  it("refuses a second send of a key while the first is in flight", async () => {
    const { sent, run } = harness(new PendingCommands());
    const gate = deferred();
    const first = run("a", () => gate.promise);
    await expect(run("a", succeed)).rejects.toMatchObject({ text: SAVING_TEXT });
    expect(sent).toHaveLength(1);
    gate.resolve("done");
    await expect(first).resolves.toMatchObject({ result: "done" });
  });

  it.each([
    { variant: "plain", strict: false },
    { variant: "strict", strict: true },
  ])("$variant: an unconfirmed failure resends the identical envelope", async ({ strict }) => {
    const { sent, run } = harness(new PendingCommands({ strict }));
    await expect(run("a", fail(UNCONFIRMED))).rejects.toBe(UNCONFIRMED);
    await run("a", succeed);
    expect(sent[1]).toBe(sent[0]);
  });

  it("plain: a changed intent after a failure gets a new id and a new time", async () => {
    const { sent, run } = harness(new PendingCommands());
    await expect(run("a", fail(UNCONFIRMED))).rejects.toBe(UNCONFIRMED);
    await run("b", succeed);
    const [first, second] = sent.map((text) => JSON.parse(text) as Envelope);
    expect(second.operationId).not.toBe(first.operationId);
    expect(second.operationId).toMatch(UUID_V4);
    expect(second.occurredAt).not.toBe(first.occurredAt);
  });

  it("forgets the envelope after a success", async () => {
    const { sent, run } = harness(new PendingCommands());
    await run("a", succeed);
    await run("a", succeed);
    expect(JSON.parse(sent[1]).operationId).not.toBe(JSON.parse(sent[0]).operationId);
  });

  // A definite refusal of the core drops the envelope in both variants; an unknown outcome keeps it.
  const outcomes = [
    { outcome: "the generic retry sentence", answer: fail(UNCONFIRMED), kept: true },
    { outcome: "no answer text", answer: () => Promise.reject(undefined), kept: true },
    { outcome: "a conflict code", answer: fail("STATE_CONFLICT"), kept: false },
    { outcome: "a conflict sentence", answer: fail("安排已发生变化，请刷新后重试。"), kept: false },
    { outcome: "a user sentence", answer: fail("USER: 请填写任务标题"), kept: false },
    { outcome: "a named refusal", answer: fail("请先到重复任务停止启用模板"), kept: false },
    { outcome: "a database refusal", answer: fail("CHECK constraint failed: records"), kept: false },
    { outcome: "a reused id", answer: fail("Operation reused with different content"), kept: false },
  ];
  it.each(outcomes.flatMap((row) => [false, true].map((strict) => ({ ...row, strict }))))(
    "strict $strict: after $outcome the envelope is kept: $kept",
    async ({ answer, kept, strict }) => {
      const registry = new PendingCommands<Envelope>({ strict });
      const { sent, run } = harness(registry);
      await run("a", answer).then(
        () => expect.unreachable(),
        () => {},
      );
      expect(registry.pending("t1") !== undefined).toBe(kept);
      await run("a", succeed);
      expect(sent[1] === sent[0]).toBe(kept);
    },
  );

  it("a refusal of the page keeps an earlier unconfirmed envelope and forgets a fresh one", async () => {
    const registry = new PendingCommands<Envelope>({ strict: true });
    const { sent, run } = harness(registry);
    const pageRefusal = () => Promise.reject(refusal("账号已变化"));
    await expect(run("a", pageRefusal)).rejects.toMatchObject({ text: "账号已变化" });
    expect(registry.pending("t1")).toBeUndefined();
    await expect(run("a", fail(UNCONFIRMED))).rejects.toBe(UNCONFIRMED);
    await expect(run("a", pageRefusal)).rejects.toMatchObject({ origin: "page" });
    await run("a", succeed);
    expect(sent[2]).toBe(sent[1]);
  });

  it.each([
    { flavour: "personal list", options: {}, text: STRICT_PENDING_TEXT },
    {
      flavour: "project form",
      options: { pendingText: PROJECT_FORM_PENDING_TEXT },
      text: PROJECT_FORM_PENDING_TEXT,
    },
  ])("strict ($flavour) refuses another intent while one is unconfirmed", async ({ options, text }) => {
    const { sent, run } = harness(new PendingCommands({ strict: true, ...options }));
    await expect(run("a", fail(UNCONFIRMED))).rejects.toBe(UNCONFIRMED);
    await expect(run("b", succeed)).rejects.toMatchObject({ text });
    expect(sent).toHaveLength(1);
  });
});
