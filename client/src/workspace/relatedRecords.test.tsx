import { describe, expect, it } from "vitest";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { byText, flush, mount } from "../test/render";
import { deferred, installFakeShell } from "../test/fakeShell";
import { dispatchPageEvent } from "../core/events";
import { RelatedRecords } from "./RelatedRecords";

function content(extra: Record<string, unknown[]> = {}) {
  return { captures: [], records: [], tasks: [], contexts: [], events: [], resolutions: [], ...extra };
}

const link = (targetId: string) => ({ targetType: "task", targetId });
const record = (id: string, title: string, body: string, targets: string[]) => ({
  id,
  title,
  body,
  recordType: "note",
  weeklyReview: false,
  version: 0,
  sourceCaptureId: null,
  updatedAt: "2025-03-10T00:00:00Z",
  links: targets.map(link),
});
const taskRow = (id: string, sourceCaptureId: string | null) => ({ id, title: id, projectId: null, status: "todo", version: 0, sourceCaptureId, leaf: 1 });

const panel = (root: ParentNode) => root.querySelector(".related-records")!;
const summaries = (root: ParentNode) => [...panel(root).querySelectorAll("summary")].map((el) => el.textContent);

async function show(answer: unknown, taskId = "T") {
  const shell = installFakeShell();
  shell.always("content_snapshot", { ok: answer });
  const mounted = mount(<RelatedRecords targetType="task" targetId={taskId} />);
  await flush();
  return { shell, ...mounted };
}

describe("related records of a task", () => {
  it("reads before the first answer, then says when nothing is linked", async () => {
    const answer = deferred();
    const shell = installFakeShell();
    shell.always("content_snapshot", () => answer.promise);
    const { container } = mount(<RelatedRecords targetType="task" targetId="T" />);
    await flush();
    expect(panel(container).textContent).toContain("正在读取…");
    await act(async () => answer.resolve(content({ tasks: [taskRow("T", null)], records: [record("R3", "别处", "", ["U"])] })));
    await flush();
    expect(summaries(container)).toEqual(["关联记录"]);
    expect(panel(container).textContent).toContain("暂无关联记录。");
  });

  it.each([
    ["its raw text preformatted", [{ id: "C", rawText: "  买牛奶\n问房东 " }], "  买牛奶\n问房东 "],
    ["nothing when the capture is gone", [], ""],
  ])("shows the source capture: %s", async (_name, captures, shown) => {
    const { container } = await show(content({ tasks: [taskRow("T", "C")], captures }));
    expect(summaries(container)).toEqual(["来源原文", "关联记录"]);
    expect(panel(container).querySelector("pre.related-source")!.textContent).toBe(shown);
  });

  it("lists the records linked to the task in snapshot order, titles bold and bodies as text", async () => {
    const records = [
      record("R1", "", "第一\n第二", ["T"]),
      record("R3", "别的任务", "", ["U"]),
      record("R2", "<i>会议纪要</i>", "<b>要点</b>", ["U", "T"]),
    ];
    const { container } = await show(content({ tasks: [taskRow("T", null)], records }));
    const entries = [...panel(container).querySelectorAll("li")];
    expect(entries.map((li) => li.querySelector("strong")!.textContent)).toEqual(["无标题记录", "<i>会议纪要</i>"]);
    expect(entries.map((li) => li.querySelector("pre")!.textContent)).toEqual(["第一\n第二", "<b>要点</b>"]);
    expect(panel(container).querySelector("b, i")).toBeNull();
  });

  it("shows a failed read as an alert that a later sync read does not remove", async () => {
    const shell = installFakeShell();
    shell.script("content_snapshot", { fail: "读取失败，请重试；本机内容仍保留。" }, { ok: content() });
    const { container } = mount(<RelatedRecords targetType="task" targetId="T" />);
    await flush();
    expect(panel(container).querySelector("[role=alert]")!.textContent).toBe("读取失败，请重试；本机内容仍保留。");
    expect(panel(container).textContent).not.toContain("正在读取…");
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await flush();
    expect(panel(container).querySelector("[role=alert]")).not.toBeNull();
    expect(panel(container).textContent).toContain("暂无关联记录。");
  });

  it("drops a late answer for the previous target and re-reads after a sync event", async () => {
    const late = deferred();
    const shell = installFakeShell();
    const linked = content({ records: [record("R1", "给甲", "", ["A"]), record("R2", "给乙", "", ["B"])] });
    shell.script("content_snapshot", () => late.promise, { ok: content() }, { ok: linked });
    let retarget = (_id: string) => {};
    function Host() {
      const [id, setId] = useState("A");
      retarget = setId;
      return <RelatedRecords targetType="task" targetId={id} />;
    }
    const { container } = mount(<Host />);
    await flush();
    await act(async () => retarget("B"));
    await flush();
    await act(async () => late.resolve(linked));
    await flush();
    expect(byText(container, "给甲", "strong")).toBeUndefined();
    expect(panel(container).textContent).toContain("暂无关联记录。");
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await flush();
    expect(byText(container, "给乙", "strong")).toBeDefined();
    expect(byText(container, "给甲", "strong")).toBeUndefined();
  });
});
