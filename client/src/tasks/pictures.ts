// Turns an inserted or pasted picture into a note picture: drawn with its longer side at most
// 720 pixels (never enlarged) and encoded as JPEG, lowering the quality until the data URL is
// small enough to be a valid picture source.
import { refusal } from "../core/failure";
import { isValidPictureSrc } from "./notes";

export const PICTURE_TOO_LARGE_TEXT = "这张图片放不下，请换一张小一些的";
export const PICTURE_UNREADABLE_TEXT = "无法处理这张图片";

export const PICTURE_LONGEST_SIDE = 720;
/** A URL above this length is encoded again at a lower quality. */
const TARGET_LENGTH = 60_000;
// Qualities are counted in hundredths: 0.72 - 0.1 - 0.1 - 0.1 in floating point is just above
// 0.42 and would encode one more time.
const FIRST_QUALITY = 72;
const LAST_QUALITY = 42;
const QUALITY_STEP = 10;

export interface PictureSize {
  width: number;
  height: number;
}

/** A decoded picture that can be drawn at one size and then encoded. */
export interface OpenedPicture extends PictureSize {
  draw(size: PictureSize): void;
  /** The drawn picture as a JPEG data URL at a quality from 0 to 1. */
  encode(quality: number): string;
  close(): void;
}

export interface PictureEncoder {
  open(file: Blob): Promise<OpenedPicture>;
}

/** The drawn size: the longer side at most 720 pixels, the proportions kept, never enlarged. */
export function fittedSize(natural: PictureSize): PictureSize {
  const longer = Math.max(natural.width, natural.height);
  const scale = longer > PICTURE_LONGEST_SIDE ? PICTURE_LONGEST_SIDE / longer : 1;
  return {
    width: Math.max(1, Math.round(natural.width * scale)),
    height: Math.max(1, Math.round(natural.height * scale)),
  };
}

function encodeToFit(picture: OpenedPicture): string {
  let quality = FIRST_QUALITY;
  let url = picture.encode(quality / 100);
  while (url.length > TARGET_LENGTH && quality > LAST_QUALITY) {
    quality -= QUALITY_STEP;
    url = picture.encode(quality / 100);
  }
  return url;
}

/** The picture's data URL, or a refusal with the sentence to show. */
export async function preparePicture(file: Blob, encoder: PictureEncoder): Promise<string> {
  let url: string;
  let picture: OpenedPicture | undefined;
  try {
    picture = await encoder.open(file);
    if (!(picture.width > 0 && picture.height > 0)) throw new Error("empty picture");
    picture.draw(fittedSize(picture));
    url = encodeToFit(picture);
  } catch {
    throw refusal(PICTURE_UNREADABLE_TEXT);
  } finally {
    picture?.close();
  }
  if (!isValidPictureSrc(url)) throw refusal(PICTURE_TOO_LARGE_TEXT);
  return url;
}

/**
 * The page's encoder: the file is decoded as a bitmap (never through an element source, so no
 * unchecked URL is loaded) and drawn on a canvas.
 */
export const canvasEncoder: PictureEncoder = {
  async open(file: Blob): Promise<OpenedPicture> {
    const bitmap = await createImageBitmap(file);
    const canvas = document.createElement("canvas");
    return {
      width: bitmap.width,
      height: bitmap.height,
      draw(size) {
        canvas.width = size.width;
        canvas.height = size.height;
        const context = canvas.getContext("2d");
        if (!context) throw new Error("no drawing context");
        // JPEG has no transparency: transparent parts become white rather than black.
        context.fillStyle = "#ffffff";
        context.fillRect(0, 0, size.width, size.height);
        context.drawImage(bitmap, 0, 0, size.width, size.height);
      },
      encode(quality) {
        return canvas.toDataURL("image/jpeg", quality);
      },
      close() {
        bitmap.close();
      },
    };
  },
};
