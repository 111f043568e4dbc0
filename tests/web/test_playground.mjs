// SPDX-License-Identifier: MIT
// The playground as a musician plays it, in real Chromium: notes from the computer keyboard
// and the page's keys (and MIDI's messages) through the gate, the pitch measured from the
// recorded cycles, the note-and-cents readout, last-note priority, the FM source and what is
// heard, the settings in the address (a reload brings them back), the DC blocker, each control's
// own part of the graph, and the controls, notes and address moved while the audio starts (the
// engine's loading held back), after a start that failed and while the audio is stopped.
//   node test_playground.mjs --site DIR --tools NPM_FOLDER --work DIR
import assert from "node:assert/strict";
import { join } from "node:path";
import { args, browserTest as test, startSession } from "./browser_session.mjs";

const session = await startSession("web_playground");

async function setNumber(page, id, value) {
  await page.fill(`#${id}`, String(value));
  await page.dispatchEvent(`#${id}`, "change");
}

// Waits until the page says its audio is `state` (its graph made, for "running").
async function audioIs(page, state) {
  await page.waitForFunction((want) => window.playground.audio === want, state, { timeout: 30000 })
    .catch((error) => { throw new Error(`the page's audio was not ${state} within 30 s (${error.message})`); });
}

async function start(page) {
  await page.click("#start");
  await audioIs(page, "running");
}

// What is playing: the pitch and the mean of the oscillator from the scope's two recorded
// cycles (sync pulse to sync pulse), and the level and mean of what is heard. Measured again
// every 100 ms until until(measured) holds (a loaded machine's audio thread may be late), for at
// most 20 s; the last measurement is returned either way, for the test's own assertion to report.
async function listen(page, until) {
  const deadline = Date.now() + 20000;
  for (;;) {
    await page.waitForTimeout(100);
    const heard = await measure(page);
    if (until(heard) || Date.now() > deadline) return heard;
  }
}

function measure(page) {
  return page.evaluate(() => {
    const p = window.playground;
    const heard = new Float32Array(p.heardAnalyser.fftSize);
    p.heardAnalyser.getFloatTimeDomainData(heard);
    let sum = 0, squares = 0, max = -Infinity;
    for (const x of heard) { sum += x; squares += x * x; max = Math.max(max, x); }
    const scope = p.shown.scope;
    return { pitch: (2 * p.context.sampleRate) / scope.length, scopeMean: scope.reduce((a, x) => a + x, 0) / scope.length,
             rms: Math.sqrt(squares / heard.length), mean: sum / heard.length, max,
             zeros: heard.filter((x) => x === 0).length / heard.length,
             readout: document.getElementById("note-readout").textContent };
  });
}

const isNear = (got, want) => Math.abs(got / want - 1) < 0.01;
const near = (got, want, why) => assert.ok(isNear(got, want), `${why}: ${got} Hz, not ${want} Hz`);

