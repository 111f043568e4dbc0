// SPDX-License-Identifier: MIT
// The playground page and the worklet in real Chromium (Debian's, driven by Playwright; no
// browser is downloaded):
//   - the page loads with no console error, and every control has a label;
//   - an OfflineAudioContext render through the worklet equals the native engine's render of
//     the same inputs, as 32-bit floats, bit for bit, for every scenario of scenarios.mjs;
//   - moving Clip to 1 (from the keyboard) puts flats on the scope and odd harmonics on the
//     spectrum, read from the page's own data;
//   - "Download WAV" gives the samples of morvane-render with the same settings;
//   - screenshots at desktop and phone width, kept in the work folder.
// Prints one line and passes as skipped when Chromium or Playwright is missing.
//   node test_browser.mjs --site DIR --reference WEB_REFERENCE --render MORVANE_RENDER
//                         --tools NPM_FOLDER --work DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { scenarios, samples } from "./scenarios.mjs";
import { compareWithNative, firstDifference } from "./reference.mjs";
import { args, browserTest as test, startSession } from "./browser_session.mjs";

const session = await startSession("web_browser");
const openPage = (viewport) => session.openPage({ viewport });

test("the page loads with no console error, and every control has a label", async () => {
  const { page, errors, close } = await openPage();
  await page.waitForTimeout(300);
  const unlabelled = await page.evaluate(() => {
    const name = (el) => (el.getAttribute("aria-label") || "").trim()
      || [...(el.labels || [])].map((l) => l.textContent.trim()).join(" ")
      || (el.tagName === "BUTTON" ? el.textContent.trim() : "");
    return [...document.querySelectorAll("input, button, select, textarea, canvas")]
      .filter((el) => !name(el)).map((el) => el.outerHTML.slice(0, 80));
  });
  assert.deepEqual(unlabelled, []);
  assert.deepEqual(errors, []);
  await close();
});

// Renders a scenario through the worklet in an OfflineAudioContext; returns { audio, sync, posts }.
// loadOptions go to loadMorvane (wasmURL: another engine file).
async function renderInBrowser(page, scenario, loadOptions = {}) {
  const inputs = {}; // inlet -> channels
  for (const [k, f] of Object.entries(scenario.inputs)) inputs[k] = [Array.from(samples(scenario.frames, f))];
  for (const [k, channels] of Object.entries(scenario.channelInputs))
    inputs[k] = channels.map((f) => Array.from(samples(scenario.frames, f)));
  const parameterSources = {};
  for (const [name, f] of Object.entries(scenario.parameterSignals))
    parameterSources[name] = Array.from(samples(scenario.frames, f));
  const plain = { ...scenario, inputs: undefined, channelInputs: undefined, parameterSignals: undefined };
  const result = await page.evaluate(async ({ s, inputs, parameterSources, loadOptions }) => {
    const { MorvaneNode, loadMorvane } = await import("./morvane-worklet/morvane-worklet.js");
    const ctx = new OfflineAudioContext({ numberOfChannels: 2, length: s.frames, sampleRate: s.sampleRate });
    const loaded = await loadMorvane(ctx, loadOptions);
    const posts = [];
    const make = (options, minSweep) => {
      const node = new MorvaneNode(ctx, minSweep === undefined ? options : { ...options, minSweep });
      node.addEventListener("post", (e) => { e.preventDefault(); posts.push(e.detail); });
      return node;
    };
    const node = make(s.options, s.minSweep);
    const nodes = [node];
    const merger = new ChannelMergerNode(ctx, { numberOfInputs: 2 });
    node.connect(merger, 0, 0);
    node.connect(merger, 1, 1);
    merger.connect(ctx.destination);
    const source = (channels) => {
      const buffer = new AudioBuffer({ length: s.frames, sampleRate: s.sampleRate, numberOfChannels: channels.length });
      channels.forEach((data, c) => buffer.copyToChannel(Float32Array.from(data), c));
      const src = new AudioBufferSourceNode(ctx, { buffer });
      src.start(0);
      return src;
    };
    const sources = {}; // inlet or parameter -> its source, for the disconnections
    for (const [k, channels] of Object.entries(inputs)) {
      sources[k] = source(channels);
      sources[k].connect(node, 0, Number(k));
    }
    for (const [name, data] of Object.entries(parameterSources)) {
      sources[name] = source([data]);
      sources[name].connect(node.parameters.get(name));
    }
    for (const step of s.steps) node.parameters.get(step.name).setValueAtTime(step.value, step.frame / s.sampleRate);
    if (s.master) {
      nodes.push(make(s.master.options));
      nodes[1].connect(node, 1, 4);
    }
    // A processor posts its console messages when it is made, before it answers anything on
    // the same port: once each node has answered, all their posts are in.
    const answered = Promise.all(nodes.map((n) => n.status()));
    // Port messages and disconnections land between quanta: the render stops at the quantum,
    // the sources are disconnected, the messages sent and taken, and it goes on.
    // Whatever fails there is reported, and the render goes on; a render that does not end
    // within 60 s says so.
    const frames = [...new Set([...s.messages, ...s.disconnections].map((m) => m.frame))];
    const failed = [];
    for (const frame of frames)
      ctx.suspend(frame / s.sampleRate).then(async () => {
        try {
          for (const d of s.disconnections.filter((x) => x.frame === frame))
            sources[d.parameter ?? d.inlet].disconnect();
          for (const m of s.messages.filter((x) => x.frame === frame))
            await (m.type === "bang" ? node.bang() : node.sendFloat(m.inlet, m.value));
        } catch (error) {
          failed.push(`at frame ${frame}: ${error.message}`);
        } finally {
          await ctx.resume();
        }
      });
    let timer;
    const rendered = await Promise.race([ctx.startRendering(), new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the render of "${s.name}" did not end within 60 s`)), 60000);
    })]);
    clearTimeout(timer);
    if (failed.length) throw new Error(`${s.name}: ${failed.join("; ")}`);
    await Promise.race([answered, new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the nodes of "${s.name}" did not answer within 60 s`)), 60000);
    })]);
    clearTimeout(timer);
    return { audio: Array.from(rendered.getChannelData(0)), sync: Array.from(rendered.getChannelData(1)), posts,
             engineBytes: loaded.byteLength };
  }, { s: plain, inputs, parameterSources, loadOptions });
  return { audio: Float32Array.from(result.audio), sync: Float32Array.from(result.sync), posts: result.posts,
           engineBytes: result.engineBytes };
}

