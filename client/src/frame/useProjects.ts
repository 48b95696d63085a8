// Reads `list_projects` on appearance, on every revision change, on every window focus and on
// demand; the newest read wins.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { readProjects, type ProjectSummary } from "../core/projects";
import { errorText } from "../core/errors";
import { useWindowFocus } from "./useWindowFocus";

export interface ProjectsRead {
  projects: ProjectSummary[];
  loading: boolean;
  error: string | null;
  reload(): void;
}

export { isArchived } from "../core/projects";

export function useProjects(revision: number): ProjectsRead {
  const [projects, setProjects] = useState<ProjectSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const sequence = useRef(0);
  const alive = useRef(true);

  const reload = useCallback(() => {
    sequence.current += 1;
    const mine = sequence.current;
    setLoading(true);
    setError(null);
    readProjects().then(
      (list) => {
        if (!alive.current || mine !== sequence.current) return;
        setProjects(list);
        setError(null);
        setLoading(false);
      },
      (failure) => {
        if (!alive.current || mine !== sequence.current) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  useEffect(reload, [revision, reload]);
  useWindowFocus(reload);
  return { projects, loading, error, reload };
}