// What the page's graph holds, recorded by wrapping the Web Audio calls before the page's own
// scripts run: each morvane node's inlet values (its creation values, then the floats sent on
// its port) and bangs, each AudioParam's value as its node was made with it and as last set or
// scheduled (what the page asked for, at once: the parameter's own value follows only as the
// audio thread renders), and every connection. The page names its nodes (window.playground);
// a snapshot lists, under those names, everything they hold, so that two snapshots show what
// one move of a control changed and nothing else.
const RECORDER = `(() => {
  const records = new Map(); // morvane node -> { inlets, bangs, minSweep }
  const ports = new Map(); // its port -> the same record
  const targets = new Map(); // AudioParam -> the last value set or scheduled
  const edges = new Map(); // [source, output, destination, input] by their ids -> the same
  const Original = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Original {
    constructor(context, name, options = {}) {
      super(context, name, options);
      if (name !== "morvane" && name !== "morvane-without-parameters") return; // the scope's tap
      const p = options.processorOptions || {};
      const record = { inlets: { 0: 440, 2: 0, 3: 0 }, bangs: 0, minSweep: p.minSweep };
      for (const [inlet, key] of [[0, "frequency"], [2, "clip"], [3, "skew"]])
        if (p.values && p.values[key] !== undefined) record.inlets[inlet] = p.values[key];
      records.set(this, record);
      ports.set(this.port, record);
    }
  };
  for (const kind of ["GainNode", "OscillatorNode"]) {
    const Native = window[kind];
    window[kind] = class extends Native {
      constructor(context, options = {}) {
        super(context, options);
        for (const [key, v] of Object.entries(options)) if (this[key] instanceof AudioParam) targets.set(this[key], v);
      }
    };
  }
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    const record = ports.get(this);
    if (record && message && message.type === "float") record.inlets[message.inlet] = message.value;
    if (record && message && message.type === "bang") record.bangs += 1;
    return post.call(this, message, ...rest);
  };
  for (const method of ["setValueAtTime", "setTargetAtTime", "linearRampToValueAtTime", "exponentialRampToValueAtTime"]) {
    const original = AudioParam.prototype[method];
    AudioParam.prototype[method] = function (value, ...rest) {
      const result = original.call(this, value, ...rest);
      targets.set(this, value);
      return result;
    };
  }
  const value = Object.getOwnPropertyDescriptor(AudioParam.prototype, "value");
  Object.defineProperty(AudioParam.prototype, "value", { ...value, set(v) { value.set.call(this, v); targets.set(this, v); } });
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (destination, output = 0, input = 0) {
    const result = connect.call(this, destination, output, input);
    edges.set(JSON.stringify([ids(this), output, ids(destination), input]), [this, output, destination, input]);
    return result;
  };
  const disconnect = AudioNode.prototype.disconnect;
  AudioNode.prototype.disconnect = function (...a) {
    const result = disconnect.apply(this, a);
    const gone = typeof a[0] === "number" ? (e) => e[1] === a[0]
      : (e) => (a.length < 1 || e[2] === a[0]) && (a.length < 2 || e[1] === a[1]) && (a.length < 3 || e[3] === a[2]);
    for (const [key, e] of [...edges]) if (e[0] === this && gone(e)) edges.delete(key);
    return result;
  };
  const known = new WeakMap();
  let next = 1;
  function ids(x) {
    if (!known.has(x)) known.set(x, next++);
    return known.get(x);
  }
  window.graphRecorder = {
    // Everything the page's named nodes hold, as name -> value.
    snapshot() {
      const p = window.playground;
      const names = new Map();
      for (const name of ["osc", "master", "fmSource", "fmDepth", "gate", "dcBlocker", "heard", "output", "analyser",
                          "heardAnalyser", "scopeTap"])
        if (p[name]) names.set(p[name], name);
      if (p.context) names.set(p.context.destination, "destination");
      const label = (x) => {
        if (names.has(x)) return names.get(x);
        for (const [node, name] of names)
          for (const key in node) if (node[key] === x) return name + "." + key;
        if (x instanceof AudioParam) for (const [node, name] of names)
          if (node.parameters) for (const [key, param] of node.parameters) if (param === x) return name + "." + key;
        return "an unnamed node #" + ids(x);
      };
      const state = {};
      for (const [node, name] of names) {
        state[name + ".node"] = "#" + ids(node);
        if (node instanceof OscillatorNode) state[name + ".type"] = node.type;
        const record = records.get(node);
        if (record) {
          for (const [inlet, v] of Object.entries(record.inlets)) state[name + ".inlet " + inlet] = v;
          state[name + ".bangs"] = record.bangs;
          state[name + ".minSweep"] = record.minSweep === undefined ? "none" : record.minSweep;
        }
      }
      for (const [param, v] of targets) state[label(param)] = v;
      for (const [, [source, output, destination, input]] of edges)
        if (names.has(source)) state[label(source) + ":" + output + " -> " + label(destination) + ":" + input] = "connected";
      return state;
    },
  };
})();`;

