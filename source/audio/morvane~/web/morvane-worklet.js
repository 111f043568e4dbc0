// morvane-worklet: the morvane~ oscillator for Web Audio.
//
//   import { MorvaneNode } from "morvane-worklet";
//   const context = new AudioContext();
//   const osc = await MorvaneNode.create(context, { frequency: 110, clip: 0.5 });
//   osc.connect(context.destination);          // output 0: the audio (output 1: sync pulses)
//   osc.clip.linearRampToValueAtTime(1, context.currentTime + 2);
//   osc.sendFloat(0, 220);                     // a float to the frequency inlet
//   osc.bang();                                // a hard sync at the next quantum
//
// The node has five mono inputs in the object's inlet order (frequency, FM, clip, skew, sync),
// AudioParams frequency, fm, clip and skew for the first four while their inputs are not
// connected, and two mono outputs. morvane-processor.js says how each is read.

const defaultProcessorURL = new URL("./morvane-processor.js", import.meta.url);
const defaultWasmURL = new URL("./morvane.wasm", import.meta.url);
const defaultScalarWasmURL = new URL("./morvane-scalar.wasm", import.meta.url);

// Per context: the promise of the engine's bytes, once its processor module is added.
const loadedEngines = new WeakMap();
// Per context: the engine's bytes, once loaded (what the synchronous constructor needs). Each
// processor compiles them itself: every browser can pass bytes to its audio worklet, not every
// one a compiled module, and the module is small.
const readyEngines = new WeakMap();

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`morvane: ${url} could not be loaded (${response.status})`);
  return response.arrayBuffer();
}

// The engine's bytes: the SIMD build where this browser validates it, else the scalar build
// (the same samples, somewhat slower).
async function engineBytes(wasmURL, scalarWasmURL) {
  const simd = await fetchBytes(wasmURL);
  if (WebAssembly.validate(simd)) return simd;
  const scalar = await fetchBytes(scalarWasmURL);
  if (!WebAssembly.validate(scalar)) throw new Error(`morvane: ${scalarWasmURL} is not a WebAssembly module`);
  return scalar;
}

// Adds the processor to context's AudioWorklet and loads the engine, once per context.
// Options: processorURL, wasmURL and scalarWasmURL, where the files are not beside this module.
export function loadMorvane(context, options = {}) {
  if (!loadedEngines.has(context)) {
    const processorURL = options.processorURL || defaultProcessorURL;
    const compiled = engineBytes(options.wasmURL || defaultWasmURL,
                                 options.scalarWasmURL || defaultScalarWasmURL);
    const loading = Promise.all([context.audioWorklet.addModule(processorURL), compiled])
      .then(([, bytes]) => {
        readyEngines.set(context, bytes);
        return bytes;
      });
    loading.catch(() => loadedEngines.delete(context)); // a later call may try again
    loadedEngines.set(context, loading);
  }
  return loadedEngines.get(context);
}

export class MorvaneNode extends AudioWorkletNode {
  // Options: minSweep (the creation argument); frequency, clip, skew (the inlets' initial
  // values, exactly, and the parameters' initial values); fm (the FM parameter's initial
  // value); processorURL / wasmURL as for loadMorvane.
  static async create(context, options = {}) {
    await loadMorvane(context, options);
    return new MorvaneNode(context, options);
  }

  // Needs loadMorvane(context) to have finished (MorvaneNode.create waits for it).
  constructor(context, options = {}) {
    const bytes = readyEngines.get(context);
    if (!bytes) throw new Error("morvane: call `await loadMorvane(context)` before `new MorvaneNode`");
    // The initial values: as the parameters' (32-bit) values, and exactly as the inlets' own.
    const parameterData = {};
    const values = {};
    for (const name of ["frequency", "fm", "clip", "skew"]) {
      if (options[name] === undefined) continue;
      parameterData[name] = options[name];
      if (name !== "fm") values[name] = options[name];
    }
    const processorOptions = { wasmModule: bytes, values };
    if (options.minSweep !== undefined) processorOptions.minSweep = options.minSweep;
    super(context, "morvane", {
      numberOfInputs: 5,
      numberOfOutputs: 2,
      outputChannelCount: [1, 1],
      channelCount: 1,
      channelCountMode: "explicit",
      channelInterpretation: "speakers",
      parameterData,
      processorOptions,
    });
    this.nextMessageId = 1;
    this.waitingMessages = new Map();
    this.port.onmessage = (event) => this.received(event.data);
  }

  get frequency() { return this.parameters.get("frequency"); }
  get fm() { return this.parameters.get("fm"); }
  get clip() { return this.parameters.get("clip"); }
  get skew() { return this.parameters.get("skew"); }

  // A float to inlet 0 (frequency, Hz), 2 (clip) or 3 (skew); a NaN changes nothing. The
  // promise resolves once the processor has stored it (it acts from the next quantum on).
  sendFloat(inlet, value) {
    return this.send({ type: "float", inlet, value });
  }

  // A bang to the sync inlet: a hard sync at the next quantum. Resolves once it is taken.
  bang() {
    return this.send({ type: "bang" });
  }

  send(message) {
    const id = this.nextMessageId++;
    return new Promise((resolve) => {
      this.waitingMessages.set(id, resolve);
      this.port.postMessage({ ...message, id });
    });
  }

  received(message) {
    if (message.type === "done") {
      const resolve = this.waitingMessages.get(message.id);
      this.waitingMessages.delete(message.id);
      if (resolve) resolve();
    } else if (message.type === "post") {
      // The object's console messages: an event, and the console when nobody listens.
      const event = new CustomEvent("post", { detail: message.text, cancelable: true });
      if (this.dispatchEvent(event)) console.warn(`morvane~: ${message.text}`);
    }
  }
}
