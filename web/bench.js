// SPDX-License-Identifier: MIT
// What a node costs in this browser, side by side with its floors: 100 nodes of each kind
// render 10 s at 48 kHz in an OfflineAudioContext, and the time beyond an empty context's is
// divided by the node-samples rendered. The kinds: an empty JavaScript worklet (what any
// AudioWorklet node costs: the floor), a JavaScript worklet computing Math.cos per sample, the
// browser's own OscillatorNode, and a MorvaneNode at clip 0. Then what making a node costs on
// the audio thread: 1,000 nodes made while that thread is held, timed between two clock nodes.
import { MorvaneNode, loadMorvane } from "./morvane-worklet/morvane-worklet.js";

const RATE = 48000;

// The worklets the comparison needs, as one module.
const WORKLETS = `
class Empty extends AudioWorkletProcessor { process() { return true; } }
registerProcessor("bench-empty", Empty);
// The same with the shape of a MorvaneNode: five inputs, two outputs, four a-rate AudioParams.
class EmptyWithParameters extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return ["frequency", "fm", "clip", "skew"].map((name) => ({ name, defaultValue: 0, automationRate: "a-rate" }));
  }
  process() { return true; }
}
registerProcessor("bench-empty-with-parameters", EmptyWithParameters);
class Cosine extends AudioWorkletProcessor {
  constructor() { super(); this.phase = 0; }
  process(inputs, outputs) {
    const out = outputs[0][0];
    const step = 2 * Math.PI * 110 / sampleRate;
    for (let i = 0; i < out.length; ++i) { out[i] = Math.cos(this.phase); this.phase += step; }
    if (this.phase > 1e6) this.phase -= 2 * Math.PI * Math.floor(this.phase / (2 * Math.PI));
    return true;
  }
}
registerProcessor("bench-cosine", Cosine);
// A clock: posts when it is made (Date.now, ms) on the audio thread.
class Clock extends AudioWorkletProcessor {
  constructor() { super(); this.port.postMessage(Date.now()); }
  process() { return false; }
}
registerProcessor("bench-clock", Clock);
// Holds the audio thread for processorOptions.ms when it is made.
class Hold extends AudioWorkletProcessor {
  constructor(options) { super(); const end = Date.now() + options.processorOptions.ms; while (Date.now() < end) {} }
  process() { return false; }
}
registerProcessor("bench-hold", Hold);
`;
const workletsURL = URL.createObjectURL(new Blob([WORKLETS], { type: "text/javascript" }));

async function context(seconds) {
  const ctx = new OfflineAudioContext({ numberOfChannels: 1, length: Math.round(seconds * RATE), sampleRate: RATE });
  await Promise.all([loadMorvane(ctx), ctx.audioWorklet.addModule(workletsURL)]);
  return ctx;
}

const KINDS = {
  "empty JavaScript worklet (floor)": (ctx) => new AudioWorkletNode(ctx, "bench-empty"),
  "JavaScript Math.cos worklet": (ctx) => new AudioWorkletNode(ctx, "bench-cosine"),
  "OscillatorNode (sine)": (ctx) => {
    const node = new OscillatorNode(ctx, { frequency: 110 });
    node.start();
    return node;
  },
  "MorvaneNode, clip 0, without AudioParams": (ctx) => new MorvaneNode(ctx, { frequency: 110, parameters: false }),
  "empty JavaScript worklet with a MorvaneNode's four AudioParams": (ctx) =>
    new AudioWorkletNode(ctx, "bench-empty-with-parameters", { numberOfInputs: 5, numberOfOutputs: 2, outputChannelCount: [1, 1] }),
  "MorvaneNode, clip 0": (ctx) => new MorvaneNode(ctx, { frequency: 110 }),
};

// Milliseconds to render `seconds` with `nodes` nodes made by make (none: an empty context).
async function renderTime(make, nodes, seconds) {
  const ctx = await context(seconds);
  const sum = new GainNode(ctx, { gain: 0.001 });
  sum.connect(ctx.destination);
  for (let k = 0; k < nodes; ++k) make(ctx).connect(sum);
  const start = performance.now();
  await ctx.startRendering();
  return performance.now() - start;
}

// Milliseconds per node to make `count` nodes on the audio thread (after one made first), from
// two clocks around them, all queued while the thread is held.
async function makingTime(make, count) {
  const ctx = await context(0.01);
  make(ctx); // the context's first: where a node's engine is instantiated
  const clock = () => new Promise((resolve) => {
    new AudioWorkletNode(ctx, "bench-clock").port.onmessage = (e) => resolve(e.data);
  });
  const queuedBy = Date.now() + 3000;
  new AudioWorkletNode(ctx, "bench-hold", { processorOptions: { ms: 3000 } });
  const before = clock();
  for (let k = 0; k < count; ++k) make(ctx);
  const after = clock();
  const queued = Date.now() < queuedBy; // all were waiting when the thread was let go
  const ms = ((await after) - (await before)) / count;
  await ctx.startRendering();
  return { ms, queued };
}

// { rows: [{ kind, ns }], making: [{ kind, ms }] }; ns per node-sample, the best of `runs`,
// the kinds taken in turn within each run (so that the machine's drift touches them alike).
export async function runBenchmark({ nodes = 100, seconds = 10, runs = 3, making = 1000 } = {}) {
  const best = { empty: Infinity };
  for (let run = 0; run < runs; ++run) {
    best.empty = Math.min(best.empty, await renderTime(null, 0, seconds));
    for (const [kind, make] of Object.entries(KINDS))
      best[kind] = Math.min(best[kind] ?? Infinity, await renderTime(make, nodes, seconds));
  }
  const rows = Object.keys(KINDS).map((kind) =>
    ({ kind, ns: ((best[kind] - best.empty) * 1e6) / (nodes * seconds * RATE) }));
  const made = [];
  for (const kind of ["empty JavaScript worklet (floor)", "MorvaneNode, clip 0"])
    made.push({ kind, ...(await makingTime(KINDS[kind], making)) });
  return { rows, making: made, userAgent: navigator.userAgent };
}

// The page: a button that runs it and a table of the figures.
const button = document.getElementById("run");
if (button) {
  button.addEventListener("click", async () => {
    button.disabled = true;
    const status = document.getElementById("status");
    status.textContent = "Running (about a minute)…";
    const result = await runBenchmark();
    const body = document.querySelector("#results tbody");
    body.replaceChildren();
    for (const row of result.rows) {
      const tr = document.createElement("tr");
      tr.append(...[row.kind, row.ns.toFixed(1)].map((text) => Object.assign(document.createElement("td"), { textContent: text })));
      body.append(tr);
    }
    for (const row of result.making) {
      const tr = document.createElement("tr");
      tr.append(...[`making one: ${row.kind}`, `${(row.ms * 1000).toFixed(0)} µs`]
        .map((text) => Object.assign(document.createElement("td"), { textContent: text })));
      body.append(tr);
    }
    status.textContent = "Done";
    button.disabled = false;
  });
}
window.runBenchmark = runBenchmark;
