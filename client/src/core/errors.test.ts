import { describe, expect, it } from "vitest";
import {
  conflictSentence,
  errorText,
  failureClass,
  personalListErrorText,
} from "./errors";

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

  it("turns any text mentioning STATE_CONFLICT into the screen's sentence", () => {
    const sentence = "任务或习惯安排已更新，请重新读取后再调整。";
    expect(conflictSentence("STATE_CONFLICT", sentence)).toBe(sentence);
    expect(conflictSentence("保存失败：STATE_CONFLICT: plan", sentence)).toBe(sentence);
    expect(conflictSentence("USER:请填写标题", sentence)).toBe("USER:请填写标题");
  });

  it.each([
    ["STATE_CONFLICT", "rejected"],
    ["STATE_CONFLICT: plan", "rejected"],
    ["USER:请填写标题", "rejected"],
    ["Operation reused with different content", "rejected"],
    ["An operation identifier cannot be reused for different content", "unconfirmed"],
    ["未能确认操作结果，请重试；相同操作不会重复保存。", "unconfirmed"],
    [new Error("USER:x"), "rejected"],
    [42, "unconfirmed"],
  ])("classifies %j as %s", (value, expected) => {
    expect(failureClass(value)).toBe(expected);
  });
});
