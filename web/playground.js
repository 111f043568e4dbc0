// SPDX-License-Identifier: MIT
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
  fmSource: "sine", // "sine" or "triangle" (an LFO at fmRate), "oscillator" (fmRatio x frequency)
  fmRatio: 2, // the audio-rate source's frequency over the oscillator's
  volume: 0.3, // gain
  seconds: 2, // length of the download
  drone: true, // the gate stays open; off: notes open and close it
  attack: 5, // ms
  release: 200, // ms
  octave: 4, // of the computer keyboard's lowest C
  dcBlocker: true, // on what is heard, never in the download
  listen: "audio", // what is heard: "audio" (output 0) or "sync" (the pulses, output 1)
};

// --- The page's address holds the settings (a sound can be shared, and comes back on reload) ---
const DEFAULTS = { ...settings };
const CHOICES = { fmSource: ["sine", "triangle", "oscillator"], listen: ["audio", "sync"] };

function settingsFromAddress() {
  const query = new URLSearchParams(location.hash.replace(/^#/, ""));
  for (const [key, text] of query) {
    if (!(key in DEFAULTS)) continue;
    const kind = typeof DEFAULTS[key];
    if (CHOICES[key]) {
      if (CHOICES[key].includes(text)) settings[key] = text;
    } else if (kind === "boolean") {
      if (text === "1" || text === "0") settings[key] = text === "1";
    } else if (key === "minSweep" && text === "") {
      settings.minSweep = undefined; // no argument
    } else {
      const v = Number(text);
      if (text !== "" && Number.isFinite(v)) settings[key] = v;
    }
  }
}

// Writes the settings that differ from the defaults into the address, without a reload.
function settingsToAddress() {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(settings)) {
    if (value === DEFAULTS[key]) continue;
    query.set(key, typeof value === "boolean" ? (value ? "1" : "0") : value === undefined ? "" : String(value));
  }
  const hash = query.toString();
  history.replaceState(null, "", hash ? `#${hash}` : location.pathname + location.search);
}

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
// The context exists from the first start on; the nodes only once the worklets' modules have
// loaded. Until then (graphMade false) the controls, notes and the address change the settings
// alone, and the graph is made from them.
let context = null;
let graphMade = false;
let osc = null; // the MorvaneNode
let master = null; // a second MorvaneNode, whose sync output drives osc's sync input
let lfo = null; // OscillatorNode: the FM source (an LFO, or a second oscillator at audio rate)
let fmDepth = null; // GainNode: the FM source scaled to octaves, into osc's FM input
let gate = null; // GainNode: the notes' envelope (attack and release), after the oscillator
let dcBlocker = null; // IIRFilterNode: y[n] = x[n] - x[n-1] + R y[n-1], on what is heard
let heard = null; // GainNode: what goes to the volume (and to heardAnalyser)
let heardAnalyser = null;
let output = null; // GainNode: the volume
let analyser = null;
let scopeTap = null;

// The DC blocker's pole: a corner near 7 Hz at 48 kHz, below any note.
const DC_BLOCKER_POLE = 0.999;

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

// Sends a changed setting to the graph (none yet: it is made with the settings as they are then).
function apply(setting) {
  if (!graphMade) return;
  const now = context.currentTime;
  const v = settings[setting];
  switch (setting) {
    case "clip": osc.sendFloat(2, v); break;
    case "skew": osc.sendFloat(3, v); break;
    case "fmDepth": fmDepth.gain.setTargetAtTime(v, now, 0.02); break;
    case "fmRate": case "fmRatio": case "fmSource": setFmSource(); break;
    case "masterFrequency": master.sendFloat(0, v); break;
    case "masterOn": connectMaster(); break;
    case "volume": output.gain.setTargetAtTime(v, now, 0.02); break;
    case "minSweep": makeOscillator(); break;
    case "drone": gate.gain.setTargetAtTime(gateLevel(), now, 0.01); break;
    case "dcBlocker": case "listen": connectHeard(); break;
    default: break;
  }
}

// A change of the frequency (from its controls or a note): to the inlet as a float, and to an
// audio-rate FM source, which follows it.
function frequencyChanged() {
  showReadout();
  if (!graphMade) return;
  osc.sendFloat(0, settings.frequency);
  if (settings.fmSource === "oscillator") setFmSource();
}

// The FM source's waveform and frequency now.
function setFmSource() {
  const audioRate = settings.fmSource === "oscillator";
  lfo.type = audioRate ? "sine" : settings.fmSource;
  lfo.frequency.setValueAtTime(audioRate ? settings.fmRatio * settings.frequency : settings.fmRate,
                               context.currentTime);
}

// What is heard: the audio or the sync pulses, through the gate, with or without the DC blocker.
function connectHeard() {
  try { osc.disconnect(gate); } catch { /* not connected */ }
  osc.connect(gate, settings.listen === "sync" ? 1 : 0);
  gate.disconnect();
  dcBlocker.disconnect();
  if (settings.dcBlocker) gate.connect(dcBlocker).connect(heard);
  else gate.connect(heard);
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
  osc.connect(analyser, 0);
  osc.connect(scopeTap, 0, 0);
  osc.connect(scopeTap, 1, 1);
  connectMaster();
  connectHeard();
}

// The gate's level: open for the drone, else at the velocity of the note held, if any.
function gateLevel() {
  return settings.drone ? 1 : heldNotes.length > 0 ? noteLevel : 0;
}

// Makes the context, loads the worklets' modules, then makes the graph from the settings as
// they are by then (the controls may have moved meanwhile). On a failure nothing is left: the
// next start begins afresh.
async function startAudio() {
  context = new AudioContext({ latencyHint: "interactive" });
  context.addEventListener("statechange", showAudioState);
  showAudioState();
  try {
    await Promise.all([loadMorvane(context), context.audioWorklet.addModule("scope-processor.js")]);
    makeGraph();
  } catch (error) {
    const failed = context;
    failed.removeEventListener("statechange", showAudioState);
    context = null;
    osc = master = lfo = fmDepth = gate = dcBlocker = heard = heardAnalyser = output = analyser = scopeTap = null;
    failed.close().catch(() => {});
    throw error;
  }
  graphMade = true;
}

function makeGraph() {
  lfo = new OscillatorNode(context);
  fmDepth = new GainNode(context, { gain: settings.fmDepth });
  lfo.connect(fmDepth);
  setFmSource();
  lfo.start();
  master = new MorvaneNode(context, { frequency: settings.masterFrequency });
  gate = new GainNode(context, { gain: gateLevel() });
  dcBlocker = new IIRFilterNode(context, { feedforward: [1, -1], feedback: [1, -DC_BLOCKER_POLE] });
  heard = new GainNode(context);
  heardAnalyser = new AnalyserNode(context, { fftSize: 8192 });
  output = new GainNode(context, { gain: settings.volume });
  heard.connect(output).connect(context.destination);
  heard.connect(heardAnalyser);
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

// "off" (never started, or the start failed), "starting" (the modules loading), "running" or
// "stopped" (suspended, or not yet allowed to play).
function audioState() {
  if (!context) return "off";
  if (!graphMade) return "starting";
  return context.state === "running" ? "running" : "stopped";
}

// The start button and the status, as the audio is now (also when the browser itself starts or
// suspends the context).
function showAudioState() {
  const state = audioState();
  const button = $("start");
  button.textContent = state === "running" ? "Stop audio" : "Start audio";
  button.setAttribute("aria-pressed", String(state === "running"));
  setStatus(state === "running" ? `Running at ${context.sampleRate} Hz` : state === "starting" ? "Starting…" : "Stopped");
}

async function toggleAudio() {
  const button = $("start");
  button.disabled = true;
  try {
    if (!context) await startAudio();
    else if (context.state === "running") await context.suspend();
    else await context.resume();
    showAudioState();
  } catch (error) {
    showAudioState();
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
    const audioRate = settings.fmSource === "oscillator";
    const offlineLfo = new OscillatorNode(offline, {
      type: audioRate ? "sine" : settings.fmSource,
      frequency: audioRate ? settings.fmRatio * settings.frequency : settings.fmRate });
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

// --- Notes: the computer keyboard, the page's keys and MIDI; monophonic, the last held sounds ---
const NOTE_NAMES = ["C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"];
const KEYBOARD_KEYS = "awsedftgyhujk"; // C to the next C, as on a piano's white and black keys
const heldNotes = []; // MIDI note numbers, the last pressed last
let noteLevel = 1; // the gate's level for the notes held: the last note's velocity, 0..1

const midiToHz = (note) => 440 * 2 ** ((note - 69) / 12);

// "A4 +0 cents": the nearest equal-tempered note (A4 = 440 Hz) and the distance from it.
export function noteName(hz) {
  if (!(hz > 0) || !Number.isFinite(hz)) return "no note";
  const midi = 69 + 12 * Math.log2(hz / 440);
  const nearest = Math.round(midi);
  const cents = Math.round(100 * (midi - nearest));
  const name = NOTE_NAMES[((nearest % 12) + 12) % 12];
  return `${name}${Math.floor(nearest / 12) - 1} ${cents >= 0 ? "+" : "−"}${Math.abs(cents)} cents`;
}

function showReadout() {
  $("note-readout").textContent = noteName(settings.frequency);
}

// The frequency set by a note: the controls follow, as if it had been typed.
function setFrequency(hz) {
  settings.frequency = hz;
  const control = pairedControls.find((c) => c.setting === "frequency");
  $("frequency").value = Number(hz.toFixed(2));
  $("frequency-slider").value = control.scale.toSlider(hz);
  frequencyChanged();
  settingsToAddress();
}

// The gate's envelope: a linear attack to the velocity's level, a linear release to 0.
function openGate(level) {
  if (!graphMade || settings.drone) return;
  const now = context.currentTime;
  gate.gain.cancelAndHoldAtTime(now);
  gate.gain.linearRampToValueAtTime(level, now + Math.max(0.001, settings.attack / 1000));
}
function closeGate() {
  if (!graphMade || settings.drone) return;
  const now = context.currentTime;
  gate.gain.cancelAndHoldAtTime(now);
  gate.gain.linearRampToValueAtTime(0, now + Math.max(0.001, settings.release / 1000));
}

// The first note starts the audio; it is held from now on, so that its note off (which may
// come before the graph is made) finds it.
function noteOn(note, velocity = 1) {
  const at = heldNotes.indexOf(note);
  if (at >= 0) heldNotes.splice(at, 1);
  heldNotes.push(note);
  noteLevel = velocity;
  setFrequency(midiToHz(note));
  openGate(velocity);
  showKeys();
  if (!context) toggleAudio();
}

function noteOff(note) {
  const at = heldNotes.indexOf(note);
  if (at < 0) return;
  heldNotes.splice(at, 1);
  if (heldNotes.length > 0) setFrequency(midiToHz(heldNotes[heldNotes.length - 1]));
  else closeGate();
  showKeys();
}

// The page's keys: one octave and one note from the C of the keyboard's octave.
function makeKeys() {
  const keys = $("keyboard");
  keys.replaceChildren();
  for (let k = 0; k < KEYBOARD_KEYS.length; ++k) {
    const note = 12 * (settings.octave + 1) + k;
    const key = document.createElement("button");
    key.type = "button";
    key.dataset.note = String(note);
    key.className = [1, 3, 6, 8, 10].includes(k % 12) ? "black" : "white";
    key.textContent = KEYBOARD_KEYS[k].toUpperCase();
    key.setAttribute("aria-label", `${NOTE_NAMES[k % 12]}${settings.octave + Math.floor(k / 12)}`);
    key.addEventListener("pointerdown", (e) => { key.setPointerCapture(e.pointerId); noteOn(note); });
    key.addEventListener("pointerup", () => noteOff(note));
    key.addEventListener("pointercancel", () => noteOff(note));
    key.addEventListener("keydown", (e) => {
      if ((e.key === " " || e.key === "Enter") && !e.repeat) { e.preventDefault(); noteOn(note); }
    });
    key.addEventListener("keyup", (e) => {
      if (e.key === " " || e.key === "Enter") { e.preventDefault(); noteOff(note); }
    });
    keys.append(key);
  }
  $("octave").textContent = String(settings.octave);
  showKeys();
}

function showKeys() {
  for (const key of $("keyboard").children) key.classList.toggle("down", heldNotes.includes(Number(key.dataset.note)));
}

// The computer keyboard plays wherever the focus is not in a field that takes typing.
function typingIn(target) {
  return target instanceof HTMLElement && (target.matches("input[type=number], input[type=text], select, textarea")
    || target.isContentEditable);
}
const keyNotes = new Map(); // a key held -> the note it started (the octave may change meanwhile)
function onKey(event, down) {
  if (event.ctrlKey || event.metaKey || event.altKey || typingIn(event.target)) return;
  const key = event.key.toLowerCase();
  if (down && (key === "z" || key === "x")) {
    settings.octave = Math.min(8, Math.max(0, settings.octave + (key === "z" ? -1 : 1)));
    makeKeys();
    settingsToAddress();
    return;
  }
  const k = KEYBOARD_KEYS.indexOf(key);
  if (k < 0 || key.length !== 1) return;
  event.preventDefault();
  if (down && !event.repeat && !keyNotes.has(key)) {
    const note = 12 * (settings.octave + 1) + k;
    keyNotes.set(key, note);
    noteOn(note);
  } else if (!down && keyNotes.has(key)) {
    noteOff(keyNotes.get(key));
    keyNotes.delete(key);
  }
}

// Web MIDI: notes on every channel and input, velocity to the gate's level; all notes off.
async function useMidi() {
  const status = $("midi-status");
  if (!navigator.requestMIDIAccess) {
    status.textContent = "This browser has no Web MIDI";
    return;
  }
  try {
    const access = await navigator.requestMIDIAccess();
    const listen = () => {
      const inputs = [...access.inputs.values()];
      for (const input of inputs) input.onmidimessage = (m) => midiMessage(m.data);
      status.textContent = inputs.length ? `MIDI: ${inputs.map((i) => i.name).join(", ")}` : "MIDI: no input connected";
    };
    access.onstatechange = listen;
    listen();
  } catch (error) {
    status.textContent = `MIDI refused: ${error.message}`;
  }
}

export function midiMessage([status, data1, data2]) {
  const kind = status & 0xf0;
  if (kind === 0x90 && data2 > 0) noteOn(data1, data2 / 127);
  else if (kind === 0x80 || kind === 0x90) noteOff(data1);
  else if (kind === 0xb0 && (data1 === 123 || data1 === 120)) [...heldNotes].forEach(noteOff);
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
// A setting changed by its control (value: the new value, where the control has not already
// stored it): to the graph, and to the address.
function changed(setting, value) {
  if (value !== undefined || setting === "minSweep") settings[setting] = value;
  if (setting === "frequency") frequencyChanged();
  else apply(setting);
  settingsToAddress();
}

function numberFrom(input) {
  const text = input.value.trim();
  return text === "" ? NaN : Number(text);
}

// The controls without a slider: number boxes (with the test a value must pass), checkboxes
// and choices, each with its setting.
const numberBoxes = [["fm-ratio", "fmRatio", (v) => v > 0], ["attack", "attack", (v) => v >= 0],
                     ["release", "release", (v) => v >= 0], ["volume", "volume", (v) => v >= 0]];
const checkboxes = [["drone", "drone"], ["dc-blocker", "dcBlocker"], ["master-on", "masterOn"]];
const choices = [["fm-source", "fmSource"], ["listen", "listen"]];

// Every control shows its setting (at load, and for a new address).
function showSettings() {
  for (const control of pairedControls) {
    $(`${control.id}-slider`).value = control.scale.toSlider(settings[control.setting]);
    $(control.id).value = settings[control.setting];
  }
  for (const [id, setting] of [...numberBoxes, ...choices]) $(id).value = settings[setting];
  for (const [id, setting] of checkboxes) $(id).checked = settings[setting];
  $("min-sweep").value = settings.minSweep ?? "";
  $("seconds").value = settings.seconds;
  makeKeys();
  showReadout();
}

// A new address in the open page (a shared link pasted into its tab loads nothing afresh): its
// settings over the defaults, to the controls and the graph.
function addressChanged() {
  const before = { ...settings };
  Object.assign(settings, DEFAULTS);
  settingsFromAddress();
  showSettings();
  for (const setting of Object.keys(settings)) {
    if (Object.is(settings[setting], before[setting])) continue;
    if (setting === "frequency") frequencyChanged();
    else apply(setting);
  }
}

function wire() {
  for (const control of pairedControls) {
    const slider = $(`${control.id}-slider`);
    const number = $(control.id);
    slider.addEventListener("input", () => {
      settings[control.setting] = control.scale.fromSlider(Number(slider.value));
      number.value = settings[control.setting];
      changed(control.setting);
    });
    number.addEventListener("input", () => {
      const v = numberFrom(number);
      if (!Number.isFinite(v)) return; // typing: a half-written number changes nothing
      settings[control.setting] = v;
      slider.value = control.scale.toSlider(v);
      changed(control.setting);
    });
  }
  for (const [id, setting, check] of numberBoxes) {
    $(id).addEventListener("input", () => {
      const v = numberFrom($(id));
      if (Number.isFinite(v) && check(v)) changed(setting, v);
    });
  }
  for (const [id, setting] of checkboxes) $(id).addEventListener("change", () => changed(setting, $(id).checked));
  for (const [id, setting] of choices) $(id).addEventListener("change", () => changed(setting, $(id).value));
  showSettings();
  window.addEventListener("keydown", (e) => onKey(e, true));
  window.addEventListener("keyup", (e) => onKey(e, false));
  window.addEventListener("hashchange", addressChanged);
  $("midi").addEventListener("click", useMidi);
  $("share").addEventListener("click", async () => {
    settingsToAddress();
    try {
      await navigator.clipboard.writeText(location.href);
      setStatus("A link to this sound is copied");
    } catch {
      setStatus(`The link to this sound: ${location.href}`);
    }
  });
  $("min-sweep").addEventListener("change", () => {
    const v = numberFrom($("min-sweep"));
    changed("minSweep", Number.isNaN(v) ? undefined : v); // empty: no argument
  });
  $("seconds").addEventListener("input", () => {
    const v = numberFrom($("seconds"));
    if (Number.isFinite(v) && v > 0) changed("seconds", Math.min(v, 600));
  });
  $("start").addEventListener("click", toggleAudio);
  // A bang before the oscillator exists is no loss: a new oscillator starts its cycle anyway.
  $("bang").addEventListener("click", () => graphMade && osc.bang());
  $("download").addEventListener("click", download);
}

settingsFromAddress();
wire();
requestAnimationFrame(frame);

// For tests and the curious: what the page holds and shows.
window.playground = {
  settings,
  shown,
  get context() { return context; },
  get audio() { return audioState(); }, // "off", "starting", "running" or "stopped"
  get osc() { return osc; },
  get master() { return master; },
  get analyser() { return analyser; },
  get heardAnalyser() { return heardAnalyser; }, // what is heard, before the volume
  get gate() { return gate; },
  get fmSource() { return lfo; },
  get fmDepth() { return fmDepth; },
  get dcBlocker() { return dcBlocker; },
  get heard() { return heard; },
  get output() { return output; }, // the volume
  get scopeTap() { return scopeTap; },
  heldNotes,
  midiMessage, // what a MIDI input's message does
};
