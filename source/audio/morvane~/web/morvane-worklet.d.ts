// SPDX-License-Identifier: MIT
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
  /**
   * false: a node without AudioParams (frequency, fm, clip and skew are undefined), driven by
   * floats, bangs and inputs; in Chromium it costs about half as much (default true).
   */
  parameters?: boolean;
}

export interface MorvanePoolStatus {
  /** Nodes made in the context and not disposed. */
  engines: number;
  /** The size of the engine's memory in the context, in bytes. */
  memoryBytes: number;
  /** Instances of the engine in the context: 1 once a node has been made. */
  instances: number;
}

/** Adds the processor to the context's AudioWorklet and loads the engine (once per context). */
export function loadMorvane(context: BaseAudioContext, options?: MorvaneLoadOptions): Promise<ArrayBuffer>;

/**
 * The oscillator: inputs 0 frequency, 1 FM, 2 clip, 3 skew, 4 sync (mono each); outputs 0 audio,
 * 1 sync pulses. Dispatches a "post" CustomEvent (detail: the text) for the object's console
 * messages; call preventDefault() on it to keep them off the console. Dispatches an "error"
 * ErrorEvent (message: why) when it cannot be made; its methods' promises then reject with
 * that error.
 */
export class MorvaneNode extends AudioWorkletNode {
  static create(context: BaseAudioContext, options?: MorvaneNodeOptions): Promise<MorvaneNode>;
  /** Needs `await loadMorvane(context)` first. */
  constructor(context: BaseAudioContext, options?: MorvaneNodeOptions);
  /** The AudioParams (undefined on a node made with `parameters: false`). */
  readonly frequency: AudioParam;
  readonly fm: AudioParam;
  readonly clip: AudioParam;
  readonly skew: AudioParam;
  /** The node's Error once it has failed to be made (after its "error" event). */
  readonly error?: Error;
  /** A float to inlet 0 (frequency), 2 (clip) or 3 (skew); a NaN changes nothing. */
  sendFloat(inlet: 0 | 2 | 3, value: number): Promise<void>;
  /** A hard sync at the next render quantum. */
  bang(): Promise<void>;
  /** Gives the node's engine back to its context's pool; the node is silent from the next quantum. */
  dispose(): Promise<void>;
  /** What the context's pool holds. */
  status(): Promise<MorvanePoolStatus>;
}