test("notes from the computer keyboard and the page's keys: pitch, readout, gate, last-note priority", async () => {
  const { page, errors, close } = await session.openPage();
  await start(page);
  await page.uncheck("#drone");
  await page.focus("#start"); // a button: the letters play
  const closed = await listen(page, (h) => h.rms < 1e-4);
  assert.ok(closed.rms < 1e-4, `no note, no sound with the drone off (${closed.rms})`);

  await page.keyboard.down("h"); // A of octave 4
  const a4 = await listen(page, (h) => isNear(h.pitch, 440) && h.rms > 0.3);
  near(a4.pitch, 440, "H plays A4");
  assert.equal(a4.readout, "A4 +0 cents");
  assert.ok(a4.rms > 0.3, `the gate opens (${a4.rms})`);
  assert.equal(await page.inputValue("#frequency"), "440", "the frequency control follows the note");

  await page.keyboard.press("x"); // an octave up
  assert.equal(await page.textContent("#octave"), "5");
  await page.keyboard.down("a"); // C5 while A4 is held
  const c5 = await listen(page, (h) => isNear(h.pitch, 523.2511));
  near(c5.pitch, 523.2511, "A plays C5");
  assert.equal(c5.readout, "C5 +0 cents");
  await page.keyboard.up("a");
  const back = await listen(page, (h) => isNear(h.pitch, 440));
  near(back.pitch, 440, "letting C5 go returns to the note still held");
  await page.keyboard.up("h");
  const released = await listen(page, (h) => h.rms < 1e-4); // after the release of 200 ms
  assert.ok(released.rms < 1e-4, `the gate closes after the last note (${released.rms})`);

  // A key of the page, from the keyboard: Space on the focused key holds the note.
  await page.focus('#keyboard button[aria-label="E5"]');
  await page.keyboard.down(" ");
  const e5 = await listen(page, (h) => isNear(h.pitch, 659.2551));
  near(e5.pitch, 659.2551, "the page's E5 key");
  assert.equal(e5.readout, "E5 +0 cents");
  await page.keyboard.up(" ");
  // MIDI: note on, velocity to the level; note off (a note on with velocity 0).
  await page.evaluate(() => window.playground.midiMessage([0x92, 57, 127]));
  const midi = await listen(page, (h) => isNear(h.pitch, 220) && h.rms > 0.3);
  near(midi.pitch, 220, "MIDI note 57");
  assert.equal(midi.readout, "A3 +0 cents");
  await page.evaluate(() => window.playground.midiMessage([0x92, 57, 0]));
  assert.ok((await listen(page, (h) => h.rms < 1e-4)).rms < 1e-4, "a note on with velocity 0 is a note off");
  // Typing in a number box plays nothing.
  await page.focus("#attack");
  await page.keyboard.press("h");
  assert.deepEqual(await page.evaluate(() => window.playground.heldNotes), []);
  assert.equal(await page.evaluate(() => document.getElementById("note-readout").textContent), "A3 +0 cents");
  assert.deepEqual(errors, []);
  await close();
});

test("the readout names the nearest note and the cents from it", async () => {
  const { page, errors, close } = await session.openPage();
  const cases = [[440, "A4 +0 cents"], [435, "A4 −20 cents"], [452, "A4 +47 cents"], [27.5, "A0 +0 cents"],
                 [261.6256, "C4 +0 cents"], [8000, "B8 +21 cents"], [16.35, "C0 +0 cents"], [0, "no note"],
                 [-5, "no note"]];
  const got = [];
  for (const [hz] of cases) {
    await page.fill("#frequency", String(hz));
    got.push([hz, await page.textContent("#note-readout")]);
  }
  assert.deepEqual(got, cases);
  assert.deepEqual(errors, []);
  await close();
});

test("the FM source and what is heard reach their nodes", async () => {
  const { page, errors, close } = await session.openPage({ initScript: RECORDER });
  await start(page);
  await setNumber(page, "frequency", 200);
  // What the page set (an AudioParam's value follows only once the audio thread has rendered).
  const source = () => page.evaluate(() => {
    const graph = window.graphRecorder.snapshot();
    return { type: graph["fmSource.type"], frequency: graph["fmSource.frequency"] };
  });
  await setNumber(page, "fm-rate", 3);
  await page.selectOption("#fm-source", "triangle");
  assert.deepEqual(await source(), { type: "triangle", frequency: 3 });
  await page.selectOption("#fm-source", "oscillator");
  await setNumber(page, "fm-ratio", 1.5);
  assert.deepEqual(await source(), { type: "sine", frequency: 300 }, "at audio rate, 1.5 times the frequency");
  await setNumber(page, "frequency", 100);
  assert.deepEqual(await source(), { type: "sine", frequency: 150 }, "and it follows the frequency");
  // The sync pulses to the speakers: 1 at each cycle's start, else 0 (no DC blocker).
  await page.uncheck("#dc-blocker");
  await page.selectOption("#listen", "sync");
  const pulses = await listen(page, (h) => h.max === 1 && h.zeros > 0.98);
  assert.equal(pulses.max, 1);
  assert.ok(pulses.zeros > 0.98, `mostly zeros (${pulses.zeros})`);
  assert.deepEqual(errors, []);
  await close();
});