test("the worklet renders every scenario as the native engine does, bit for bit", async () => {
  const { page, errors, close } = await openPage();
  const failures = [];
  let index = 0;
  for (const scenario of scenarios()) {
    ++index;
    if (scenario.nodeOnly) continue; // NaN cannot be put into a parameter or kept in every node
    const got = await renderInBrowser(page, scenario);
    const why = compareWithNative(args.reference, join(args.work, "scenarios"), scenario, got, index);
    console.log(`${why ? "FAIL" : "ok  "} ${scenario.name}${why ? `: ${why}` : ""}`);
    if (why) failures.push(`${scenario.name}: ${why}`);
  }
  assert.deepEqual(failures, []);
  assert.deepEqual(errors, []);
  await close();
});

test("where SIMD is missing, the scalar engine is loaded and renders the same", async () => {
  const { page, errors, close } = await openPage();
  const simdBytes = readFileSync(join(args.site, "morvane-worklet", "morvane.wasm")).length;
  const scalarBytes = readFileSync(join(args.site, "morvane-worklet", "morvane-scalar.wasm")).length;
  const chosen = scenarios().filter((s) => /defaults|FM as a signal on input|every input/.test(s.name));
  for (const scenario of chosen) {
    // The SIMD engine as Chromium loads it, then a stand-in that does not validate, as a
    // browser without SIMD finds the SIMD engine.
    const simd = await renderInBrowser(page, scenario);
    assert.equal(simd.engineBytes, simdBytes, "Chromium loads the SIMD engine");
    const scalar = await renderInBrowser(page, scenario, { wasmURL: "./index.html" });
    assert.equal(scalar.engineBytes, scalarBytes, "the scalar engine, where the SIMD one does not validate");
    assert.equal(firstDifference(simd.audio, scalar.audio), -1, scenario.name);
    assert.equal(firstDifference(simd.sync, scalar.sync), -1, scenario.name);
  }
  assert.deepEqual(errors, []);
  await close();
});

// --- The live page ---
async function setNumber(page, id, value) {
  await page.fill(`#${id}`, String(value));
  await page.dispatchEvent(`#${id}`, "change");
}

// The scope's and the spectrum's data as the page shows them: measured again every 100 ms
// until until(shown) holds (the scope and the analyser follow the audio thread, which a loaded
// machine delays), for at most 20 s; the last measurement either way, for the test to report.
async function displays(page, frequency, until) {
  const deadline = Date.now() + 20000;
  for (;;) {
    await page.waitForTimeout(100);
    const shown = await display(page, frequency);
    if (until(shown) || Date.now() > deadline) return shown;
  }
}

function display(page, frequency) {
  return page.evaluate((f0) => {
    const p = window.playground;
    const scope = Array.from(p.shown.scope);
    const spectrum = Array.from(p.shown.spectrum || []);
    const binHz = p.context.sampleRate / p.analyser.fftSize;
    const level = (hz) => {
      const k = Math.round(hz / binHz);
      return Math.max(...spectrum.slice(k - 3, k + 4));
    };
    const flats = scope.filter((x) => Math.abs(x) === 1).length / Math.max(1, scope.length);
    return { flats, cycles: p.shown.scopeCycles, length: scope.length, cycleLength: p.context.sampleRate / f0,
             h1: level(f0), h2: level(2 * f0), h3: level(3 * f0), h5: level(5 * f0) };
  }, frequency);
}

