// The search screen's client: the view catalogue and the view query, their answers read into
// typed views. Both commands only read.
import { invokeCommand } from "../core/commands";
import type { PresetView } from "../core/generated/commandTypes";
import { isPlainObject } from "../lib/json";
import type { NamedRef, ViewQuery } from "./model";

export interface SearchCatalog {
  presets: PresetView[];
  projects: NamedRef[];
  labels: NamedRef[];
}

export interface ResultRow {
  id: string;
  type: string;
  title: string;
  body: string;
  status: string;
  projectName: string | null;
  group: string;
}

export interface SearchResult {
  rows: ResultRow[];
  warnings: string[];
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function namedRefs(list: unknown[] | undefined): NamedRef[] {
  return (list ?? []).filter(isPlainObject).map((row) => ({ id: text(row.id), name: text(row.name) }));
}

function resultRow(value: unknown): ResultRow {
  const row = isPlainObject(value) ? value : {};
  return {
    id: text(row.id),
    type: text(row.type),
    title: text(row.title),
    body: text(row.body),
    status: text(row.status),
    projectName: typeof row.projectName === "string" && row.projectName !== "" ? row.projectName : null,
    // A group label is text or a copy of a row member such as a priority number.
    group: row.group === null || row.group === undefined ? "" : typeof row.group === "string" ? row.group : String(row.group),
  };
}

export async function readCatalog(): Promise<SearchCatalog> {
  const catalog = await invokeCommand("view_snapshot", {});
  return {
    presets: catalog?.presets ?? [],
    projects: namedRefs(catalog?.projects),
    labels: namedRefs(catalog?.labels),
  };
}

export async function runViewQuery(query: ViewQuery): Promise<SearchResult> {
  const result = await invokeCommand("view_query", { query });
  return { rows: (result?.rows ?? []).map(resultRow), warnings: result?.warnings ?? [] };
}
