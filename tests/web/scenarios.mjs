// The scenarios that the worklet must render as the native engine does, shared by the test that
// drives the processor in Node and the one that renders through it in Chromium, and the script
// that tells web-reference (the native engine) what each scenario means under the node's rules.
//
// A scenario: sampleRate, frames, minSweep (the creation argument), options (the node's initial
// values), inputs {inlet: sample => value} (audio inputs), stereoInputs {inlet: [left, right]}
// (a two-channel source on an audio input, which the browser down-mixes), parameterSignals
// {name: sample => value} (a source connected to the parameter), steps [{frame, name, value}] (setValueAtTime),
// messages [{frame, type: "float" | "bang", inlet, value}] (on the port, before that quantum),
// master {options} (a second node whose sync output drives input 4). Frames of steps and
// messages are quantum starts; the rates where they are used make frame / rate exact in binary,
// so that the browser places them where the test means them.

export const QUANTUM = 128;
export const PARAMETERS = ["frequency", "fm", "clip", "skew"];
const DEFAULTS = { frequency: 440, fm: 0, clip: 0, skew: 0 };

// A triangle from lo to hi with the given period in samples.
function triangle(i, period, lo, hi) {
  const p = (i % period) / period;
  return lo + (hi - lo) * (p < 0.5 ? 2 * p : 2 - 2 * p);
}

