// SPDX-License-Identifier: MIT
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

// Per page and engine address: the promise of the engine { module, bytes }, compiled once (on
// the page's thread, never the audio thread) for every context that uses it.
const loadedEngines = new Map();
// Per context: the promise of its loading (processor module added, engine ready), and the
// engine once ready (what the synchronous constructor needs).
const loadingContexts = new WeakMap();
const readyContexts = new WeakMap();
// Whether this browser hands a compiled module to its audio worklet (Chromium does); where it
// does not, the context's first node hands over the bytes, compiled once in its scope.
let modulesHandOver = true;

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`morvane: ${url} could not be loaded (${response.status})`);
  return response.arrayBuffer();
}

// The engine: the SIMD build where this browser validates it, else the scalar build (the same
// samples, somewhat slower), compiled.
async function loadEngine(wasmURL, scalarWasmURL) {
  let bytes = await fetchBytes(wasmURL);
  if (!WebAssembly.validate(bytes)) {
    bytes = await fetchBytes(scalarWasmURL);
    if (!WebAssembly.validate(bytes)) throw new Error(`morvane: ${scalarWasmURL} is not a WebAssembly module`);
  }
  return { module: await WebAssembly.compile(bytes), bytes };
}

function engineFor(wasmURL, scalarWasmURL) {
  const key = `${wasmURL}\n${scalarWasmURL}`;
  if (!loadedEngines.has(key)) {
    const loading = loadEngine(wasmURL, scalarWasmURL);
    loading.catch(() => loadedEngines.delete(key)); // a later call may try again
    loadedEngines.set(key, loading);
  }
  return loadedEngines.get(key);
}

// Adds the processor to context's AudioWorklet and loads the engine, once per context (the
// engine once per page). Options: processorURL, wasmURL and scalarWasmURL, where the files are
// not beside this module. Resolves to the engine's bytes.
export function loadMorvane(context, options = {}) {
  if (!loadingContexts.has(context)) {
    const processorURL = options.processorURL || defaultProcessorURL;
    const engine = engineFor(String(options.wasmURL || defaultWasmURL),
                             String(options.scalarWasmURL || defaultScalarWasmURL));
    const loading = Promise.all([context.audioWorklet.addModule(processorURL), engine])
      .then(([, ready]) => {
        readyContexts.set(context, { ...ready, handedOver: false });
        return ready.bytes;
      });
    loading.catch(() => loadingContexts.delete(context)); // a later call may try again
    loadingContexts.set(context, loading);
  }
  return loadingContexts.get(context);
}

function nodeOptions(options, wasmModule) {
  // The initial values: as the parameters' (32-bit) values, and exactly as the inlets' own.
  const parameterData = {};
  const values = {};
  for (const name of ["frequency", "fm", "clip", "skew"]) {
    if (options[name] === undefined) continue;
    if (options.parameters !== false) parameterData[name] = options[name];
    if (name !== "fm") values[name] = options[name];
  }
  const processorOptions = { wasmModule, values };
  if (options.minSweep !== undefined) processorOptions.minSweep = options.minSweep;
  return {
    numberOfInputs: 5,
    numberOfOutputs: 2,
    outputChannelCount: [1, 1],
    channelCount: 1,
    channelCountMode: "explicit",
    channelInterpretation: "speakers",
    parameterData,
    processorOptions,
  };
}

export class MorvaneNode extends AudioWorkletNode {
  // Options: minSweep (the creation argument); frequency, clip, skew (the inlets' initial
  // values, exactly, and the parameters' initial values); fm (the FM parameter's initial
  // value); parameters: false for a node without AudioParams (frequency, fm, clip and skew
  // are then undefined; it costs less: see the README); processorURL / wasmURL as for
  // loadMorvane.
  static async create(context, options = {}) {
    await loadMorvane(context, options);
    return new MorvaneNode(context, options);
  }

  // Needs loadMorvane(context) to have finished (MorvaneNode.create waits for it).
  constructor(context, options = {}) {
    const engine = readyContexts.get(context);
    if (!engine) throw new Error("morvane: call `await loadMorvane(context)` before `new MorvaneNode`");
    // The compiled module, shared by reference; where it cannot be handed over, the bytes, to
    // the context's first node only (its scope compiles them once, for all).
    let handing = modulesHandOver ? engine.module : engine.handedOver ? null : engine.bytes;
    const name = options.parameters === false ? "morvane-without-parameters" : "morvane";
    try {
      super(context, name, nodeOptions(options, handing));
    } catch (error) {
      if (!modulesHandOver || error.name !== "DataCloneError") throw error;
      modulesHandOver = false;
      handing = engine.handedOver ? null : engine.bytes;
      super(context, name, nodeOptions(options, handing));
    }
    engine.handedOver = true;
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
    return this.send({ type: "float", inlet, value }).then(() => undefined);
  }

  // A bang to the sync inlet: a hard sync at the next quantum. Resolves once it is taken.
  bang() {
    return this.send({ type: "bang" }).then(() => undefined);
  }

  // Gives the node's engine back to its context's pool: from the next quantum on the node is
  // silent and its processor ends. Disconnect it and drop it after; a node not disposed keeps
  // its engine for as long as its context lives. Resolves once the engine is given back.
  dispose() {
    return this.send({ type: "dispose" }).then(() => undefined);
  }

  // What the context's pool holds: { engines (nodes made and not disposed), memoryBytes (the
  // engine's memory), instances (of the engine in the context: 1) }.
  async status() {
    return (await this.send({ type: "status" })).status;
  }

  // A node that failed to be made answers nothing: its messages reject with node.error
  // rather than wait for ever.
  send(message) {
    if (this.error) return Promise.reject(this.error);
    const id = this.nextMessageId++;
    return new Promise((resolve, reject) => {
      this.waitingMessages.set(id, { resolve, reject });
      this.port.postMessage({ ...message, id });
    });
  }

  received(message) {
    if (message.type === "done") {
      const waiting = this.waitingMessages.get(message.id);
      this.waitingMessages.delete(message.id);
      if (waiting) waiting.resolve(message);
    } else if (message.type === "error") {
      // The node could not be made (Web Audio fires processorerror too, without the reason).
      this.error = new Error(message.message);
      for (const waiting of this.waitingMessages.values()) waiting.reject(this.error);
      this.waitingMessages.clear();
      this.dispatchEvent(new ErrorEvent("error", { message: message.message, error: this.error }));
    } else if (message.type === "post") {
      // The object's console messages: an event, and the console when nobody listens.
      const event = new CustomEvent("post", { detail: message.text, cancelable: true });
      if (this.dispatchEvent(event)) console.warn(`morvane~: ${message.text}`);
    }
  }
}
