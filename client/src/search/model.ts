// The search form's fixed parts: the empty query, the default condition of each field, the
// operators and value kinds a field allows, the display names, and how result rows are
// gathered under headings.
import type { ViewCondition, ViewQuery } from "../core/generated/commandTypes";

export type { ViewCondition, ViewQuery };

/** A group holds at most this many conditions, a query at most this many groups. */
export const MAX_CONDITIONS = 12;
export const MAX_GROUPS = 3;
/** How much of a body a result row shows, in UTF-16 units. */
export const BODY_PREVIEW_UNITS = 180;
export const UNTITLED_TEXT = "无标题记录";

export function newSearchQuery(): ViewQuery {
  return {
    text: "",
    entityType: "all",
    projectId: null,
    status: null,
    includeArchived: false,
    groups: [],
    sort: "title",
    groupBy: "type",
  };
}

const DATE_FIELDS = ["plan", "deadline", "followUp"];
export const FLAG_FIELDS = ["nextAction", "independent", "projectActive", "unblocked"];
/** The operators that take no value. */
const VALUELESS_OPS = ["empty", "present", "due", "thisWeek"];

export function defaultCondition(field = "status"): ViewCondition {
  const op = DATE_FIELDS.includes(field) ? "present" : "eq";
  let value = "";
  if (field === "status") value = "todo";
  else if (field === "priority") value = "4";
  else if (field === "estimate") value = "15";
  else if (FLAG_FIELDS.includes(field)) value = "true";
  return { field, op, value };
}

export const ENTITY_TYPE_NAMES: Record<string, string> = {
  all: "全部",
  task: "任务",
  project: "项目",
  record: "记录",
  habit: "习惯",
};

export const STATUS_NAMES: Record<string, string> = {
  todo: "待办",
  in_progress: "进行中",
  waiting: "等待",
  blocked: "阻塞",
  completed: "已完成",
  cancelled: "已取消",
  active: "活跃",
  paused: "暂停",
  draft: "草稿",
};

/** The statuses a condition on a task's status can ask for. */
export const TASK_STATUSES = ["todo", "in_progress", "waiting", "blocked", "completed", "cancelled"];

export const FIELD_NAMES: Record<string, string> = {
  project: "项目",
  status: "任务状态",
  label: "标签",
  priority: "优先级",
  estimate: "预计分钟",
  plan: "计划日期",
  deadline: "截止日期",
  followUp: "跟进日期",
  nextAction: "主下一步",
  independent: "独立任务",
  projectActive: "项目活跃",
  unblocked: "未阻塞",
};

export const OPERATOR_NAMES: Record<string, string> = {
  eq: "等于",
  lte: "不晚于 / 不超过",
  gte: "不早于 / 不少于",
  empty: "未设置",
  present: "已设置",
  due: "今天或更早",
  thisWeek: "本周（周一至周日）",
};

export const SORT_NAMES: Record<string, string> = {
  title: "标题",
  priority: "优先级",
  plan: "计划日期",
  deadline: "截止日期",
  followUp: "跟进日期",
  created: "创建时间",
};

export const GROUPING_NAMES: Record<string, string> = {
  none: "不分组",
  project: "项目",
  status: "状态",
  priority: "优先级",
  type: "类型",
};

export function operatorsFor(field: string): string[] {
  if (DATE_FIELDS.includes(field)) return Object.keys(OPERATOR_NAMES);
  if (field === "estimate") return ["eq", "lte", "gte"];
  if (field === "priority") return ["eq", "lte"];
  return ["eq"];
}

export const takesValue = (op: string): boolean => !VALUELESS_OPS.includes(op);

/** A new operator for a condition: the operators without a value clear it. */
export function withOperator(condition: ViewCondition, op: string): ViewCondition {
  return { ...condition, op, value: takesValue(op) ? condition.value : "" };
}

export type ValueInput =
  | { kind: "choice"; choices: { value: string; name: string }[] }
  | { kind: "number" }
  | { kind: "date" };

/** How the value of a field is entered; the choice lists of projects and labels come from the catalogue. */
export function valueInput(
  field: string,
  catalog: { projects: NamedRef[]; labels: NamedRef[] },
): ValueInput {
  if (field === "estimate") return { kind: "number" };
  if (DATE_FIELDS.includes(field)) return { kind: "date" };
  const refs = (rows: NamedRef[]) => rows.map((row) => ({ value: row.id, name: row.name }));
  if (field === "project") return { kind: "choice", choices: refs(catalog.projects) };
  if (field === "label") return { kind: "choice", choices: refs(catalog.labels) };
  if (field === "priority") return { kind: "choice", choices: ["1", "2", "3", "4"].map((value) => ({ value, name: `P${value}` })) };
  if (FLAG_FIELDS.includes(field)) return { kind: "choice", choices: [{ value: "true", name: "是" }, { value: "false", name: "否" }] };
  return { kind: "choice", choices: TASK_STATUSES.map((value) => ({ value, name: STATUS_NAMES[value] })) };
}

export interface NamedRef {
  id: string;
  name: string;
}

/** True when the query narrows or orders anything beyond a fresh search. */
export function filtersSet(query: ViewQuery): boolean {
  return (
    query.entityType !== "all" ||
    query.projectId !== null ||
    query.status !== null ||
    query.includeArchived ||
    query.groups.length > 0 ||
    query.sort !== "title" ||
    query.groupBy !== "type"
  );
}

/** A row's group label for its heading: a status name, else a type name, else as it is. */
export function groupHeading(group: string): string {
  return STATUS_NAMES[group] ?? ENTITY_TYPE_NAMES[group] ?? group;
}

/** Rows gathered under their group labels, the headings in the order of their first row. */
export function gatherByGroup<T extends { group: string }>(rows: readonly T[]): { group: string; rows: T[] }[] {
  const groups = new Map<string, T[]>();
  for (const row of rows) {
    const list = groups.get(row.group);
    if (list === undefined) groups.set(row.group, [row]);
    else list.push(row);
  }
  return [...groups].map(([group, list]) => ({ group, rows: list }));
}