export function scenarios() {
  return [
    { name: "defaults: a 440 Hz cosine" },
    { name: "frequency, clip and skew as options", sampleRate: 44100, frames: 8820,
      options: { frequency: 220.1, clip: 0.7, skew: -0.3 } },
    { name: "frequency as a signal on input 0", inputs: { 0: (i) => triangle(i, 4800, 100, 900) } },
    { name: "frequency as a signal on its parameter", options: { frequency: 0 },
      parameterSignals: { frequency: (i) => triangle(i, 3000, 200, 2000) } },
    { name: "frequency as values of its parameter", sampleRate: 32768, frames: 8192,
      steps: [{ frame: 1280, name: "frequency", value: 330 }, { frame: 3840, name: "frequency", value: 1234.5 }] },
    { name: "frequency as floats on the port, a NaN among them", sampleRate: 32768, frames: 8192,
      messages: [{ frame: 1280, type: "float", inlet: 0, value: 97.3 },
                 { frame: 2560, type: "float", inlet: 0, value: NaN },
                 { frame: 3840, type: "float", inlet: 0, value: 1500.25 }] },
    { name: "a connected input of zeros is the signal: clip and skew 0, not the options' 1 and 0.7",
      options: { frequency: 200, clip: 1, skew: 0.7 }, inputs: { 2: () => 0, 3: () => -0 } },
    { name: "a connected frequency input that starts with zeros is 0 Hz until it moves",
      options: { frequency: 300, clip: 0.5 }, inputs: { 0: (i) => (i < 1000 ? 0 : 250) } },
    { name: "a stereo source on input 0 is the mean of its two channels",
      options: { clip: 0.3 }, stereoInputs: { 0: [(i) => triangle(i, 4000, 100, 500), (i) => 300 + (i % 7)] } },
    { name: "a node without AudioParams: floats, bangs and inputs as on the others", sampleRate: 32768, frames: 8192,
      options: { parameters: false, frequency: 220, clip: 0.5 }, inputs: { 3: (i) => triangle(i, 3000, -0.5, 0.5) },
      messages: [{ frame: 1280, type: "float", inlet: 0, value: 330 }, { frame: 2560, type: "bang" },
                 { frame: 3840, type: "float", inlet: 2, value: 1 }] },
    { name: "FM as a signal on input 1", options: { frequency: 110 },
      inputs: { 1: (i) => triangle(i, 6000, -2, 2) } },
    { name: "FM as a value of its parameter", options: { frequency: 110, fm: 1.5 } },
    { name: "FM as a signal on its parameter", options: { frequency: 220, clip: 0.5 },
      parameterSignals: { fm: (i) => triangle(i, 2000, -1, 3) } },
    { name: "clip as a signal on input 2", options: { frequency: 330 },
      inputs: { 2: (i) => i / 9600 } },
    { name: "clip as a signal on its parameter", options: { frequency: 330 },
      parameterSignals: { clip: (i) => triangle(i, 2400, 0, 1) } },
    { name: "clip as floats on the port", sampleRate: 32768, frames: 8192, options: { frequency: 200 },
      messages: [{ frame: 1280, type: "float", inlet: 2, value: 1 },
                 { frame: 2560, type: "float", inlet: 2, value: NaN },
                 { frame: 3840, type: "float", inlet: 2, value: 0.25 }] },
    { name: "skew as a signal on input 3", options: { frequency: 150, clip: 0.3 },
      inputs: { 3: (i) => triangle(i, 5000, -1, 1) } },
    { name: "skew as values of its parameter", sampleRate: 32768, frames: 8192, options: { frequency: 150, clip: 0.3 },
      steps: [{ frame: 2048, name: "skew", value: 0.8 }, { frame: 4096, name: "skew", value: -0.5 }] },
    { name: "sync as a signal on input 4", options: { frequency: 180, clip: 0.2 },
      inputs: { 4: (i) => (i % 613 === 0 ? 1 : 0) } },
    { name: "bangs on the port", sampleRate: 32768, frames: 8192, options: { frequency: 90, clip: 0.6 },
      messages: [{ frame: 2560, type: "bang" }, { frame: 5120, type: "bang" }] },
    { name: "hard sync from a master's sync output", options: { frequency: 250, clip: 0.4 },
      master: { options: { frequency: 97 } } },
    { name: "every input a signal at once", options: { frequency: 0 },
      inputs: { 0: (i) => triangle(i, 7000, 80, 700), 1: (i) => triangle(i, 3000, 0, 1),
                2: (i) => triangle(i, 4000, 0, 1), 3: (i) => triangle(i, 5000, -0.5, 0.5),
                4: (i) => (i % 1001 === 0 ? 1 : 0) } },
    { name: "creation argument 4, whole cycles at 96 kHz", sampleRate: 96000, frames: 9600, minSweep: 4,
      options: { frequency: 9000, clip: 0.8 } },
    { name: "creation argument 101: rejected", minSweep: 101, options: { clip: 1 } },
    { name: "creation argument 12.5: not an integer", minSweep: 12.5, options: { clip: 1 } },
    { name: "creation argument 4294967308: its low 32 bits, 12", minSweep: 4294967308, options: { clip: 1 } },
    { name: "creation argument 0: a random 8..16", minSweep: 0, options: { clip: 1, frequency: 300 } },
    { name: "very large and very small values on every input", options: { frequency: 0 },
      inputs: { 0: (i) => [1e30, -1e30, 3e-38, 20000][(i >> 7) % 4], 1: (i) => [1e30, -1e30, 0, 3][(i >> 8) % 4],
                2: (i) => [1e30, -1e30, 0.5][(i >> 6) % 3], 3: (i) => [-1e30, 1e30, 0.1][(i >> 6) % 3],
                4: (i) => [1e30, -1e30, 0, 1][(i >> 5) % 4] } },
    { name: "NaN and infinities on every input", nodeOnly: true, options: { frequency: 0 },
      inputs: { 0: (i) => [NaN, Infinity, -Infinity, 440][(i >> 7) % 4], 1: (i) => [NaN, Infinity, -Infinity, 1][(i >> 8) % 4],
                2: (i) => [NaN, Infinity, 0.5][(i >> 6) % 3], 3: (i) => [-Infinity, NaN, 0.1][(i >> 6) % 3],
                4: (i) => [NaN, Infinity, 0, 1][(i >> 5) % 4] } },
  ].map((s) => ({ sampleRate: 48000, frames: 9600, options: {}, inputs: {}, stereoInputs: {},
                  parameterSignals: {}, steps: [], messages: [], ...s }));
}

