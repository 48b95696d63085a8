// The day screen: the capture field, the suggestions, the day list in its three parts of the day
// and the error line. Every read waits for the shared day preparation and then lists the day.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { DayScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { isCalendarDate } from "../lib/dayClock";
import { isDesktopShell } from "../core/bridge";
import { conflictSentence, errorText } from "../core/errors";
import { browserTimeZone } from "../core/prepareDay";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { startFocusForTask } from "../focus/storage";
import {
  arrangedItems,
  planChangeFor,
  planMove,
  PlanSaver,
  withPlacements,
  type DayHabit,
  type Move,
  type Placement,
} from "./arrangement";
import { CaptureController, CompletionController } from "./controllers";
import { readDayScreen, type DayScreenData } from "./dayData";
import { DayList } from "./DayList";
import { RowMenu } from "./RowMenu";
import { SuggestionList } from "./SuggestionList";
import { defaultDeps, type ClientDeps, type HabitPlanChange, type PlanChange, type PlanItemView } from "../core/planning";
import { buildSuggestions, SuggestionAcceptor, workspaceZone, type Suggestion } from "./suggestions";
import "./day.css";

export const PLAN_CONFLICT_TEXT = "任务或习惯安排已更新，请重新读取后再调整。";
export const COMPLETION_ANIMATION_MS = 600;

export interface DayScreenOwnProps extends DayScreenProps {
  /** The day's habits that are not checked in yet; they join the arrangement. */
  habits?: DayHabit[];
  /** Clock and identifiers of the controllers; tests pass their own. */
  deps?: ClientDeps;
}

/** Tracks sends by key: a repeated call while one is under way does not count twice. */
function useSends() {
  const [, setTick] = useState(0);
  const sends = useRef(new Map<string, Promise<unknown>>());
  const run = useCallback(<T,>(key: string, start: () => Promise<T>): Promise<T> => {
    const already = sends.current.has(key);
    const promise = start();
    if (!already) {
      sends.current.set(key, promise);
      setTick((n) => n + 1);
      const done = () => {
        if (sends.current.get(key) !== promise) return;
        sends.current.delete(key);
        setTick((n) => n + 1);
      };
      promise.then(done, done);
    }
    return promise;
  }, []);
  const busy = (prefix: string) => [...sends.current.keys()].some((key) => key.startsWith(prefix));
  return { run, busy };
}

const NO_HABITS: DayHabit[] = [];

