// Types of morvane-worklet: the morvane~ oscillator for Web Audio.

export interface MorvaneLoadOptions {
  /** Where morvane-processor.js is, when not beside morvane-worklet.js. */
  processorURL?: string | URL;
  /** Where morvane.wasm (the engine with WebAssembly SIMD) is, when not beside morvane-worklet.js. */
  wasmURL?: string | URL;
  /** Where morvane-scalar.wasm (loaded where SIMD is missing) is, when not beside morvane-worklet.js. */
  scalarWasmURL?: string | URL;
}

export interface MorvaneNodeOptions extends MorvaneLoadOptions {
  /** The shortest sweep in samples: an integer 4..100, or 0 for a random 8..16 (default 10). */
  minSweep?: number;
  /** Hz (default 440): the frequency inlet's initial value, and the parameter's. */
  frequency?: number;
  /** Octaves (default 0): the FM parameter's initial value. */
  fm?: number;
  /** 0..1 (default 0): squareness. */
  clip?: number;
  /** -1..1 (default 0): symmetry. */
  skew?: number;
}

/** Adds the processor to the context's AudioWorklet and loads the engine (once per context). */
export function loadMorvane(context: BaseAudioContext, options?: MorvaneLoadOptions): Promise<ArrayBuffer>;

/**
 * The oscillator: inputs 0 frequency, 1 FM, 2 clip, 3 skew, 4 sync (mono each); outputs 0 audio,
 * 1 sync pulses. Dispatches a "post" CustomEvent (detail: the text) for the object's console
 * messages; call preventDefault() on it to keep them off the console.
 */
export class MorvaneNode extends AudioWorkletNode {
  static create(context: BaseAudioContext, options?: MorvaneNodeOptions): Promise<MorvaneNode>;
  /** Needs `await loadMorvane(context)` first. */
  constructor(context: BaseAudioContext, options?: MorvaneNodeOptions);
  readonly frequency: AudioParam;
  readonly fm: AudioParam;
  readonly clip: AudioParam;
  readonly skew: AudioParam;
  /** A float to inlet 0 (frequency), 2 (clip) or 3 (skew); a NaN changes nothing. */
  sendFloat(inlet: 0 | 2 | 3, value: number): Promise<void>;
  /** A hard sync at the next render quantum. */
  bang(): Promise<void>;
}
