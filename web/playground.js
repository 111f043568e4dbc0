// The playground: every inlet of morvane~ on a control, a scope triggered by its sync output,
// a spectrum, and a WAV download rendered offline. No framework: the page is small.
import { MorvaneNode, loadMorvane } from "./morvane-worklet/morvane-worklet.js";

const $ = (id) => document.getElementById(id);

// --- Settings: what the controls hold (the offline render reads them too) ---
const settings = {
  frequency: 110, // Hz
  clip: 0, // 0..1
  skew: 0, // -1..1
  minSweep: 10, // samples (the creation argument)
  fmDepth: 0, // octaves
  fmRate: 0.5, // Hz
  masterOn: false,
  masterFrequency: 73, // Hz
  volume: 0.3, // gain
  seconds: 2, // length of the download
};

// Slider positions 0..1000 on a log scale from min to max, for frequencies.
function logScale(min, max) {
  const span = Math.log(max / min);
  return {
    toSlider: (v) => Math.min(1000, Math.max(0, (1000 * Math.log(Math.max(v, min) / min)) / span)),
    fromSlider: (s) => Number((min * Math.exp((span * s) / 1000)).toPrecision(4)),
  };
}
const linear = { toSlider: (v) => v, fromSlider: (s) => Number(s) };

// Each control that pairs a slider with a number box: its setting and how the slider maps.
const pairedControls = [
  { id: "frequency", setting: "frequency", scale: logScale(10, 10000) },
  { id: "clip", setting: "clip", scale: linear },
  { id: "skew", setting: "skew", scale: linear },
  { id: "fm-depth", setting: "fmDepth", scale: linear },
  { id: "fm-rate", setting: "fmRate", scale: logScale(0.05, 50) },
  { id: "master-frequency", setting: "masterFrequency", scale: logScale(10, 10000) },
];

// --- The live graph (made at the first start) ---
let context = null;
let osc = null; // the MorvaneNode
let master = null; // a second MorvaneNode, whose sync output drives osc's sync input
let lfo = null;
let fmDepth = null; // GainNode: the LFO scaled to octaves, into osc's FM input
let output = null; // GainNode: the volume
let analyser = null;
let scopeTap = null;

// --- What the displays show (read by the browser tests too) ---
const shown = {
  scope: new Float32Array(0), // the last capture: two cycles from a sync pulse
  scopeCycles: 0,
  spectrum: null, // dB per analyser bin
  lastDownload: null, // { name, bytes } of the last WAV
};

function log(text) {
  const item = document.createElement("li");
  item.textContent = text;
  $("console").append(item);
}

function setStatus(text) {
  $("status").textContent = text;
}

// Sends a changed setting to the running graph.
function apply(setting) {
  if (!context) return;
  const now = context.currentTime;
  const v = settings[setting];
  switch (setting) {
    case "frequency": osc.sendFloat(0, v); break;
    case "clip": osc.sendFloat(2, v); break;
    case "skew": osc.sendFloat(3, v); break;
    case "fmDepth": fmDepth.gain.setTargetAtTime(v, now, 0.02); break;
    case "fmRate": lfo.frequency.setTargetAtTime(v, now, 0.02); break;
    case "masterFrequency": master.sendFloat(0, v); break;
    case "masterOn": connectMaster(); break;
    case "volume": output.gain.setTargetAtTime(v, now, 0.02); break;
    case "minSweep": makeOscillator(); break;
    default: break;
  }
}

function nodeOptions() {
  const options = { frequency: settings.frequency, clip: settings.clip, skew: settings.skew };
  if (settings.minSweep !== undefined) options.minSweep = settings.minSweep;
  return options;
}

function connectMaster() {
  try { master.disconnect(); } catch { /* not connected */ }
  if (settings.masterOn) master.connect(osc, 1, 4);
}

// (Re-)creates the oscillator with the current settings: the creation argument is fixed at
// creation, as on the object.
function makeOscillator() {
  if (osc) {
    osc.disconnect();
    try { fmDepth.disconnect(osc); } catch { /* not connected */ }
  }
  osc = new MorvaneNode(context, nodeOptions());
  osc.addEventListener("post", (event) => {
    event.preventDefault();
    log(event.detail);
  });
  fmDepth.connect(osc, 0, 1);
  osc.connect(output, 0);
  osc.connect(analyser, 0);
  osc.connect(scopeTap, 0, 0);
  osc.connect(scopeTap, 1, 1);
  connectMaster();
}