test("the DC blocker takes Clip 1 with Skew 1 from near +1 to 0, on what is heard only", async () => {
  const { page, errors, close } = await session.openPage();
  await start(page);
  await setNumber(page, "frequency", 220);
  await setNumber(page, "clip", 1);
  await setNumber(page, "skew", 1);
  // The oscillator's own output (on the scope, before the blocker) near +1, what is heard near 0.
  const blocked = await listen(page, (h) => h.scopeMean > 0.5 && Math.abs(h.mean) < 0.05);
  assert.ok(blocked.scopeMean > 0.5, `the oscillator plays Clip 1 with Skew 1: mean ${blocked.scopeMean}`);
  assert.ok(Math.abs(blocked.mean) < 0.05, `the blocker on (the default): mean ${blocked.mean}`);
  await page.uncheck("#dc-blocker");
  const raw = await listen(page, (h) => h.mean > 0.5);
  assert.ok(raw.mean > 0.5, `the blocker off: mean ${raw.mean}`);
  assert.deepEqual(errors, []);
  await close();
});

test("the settings are in the address: a reload brings the sound back; nonsense there is ignored", async () => {
  const { page, errors, close } = await session.openPage();
  await setNumber(page, "frequency", 330);
  await setNumber(page, "clip", 0.7);
  await setNumber(page, "skew", -0.3);
  await setNumber(page, "min-sweep", 12);
  await page.selectOption("#fm-source", "triangle");
  await setNumber(page, "fm-depth", 0.25);
  await page.uncheck("#drone");
  await page.uncheck("#dc-blocker");
  await page.check("#master-on");
  await page.keyboard.press("Tab"); // focus away from the checkbox, then an octave down
  await page.focus("#start");
  await page.keyboard.press("z");
  const address = await page.evaluate(() => location.hash);
  console.log(`address: ${address}`);
  await page.reload();
  await page.waitForFunction(() => window.playground !== undefined);
  const shown = {
    frequency: await page.inputValue("#frequency"), clip: await page.inputValue("#clip"),
    skew: await page.inputValue("#skew"), minSweep: await page.inputValue("#min-sweep"),
    fmSource: await page.inputValue("#fm-source"), fmDepth: await page.inputValue("#fm-depth"),
    drone: await page.isChecked("#drone"), dcBlocker: await page.isChecked("#dc-blocker"),
    masterOn: await page.isChecked("#master-on"), octave: await page.textContent("#octave"),
    readout: await page.textContent("#note-readout"),
  };
  assert.deepEqual(shown, { frequency: "330", clip: "0.7", skew: "-0.3", minSweep: "12", fmSource: "triangle",
                            fmDepth: "0.25", drone: false, dcBlocker: false, masterOn: true, octave: "3",
                            readout: "E4 +2 cents" });
  await page.goto(`${session.base}#clip=abc&fmSource=evil&drone=2&volume=Infinity&nothing=1`);
  await page.reload(); // a new address that differs only after "#" is not loaded afresh
  await page.waitForFunction(() => window.playground !== undefined);
  assert.deepEqual(await page.evaluate(() => {
    const s = window.playground.settings;
    return { clip: s.clip, fmSource: s.fmSource, drone: s.drone, volume: s.volume };
  }), { clip: 0, fmSource: "sine", drone: true, volume: 0.3 });
  await page.screenshot({ path: join(args.work, "playground-notes.png"), fullPage: true });
  assert.deepEqual(errors, []);
  await close();
});

