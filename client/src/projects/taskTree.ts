// A project's tasks as a tree by their parent links: siblings in rank order, then by creation
// time as text, and each node's leaf counts. The same arrangement serves the rows of
// `project_tasks` and the tasks of the workspace snapshot.
import type { ProjectTaskRow } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { compareText } from "../lib/text";

export const TREE_DUPLICATE_TEXT = "任务层级重复";
export const TREE_MISSING_PARENT_TEXT = "任务父节点缺失";
export const TREE_CYCLE_TEXT = "任务层级存在循环";

/** What the arrangement reads of one task. */
export interface TreeFields {
  id: string;
  parentId: string | null;
  rank: number;
  createdAt: string;
  status: string;
}

export interface TreeNode<T> {
  item: T;
  id: string;
  depth: number;
  hasChildren: boolean;
  children: TreeNode<T>[];
  /** Leaves below (or this leaf itself) that count toward progress: all but cancelled ones. */
  total: number;
  /** Of those, the completed ones. */
  done: number;
}

/** The top-level nodes in order; fails on a repeated id, a missing parent or a cycle. */
export function arrangeTree<T>(items: readonly T[], fieldsOf: (item: T) => TreeFields): TreeNode<T>[] {
  const fields = items.map(fieldsOf);
  const byId = new Map<string, number>();
  fields.forEach((f, index) => {
    if (byId.has(f.id)) throw refusal(TREE_DUPLICATE_TEXT);
    byId.set(f.id, index);
  });
  const childrenOf = new Map<string | null, number[]>();
  fields.forEach((f, index) => {
    if (f.parentId !== null && !byId.has(f.parentId)) throw refusal(TREE_MISSING_PARENT_TEXT);
    const siblings = childrenOf.get(f.parentId) ?? [];
    siblings.push(index);
    childrenOf.set(f.parentId, siblings);
  });
  const order = (a: number, b: number) =>
    fields[a].rank - fields[b].rank || compareText(fields[a].createdAt, fields[b].createdAt);

  let placed = 0;
  const build = (index: number, depth: number): TreeNode<T> => {
    placed += 1;
    const f = fields[index];
    const children = (childrenOf.get(f.id) ?? []).sort(order).map((child) => build(child, depth + 1));
    const leaf = children.length === 0;
    const total = leaf ? (f.status === "cancelled" ? 0 : 1) : children.reduce((sum, c) => sum + c.total, 0);
    const done = leaf ? (f.status === "completed" ? 1 : 0) : children.reduce((sum, c) => sum + c.done, 0);
    return { item: items[index], id: f.id, depth, hasChildren: !leaf, children, total, done };
  };
  const roots = (childrenOf.get(null) ?? []).sort(order).map((index) => build(index, 0));
  // Every task below a root has been reached; the rest hang on each other in a loop.
  if (placed !== items.length) throw refusal(TREE_CYCLE_TEXT);
  return roots;
}

/** The nodes of a tree in display order: each node, then its children. */
export function flattenTree<T>(roots: readonly TreeNode<T>[]): TreeNode<T>[] {
  const out: TreeNode<T>[] = [];
  const visit = (node: TreeNode<T>) => {
    out.push(node);
    node.children.forEach(visit);
  };
  roots.forEach(visit);
  return out;
}

/** The tree of the rows of `project_tasks`. */
export function projectTaskTree(rows: readonly ProjectTaskRow[]): TreeNode<ProjectTaskRow>[] {
  return arrangeTree(rows, (row) => ({
    id: row.taskId,
    parentId: row.parentTaskId,
    rank: row.taskRank,
    createdAt: row.createdAt,
    status: row.status,
  }));
}
