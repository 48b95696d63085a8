// Every test starts from a clean page: no bridge, an empty busy store, empty storage, no root
// attributes.
import { afterEach, beforeEach, vi } from "vitest";
import { redetectRunModeForTests } from "../core/bridge";
import { resetBusyForTests } from "../core/busy";
import { resetSharedReadsForTests } from "../core/sharedReads";
import { render } from "preact";
import { unmountAll } from "./render";

beforeEach(() => {
  delete window.__TAVRIN__;
  redetectRunModeForTests();
  resetBusyForTests();
  resetSharedReadsForTests();
  localStorage.clear();
  document.documentElement.removeAttribute("style");
  document.documentElement.removeAttribute("data-theme-color");
  document.body.innerHTML = "";
});

afterEach(() => {
  unmountAll();
  const root = document.getElementById("root");
  if (root) render(null, root);
  vi.useRealTimers();
  vi.restoreAllMocks();
});
