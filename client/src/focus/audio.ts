// Sound of the focus timer: the chime at the end of a phase and generated ambient noise.
// Audio that cannot play is skipped silently.

export type AmbientKind = "rain" | "fire" | "waves" | "white";

export const AMBIENT_SOUNDS: readonly { key: AmbientKind; label: string }[] = [
  { key: "rain", label: "雨声" },
  { key: "fire", label: "篝火" },
  { key: "waves", label: "海浪" },
  { key: "white", label: "白噪音" },
];

const CHIME_TONES = [
  { frequency: 523.25, offset: 0 },
  { frequency: 659.25, offset: 0.16 },
  { frequency: 783.99, offset: 0.32 },
];

const FILTERS: Record<AmbientKind, { type: BiquadFilterType; frequency: number }> = {
  rain: { type: "highpass", frequency: 900 },
  fire: { type: "lowpass", frequency: 480 },
  waves: { type: "lowpass", frequency: 300 },
  white: { type: "highpass", frequency: 160 },
};

const BURSTS: Partial<Record<AmbientKind, { everyMs: number; frequency: number; gain: number }>> = {
  fire: { everyMs: 320, frequency: 1600, gain: 0.28 },
  rain: { everyMs: 110, frequency: 4200, gain: 0.1 },
};

type AudioContextClass = new () => AudioContext;

function audioContextClass(): AudioContextClass | null {
  const scope = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return scope.AudioContext ?? scope.webkitAudioContext ?? null;
}

function noiseBuffer(ctx: AudioContext, seconds: number, brown: boolean): AudioBuffer {
  const length = Math.max(1, Math.floor(ctx.sampleRate * seconds));
  const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  let h = 0;
  for (let i = 0; i < length; i += 1) {
    const g = Math.random() * 2 - 1;
    if (brown) {
      h = (h + 0.02 * g) / 1.02;
      data[i] = h * 3.2;
    } else {
      data[i] = g * 0.35;
    }
  }
  return buffer;
}

interface Playing {
  stop(): void;
}

export class FocusAudio {
  private ctx: AudioContext | null = null;
  private generation = 0;
  private playing: Playing | null = null;

  /** The page's one audio output, made when first needed and again after it was closed. */
  private context(): AudioContext | null {
    if (this.ctx && this.ctx.state !== "closed") return this.ctx;
    const Ctor = audioContextClass();
    if (!Ctor) return null;
    try {
      this.ctx = new Ctor();
    } catch {
      this.ctx = null;
    }
    return this.ctx;
  }

  /** Resumes an output the browser suspended (called on a pointer press on the timer). */
  resume(): void {
    try {
      if (this.ctx && this.ctx.state === "suspended") void this.ctx.resume().catch(() => {});
    } catch {
      // Nothing to resume.
    }
  }

  chime(): void {
    try {
      const ctx = this.context();
      if (!ctx) return;
      const now = ctx.currentTime;
      for (const tone of CHIME_TONES) {
        const start = now + tone.offset;
        const oscillator = ctx.createOscillator();
        oscillator.type = "sine";
        oscillator.frequency.setValueAtTime(tone.frequency, start);
        const gain = ctx.createGain();
        gain.gain.setValueAtTime(0.0001, start);
        gain.gain.exponentialRampToValueAtTime(0.045, start + 0.02);
        gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.42);
        oscillator.connect(gain);
        gain.connect(ctx.destination);
        oscillator.start(start);
        oscillator.stop(start + 0.46);
      }
    } catch {
      // No audio output: the chime is skipped.
    }
  }

  /** Starts an ambient sound; true when it plays. A later start or stop overtakes it. */
  async startAmbient(kind: AmbientKind): Promise<boolean> {
    this.stopPlaying();
    this.generation += 1;
    const generation = this.generation;
    try {
      const ctx = this.context();
      if (!ctx) return false;
      if (ctx.state === "suspended") await ctx.resume();
      if (generation !== this.generation) return false;
      const playing = this.build(ctx, kind);
      if (generation !== this.generation) {
        playing.stop();
        return false;
      }
      this.playing = playing;
      return true;
    } catch {
      return false;
    }
  }

  stopAmbient(): void {
    this.generation += 1;
    this.stopPlaying();
  }

  private stopPlaying(): void {
    const playing = this.playing;
    this.playing = null;
    try {
      playing?.stop();
    } catch {
      // Already stopped.
    }
  }

  private build(ctx: AudioContext, kind: AmbientKind): Playing {
    const source = ctx.createBufferSource();
    source.buffer = noiseBuffer(ctx, 2, kind !== "white");
    source.loop = true;
    const filter = ctx.createBiquadFilter();
    filter.type = FILTERS[kind].type;
    filter.frequency.value = FILTERS[kind].frequency;
    const master = ctx.createGain();
    master.gain.value = kind === "white" ? 0.07 : 0.2;
    source.connect(filter);
    filter.connect(master);
    master.connect(ctx.destination);
    source.start();

    const extra: AudioScheduledSourceNode[] = [];
    if (kind === "waves") {
      const lfo = ctx.createOscillator();
      lfo.frequency.value = 0.07;
      const depth = ctx.createGain();
      depth.gain.value = 0.09;
      lfo.connect(depth);
      depth.connect(master.gain);
      lfo.start();
      extra.push(lfo);
    }
    let timer: ReturnType<typeof setInterval> | undefined;
    const burst = BURSTS[kind];
    if (burst) {
      timer = setInterval(() => {
        try {
          const at = ctx.currentTime;
          const noise = ctx.createBufferSource();
          noise.buffer = noiseBuffer(ctx, 0.08, false);
          const band = ctx.createBiquadFilter();
          band.type = "bandpass";
          band.frequency.value = burst.frequency;
          const gain = ctx.createGain();
          gain.gain.setValueAtTime(burst.gain, at);
          gain.gain.exponentialRampToValueAtTime(0.001, at + 0.08);
          noise.connect(band);
          band.connect(gain);
          gain.connect(master);
          noise.start(at);
          noise.stop(at + 0.09);
        } catch {
          // A burst that cannot play is skipped.
        }
      }, burst.everyMs);
    }
    return {
      stop: () => {
        if (timer !== undefined) clearInterval(timer);
        for (const node of [source, ...extra]) {
          try {
            node.stop();
          } catch {
            // Already stopped.
          }
        }
        master.disconnect();
      },
    };
  }
}
