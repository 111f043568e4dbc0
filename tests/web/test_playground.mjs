// The playground as a musician plays it, in real Chromium: notes from the computer keyboard
// and the page's keys (and MIDI's messages) through the gate, the pitch measured from the
// recorded cycles, the note-and-cents readout, last-note priority, the FM source and what is
// heard, the settings in the address (a reload brings them back), and the DC blocker.
//   node test_playground.mjs --site DIR --tools NPM_FOLDER --work DIR
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { args, startSession } from "./browser_session.mjs";

const session = await startSession("web_playground");

async function setNumber(page, id, value) {
  await page.fill(`#${id}`, String(value));
  await page.dispatchEvent(`#${id}`, "change");
}

async function start(page) {
  await page.click("#start");
  await page.waitForFunction(() => window.playground.context && window.playground.context.state === "running",
                             null, { timeout: 10000 });
}

// What is playing: the pitch from the scope's two recorded cycles (sync pulse to sync pulse),
// and the level and mean of what is heard. With a condition, measured again every 100 ms until
// it holds (a loaded machine's audio thread may be late), for at most 10 s; the last
// measurement is returned either way, for the test's own assertion to report.
async function listen(page, until = null) {
  const deadline = Date.now() + 10000;
  for (;;) {
    await page.waitForTimeout(until ? 100 : 600);
    const heard = await measure(page);
    if (!until || until(heard) || Date.now() > deadline) return heard;
  }
}

function measure(page) {
  return page.evaluate(() => {
    const p = window.playground;
    const heard = new Float32Array(p.heardAnalyser.fftSize);
    p.heardAnalyser.getFloatTimeDomainData(heard);
    let sum = 0, squares = 0, max = -Infinity;
    for (const x of heard) { sum += x; squares += x * x; max = Math.max(max, x); }
    return { pitch: (2 * p.context.sampleRate) / p.shown.scope.length, rms: Math.sqrt(squares / heard.length),
             mean: sum / heard.length, max, zeros: heard.filter((x) => x === 0).length / heard.length,
             readout: document.getElementById("note-readout").textContent };
  });
}

const isNear = (got, want) => Math.abs(got / want - 1) < 0.01;
const near = (got, want, why) => assert.ok(isNear(got, want), `${why}: ${got} Hz, not ${want} Hz`);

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
  const { page, errors, close } = await session.openPage();
  await start(page);
  await setNumber(page, "frequency", 200);
  const source = () => page.evaluate(() => ({ type: window.playground.fmSource.type,
                                               frequency: window.playground.fmSource.frequency.value }));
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
  const blocked = await listen(page, (h) => Math.abs(h.mean) < 0.05);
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