async function startAudio() {
  context = new AudioContext({ latencyHint: "interactive" });
  await Promise.all([loadMorvane(context), context.audioWorklet.addModule("scope-processor.js")]);
  lfo = new OscillatorNode(context, { frequency: settings.fmRate });
  fmDepth = new GainNode(context, { gain: settings.fmDepth });
  lfo.connect(fmDepth);
  lfo.start();
  master = new MorvaneNode(context, { frequency: settings.masterFrequency });
  output = new GainNode(context, { gain: settings.volume });
  output.connect(context.destination);
  analyser = new AnalyserNode(context, { fftSize: 8192, smoothingTimeConstant: 0.3,
                                         minDecibels: -140, maxDecibels: 0 });
  shown.spectrum = new Float32Array(analyser.frequencyBinCount);
  scopeTap = new AudioWorkletNode(context, "morvane-scope", {
    numberOfInputs: 2, numberOfOutputs: 1, outputChannelCount: [1],
    channelCount: 1, channelCountMode: "explicit" });
  scopeTap.port.onmessage = (event) => {
    shown.scope = event.data.samples;
    shown.scopeCycles = event.data.cycles;
  };
  scopeTap.connect(context.destination); // silent; keeps the tap running
  makeOscillator();
}

async function toggleAudio() {
  const button = $("start");
  button.disabled = true;
  try {
    if (!context) await startAudio();
    else if (context.state === "running") await context.suspend();
    else await context.resume();
    const running = context.state === "running";
    button.textContent = running ? "Stop audio" : "Start audio";
    button.setAttribute("aria-pressed", String(running));
    setStatus(running ? `Running at ${context.sampleRate} Hz` : "Stopped");
  } catch (error) {
    setStatus(`Audio could not start: ${error.message}`);
  } finally {
    button.disabled = false;
  }
}

// --- The download: the same settings rendered offline, as a 32-bit float WAV file ---
function wavFile(samples, sampleRate) {
  const dataBytes = samples.length * 4;
  const bytes = new ArrayBuffer(58 + dataBytes);
  const view = new DataView(bytes);
  const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 50 + dataBytes, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 18, true);
  view.setUint16(20, 3, true); // IEEE float
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 4, true);
  view.setUint16(32, 4, true);
  view.setUint16(34, 32, true);
  view.setUint16(36, 0, true);
  text(38, "fact");
  view.setUint32(42, 4, true);
  view.setUint32(46, samples.length, true);
  text(50, "data");
  view.setUint32(54, dataBytes, true);
  for (let i = 0; i < samples.length; ++i) view.setFloat32(58 + 4 * i, samples[i], true);
  return bytes;
}

async function renderOffline() {
  const sampleRate = context ? context.sampleRate : 48000;
  const frames = Math.max(1, Math.round(settings.seconds * sampleRate));
  const offline = new OfflineAudioContext({ numberOfChannels: 1, length: frames, sampleRate });
  await loadMorvane(offline);
  const node = new MorvaneNode(offline, nodeOptions());
  node.addEventListener("post", (event) => {
    event.preventDefault();
    log(`(download) ${event.detail}`);
  });
  if (settings.fmDepth !== 0) {
    const offlineLfo = new OscillatorNode(offline, { frequency: settings.fmRate });
    offlineLfo.connect(new GainNode(offline, { gain: settings.fmDepth })).connect(node, 0, 1);
    offlineLfo.start(0);
  }
  if (settings.masterOn) new MorvaneNode(offline, { frequency: settings.masterFrequency }).connect(node, 1, 4);
  node.connect(offline.destination);
  const rendered = await offline.startRendering();
  return { bytes: wavFile(rendered.getChannelData(0), sampleRate), sampleRate };
}

async function download() {
  const button = $("download");
  button.disabled = true;
  setStatus("Rendering…");
  try {
    const { bytes, sampleRate } = await renderOffline();
    const name = `morvane-${settings.frequency}Hz-clip${settings.clip}-skew${settings.skew}-${sampleRate}.wav`;
    shown.lastDownload = { name, bytes };
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "audio/wav" }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    setStatus(`Downloaded ${name}`);
  } catch (error) {
    setStatus(`The render failed: ${error.message}`);
  } finally {
    button.disabled = false;
  }
}

// --- Drawing ---
function colours() {
  const style = getComputedStyle(document.documentElement);
  return { trace: style.getPropertyValue("--trace"), grid: style.getPropertyValue("--grid"),
           text: style.getPropertyValue("--muted") };
}

// Sizes the canvas to its width on the page, in device pixels (sharp text and lines at any
// width), and returns the drawing context scaled to CSS pixels, with the size in CSS pixels.
function fitCanvas(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(200, canvas.clientWidth);
  const height = Math.round(Math.min(280, Math.max(170, width * 0.34)));
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.height = `${height}px`;
  }
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  g.font = "12px system-ui, sans-serif";
  return { g, width, height };
}