// A two-channel source as a mono input takes it under Web Audio's "speakers" rules: the mean of
// the channels, 0.5 L + 0.5 R in 32-bit floats.
export function downMixed(frames, [left, right]) {
  const l = samples(frames, left);
  const r = samples(frames, right);
  return l.map((x, i) => Math.fround(0.5 * x) + Math.fround(0.5 * r[i]));
}

// The mono samples each audio input receives (inlet -> Float32Array), after down-mixing.
export function inputSamples(scenario) {
  const inputs = {};
  for (const [k, f] of Object.entries(scenario.inputs)) inputs[k] = samples(scenario.frames, f);
  for (const [k, pair] of Object.entries(scenario.stereoInputs)) inputs[k] = downMixed(scenario.frames, pair);
  return inputs;
}

// The samples of a signal function, as the browser holds them.
export function samples(frames, f) {
  const a = new Float32Array(frames);
  for (let i = 0; i < frames; ++i) a[i] = f(i);
  return a;
}

// The signal a parameter connected to a source computes: its intrinsic value plus the source.
export function parameterSignal(scenario, name) {
  const intrinsic = Math.fround(scenario.options[name] ?? DEFAULTS[name]);
  const source = samples(scenario.frames, scenario.parameterSignals[name]);
  return source.map((x) => intrinsic + x);
}

// The directives of web-reference for a scenario (or its master), the files it needs
// (name -> Float32Array) and the output file: what the node's documented rules make of it.
export function referenceScript(scenario, { randomMinSweep = 10, masterSync = null, prefix }) {
  const lines = [`rate ${scenario.sampleRate}`, `frames ${scenario.frames}`, `quantum ${QUANTUM}`];
  const files = {};
  const m = scenario.minSweep;
  if (m === undefined) lines.push("argument none");
  else if (typeof m === "number" && Number.isInteger(m))
    lines.push(`argument integer ${Number(BigInt.asIntN(32, BigInt(m)))} ${randomMinSweep}`);
  else lines.push("argument not-integer");

  const value = (name) => scenario.options[name] ?? DEFAULTS[name];
  const events = [];
  // The node's initial values, exactly, at the first quantum.
  for (const [inlet, name] of [[0, "frequency"], [2, "clip"], [3, "skew"]])
    events.push({ frame: 0, line: `float 0 ${inlet} ${value(name)}` });
  // Port messages come before the quantum's parameter values.
  for (const msg of scenario.messages)
    events.push({ frame: msg.frame, line: msg.type === "bang" ? `bang ${msg.frame}` : `float ${msg.frame} ${msg.inlet} ${msg.value}` });

  const signal = (inlet, data) => {
    const file = `${prefix}-in${inlet}.f32`;
    files[file] = data;
    lines.push(`signal ${inlet} ${file}`);
  };
  const audioInputs = inputSamples(scenario);
  PARAMETERS.forEach((name, inlet) => {
    if (audioInputs[inlet]) return signal(inlet, audioInputs[inlet]);
    if (scenario.parameterSignals[name]) return signal(inlet, parameterSignal(scenario, name));
    // A constant parameter, stepped where the scenario says.
    const steps = scenario.steps.filter((s) => s.name === name).sort((a, b) => a.frame - b.frame);
    if (name === "fm") {
      const fm = new Float32Array(scenario.frames).fill(value("fm"));
      for (const s of steps) fm.fill(s.value, s.frame);
      if (fm.some((x) => x !== 0)) signal(inlet, fm);
      return;
    }
    let last = Math.fround(value(name));
    for (const s of steps) {
      const v = Math.fround(s.value);
      if (v !== last) events.push({ frame: s.frame, line: `float ${s.frame} ${inlet} ${v}` });
      last = v;
    }
  });
  if (audioInputs[4]) signal(4, audioInputs[4]);
  else if (masterSync) signal(4, masterSync);

  events.sort((a, b) => a.frame - b.frame); // stable: the order above within a frame
  for (const e of events) lines.push(e.line);
  const output = `${prefix}-out.f32`;
  lines.push(`output ${output}`);
  return { script: lines.join("\n") + "\n", files, output };
}
