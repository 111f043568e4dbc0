// SPDX-License-Identifier: MIT
// The scenarios that the worklet must render as the native engine does, shared by the test that
// drives the processor in Node and the one that renders through it in Chromium, and the script
// that tells web-reference (the native engine) what each scenario means under the node's rules.
//
// A scenario: sampleRate, frames, minSweep (the creation argument), options (the node's initial
// values), inputs {inlet: sample => value} (audio inputs), channelInputs {inlet: [channel, ...]}
// (a source of that many channels on an audio input, each channel sample => value, which the
// browser down-mixes), parameterSignals {name: sample => value} (a source connected to the
// parameter), disconnections [{frame, inlet} | {frame, parameter}] (that input's or parameter's
// source disconnected before that quantum), steps [{frame, name, value}] (setValueAtTime),
// messages [{frame, type: "float" | "bang", inlet, value}] (on the port, before that quantum),
// master {options} (a second node whose sync output drives input 4). Frames of steps, messages
// and disconnections are quantum starts; the rates where they are used make frame / rate exact
// in binary, so that the browser places them where the test means them.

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
      options: { clip: 0.3 }, channelInputs: { 0: [(i) => triangle(i, 4000, 100, 500), (i) => 300 + (i % 7)] } },
    // More channels on a mono input, by Web Audio's "speakers" rules: quad and 5.1 (L R C LFE
    // SL SR) by their down-mix formulas, any other count by its first channel ("discrete").
    // Each channel has its own weight, so that a channel taken twice or left out shows.
    { name: "a quad source on input 0 is 0.25 (L + R + SL + SR)", options: { clip: 0.2 },
      channelInputs: { 0: [(i) => triangle(i, 4000, 100, 500), (i) => 300 + (i % 7), (i) => triangle(i, 2900, 50, 900),
                           (i) => 200 + 3 * (i % 11)] } },
    { name: "a 5.1 source on input 0 is sqrt(0.5) (L + R) + C + 0.5 (SL + SR), without the LFE",
      options: { clip: 0.4 },
      channelInputs: { 0: [(i) => triangle(i, 4000, 30, 200), (i) => 100 + (i % 7), (i) => triangle(i, 3100, 20, 250),
                           (i) => 5000 + (i % 13), (i) => 40 + 2 * (i % 5), (i) => triangle(i, 1700, 10, 90)] } },
    { name: "a 5.1 source on the clip and skew inputs", options: { frequency: 250 },
      channelInputs: { 2: [(i) => triangle(i, 3000, 0, 0.3), () => 0.1, (i) => triangle(i, 2000, 0, 0.2), () => 0.9,
                           (i) => triangle(i, 5000, 0, 0.2), () => 0.05],
                       3: [() => 0.2, (i) => triangle(i, 4400, -0.3, 0.3), () => -0.1, () => 0.7, () => 0.1,
                           (i) => triangle(i, 2600, -0.4, 0.2)] } },
    { name: "a three-channel source on input 0 is its first channel", options: { clip: 0.3 },
      channelInputs: { 0: [(i) => triangle(i, 4000, 100, 500), () => 3000, () => 7000] } },
    { name: "an eight-channel source on input 1 (FM) is its first channel", options: { frequency: 220 },
      channelInputs: { 1: [(i) => triangle(i, 6000, -1, 1), () => 2, () => 3, () => -2, () => 4, () => 1, () => -3, () => 2.5] } },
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
    // A parameter or an input as a signal for some quanta, then a constant again: the value in
    // force before is delivered again once the signal ends, whether the source is disconnected
    // or goes back to it.
    { name: "clip as a signal on its parameter for some quanta, then its value again", sampleRate: 32768, frames: 8192,
      options: { frequency: 200, clip: 0.3 },
      parameterSignals: { clip: (i) => (i >= 1280 && i < 3840 ? triangle(i - 1280, 1000, 0, 0.6) : 0) } },
    { name: "skew as a signal on its parameter, then its source disconnected: its value again", sampleRate: 32768,
      frames: 8192, options: { frequency: 150, clip: 0.4, skew: -0.2 },
      parameterSignals: { skew: (i) => triangle(i, 1500, 0.1, 1) }, disconnections: [{ frame: 3840, parameter: "skew" }] },
    { name: "frequency: a value, a signal on its parameter, then disconnected and set back to that value",
      sampleRate: 32768, frames: 8192, options: { frequency: 300 },
      steps: [{ frame: 1280, name: "frequency", value: 450 }, { frame: 3840, name: "frequency", value: 900 },
              { frame: 5120, name: "frequency", value: 450 }],
      parameterSignals: { frequency: (i) => (i >= 2560 ? triangle(i - 2560, 700, 0, 400) : 0) },
      disconnections: [{ frame: 5120, parameter: "frequency" }] },
    { name: "FM as a signal on its parameter, then back to its value", sampleRate: 32768, frames: 8192,
      options: { frequency: 220, fm: 0.5 },
      parameterSignals: { fm: (i) => (i >= 2560 && i < 5120 ? triangle(i - 2560, 900, 0, 2) : 0) } },
    { name: "frequency as a signal on input 0, then disconnected: its parameter's value again", sampleRate: 32768,
      frames: 8192, options: { frequency: 300, clip: 0.5 }, inputs: { 0: (i) => triangle(i, 1100, 500, 1500) },
      disconnections: [{ frame: 3840, inlet: 0 }] },
    { name: "clip as a signal on input 2, then disconnected, after a float: the parameter's value", sampleRate: 32768,
      frames: 8192, options: { frequency: 180, clip: 0.1 }, inputs: { 2: (i) => triangle(i, 900, 0.2, 1) },
      messages: [{ frame: 1280, type: "float", inlet: 2, value: 0.8 }], disconnections: [{ frame: 2560, inlet: 2 }] },
    { name: "a node without AudioParams: an input disconnected leaves the value its signal set", sampleRate: 32768,
      frames: 8192, options: { parameters: false, frequency: 300, clip: 0.5 }, inputs: { 0: (i) => triangle(i, 1100, 500, 1500) },
      disconnections: [{ frame: 3840, inlet: 0 }], messages: [{ frame: 6400, type: "float", inlet: 0, value: 250 }] },
    // Above 96 kHz: the rates an OfflineAudioContext takes up to 192 kHz and beyond.
    { name: "176.4 kHz: clip and skew as options, FM as a signal on input 1", sampleRate: 176400, frames: 17664,
      options: { frequency: 1234.5, clip: 0.6, skew: 0.3 }, inputs: { 1: (i) => triangle(i, 20000, -1, 1) } },
    { name: "176.4 kHz: hard sync from a master, creation argument 40", sampleRate: 176400, frames: 17664, minSweep: 40,
      options: { frequency: 3100, clip: 0.9 }, master: { options: { frequency: 1170 } } },
    { name: "192 kHz: a frequency of 70 kHz, above 48 kHz's and 96 kHz's Nyquist", sampleRate: 192000, frames: 19200,
      options: { frequency: 70000, clip: 0.2 } },
    { name: "192 kHz: frequency and clip as signals on their parameters, skew on input 3", sampleRate: 192000,
      frames: 19200, options: { frequency: 0 },
      parameterSignals: { frequency: (i) => triangle(i, 19200, 50, 60000), clip: (i) => triangle(i, 7000, 0, 1) },
      inputs: { 3: (i) => triangle(i, 9000, -0.8, 0.8) } },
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
  ].map((s) => ({ sampleRate: 48000, frames: 9600, options: {}, inputs: {}, channelInputs: {},
                  parameterSignals: {}, disconnections: [], steps: [], messages: [], ...s }));
}