// Each control of the page, moved alone, from the page's state after the rows above it: what it
// does to it (from the keyboard, or a value typed), the settings it must change, and the only
// things in the graph that may change (a node's inlet or parameter, a connection; "new" for a
// node made again; absent: gone).
const CONTROLS = [
  { control: "volume", key: "End", settings: { volume: 1 }, graph: { "output.gain": 1 } },
  { control: "frequency-slider", key: "End", settings: { frequency: 10000 }, graph: { "osc.inlet 0": 10000 } },
  { control: "frequency", type: 220, settings: { frequency: 220 }, graph: { "osc.inlet 0": 220 } },
  { control: "clip-slider", key: "End", settings: { clip: 1 }, graph: { "osc.inlet 2": 1 } },
  { control: "clip", type: 0.25, settings: { clip: 0.25 }, graph: { "osc.inlet 2": 0.25 } },
  { control: "skew-slider", key: "Home", settings: { skew: -1 }, graph: { "osc.inlet 3": -1 } },
  { control: "skew", type: 0.5, settings: { skew: 0.5 }, graph: { "osc.inlet 3": 0.5 } },
  { control: "min-sweep", type: 12, settings: { minSweep: 12 }, graph: { "osc.node": "new", "osc.minSweep": 12 } },
  { control: "drone", uncheck: true, settings: { drone: false }, graph: { "gate.gain": 0 } },
  { control: "attack", type: 50, settings: { attack: 50 }, graph: {} }, // the notes' envelope, at the next note
  { control: "release", type: 500, settings: { release: 500 }, graph: {} },
  { control: "fm-depth-slider", key: "End", settings: { fmDepth: 4 }, graph: { "fmDepth.gain": 4 } },
  { control: "fm-depth", type: 0.75, settings: { fmDepth: 0.75 }, graph: { "fmDepth.gain": 0.75 } },
  { control: "fm-rate-slider", key: "End", settings: { fmRate: 50 }, graph: { "fmSource.frequency": 50 } },
  { control: "fm-rate", type: 2, settings: { fmRate: 2 }, graph: { "fmSource.frequency": 2 } },
  { control: "fm-source", select: "triangle", settings: { fmSource: "triangle" }, graph: { "fmSource.type": "triangle" } },
  { control: "fm-ratio", type: 3, settings: { fmRatio: 3 }, graph: {} }, // for the audio-rate source only
  { control: "fm-source", select: "oscillator", settings: { fmSource: "oscillator" },
    graph: { "fmSource.type": "sine", "fmSource.frequency": 660 } },
  { control: "fm-ratio", type: 1.5, settings: { fmRatio: 1.5 }, graph: { "fmSource.frequency": 330 } },
  { control: "frequency", type: 200, settings: { frequency: 200 }, graph: { "osc.inlet 0": 200, "fmSource.frequency": 300 } },
  { control: "master-on", check: true, settings: { masterOn: true }, graph: { "master:1 -> osc:4": "connected" } },
  { control: "master-frequency-slider", key: "End", settings: { masterFrequency: 10000 }, graph: { "master.inlet 0": 10000 } },
  { control: "master-frequency", type: 97, settings: { masterFrequency: 97 }, graph: { "master.inlet 0": 97 } },
  { control: "bang", click: true, settings: {}, graph: { "osc.bangs": 1 } },
  { control: "listen", select: "sync", settings: { listen: "sync" },
    graph: { "osc:0 -> gate:0": undefined, "osc:1 -> gate:0": "connected" } },
  { control: "dc-blocker", uncheck: true, settings: { dcBlocker: false },
    graph: { "gate:0 -> dcBlocker:0": undefined, "dcBlocker:0 -> heard:0": undefined, "gate:0 -> heard:0": "connected" } },
  { control: "seconds", type: 5, settings: { seconds: 5 }, graph: {} }, // the download's length
];

// Does to a control what a row of a table says: a key pressed on it, a value typed, a choice
// made, checked, unchecked or clicked. Its handlers have run when this returns (each of these
// fires the control's events before Playwright's call ends).
async function move(page, row) {
  const at = `#${row.control}`;
  if (row.key) {
    await page.focus(at);
    await page.keyboard.press(row.key);
  } else if (row.type !== undefined) {
    await page.fill(at, String(row.type)); // typed, then Tab to the next control, as a user does
    await page.press(at, "Tab");
  } else if (row.select) {
    await page.selectOption(at, row.select);
  } else if (row.check) {
    await page.check(at);
  } else if (row.uncheck) {
    await page.uncheck(at);
  } else {
    await page.click(at);
  }
}

// What differs between two records (name -> value): the new value, undefined for one gone,
// and "new" for a node made again.
function changes(before, after) {
  const changed = {};
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)]))
    if (!Object.is(before[key], after[key])) changed[key] = key.endsWith(".node") && key in before ? "new" : after[key];
  return changed;
}

