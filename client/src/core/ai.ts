// The AI client: the four requests to the AI planning service, passed through the core's
// gateway command, and the three commands that apply an accepted plan exactly once, read its
// receipt and undo it. The gateway hands back the service's status and body unchanged; a status
// outside 2xx is turned here into an `AiRequestError` with the service's code and message.
import { desktopBridge } from "./bridge";
import { invokeCommand } from "./commands";
import { asFailure, Failure } from "./failure";
import type { AiApplyCommand, AiApplyReceipt, AiRequest } from "./generated/commandTypes";
import { isPlainObject } from "../lib/json";

export type { AiApplyCommand, AiApplyReceipt, AiTask } from "./generated/commandTypes";

/** The four requests of the planning service. */
export type AiServiceRequest =
  | { kind: "status" }
  | { kind: "generate"; request: unknown }
  | { kind: "poll"; runId: string }
  | { kind: "cancel"; runId: string };

export const AI_OUTSIDE_SHELL_TEXT = "请在 Tavrin 桌面或 Android 应用中使用规划助手。";
export const AI_INCOMPLETE_ANSWER_TEXT = "规划服务响应不完整，请重试查询。";
export const AI_SERVICE_FALLBACK_TEXT = "规划服务暂时不可用，输入与草稿已保留。";
export const AI_REQUEST_FAILED = "AI_REQUEST_FAILED";

/** The sentence for each code the service answers, when it sends no message of its own. */
export const AI_SERVICE_CODE_TEXTS: Readonly<Record<string, string>> = {
  UNAUTHORIZED: "登录已失效，请重新登录账号。",
  AI_NOT_CONFIGURED: "当前服务尚未配置 AI。你的输入与草稿会保留。",
  AI_DISABLED: "当前服务尚未启用 AI。你的输入与草稿会保留。",
  AI_RUN_NOT_FOUND: "未找到上次生成，可使用同一请求重试。",
  AI_INPUT_CONFLICT: "此生成请求已有不同内容，请先查看上次结果。",
  RATE_LIMITED: "请求较多，请稍后重试。",
};

/**
 * A request that did not yield a 2xx body. `status` is the service's status, or null when no
 * status came back; `sendFailed` is set when the gateway command itself failed, so nothing is
 * known of what the service did. The message is the failure's text.
 */
export class AiRequestError extends Failure {
  readonly status: number | null;
  readonly code: string;
  readonly sendFailed: boolean;

  constructor(status: number | null, code: string, message: string, sendFailed = false) {
    super(sendFailed ? "core" : "page", message);
    this.name = "AiRequestError";
    this.status = status;
    this.code = code;
    this.sendFailed = sendFailed;
  }
}

/** The method, path and body the gateway is asked for. */
export function gatewayRequestOf(request: AiServiceRequest): AiRequest {
  switch (request.kind) {
    case "status":
      return { method: "GET", path: "/v1/ai/status", body: null };
    case "generate":
      return { method: "POST", path: "/v1/ai/runs", body: request.request };
    case "poll":
      return { method: "GET", path: "/v1/ai/runs/" + encodeURIComponent(request.runId), body: null };
    case "cancel":
      return { method: "POST", path: "/v1/ai/runs/" + request.runId + "/cancel", body: {} };
  }
}

function textMember(value: unknown, key: string): string | undefined {
  if (!isPlainObject(value)) return undefined;
  const member = value[key];
  return typeof member === "string" ? member : undefined;
}

/** The error of a non-2xx answer: code and message from the body, members that are no text skipped. */
export function serviceError(status: number, body: unknown): AiRequestError {
  const error = isPlainObject(body) ? body.error : undefined;
  const code =
    (typeof error === "string" ? error : undefined) ??
    textMember(error, "code") ??
    textMember(body, "code") ??
    AI_REQUEST_FAILED;
  const message =
    textMember(error, "message") ??
    textMember(body, "message") ??
    AI_SERVICE_CODE_TEXTS[code] ??
    AI_SERVICE_FALLBACK_TEXT;
  return new AiRequestError(status, code, message);
}

/**
 * Sends one request to the planning service. Resolves with the body of a 2xx answer; rejects
 * with an `AiRequestError` otherwise, at once outside the desktop shell.
 */
export async function aiRequest(request: AiServiceRequest): Promise<unknown> {
  if (!desktopBridge()) throw new AiRequestError(null, AI_REQUEST_FAILED, AI_OUTSIDE_SHELL_TEXT);
  let answer: unknown;
  try {
    answer = await invokeCommand("ai_gateway_request", { request: gatewayRequestOf(request) });
  } catch (failure) {
    const text = asFailure(failure).text ?? AI_SERVICE_FALLBACK_TEXT;
    throw new AiRequestError(null, AI_REQUEST_FAILED, text, true);
  }
  if (!isPlainObject(answer) || typeof answer.status !== "number") {
    throw new AiRequestError(null, AI_REQUEST_FAILED, AI_INCOMPLETE_ANSWER_TEXT);
  }
  if (answer.status < 200 || answer.status > 299) throw serviceError(answer.status, answer.body);
  return answer.body;
}

/** The stored receipt of an application, or null when none was applied under that id. */
export async function readAiReceipt(operationId: string): Promise<AiApplyReceipt | null> {
  const receipt = await invokeCommand("ai_receipt", { operationId });
  return receipt ?? null;
}

/** Applies an accepted plan; a repeated command answers the stored receipt. */
export function applyAiPlan(command: AiApplyCommand): Promise<AiApplyReceipt> {
  return invokeCommand("ai_apply", { command });
}

/** Takes an application back under the undo's own operation id. */
export async function undoAiPlan(operationId: string, applyOperationId: string): Promise<void> {
  await invokeCommand("ai_undo", { operationId, applyOperationId });
}
