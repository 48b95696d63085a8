import { describe, expect, it } from "vitest";
import { Failure } from "../core/failure";
import { dataUrl } from "../test/notePictures";
import {
  PICTURE_TOO_LARGE_TEXT,
  PICTURE_UNREADABLE_TEXT,
  preparePicture,
  type OpenedPicture,
  type PictureEncoder,
  type PictureSize,
} from "./pictures";

/** An encoder that answers a data URL of the length `lengthAt` gives for each quality. */
function fakeEncoder(natural: PictureSize, lengthAt: (quality: number) => number) {
  const log = { drawn: [] as PictureSize[], qualities: [] as number[], closed: 0 };
  const encoder: PictureEncoder = {
    async open(): Promise<OpenedPicture> {
      return {
        ...natural,
        draw: (size) => log.drawn.push(size),
        encode: (quality) => {
          log.qualities.push(quality);
          return dataUrl("image/jpeg", lengthAt(quality), String(log.qualities.length));
        },
        close: () => {
          log.closed += 1;
        },
      };
    },
  };
  return { encoder, log };
}

async function refusalOf(promise: Promise<unknown>): Promise<string | null> {
  try {
    await promise;
  } catch (failure) {
    return failure instanceof Failure ? failure.text : String(failure);
  }
  return null;
}

const file = new Blob(["x"], { type: "image/png" });

describe("the picture pipeline", () => {
  it.each([
    [{ width: 2000, height: 1000 }, { width: 720, height: 360 }],
    [{ width: 500, height: 800 }, { width: 450, height: 720 }],
    [{ width: 300, height: 200 }, { width: 300, height: 200 }],
  ])("draws %j at %j", async (natural, drawn) => {
    const { encoder, log } = fakeEncoder(natural, () => 1000);
    await preparePicture(file, encoder);
    expect(log.drawn).toEqual([drawn]);
    expect(log.closed).toBe(1);
  });

  it.each([
    ["the first URL under 60,000", () => 59_000, [0.72], 1],
    ["65,000, 61,000, then 59,000", (q: number) => ({ 0.72: 65_000, 0.62: 61_000 })[q] ?? 59_000, [0.72, 0.62, 0.52], 3],
    ["65,000 at every quality", () => 65_000, [0.72, 0.62, 0.52, 0.42], 4],
  ])("lowers the quality while the URL is too long: %s", async (_, lengthAt, qualities, used) => {
    const { encoder, log } = fakeEncoder({ width: 100, height: 100 }, lengthAt);
    const url = await preparePicture(file, encoder);
    expect(log.qualities).toEqual(qualities);
    expect(url.endsWith(String(used))).toBe(true);
  });

  it("refuses a picture that stays too large after the lowest quality", async () => {
    const { encoder, log } = fakeEncoder({ width: 100, height: 100 }, () => 80_000);
    expect(await refusalOf(preparePicture(file, encoder))).toBe(PICTURE_TOO_LARGE_TEXT);
    expect(log.qualities).toEqual([0.72, 0.62, 0.52, 0.42]);
  });

  it.each([
    ["cannot be decoded", { open: () => Promise.reject(new Error("bad")) }],
    ["cannot be drawn", fakeEncoder({ width: 0, height: 0 }, () => 1000).encoder],
  ])("refuses a picture that %s", async (_, encoder) => {
    expect(await refusalOf(preparePicture(file, encoder as PictureEncoder))).toBe(PICTURE_UNREADABLE_TEXT);
  });
});