export function DayScreen(props: DayScreenOwnProps) {
  const deps = props.deps ?? defaultDeps;
  const habits = props.habits ?? NO_HABITS;
  const controllers = useRef<{
    capture: CaptureController;
    completion: CompletionController;
    plan: PlanSaver;
    accept: SuggestionAcceptor;
  } | null>(null);
  if (controllers.current === null) {
    controllers.current = {
      capture: new CaptureController(deps),
      completion: new CompletionController(deps),
      plan: new PlanSaver(deps),
      accept: new SuggestionAcceptor(deps),
    };
  }
  const ctl = controllers.current;
  const { run, busy } = useSends();

  // A capture onto another day shows that day until the frame hands a new date.
  const [shownDate, setShownDate] = useState<string | null>(null);
  useEffect(() => setShownDate(null), [props.chosenDate, props.today, props.searchCounter]);
  const date = shownDate ?? props.chosenDate ?? props.today;
  const isToday = date === props.today;

  const [data, setData] = useState<DayScreenData>({
    rows: [],
    listError: null,
    prepareError: null,
    snapshot: null,
    snapshotError: null,
  });
  const [loading, setLoading] = useState(true);
  const [captureText, setCaptureText] = useState("");
  const [captureError, setCaptureError] = useState<string | null>(null);
  const [errorLine, setErrorLine] = useState<string | null>(null);
  const [planError, setPlanError] = useState<string | null>(null);
  const [planKept, setPlanKept] = useState(false);
  const [placements, setPlacements] = useState<Map<string, Placement>>(new Map());
  const [suggestionError, setSuggestionError] = useState<string | null>(null);
  const [animating, setAnimating] = useState<ReadonlySet<string>>(new Set());
  const [menu, setMenu] = useState<{ row: PlanItemView; x: number; y: number } | null>(null);
  const [focusKey, setFocusKey] = useState<string | null>(null);

  const sequence = useRef(0);
  const alive = useRef(true);
  const dateRef = useRef(date);
  dateRef.current = date;
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const apply = useCallback((next: DayScreenData) => {
    setData(next);
    setPlacements(new Map());
    setLoading(false);
  }, []);

  /** Reads the day; a newer read voids the older ones. */
  const load = useCallback((target: string) => {
    sequence.current += 1;
    const mine = sequence.current;
    setLoading(true);
    void readDayScreen(target).then((next) => {
      if (alive.current && mine === sequence.current) apply(next);
    });
  }, [apply]);

  useEffect(() => load(date), [date, load]);
  useWindowFocus(() => load(dateRef.current));

  const capturing = busy("capture");
  const completing = busy("completion:");
  const planSaving = busy("plan");
  const accepting = busy("accept:");
  const dayBusy = loading || capturing || completing || planSaving || planKept || accepting;

  useLiveRefresh(
    () => {
      sequence.current += 1;
      const mine = sequence.current;
      return readDayScreen(dateRef.current).then((next) => (mine === sequence.current ? next : null));
    },
    (next) => {
      if (next) apply(next);
    },
    dayBusy || props.externalBusy,
    date,
  );

  const onBusy = props.onBusy;
  useEffect(() => {
    onBusy({ planSave: planSaving, screenBusy: accepting, dayBusy });
  }, [onBusy, planSaving, accepting, dayBusy]);
  useEffect(() => () => onBusy({ planSave: false, screenBusy: false, dayBusy: false }), [onBusy]);

  const zoneOfWorkspace = data.snapshot?.settings?.[0]?.timeZone;
  const onTimeZone = props.onTimeZone;
  useEffect(() => {
    if (typeof zoneOfWorkspace === "string" && zoneOfWorkspace !== "") onTimeZone(zoneOfWorkspace);
  }, [zoneOfWorkspace, onTimeZone]);

  const rows = data.rows;
  const items = useMemo(() => withPlacements(arrangedItems(rows, habits), placements), [rows, habits, placements]);
  const suggestions = useMemo<Suggestion[]>(
    () => (data.snapshot ? buildSuggestions(data.snapshot, date, rows, workspaceZone(data.snapshot, browserTimeZone())) : []),
    [data.snapshot, date, rows],
  );

  const capture = () => {
    setCaptureError(null);
    run("capture", () => ctl.capture.capture(captureText, shownDate ?? props.chosenDate)).then(
      (row) => {
        if (!alive.current) return;
        setCaptureText("");
        props.onChanged();
        if (row.executionDate !== dateRef.current && isCalendarDate(row.executionDate)) {
          setShownDate(row.executionDate);
          props.onShowDay(row.executionDate);
        } else {
          load(dateRef.current);
        }
      },
      (failure) => {
        if (alive.current) setCaptureError(errorText(failure));
      },
    );
  };

  const toggle = (row: PlanItemView) => {
    setErrorLine(null);
    run(`completion:${row.taskId}`, () => ctl.completion.toggle(row)).then(
      (answered) => {
        if (!alive.current) return;
        props.onChanged();
        setData((previous) => ({
          ...previous,
          rows: previous.rows.map((shown) => (shown.planId === answered.planId ? answered : shown)),
        }));
        if (answered.status !== "completed") {
          load(dateRef.current);
          return;
        }
        setAnimating((previous) => new Set(previous).add(answered.planId));
        setTimeout(() => {
          if (!alive.current) return;
          setAnimating((previous) => {
            const next = new Set(previous);
            next.delete(answered.planId);
            return next;
          });
          load(dateRef.current);
        }, COMPLETION_ANIMATION_MS);
      },
      (failure) => {
        if (alive.current) setErrorLine(errorText(failure));
      },
    );
  };

  const afterPlanSave = (target: string, save: Promise<unknown>, previous: Map<string, Placement>) => {
    save.then(
      () => {
        if (!alive.current) return;
        setPlanError(null);
        setPlanKept(false);
        props.onChanged();
        load(target);
      },
      (failure) => {
        if (!alive.current) return;
        const kept = ctl.plan.pending(target) !== undefined;
        setPlanError(conflictSentence(errorText(failure), PLAN_CONFLICT_TEXT));
        setPlanKept(kept);
        if (!kept) setPlacements(previous);
      },
    );
  };

  const savePlan = (changes: PlanChange[], habitChanges: HabitPlanChange[], moved?: Map<string, Placement>) => {
    if (changes.length === 0 && habitChanges.length === 0) return;
    const previous = placements;
    if (moved) setPlacements(new Map([...placements, ...moved]));
    setPlanError(null);
    const target = date;
    afterPlanSave(target, run("plan", () => ctl.plan.save(target, changes, habitChanges)), previous);
  };

  const arrangeBlocked = planSaving || planKept;

  const move = (m: Move) => {
    if (arrangeBlocked) return;
    try {
      const result = planMove(items, m);
      savePlan(result.changes, result.habitChanges, result.placements);
      if (result.placements.size > 0) setFocusKey(m.key);
    } catch (refusal) {
      setPlanError(errorText(refusal));
    }
  };

  const editRow = (row: PlanItemView, edit: Partial<Pick<PlanChange, "isFocus" | "focusRank" | "estimatedMinutes">>) => {
    if (arrangeBlocked) return;
    try {
      savePlan([{ ...planChangeFor(row), ...edit }], []);
    } catch (refusal) {
      setPlanError(errorText(refusal));
    }
  };

  const toggleStar = (row: PlanItemView) => {
    if (row.isFocus) {
      editRow(row, { isFocus: false, focusRank: 0 });
      return;
    }
    const highest = rows.reduce((top, other) => (other.isFocus ? Math.max(top, other.focusRank ?? 0) : top), 0);
    editRow(row, { isFocus: true, focusRank: highest + 1 });
  };

  const retryPlan = () => {
    const target = date;
    setPlanError(null);
    afterPlanSave(target, run("plan", () => ctl.plan.retry(target)), placements);
  };

  const rereadPlan = () => {
    ctl.plan.discard(date);
    setPlanKept(false);
    setPlanError(null);
    setPlacements(new Map());
    load(date);
  };

  const accept = (suggestion: Suggestion) => {
    setSuggestionError(null);
    const target = date;
    const zone = workspaceZone(data.snapshot, browserTimeZone());
    run(`accept:${suggestion.taskId}`, () => ctl.accept.accept(suggestion, target, zone)).then(
      () => {
        if (!alive.current) return;
        props.onChanged();
        load(target);
      },
      (failure) => {
        if (alive.current) setSuggestionError(errorText(failure));
      },
    );
  };

  const openMenu = (row: PlanItemView, x: number, y: number) => {
    if (dayBusy || props.externalBusy || !isDesktopShell() || row.status === "completed") return;
    setMenu({ row, x, y });
  };

  useEffect(() => {
    if (focusKey === null) return;
    const element = [...document.querySelectorAll<HTMLElement>(".day-row[data-key]")].find(
      (candidate) => candidate.dataset.key === focusKey,
    );
    element?.focus();
    setFocusKey(null);
  }, [focusKey, items]);

  return (
    <section class="day-screen" aria-label="日程">
      <header class="day-head">
        <h1>{isToday ? "今日" : date}</h1>
      </header>
      <form
        class="day-capture"
        onSubmit={(event) => {
          event.preventDefault();
          capture();
        }}
      >
        <input
          type="text"
          aria-label="添加任务"
          placeholder="添加任务"
          value={captureText}
          onInput={(event) => setCaptureText((event.currentTarget as HTMLInputElement).value)}
        />
        {captureError !== null ? <p role="alert" class="day-capture-error">{captureError}</p> : null}
      </form>
      <SuggestionList
        suggestions={suggestions}
        loadError={data.snapshotError}
        actionError={suggestionError}
        buttonText={isToday ? "加入今日" : "加入当天"}
        onAccept={accept}
      />
      {data.prepareError !== null ? <p role="alert" class="day-prepare-error">{data.prepareError}</p> : null}
      {data.listError !== null ? <p role="alert" class="day-list-error">{data.listError}</p> : null}
      {loading && rows.length === 0 && data.listError === null ? <p role="status">正在读取…</p> : null}
      <DayList
        rows={rows}
        items={items}
        animating={animating}
        arrangeBlocked={arrangeBlocked}
        onToggle={toggle}
        onStar={toggleStar}
        onEstimate={(row, minutes) => editRow(row, { estimatedMinutes: minutes })}
        onMove={move}
        onMenu={openMenu}
      />
      <div class="day-error-line">
        {errorLine !== null ? <p role="alert">{errorLine}</p> : null}
        {planError !== null ? <p role="alert">{planError}</p> : null}
        {planKept ? (
          <div class="day-plan-retry">
            <button type="button" disabled={planSaving} onClick={retryPlan}>
              重试保存排序与星标
            </button>
            <button type="button" disabled={planSaving} onClick={rereadPlan}>
              重新读取
            </button>
          </div>
        ) : null}
      </div>
      {menu !== null ? (
        <RowMenu
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          onFocusTimer={() => {
            startFocusForTask({ id: menu.row.taskId, title: menu.row.title }, deps.now());
            setMenu(null);
          }}
        />
      ) : null}
    </section>
  );
}