test("moving Clip to 1 shows the square on the scope and the spectrum", async () => {
  const { page, errors, close } = await openPage();
  await setNumber(page, "frequency", 200);
  await page.click("#start");
  await page.waitForFunction(() => window.playground.audio === "running", null, { timeout: 30000 });
  // Two whole cycles of 200 Hz on the scope, and the cosine's spectrum.
  const isCosine = (d) => d.cycles === 2 && Math.abs(d.length - 2 * d.cycleLength) <= 2 && d.flats < 0.02 &&
                          d.h3 < d.h1 - 60;
  const cosine = await displays(page, 200, isCosine);
  // Clip to 1 from the keyboard: the slider takes End.
  await page.focus("#clip-slider");
  await page.keyboard.press("End");
  assert.equal(await page.inputValue("#clip"), "1");
  const isSquare = (d) => d.flats > 0.5 && d.h3 > d.h1 - 20 && d.h5 > d.h1 - 25 && d.h2 < d.h3 - 30;
  const square = await displays(page, 200, isSquare);
  console.log(`clip 0: ${JSON.stringify(cosine)}`);
  console.log(`clip 1: ${JSON.stringify(square)}`);
  assert.equal(cosine.cycles, 2);
  assert.ok(Math.abs(cosine.length - 2 * cosine.cycleLength) <= 2, "two cycles of 200 Hz");
  assert.ok(cosine.flats < 0.02, "a cosine has no flats");
  assert.ok(square.flats > 0.5, "a square is mostly flats");
  assert.ok(cosine.h3 < cosine.h1 - 60, "a cosine has no third harmonic");
  assert.ok(square.h3 > square.h1 - 20 && square.h5 > square.h1 - 25, "a square has odd harmonics");
  assert.ok(square.h2 < square.h3 - 30, "and no even ones (skew 0)");
  await page.screenshot({ path: join(args.work, "playground-desktop.png"), fullPage: true });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(args.work, "playground-phone.png"), fullPage: true });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page fits a phone's width (${overflow} pixels too wide)`);
  // A shortest sweep out of range re-creates the oscillator, which says so in the console.
  await setNumber(page, "min-sweep", 101);
  await page.waitForFunction(() => document.querySelectorAll("#console li").length > 0, null, { timeout: 30000 });
  assert.equal(await page.textContent("#console li"), "morv~ min sweep range: 4-100");
  assert.deepEqual(errors, []);
  await close();
});

// The samples of a 32-bit float WAV file, and its rate.
function wavSamples(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12, rate = 0, format = 0, bits = 0, channels = 0;
  while (at + 8 <= bytes.byteLength) {
    const id = String.fromCharCode(...bytes.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    if (id === "fmt ") {
      format = view.getUint16(at + 8, true);
      channels = view.getUint16(at + 10, true);
      rate = view.getUint32(at + 12, true);
      bits = view.getUint16(at + 22, true);
    } else if (id === "data") {
      assert.ok(format === 3 && bits === 32 && channels === 1, `a mono float WAV (${format}, ${bits}, ${channels})`);
      const copy = Uint8Array.from(bytes.subarray(at + 8, at + 8 + size)); // aligned, its own
      return { rate, samples: new Float32Array(copy.buffer, copy.byteOffset, size / 4) };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error("no data chunk");
}

test("Download WAV gives the samples of morvane-render with the same settings", async () => {
  const { page, errors, close } = await openPage();
  const cases = [
    { frequency: 220.5, clip: 0.6, skew: -0.2, minSweep: 12, seconds: 1, master: null },
    { frequency: 311.3, clip: 0.35, skew: 0.4, minSweep: 10, seconds: 0.5, master: 73 },
  ];
  for (const [n, c] of cases.entries()) {
    await setNumber(page, "frequency", c.frequency);
    await setNumber(page, "clip", c.clip);
    await setNumber(page, "skew", c.skew);
    await setNumber(page, "min-sweep", c.minSweep);
    await setNumber(page, "seconds", c.seconds);
    if (c.master) {
      await page.check("#master-on");
      await setNumber(page, "master-frequency", c.master);
    }
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
    const file = join(args.work, `download-${n}.wav`);
    await download.saveAs(file);
    const got = wavSamples(readFileSync(file));
    const render = (out, extra) => execFileSync(args.render, ["-q", "-r", String(got.rate), "-n", "128",
      "-d", `${c.seconds}s`, "-f", "float", ...extra, "-o", out]);
    const want = join(args.work, `render-${n}.wav`);
    const settings = ["--freq", String(c.frequency), "--clip", String(c.clip), "--skew", String(c.skew),
                      "-a", String(c.minSweep)];
    if (c.master) {
      const masterFile = join(args.work, `master-${n}.wav`);
      render(masterFile, ["--freq", String(c.master), "--sync-out"]);
      settings.push("--sync", `file:${masterFile}`);
    }
    render(want, settings);
    const expected = wavSamples(readFileSync(want));
    assert.equal(got.samples.length, expected.samples.length);
    assert.equal(firstDifference(got.samples, expected.samples), -1, `case ${n}: the same samples`);
    console.log(`ok   download ${download.suggestedFilename()}: ${got.samples.length} samples at ${got.rate} Hz equal`);
  }
  assert.deepEqual(errors, []);
  await close();
});
