// SPDX-License-Identifier: MIT
// Drives morvane-processor.js in Node the way a browser's audio thread does (render quanta of
// 128 frames, parameters as one value when constant, port messages between quanta) and returns
// what it rendered: the worklet's own logic and its WebAssembly engine, without a browser.
import { pathToFileURL } from "node:url";
import { join } from "node:path";
import { PARAMETERS, QUANTUM, connectedUntil, inputSamples, parameterValues } from "./scenarios.mjs";

const registered = {};
let scopes = 0;

// The processor class as a fresh AudioWorkletGlobalScope holds it: a new copy of the module,
// with no engine instance yet (each audio context has its own scope).
export async function loadProcessor(workletDir) {
  globalThis.registerProcessor = (name, cls) => { registered[name] = cls; };
  globalThis.AudioWorkletProcessor = class {
    constructor() {
      this.port = { posted: [], onmessage: null, postMessage(message) { this.posted.push(message); } };
    }
  };
  const url = pathToFileURL(join(workletDir, "morvane-processor.js"));
  url.search = `scope=${++scopes}`;
  await import(url.href);
  const Processor = registered.morvane;
  Processor.withoutParameters = registered["morvane-without-parameters"];
  return Processor;
}

// What MorvaneNode gives its processor for these options.
function nodeOptions(bytes, scenario, options) {
  const parameterData = {};
  const values = {};
  for (const name of PARAMETERS) {
    if (options[name] === undefined) continue;
    if (options.parameters !== false) parameterData[name] = options[name];
    if (name !== "fm") values[name] = options[name];
  }
  const processorOptions = { wasmModule: bytes, values };
  if (scenario.minSweep !== undefined) processorOptions.minSweep = scenario.minSweep;
  return { numberOfInputs: 5, numberOfOutputs: 2, parameterData, processorOptions };
}

class Voice {
  constructor(Processor, bytes, scenario, options) {
    globalThis.sampleRate = scenario.sampleRate;
    this.scenario = scenario;
    const Class = options.parameters === false ? Processor.withoutParameters : Processor;
    this.processor = new Class(nodeOptions(bytes, scenario, options));
    this.inputs = inputSamples(scenario); // as the browser down-mixes them
    this.parameterValues = {};
    for (const name of PARAMETERS) this.parameterValues[name] = parameterValues({ ...scenario, options }, name);
    const total = Math.ceil(scenario.frames / QUANTUM) * QUANTUM;
    this.audio = new Float32Array(total);
    this.sync = new Float32Array(total);
    this.nextId = 1;
  }

  quantum(start, syncIn) {
    const s = this.scenario;
    for (const msg of s.messages)
      if (msg.frame === start) this.processor.port.onmessage({ data: { ...msg, id: this.nextId++ } });
    const slice = (data) => {
      const q = new Float32Array(QUANTUM);
      q.set(data.subarray(start, Math.min(start + QUANTUM, data.length)));
      return q;
    };
    // An input while its source is connected; a parameter's values on every sample while a
    // source is connected to it, else its one value.
    const inputs = [0, 1, 2, 3, 4].map((k) => (this.inputs[k] && start < connectedUntil(s, k) ? [slice(this.inputs[k])] : []));
    if (syncIn) inputs[4] = [syncIn];
    const parameters = {};
    for (const name of PARAMETERS)
      parameters[name] = s.parameterSignals[name] && start < connectedUntil(s, name) ? slice(this.parameterValues[name])
                                                                                     : new Float32Array([this.parameterValues[name][start]]);
    const outputs = [[new Float32Array(QUANTUM)], [new Float32Array(QUANTUM)]];
    this.processor.process(inputs, outputs, parameters);
    this.audio.set(outputs[0][0], start);
    this.sync.set(outputs[1][0], start);
    return outputs[1][0];
  }

  posts() {
    return this.processor.port.posted.filter((m) => m.type === "post").map((m) => m.text);
  }
}

// { audio, sync, posts } as the processor renders the scenario.
export function renderInNode(Processor, bytes, scenario) {
  const voice = new Voice(Processor, bytes, scenario, scenario.options);
  const master = scenario.master
    ? new Voice(Processor, bytes, { ...scenario, minSweep: undefined, inputs: {}, channelInputs: {},
                                    parameterSignals: {}, disconnections: [], steps: [], messages: [] }, scenario.master.options)
    : null;
  for (let start = 0; start < scenario.frames; start += QUANTUM)
    voice.quantum(start, master ? master.quantum(start, null) : null);
  return { audio: voice.audio.slice(0, scenario.frames), sync: voice.sync.slice(0, scenario.frames),
           posts: voice.posts() };
}