function drawScope(canvas) {
  const { g, width, height } = fitCanvas(canvas);
  const c = colours();
  const left = 26, top = 18, bottom = 8; // room for the labels
  const y = (v) => top + ((1 - v) * (height - top - bottom)) / 2;
  const x = (fraction) => left + fraction * (width - left - 4);
  g.strokeStyle = c.grid;
  g.lineWidth = 1;
  g.fillStyle = c.text;
  for (const [v, label] of [[1, "+1"], [0, "0"], [-1, "−1"]]) {
    g.beginPath();
    g.moveTo(left, y(v));
    g.lineTo(width, y(v));
    g.stroke();
    g.fillText(label, 2, y(v) + 4);
  }
  const s = shown.scope;
  if (s.length < 2) {
    g.textAlign = "center";
    g.fillText(context ? "waiting for a cycle…" : "Start audio to see the wave", width / 2, height / 2 - 8);
    g.textAlign = "start";
    return;
  }
  g.textAlign = "end";
  g.fillText(`${shown.scopeCycles} cycle${shown.scopeCycles === 1 ? "" : "s"}, ${s.length} samples`, width - 4, 12);
  g.textAlign = "start";
  g.strokeStyle = c.trace;
  g.lineWidth = 2;
  g.beginPath();
  for (let i = 0; i < s.length; ++i) {
    if (i === 0) g.moveTo(x(0), y(s[0]));
    else g.lineTo(x(i / (s.length - 1)), y(s[i]));
  }
  g.stroke();
}

function drawSpectrum(canvas) {
  const { g, width, height } = fitCanvas(canvas);
  const c = colours();
  const nyquist = context ? context.sampleRate / 2 : 24000;
  const low = 20;
  const left = 56, right = 12, axis = 18; // room for the labels
  const x = (hz) => left + (Math.log(hz / low) / Math.log(nyquist / low)) * (width - left - right);
  const top = 0, bottom = -140;
  const y = (db) => 6 + ((top - db) / (top - bottom)) * (height - axis - 6);
  g.strokeStyle = c.grid;
  g.fillStyle = c.text;
  g.lineWidth = 1;
  g.textAlign = "center";
  for (const hz of [50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
    if (hz > nyquist) continue;
    g.beginPath();
    g.moveTo(x(hz), 6);
    g.lineTo(x(hz), height - axis);
    g.stroke();
    g.fillText(hz >= 1000 ? `${hz / 1000}k` : `${hz}`, x(hz), height - 4);
  }
  g.textAlign = "end";
  for (const db of [0, -40, -80, -120]) {
    g.beginPath();
    g.moveTo(left, y(db));
    g.lineTo(width - right, y(db));
    g.stroke();
    g.fillText(`${db} dB`, left - 4, y(db) + 4);
  }
  g.textAlign = "start";
  if (!analyser) {
    g.textAlign = "center";
    g.fillText("Start audio to see the spectrum", (left + width) / 2, height / 2);
    g.textAlign = "start";
    return;
  }
  analyser.getFloatFrequencyData(shown.spectrum);
  const binHz = context.sampleRate / analyser.fftSize;
  g.strokeStyle = c.trace;
  g.lineWidth = 1.5;
  g.beginPath();
  let started = false;
  for (let k = 1; k < shown.spectrum.length; ++k) {
    const hz = k * binHz;
    if (hz < low) continue;
    const db = Math.max(bottom, Math.min(top, shown.spectrum[k]));
    if (!started) g.moveTo(x(hz), y(db));
    else g.lineTo(x(hz), y(db));
    started = true;
  }
  g.stroke();
}

function frame() {
  drawScope($("scope"));
  drawSpectrum($("spectrum"));
  requestAnimationFrame(frame);
}

// --- Wiring the controls ---
function numberFrom(input) {
  const text = input.value.trim();
  return text === "" ? NaN : Number(text);
}

function wire() {
  for (const control of pairedControls) {
    const slider = $(`${control.id}-slider`);
    const number = $(control.id);
    slider.value = control.scale.toSlider(settings[control.setting]);
    number.value = settings[control.setting];
    slider.addEventListener("input", () => {
      settings[control.setting] = control.scale.fromSlider(Number(slider.value));
      number.value = settings[control.setting];
      apply(control.setting);
    });
    number.addEventListener("input", () => {
      const v = numberFrom(number);
      if (!Number.isFinite(v)) return; // typing: a half-written number changes nothing
      settings[control.setting] = v;
      slider.value = control.scale.toSlider(v);
      apply(control.setting);
    });
  }
  $("min-sweep").value = settings.minSweep;
  $("min-sweep").addEventListener("change", () => {
    const v = numberFrom($("min-sweep"));
    settings.minSweep = Number.isNaN(v) ? undefined : v; // empty: no argument
    apply("minSweep");
  });
  $("master-on").checked = settings.masterOn;
  $("master-on").addEventListener("change", () => {
    settings.masterOn = $("master-on").checked;
    apply("masterOn");
  });
  $("volume").value = settings.volume;
  $("volume").addEventListener("input", () => {
    settings.volume = Number($("volume").value);
    apply("volume");
  });
  $("seconds").value = settings.seconds;
  $("seconds").addEventListener("input", () => {
    const v = numberFrom($("seconds"));
    if (Number.isFinite(v) && v > 0) settings.seconds = Math.min(v, 600);
  });
  $("start").addEventListener("click", toggleAudio);
  $("bang").addEventListener("click", () => osc && osc.bang());
  $("download").addEventListener("click", download);
}

wire();
requestAnimationFrame(frame);

// For tests and the curious: what the page holds and shows.
window.playground = {
  settings,
  shown,
  get context() { return context; },
  get analyser() { return analyser; },
};
