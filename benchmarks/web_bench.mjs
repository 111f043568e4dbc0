// SPDX-License-Identifier: MIT
// What one oscillator costs in WebAssembly, in Node's engine (V8, as in Chromium): nanoseconds
// per sample for each engine build of the Web Audio module, rendering 128-sample quanta as
// the worklet does, for the usual cases. After a warm-up, the median of seven runs of two seconds of
// audio each. (The figures of one machine vary by a few tens of percent between processes.)
//   node benchmarks/web_bench.mjs WORKLET_DIR      (build/release/web/morvane-worklet)
import { readFileSync } from "node:fs";
import { join } from "node:path";

const folder = process.argv[2] || "build/release/web/morvane-worklet";
const rate = 48000;
const quantum = 128;
const cases = [
  { name: "clip 0, 110 Hz", clip: 0, freq: 110 },
  { name: "clip 0.5", clip: 0.5, freq: 110 },
  { name: "clip 1", clip: 1, freq: 110 },
  { name: "clip 0 at 10 kHz", clip: 0, freq: 10000 },
  { name: "clip 0 + FM", clip: 0, freq: 110, fm: true },
];

function nsPerSample(engine, c) {
  const osc = engine.morvane_engine_new();
  engine.morvane_create(osc, rate, 0, 0, 0, 10);
  engine.morvane_float(osc, 0, c.freq);
  engine.morvane_float(osc, 2, c.clip);
  const fm = new Float32Array(engine.memory.buffer, engine.morvane_input_vector(1), quantum);
  for (let i = 0; i < quantum; ++i) fm[i] = 0.5 + 0.25 * Math.sin(i / 20);
  const quanta = (2 * rate) / quantum;
  for (let q = 0; q < quanta; ++q) engine.morvane_render(osc, quantum, c.fm ? 2 : 0); // warm-up
  const runs = [];
  for (let run = 0; run < 7; ++run) {
    const start = process.hrtime.bigint();
    for (let q = 0; q < quanta; ++q) engine.morvane_render(osc, quantum, c.fm ? 2 : 0);
    runs.push(Number(process.hrtime.bigint() - start) / (quanta * quantum));
  }
  engine.morvane_engine_free(osc);
  return runs.sort((a, b) => a - b)[3];
}

const rows = [];
for (const file of ["morvane.wasm", "morvane-scalar.wasm"]) {
  const engine = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(join(folder, file))), {}).exports;
  engine._initialize();
  rows.push([file, ...cases.map((c) => nsPerSample(engine, c).toFixed(1))]);
}
console.log(`| engine | ${cases.map((c) => c.name).join(" | ")} |`);
console.log(`|---|${cases.map(() => "---").join("|")}|`);
for (const row of rows) console.log(`| ${row.join(" | ")} |`);
console.log("(ns per sample, medians of 7 runs of 2 s of audio at 48 kHz, quanta of 128)");
