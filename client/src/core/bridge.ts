// The channel to the native core. The desktop shell injects `window.__TAVRIN__` at document
// start; its absence means the page runs in an ordinary browser (the preview).

export interface DesktopBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): () => void;
  isDesktopShell: true;
}

declare global {
  interface Window {
    __TAVRIN__?: DesktopBridge;
  }
}

function detectBridge(): DesktopBridge | null {
  const candidate = typeof window === "undefined" ? undefined : window.__TAVRIN__;
  return candidate?.isDesktopShell === true ? candidate : null;
}

// The run mode is decided once, when this module loads.
let bridge: DesktopBridge | null = detectBridge();

export function isDesktopShell(): boolean {
  return bridge !== null;
}

export function desktopBridge(): DesktopBridge | null {
  return bridge;
}

// Tests swap the global between cases; the page itself never calls this.
export function redetectRunModeForTests(): void {
  bridge = detectBridge();
}
