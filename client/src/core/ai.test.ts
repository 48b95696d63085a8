import { describe, expect, it } from "vitest";
import { aiRequest, AiRequestError, type AiServiceRequest } from "./ai";
import { installFakeShell } from "../test/fakeShell";

const RUN_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

async function failureOf(promise: Promise<unknown>): Promise<AiRequestError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(AiRequestError);
    return error as AiRequestError;
  }
  throw new Error("the request did not fail");
}

describe("aiRequest", () => {
  it("sends each of the four requests through the gateway command", async () => {
    const shell = installFakeShell().always("ai_gateway_request", { ok: { status: 200, body: { id: "r" } } });
    const sent: [AiServiceRequest, unknown][] = [
      [{ kind: "status" }, { method: "GET", path: "/v1/ai/status", body: null }],
      [{ kind: "generate", request: { id: RUN_ID } }, { method: "POST", path: "/v1/ai/runs", body: { id: RUN_ID } }],
      [{ kind: "poll", runId: "a/b?" }, { method: "GET", path: "/v1/ai/runs/a%2Fb%3F", body: null }],
      [{ kind: "cancel", runId: RUN_ID }, { method: "POST", path: `/v1/ai/runs/${RUN_ID}/cancel`, body: {} }],
    ];
    for (const [request] of sent) expect(await aiRequest(request)).toEqual({ id: "r" });
    expect(shell.callsOf("ai_gateway_request").map((call) => call.args)).toEqual(
      sent.map(([, request]) => ({ request })),
    );
  });

  it.each([
    [{ status: 429, body: {} }, 429, "AI_REQUEST_FAILED", "规划服务暂时不可用，输入与草稿已保留。"],
    [{ status: 401, body: { error: "UNAUTHORIZED" } }, 401, "UNAUTHORIZED", "登录已失效，请重新登录账号。"],
    [{ status: 503, body: { error: { code: "AI_DISABLED", message: "维护中" } } }, 503, "AI_DISABLED", "维护中"],
    [{ status: 503, body: { error: { code: "AI_DISABLED" } } }, 503, "AI_DISABLED", "当前服务尚未启用 AI。你的输入与草稿会保留。"],
    [{ status: 409, body: { code: "AI_INPUT_CONFLICT" } }, 409, "AI_INPUT_CONFLICT", "此生成请求已有不同内容，请先查看上次结果。"],
    [{ status: 404, body: { code: "X", message: "没有" } }, 404, "X", "没有"],
    // Members that are not texts are skipped.
    [{ status: 500, body: { error: { code: 7, message: 8 }, code: "RATE_LIMITED" } }, 500, "RATE_LIMITED", "请求较多，请稍后重试。"],
    [{ status: 302, body: "<html>" }, 302, "AI_REQUEST_FAILED", "规划服务暂时不可用，输入与草稿已保留。"],
    [{ status: "x" }, null, "AI_REQUEST_FAILED", "规划服务响应不完整，请重试查询。"],
    [null, null, "AI_REQUEST_FAILED", "规划服务响应不完整，请重试查询。"],
  ])("a non-2xx or incomplete answer %j fails with its status, code and message", async (answer, status, code, message) => {
    installFakeShell().script("ai_gateway_request", { ok: answer });
    const error = await failureOf(aiRequest({ kind: "status" }));
    expect({ status: error.status, code: error.code, message: error.message, sendFailed: error.sendFailed }).toEqual({
      status,
      code,
      message,
      sendFailed: false,
    });
  });

  it("passes a 2xx body of any shape", async () => {
    installFakeShell().script("ai_gateway_request", { ok: { status: 204, body: null } });
    expect(await aiRequest({ kind: "status" })).toBeNull();
  });

  it("keeps the text of a rejected command as a failure of the send itself", async () => {
    installFakeShell().script("ai_gateway_request", { fail: "无法确认 AI 请求结果，请检查网络后恢复。" });
    const error = await failureOf(aiRequest({ kind: "poll", runId: RUN_ID }));
    expect(error.message).toBe("无法确认 AI 请求结果，请检查网络后恢复。");
    expect(error.sendFailed).toBe(true);
    expect(error.status).toBeNull();
  });

  it("fails at once outside the desktop shell", async () => {
    const error = await failureOf(aiRequest({ kind: "status" }));
    expect(error.message).toBe("请在 Tavrin 桌面或 Android 应用中使用规划助手。");
  });
});
