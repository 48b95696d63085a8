import { describe, expect, it, vi } from "vitest";
import { PersonalTaskClient } from "../personal/personalClient";
import { newPanelClients } from "../tasks/panels/savers";
import { ProjectTaskPanel } from "../tasks/panels/TaskPanels";
import { detailsRecord } from "../test/taskDetails";
import { byLabel, flush, mount } from "../test/render";
import { sentActions, task, typeInto, workShell, workspace } from "../test/workspace";

const TASK = "3f0c8a52-1c1e-4d7e-9a51-0b1f2b6f7c01";

describe("the properties block of a task panel", () => {
  it("shows the task's priority, times, labels and waiting texts, and P2 sends the edit with every other property", async () => {
    const stored = task(TASK, {
      title: "买菜",
      notes: "两斤",
      version: 3,
      priority: 4,
      plan: { kind: "date", date: "2026-01-08" },
      deadline: { kind: "instant", atUtc: "2026-01-09T10:00:00Z", displayTimezone: "Europe/Paris" },
      labels: ["L"],
      waitingFor: "老王",
      waitingNote: "回信",
    });
    const holder = {
      work: workspace({
        tasks: [stored],
        labels: [
          { id: "L", name: "家", version: 1 },
          { id: "M", name: "工作", version: 1 },
        ],
      }),
    };
    const shell = workShell(holder);
    shell.always("task_details", { ok: detailsRecord({ taskId: TASK, version: 3 }) });
    const { container } = mount(
      <ProjectTaskPanel taskId={TASK} onClose={vi.fn()} onSaved={vi.fn()} clients={newPanelClients()} personal={new PersonalTaskClient()} />,
    );
    await flush(30);
    const block = byLabel(container, "属性")!;
    expect(block.querySelector("summary")!.textContent).toBe("P4 · 计划 2026-01-08 · 真实截止 2026-01-09 18:00 · #家 · 等待 老王：回信");
    const field = (label: string) => byLabel(block, label) as HTMLInputElement;
    expect(field("优先级").value).toBe("4");
    expect(field("计划方式").value).toBe("date");
    expect(field("计划日期").value).toBe("2026-01-08");
    expect(field("真实截止方式").value).toBe("instant");
    expect(field("真实截止时刻").value).toBe("2026-01-09T18:00");
    expect(field("跟进方式").value).toBe("none");
    expect([...block.querySelectorAll<HTMLInputElement>("input[type=checkbox]")].map((box) => box.checked)).toEqual([true, false]);
    expect(field("等待对象").value).toBe("老王");
    expect(field("等待说明").value).toBe("回信");

    holder.work = workspace({ ...holder.work, tasks: [{ ...stored, priority: 2, version: 4 }] });
    await typeInto(field("优先级"), "2", "change");
    await flush(30);
    expect(sentActions(shell)).toEqual([
      {
        type: "task",
        id: TASK,
        expectedVersion: 3,
        title: "买菜",
        notes: "两斤",
        projectId: null,
        plan: { kind: "date", date: "2026-01-08" },
        deadline: { kind: "instant", atUtc: "2026-01-09T10:00:00Z", displayTimezone: "Europe/Paris" },
        followUp: null,
        priority: 2,
        waitingFor: "老王",
        waitingNote: "回信",
        labels: ["L"],
      },
    ]);
    expect(shell.callsOf("task_details").length).toBeGreaterThanOrEqual(2);
  });
});
