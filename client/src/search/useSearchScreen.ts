// The search screen's state: the catalogue, the query in the form, the last result, the busy
// flag, the alert, the advanced panel and the row in the full-text dialog. Only the newest
// request's answer is kept: every run and the screen's leaving raise the request counter.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import { useScreenFlags } from "../core/busy";
import { errorText } from "../core/errors";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { defaultCondition, newSearchQuery, type ViewCondition, type ViewQuery } from "./model";
import { readCatalog, runViewQuery, type ResultRow, type SearchCatalog, type SearchResult } from "./searchClient";

export interface SearchState {
  catalog: SearchCatalog | null;
  query: ViewQuery;
  result: SearchResult | null;
  busy: boolean;
  error: string | null;
  advancedOpen: boolean;
  detail: ResultRow | null;
}

/** One edit of the query's conditions, addressed by group and condition index. */
export type GroupEdit =
  | { type: "addGroup" }
  | { type: "addCondition"; group: number }
  | { type: "setCondition"; group: number; index: number; condition: ViewCondition }
  | { type: "removeCondition"; group: number; index: number };

type SearchAction =
  | { type: "catalog"; catalog: SearchCatalog }
  | { type: "query"; query: ViewQuery }
  | { type: "change"; change: Partial<ViewQuery> }
  | { type: "groups"; edit: GroupEdit }
  | { type: "running" }
  | { type: "result"; result: SearchResult }
  | { type: "refreshed"; catalog: SearchCatalog; result: SearchResult }
  | { type: "error"; text: string | null }
  | { type: "idle" }
  | { type: "advanced"; open: boolean }
  | { type: "detail"; row: ResultRow | null };

export function editGroups(groups: ViewCondition[][], edit: GroupEdit): ViewCondition[][] {
  switch (edit.type) {
    case "addGroup":
      return [...groups, [defaultCondition()]];
    case "addCondition":
      return groups.map((group, at) => (at === edit.group ? [...group, defaultCondition()] : group));
    case "setCondition":
      return groups.map((group, at) =>
        at === edit.group ? group.map((condition, index) => (index === edit.index ? edit.condition : condition)) : group,
      );
    case "removeCondition":
      // A group left without a condition goes too.
      return groups
        .map((group, at) => (at === edit.group ? group.filter((_, index) => index !== edit.index) : group))
        .filter((group) => group.length > 0);
  }
}

export function searchReducer(state: SearchState, action: SearchAction): SearchState {
  switch (action.type) {
    case "catalog":
      return { ...state, catalog: action.catalog };
    case "query":
      return { ...state, query: action.query };
    case "change": {
      const query = { ...state.query, ...action.change };
      // Conditions only apply to tasks: any other type drops them for good.
      if (query.entityType !== "task") query.groups = [];
      return { ...state, query };
    }
    case "groups":
      return { ...state, query: { ...state.query, groups: editGroups(state.query.groups, action.edit) } };
    case "running":
      return { ...state, busy: true, error: null };
    case "result":
      return { ...state, result: action.result, busy: false, advancedOpen: false };
    case "refreshed":
      return { ...state, catalog: action.catalog, result: action.result };
    case "error":
      return { ...state, error: action.text };
    case "idle":
      return { ...state, busy: false };
    case "advanced":
      return { ...state, advancedOpen: action.open };
    case "detail":
      return { ...state, detail: action.row };
  }
}

function initialState(): SearchState {
  return {
    catalog: null,
    query: newSearchQuery(),
    result: null,
    busy: false,
    error: null,
    advancedOpen: false,
    detail: null,
  };
}

export function useSearchScreen() {
  const [state, dispatch] = useReducer(searchReducer, undefined, initialState);
  const latest = useRef(state);
  latest.current = state;
  const requests = useRef(0);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
      requests.current += 1;
    },
    [],
  );

  const loadCatalog = useCallback(() => {
    dispatch({ type: "error", text: null });
    readCatalog().then(
      (catalog) => {
        if (alive.current) dispatch({ type: "catalog", catalog });
      },
      (failure) => {
        if (alive.current) dispatch({ type: "error", text: errorText(failure) });
      },
    );
  }, []);
  useEffect(loadCatalog, [loadCatalog]);

  const run = useCallback(async (query: ViewQuery) => {
    requests.current += 1;
    const request = requests.current;
    dispatch({ type: "running" });
    try {
      const result = await runViewQuery(query);
      if (request === requests.current) dispatch({ type: "result", result });
    } catch (failure) {
      if (request !== requests.current) return;
      dispatch({ type: "error", text: errorText(failure) });
      dispatch({ type: "idle" });
    }
  }, []);

  const readBoth = useCallback(async () => {
    const catalog = await readCatalog();
    const result = await runViewQuery(latest.current.query);
    return { catalog, result };
  }, []);
  const applyBoth = useCallback((both: { catalog: SearchCatalog; result: SearchResult }) => {
    dispatch({ type: "refreshed", ...both });
  }, []);
  useLiveRefresh(readBoth, applyBoth, state.busy, JSON.stringify(state.query));
  useScreenFlags({ screenBusy: state.busy });

  const load = (query: ViewQuery) => {
    dispatch({ type: "query", query });
    void run(query);
  };

  return {
    state,
    reloadCatalog: loadCatalog,
    submit: () => void run(latest.current.query),
    newSearch: () => load(newSearchQuery()),
    loadPreset: (query: ViewQuery) => load(structuredClone(query)),
    change: (change: Partial<ViewQuery>) => dispatch({ type: "change", change }),
    editGroups: (edit: GroupEdit) => dispatch({ type: "groups", edit }),
    setAdvanced: (open: boolean) => dispatch({ type: "advanced", open }),
    showDetail: (row: ResultRow | null) => dispatch({ type: "detail", row }),
  };
}

export type SearchModel = ReturnType<typeof useSearchScreen>;
