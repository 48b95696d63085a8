import { describe, expect, it, vi } from "vitest";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { useLiveRefresh } from "./useLiveRefresh";
import { dispatchPageEvent } from "./events";
import { advance, flush, mount } from "../test/render";
import { deferred, type Deferred } from "../test/fakeShell";

/** A screen that registers the hook; its props can be changed from the test. */
function setup(initial: { blocked?: boolean; resetKey?: string } = {}) {
  const reads: Deferred<string>[] = [];
  const applied: string[] = [];
  let setProps!: (next: { blocked: boolean; resetKey: string }) => void;
  const read = vi.fn(() => {
    const d = deferred<string>();
    reads.push(d);
    return d.promise;
  });
  function Screen() {
    const [props, set] = useState({
      blocked: initial.blocked ?? false,
      resetKey: initial.resetKey ?? "a",
    });
    setProps = set;
    useLiveRefresh(read, (value: string) => applied.push(value), props.blocked, props.resetKey);
    return null;
  }
  const mounted = mount(<Screen />);
  const change = async (next: { blocked: boolean; resetKey: string }) => {
    act(() => setProps(next));
    await flush();
  };
  return { reads, applied, read, change, mounted };
}

const sync = async () => {
  act(() => dispatchPageEvent("tavrin-lan-sync"));
  await flush();
};

describe("useLiveRefresh", () => {
  it("makes no first read of its own", async () => {
    vi.useFakeTimers();
    const { read } = setup();
    await advance(3000);
    expect(read).not.toHaveBeenCalled();
  });

  it("defers a refresh while blocked and reads within a second after unblocking", async () => {
    vi.useFakeTimers();
    const { reads, applied, read, change } = setup({ blocked: true });
    await sync();
    await advance(2000);
    expect(read).not.toHaveBeenCalled();
    await change({ blocked: false, resetKey: "a" });
    await advance(1000);
    expect(read).toHaveBeenCalledTimes(1);
    reads[0].resolve("fresh");
    await flush();
    expect(applied).toEqual(["fresh"]);
  });

  it("retries a failed read on every tick until one succeeds, then stops", async () => {
    vi.useFakeTimers();
    const { reads, applied, read } = setup();
    await sync();
    reads[0].reject("down");
    await advance(1000);
    expect(read).toHaveBeenCalledTimes(2);
    reads[1].reject("down");
    await advance(1000);
    expect(read).toHaveBeenCalledTimes(3);
    reads[2].resolve("back");
    await flush();
    await advance(3000);
    expect(applied).toEqual(["back"]);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("applies only the newer of two overlapping reads", async () => {
    vi.useFakeTimers();
    const { reads, applied } = setup();
    await sync();
    await sync();
    reads[1].resolve("newer");
    reads[0].resolve("older");
    await flush();
    expect(applied).toEqual(["newer"]);
  });

  it("voids a read in flight and the stale mark when the key changes", async () => {
    vi.useFakeTimers();
    const { reads, applied, read, change } = setup();
    await sync();
    await change({ blocked: false, resetKey: "b" });
    reads[0].resolve("old key");
    await flush();
    await advance(3000);
    expect(applied).toEqual([]);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("stops its timer and listener when unmounted", async () => {
    vi.useFakeTimers();
    const { reads, applied, read, mounted } = setup();
    await sync();
    mounted.unmount();
    reads[0].resolve("late");
    await flush();
    await sync();
    await advance(3000);
    expect(applied).toEqual([]);
    expect(read).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});
