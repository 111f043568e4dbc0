// SPDX-License-Identifier: MIT
// Renders a scenario with the native engine (web-reference) under the node's documented rules.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { referenceScript } from "./scenarios.mjs";

function run(reference, workDir, scenario, options) {
  const { script, files, output } = referenceScript(scenario, options);
  for (const [name, data] of Object.entries(files))
    writeFileSync(join(workDir, name), Buffer.from(data.buffer, data.byteOffset, data.byteLength));
  const scriptFile = join(workDir, `${options.prefix}.txt`);
  writeFileSync(scriptFile, script);
  const printed = execFileSync(reference, [scriptFile], { cwd: workDir, encoding: "utf8" });
  const bytes = readFileSync(join(workDir, output));
  const all = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  return { audio: all.slice(0, scenario.frames), sync: all.slice(scenario.frames),
           posts: printed.split("\n").filter((l) => l) };
}

// { audio, sync, posts } of the scenario; with a master, the master is rendered first and its
// sync output drives input 4.
export function renderNative(reference, workDir, scenario, { randomMinSweep = 10, prefix = "case" } = {}) {
  mkdirSync(workDir, { recursive: true });
  let masterSync = null;
  if (scenario.master) {
    const master = { ...scenario, minSweep: undefined, options: scenario.master.options, inputs: {}, channelInputs: {},
                     parameterSignals: {}, disconnections: [], steps: [], messages: [], master: undefined };
    masterSync = run(reference, workDir, master, { prefix: `${prefix}-master` }).sync;
  }
  return run(reference, workDir, scenario, { randomMinSweep, masterSync, prefix });
}

// The first sample at which two renders differ in their bits, or -1.
export function firstDifference(a, b) {
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
  const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  if (x.length !== y.length) return Math.min(x.length, y.length);
  for (let i = 0; i < x.length; ++i) if (x[i] !== y[i]) return i;
  return -1;
}

// Compares a render { audio, sync, posts } with the native one (for a random argument, with
// whichever of 8..16 it matches); returns a description of the first difference, or "".
export function compareWithNative(reference, workDir, scenario, got, index) {
  const candidates = scenario.minSweep === 0 ? [8, 9, 10, 11, 12, 13, 14, 15, 16] : [10];
  let why = "";
  for (const randomMinSweep of candidates) {
    const want = renderNative(reference, workDir, scenario, { randomMinSweep, prefix: `case${index}` });
    const audio = firstDifference(got.audio, want.audio);
    const sync = firstDifference(got.sync, want.sync);
    if (audio < 0 && sync < 0 && JSON.stringify(got.posts) === JSON.stringify(want.posts)) return "";
    why = audio >= 0 ? `audio differs at sample ${audio}: ${got.audio[audio]} vs ${want.audio[audio]}`
        : sync >= 0 ? `sync differs at sample ${sync}`
        : `posts ${JSON.stringify(got.posts)} vs ${JSON.stringify(want.posts)}`;
  }
  return why;
}
