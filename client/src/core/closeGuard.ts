// Closing the window always goes through the close request: every registered flush (a panel
// with unsaved edits saves them) runs first, and any failure keeps the window open.

type Flush = () => Promise<boolean> | boolean;

const flushes = new Set<Flush>();

export function registerCloseFlush(flush: Flush): () => void {
  flushes.add(flush);
  return () => flushes.delete(flush);
}

/** True when every flush succeeded and the window may close. */
export async function runCloseFlushes(): Promise<boolean> {
  for (const flush of [...flushes]) {
    try {
      if (!(await flush())) return false;
    } catch {
      return false;
    }
  }
  return true;
}