test("each control of the page reaches its own inlet, parameter or connection and nothing else", async () => {
  const { page, errors, close } = await session.openPage({ initScript: RECORDER });
  await start(page);
  const state = () => page.evaluate(() => ({ settings: { ...window.playground.settings },
                                             graph: window.graphRecorder.snapshot() }));
  // Every control of the page is in the table (the keys of the keyboard are played above).
  const controls = await page.evaluate(() => [...document.querySelectorAll(".controls input, .controls select, " +
    ".controls button, header input")].map((el) => el.id).filter((id) => id));
  const untested = ["midi", "share", "download"]; // Web MIDI, the clipboard, a file: not the graph
  assert.deepEqual(controls.filter((id) => !untested.includes(id) && !CONTROLS.some((c) => c.control === id)), [],
                   "controls missing from the table");
  const wrong = [];
  for (const row of CONTROLS) {
    const before = await state();
    await move(page, row);
    const after = await state();
    const got = { settings: changes(before.settings, after.settings), graph: changes(before.graph, after.graph) };
    const want = { settings: row.settings, graph: row.graph };
    if (JSON.stringify(sorted(got)) !== JSON.stringify(sorted(want)))
      wrong.push(`${row.control}: changed ${JSON.stringify(sorted(got))}, not ${JSON.stringify(sorted(want))}`);
  }
  assert.deepEqual(wrong, []);
  assert.deepEqual(errors, []);
  await close();
});

// An object's entries in key order (nested one level), undefined kept as "gone", for comparing.
function sorted(object) {
  const out = {};
  for (const key of Object.keys(object).sort()) {
    const v = object[key];
    out[key] = v === undefined ? "gone" : v !== null && typeof v === "object" ? sorted(v) : v;
  }
  return out;
}

// Holds back the engine's file (morvane.wasm) until release() is called: the page's audio stays
// "starting" (the context made, the graph not) for as long as the test needs.
async function holdEngine(page) {
  let arrived;
  const request = new Promise((resolve) => { arrived = resolve; });
  const pattern = "**/morvane-worklet/morvane.wasm";
  await page.route(pattern, (route) => arrived(route));
  return {
    async release() {
      await (await request).continue();
      await page.unroute(pattern);
    },
  };
}

// The parts of the graph (as the recorder names them) that a sound's settings must give; with
// them the FM source's waveform and frequency, and the velocity of a note held, if any.
function graphOf(settings) {
  return {
    "osc.inlet 0": settings.frequency, "osc.inlet 2": settings.clip, "osc.inlet 3": settings.skew,
    "osc.minSweep": settings.minSweep, "fmDepth.gain": settings.fmDepth, "fmSource.type": settings.fmType,
    "fmSource.frequency": settings.fmFrequency, "output.gain": settings.volume,
    "gate.gain": settings.drone ? 1 : settings.heldVelocity ?? 0, "master.inlet 0": settings.masterFrequency,
    "master:1 -> osc:4": settings.masterOn ? "connected" : undefined,
    "osc:0 -> gate:0": settings.listen === "audio" ? "connected" : undefined,
    "osc:1 -> gate:0": settings.listen === "sync" ? "connected" : undefined,
    "gate:0 -> dcBlocker:0": settings.dcBlocker ? "connected" : undefined,
    "gate:0 -> heard:0": settings.dcBlocker ? undefined : "connected",
  };
}

// The recorder's snapshot, for the names of want's entries only (undefined: absent).
async function graphEntries(page, want) {
  const graph = await page.evaluate(() => window.graphRecorder.snapshot());
  return Object.fromEntries(Object.keys(want).map((key) => [key, graph[key]]));
}

// Moved while the engine loads: every kind of control, a note from the computer keyboard and
// one from MIDI (the keyboard's released again), after a new address.
const WHILE_STARTING = [
  { control: "frequency", type: 300 },
  { control: "clip", type: 0.4 },
  { control: "skew-slider", key: "Home" },
  { control: "min-sweep", type: 12 },
  { control: "drone", uncheck: true },
  { control: "fm-source", select: "triangle" },
  { control: "fm-depth", type: 0.5 },
  { control: "fm-rate", type: 4 },
  { control: "master-on", check: true },
  { control: "master-frequency", type: 97 },
  { control: "listen", select: "sync" },
  { control: "volume", key: "End" },
  { control: "bang", click: true },
];