// A source of several channels as a mono input takes it under Web Audio's "speakers" rules, in
// 32-bit floats, each channel's term added in turn: stereo 0.5 (L + R); quad 0.25 (L + R + SL +
// SR); 5.1 (L R C LFE SL SR) sqrt(0.5) (L + R) + C + 0.5 (SL + SR); any other count, as
// "discrete", its first channel.
export function downMixed(frames, channelFunctions) {
  const channels = channelFunctions.map((f) => samples(frames, f));
  const terms = { 2: [[0, 0.5], [1, 0.5]], 4: [[0, 0.25], [1, 0.25], [2, 0.25], [3, 0.25]],
                  6: [[0, Math.SQRT1_2], [1, Math.SQRT1_2], [2, 1], [4, 0.5], [5, 0.5]] }[channels.length];
  if (!terms) return channels[0];
  const mixed = new Float32Array(frames);
  for (const [c, gain] of terms) {
    const g = Math.fround(gain);
    for (let i = 0; i < frames; ++i) mixed[i] = mixed[i] + Math.fround(g * channels[c][i]);
  }
  return mixed;
}

// The mono samples each audio input receives (inlet -> Float32Array), after down-mixing.
export function inputSamples(scenario) {
  const inputs = {};
  for (const [k, f] of Object.entries(scenario.inputs)) inputs[k] = samples(scenario.frames, f);
  for (const [k, channels] of Object.entries(scenario.channelInputs ?? {}))
    inputs[k] = downMixed(scenario.frames, channels);
  return inputs;
}

