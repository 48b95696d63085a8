import { describe, expect, it } from "vitest";
import {
  conflictSentence,
  errorText,
  isDefiniteRefusal,
  isUnknownOutcome,
  personalListErrorText,
} from "./errors";
import { refusal } from "./failure";

describe("error texts", () => {
  it.each([
    { value: new Error("x"), general: "x", personal: "x" },
    { value: "USER: 请填写任务标题", general: "USER: 请填写任务标题", personal: "请填写任务标题" },
    { value: "USER:请填写任务标题", general: "USER:请填写任务标题", personal: "请填写任务标题" },
    { value: "STATE_CONFLICT", general: "STATE_CONFLICT", personal: "任务已发生变化，请重新读取后再操作。" },
    { value: "STATE_CONFLICT: stale", general: "STATE_CONFLICT: stale", personal: "stale" },
    { value: "AI_STALE_PROJECT", general: "AI_STALE_PROJECT", personal: "工作空间已变化，请重新读取。" },
    { value: "AI_STALE_PROJECT: x", general: "AI_STALE_PROJECT: x", personal: "AI_STALE_PROJECT: x" },
    { value: 42, general: "暂时无法完成操作，请重试。", personal: "暂时无法读取，请重试。" },
    { value: null, general: "暂时无法完成操作，请重试。", personal: "暂时无法读取，请重试。" },
  ])("$value", ({ value, general, personal }) => {
    expect(errorText(value)).toBe(general);
    expect(personalListErrorText(value)).toBe(personal);
  });

  it("turns a conflict code or a command's conflict sentence into the screen's sentence", () => {
    const sentence = "任务或习惯安排已更新，请重新读取后再调整。";
    expect(conflictSentence("安排已发生变化，请刷新后重试。", sentence)).toBe(sentence);
    expect(conflictSentence("STATE_CONFLICT", sentence)).toBe(sentence);
    expect(conflictSentence("保存失败：STATE_CONFLICT: plan", sentence)).toBe(sentence);
    expect(conflictSentence("USER:请填写标题", sentence)).toBe("USER:请填写标题");
  });

  it.each([
    { value: "未能确认操作结果，请重试；相同操作不会重复保存。", unknown: true, definite: false },
    { value: "未能确认保存结果，请重试；同一操作不会重复提交。", unknown: true, definite: false },
    { value: "AI_APPLY_UNCONFIRMED", unknown: true, definite: false },
    { value: 42, unknown: true, definite: false },
    { value: "STATE_CONFLICT: plan", unknown: false, definite: true },
    { value: "安排已发生变化，请刷新后重试。", unknown: false, definite: true },
    { value: "USER:请填写标题", unknown: false, definite: true },
    { value: "CHECK constraint failed: records", unknown: false, definite: true },
    { value: refusal("请填写标题或正文"), unknown: false, definite: false },
  ])("$value: unknown outcome $unknown, definite refusal $definite", ({ value, unknown, definite }) => {
    expect(isUnknownOutcome(value)).toBe(unknown);
    expect(isDefiniteRefusal(value)).toBe(definite);
  });
});