test("controls, notes and the address moved while the audio starts are in the graph once it is made", async () => {
  const { page, errors, close } = await session.openPage({ initScript: RECORDER });
  const engine = await holdEngine(page);
  await page.click("#start");
  await audioIs(page, "starting");
  await page.evaluate(() => { location.hash = "dcBlocker=0&fmRatio=3&release=500"; });
  await page.waitForFunction(() => window.playground.settings.dcBlocker === false, null, { timeout: 10000 });
  for (const row of WHILE_STARTING) await move(page, row);
  await page.keyboard.down("h"); // A4 (the bang button has the focus: the letters play)
  await page.evaluate(() => window.playground.midiMessage([0x90, 57, 64])); // A3 at velocity 64
  await page.keyboard.up("h"); // A3 sounds on, the last note held
  assert.equal(await page.evaluate(() => window.playground.audio), "starting", "all of it before the graph was made");
  assert.deepEqual(errors, [], "no handler reached for a node that is not there");
  await engine.release();
  await audioIs(page, "running");
  const want = { frequency: 220, clip: 0.4, skew: -1, minSweep: 12, drone: false, fmSource: "triangle", fmDepth: 0.5,
                 fmRate: 4, masterOn: true, masterFrequency: 97, listen: "sync", volume: 1, dcBlocker: false,
                 fmRatio: 3, release: 500 };
  assert.deepEqual(await page.evaluate((keys) => Object.fromEntries(keys.map((k) => [k, window.playground.settings[k]])),
                                       Object.keys(want)), want);
  const address = new URLSearchParams(await page.evaluate(() => location.hash.slice(1)));
  assert.deepEqual(Object.keys(want).filter((k) => address.get(k) !== String(typeof want[k] === "boolean" ? +want[k] : want[k])),
                   [], `the address holds them (${address})`);
  assert.deepEqual(await page.evaluate(() => [...window.playground.heldNotes]), [57]);
  const made = { ...want, fmType: "triangle", fmFrequency: 4, heldVelocity: 64 / 127 };
  assert.deepEqual(await graphEntries(page, graphOf(made)), graphOf(made));
  // A new address once the graph is made: its settings, over the defaults, reach it too.
  await page.evaluate(() => { location.hash = "clip=0.75&fmSource=oscillator&fmRatio=1.5"; });
  await page.waitForFunction(() => window.playground.settings.clip === 0.75, null, { timeout: 10000 });
  const again = { frequency: 110, clip: 0.75, skew: 0, minSweep: 10, drone: true, fmDepth: 0, fmType: "sine",
                  fmFrequency: 165, volume: 0.3, masterFrequency: 73, masterOn: false, listen: "audio", dcBlocker: true };
  assert.deepEqual(await graphEntries(page, graphOf(again)), graphOf(again));
  assert.equal(await page.inputValue("#clip"), "0.75");
  assert.deepEqual(errors, []);
  await close();
});

test("a start that failed leaves no half-made graph: the next start plays, and so does a restart", async () => {
  const { page, errors, close } = await session.openPage({ initScript: RECORDER });
  const pattern = "**/morvane-worklet/morvane.wasm";
  await page.route(pattern, (route) => route.fulfill({ status: 404, body: "" }));
  await page.click("#start");
  await page.waitForFunction(() => /^Audio could not start: .*\(404\)/.test(document.getElementById("status").textContent),
                             null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.playground.audio), "off");
  await page.unroute(pattern);
  await setNumber(page, "clip", 0.6); // with no graph at all
  await start(page);
  assert.deepEqual(await graphEntries(page, { "osc.inlet 2": 0.6 }), { "osc.inlet 2": 0.6 });
  await page.click("#start"); // stop
  await audioIs(page, "stopped");
  assert.equal(await page.textContent("#status"), "Stopped");
  await setNumber(page, "skew", -0.5);
  await page.check("#master-on");
  const stopped = { "osc.inlet 3": -0.5, "master:1 -> osc:4": "connected" };
  assert.deepEqual(await graphEntries(page, stopped), stopped);
  await start(page); // again
  assert.match(await page.textContent("#status"), /^Running at \d+ Hz$/);
  // The one error: the browser's report of the engine's file that was refused.
  assert.deepEqual(errors.filter((e) => !/404/.test(e)), []);
  await close();
});