// The frame from which the source of an input (inlet: a number) or a parameter (a name) is
// disconnected: the scenario's length when it stays.
export function connectedUntil(scenario, which) {
  const key = typeof which === "number" ? "inlet" : "parameter";
  const d = (scenario.disconnections ?? []).find((x) => x[key] === which);
  return d ? d.frame : scenario.frames;
}

// The samples of a signal function, as the browser holds them.
export function samples(frames, f) {
  const a = new Float32Array(frames);
  for (let i = 0; i < frames; ++i) a[i] = f(i);
  return a;
}

// What a parameter computes on every sample: its intrinsic value (the initial one, then each
// setValueAtTime from its frame on) plus its source's samples while one is connected, in
// 32-bit floats.
export function parameterValues(scenario, name) {
  const values = new Float32Array(scenario.frames).fill(scenario.options[name] ?? DEFAULTS[name]);
  const steps = scenario.steps.filter((s) => s.name === name).sort((a, b) => a.frame - b.frame);
  for (const s of steps) values.fill(s.value, s.frame);
  const f = scenario.parameterSignals[name];
  if (f) {
    const until = connectedUntil(scenario, name);
    for (let i = 0; i < until; ++i) values[i] = values[i] + Math.fround(f(i));
  }
  return values;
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

  // Each inlet, quantum by quantum, as the processor takes it: a connected input is the signal
  // (and the parameter's value is delivered again once it is gone); a parameter that varies
  // within the quantum is the signal; a constant one is delivered as a float when it differs
  // from the last one delivered (none after a signal); FM's constant is the signal unless 0.
  const audioInputs = inputSamples(scenario);
  const withParameters = scenario.options.parameters !== false;
  for (let inlet = 0; inlet < 5; ++inlet) {
    const name = PARAMETERS[inlet];
    const input = audioInputs[inlet] ?? (inlet === 4 ? masterSync : null);
    const inputUntil = input ? connectedUntil(scenario, inlet) : 0;
    const parameter = inlet < 4 && withParameters ? parameterValues(scenario, name) : null;
    const data = new Float32Array(scenario.frames);
    const taken = []; // [frame, whether the inlet takes a signal from it]
    let delivered = inlet < 4 ? Math.fround(value(name)) : NaN;
    for (let start = 0; start < scenario.frames; start += QUANTUM) {
      const end = Math.min(start + QUANTUM, scenario.frames);
      let signal = false;
      if (input && start < inputUntil) {
        data.set(input.subarray(start, end), start);
        signal = true;
        delivered = NaN;
      } else if (parameter) {
        const q = parameter.subarray(start, end);
        if (q.some((x) => !Object.is(x, q[0]))) {
          data.set(q, start);
          signal = true;
          delivered = NaN;
        } else if (inlet === 1) {
          data.fill(q[0], start, end);
          signal = q[0] !== 0;
        } else if (!Object.is(q[0], delivered)) {
          delivered = q[0];
          events.push({ frame: start, line: `float ${start} ${inlet} ${q[0]}` });
        }
      }
      taken.push([start, signal]);
    }
    if (!taken.some(([, signal]) => signal)) continue;
    const file = `${prefix}-in${inlet}.f32`;
    files[file] = data;
    lines.push(`signal ${inlet} ${file}`); // taken from the first quantum on, unless told otherwise
    let was = true;
    for (const [frame, signal] of taken) {
      if (signal !== was) events.push({ frame, line: `connect ${frame} ${inlet} ${signal ? 1 : 0}` });
      was = signal;
    }
  }

  events.sort((a, b) => a.frame - b.frame); // stable: the order above within a frame
  for (const e of events) lines.push(e.line);
  const output = `${prefix}-out.f32`;
  lines.push(`output ${output}`);
  return { script: lines.join("\n") + "\n", files, output };
}
