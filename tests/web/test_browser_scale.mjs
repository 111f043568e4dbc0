// SPDX-License-Identifier: MIT
// Many nodes in real Chromium: one engine instance per audio context serves them all.
//   - 1,000 nodes in one OfflineAudioContext all render, each as the native engine renders its
//     settings, bit for bit;
//   - ten OfflineAudioContexts of 100 nodes, one after another, all render;
//   - nothing is compiled after the first node: one instance per context, however many nodes;
//   - dispose() gives an engine back: the pool's count falls to 0 and 1,000 more nodes take no
//     more memory; a disposed node is silent from the next quantum, and the node made after it
//     (on the engine it gave back) renders as a fresh one;
//   - a node that cannot be made (the engine's memory cannot grow) fires an "error" event that
//     says why, and processorerror, and its methods reject with that error; the nodes made
//     before it render;
//   - nodes made while others render grow the engine's memory, and every node, the older ones
//     from before the growth included, renders as the native engine does.
//   node test_browser_scale.mjs --site DIR --reference WEB_REFERENCE --small-memory WASM
//                               --tools NPM_FOLDER --work DIR
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { renderNative } from "./reference.mjs";
import { args, browserTest as test, startSession } from "./browser_session.mjs";

const session = await startSession("web_browser_scale");
const RATE = 48000;

// The settings the nodes cycle through: distinct frequencies, clips and skews, so that a node
// rendering with another's engine renders another's samples.
const SETTINGS = Array.from({ length: 20 }, (_, k) => ({
  frequency: Math.round(55 * 2 ** (k / 7) * 100) / 100, clip: (k % 5) / 4, skew: ((k % 7) - 3) / 4,
}));

// FNV-1a over the samples' bits: what the page and the native side both compute per node.
function digest(samples) {
  const bits = new Uint32Array(samples.buffer, samples.byteOffset, samples.length);
  let h = 2166136261;
  for (const b of bits) h = Math.imul(h ^ b, 16777619) >>> 0;
  return h;
}
const pageDigest = digest.toString();

const nativeDigests = new Map();
function nativeDigest(setting, frames) {
  const key = `${JSON.stringify(setting)} ${frames}`;
  if (!nativeDigests.has(key)) {
    const scenario = { name: key, sampleRate: RATE, frames, options: setting, inputs: {}, channelInputs: {},
                       parameterSignals: {}, steps: [], messages: [] };
    const { audio } = renderNative(args.reference, join(args.work, "native"), scenario,
                                   { prefix: `setting${nativeDigests.size}` });
    nativeDigests.set(key, digest(audio));
  }
  return nativeDigests.get(key);
}

// Files of the tests, handed to the page as text and made blob addresses there (a worklet's
// module and the engine load from those as from the site).
const captureSource = readFileSync(new URL("./capture-processor.js", import.meta.url), "utf8");
const smallMemoryBase64 = readFileSync(args["small-memory"]).toString("base64");
const openPage = () => session.openPage();

// In the page: renders `count` nodes (settings cycled) in one OfflineAudioContext of `frames`
// frames, each recorded by its own capture; returns each node's digest, the error events'
// messages, how many nodes fired processorerror, and the pool's status before rendering.
// With smallMemory, the engine is the one whose memory cannot grow.
async function renderMany(page, count, frames, { smallMemory = false } = {}) {
  return page.evaluate(async ({ count, frames, settings, rate, digestSource, captureSource, smallMemory }) => {
    const digest = eval(`(${digestSource})`);
    const { MorvaneNode, loadMorvane } = await import("/morvane-worklet/morvane-worklet.js");
    const ctx = new OfflineAudioContext({ numberOfChannels: 1, length: frames, sampleRate: rate });
    const blob = (parts, type) => URL.createObjectURL(new Blob(parts, { type }));
    const loadOptions = {};
    if (smallMemory) {
      const bytes = Uint8Array.from(atob(smallMemory), (c) => c.charCodeAt(0));
      loadOptions.wasmURL = loadOptions.scalarWasmURL = blob([bytes], "application/wasm");
    }
    await Promise.all([loadMorvane(ctx, loadOptions), ctx.audioWorklet.addModule(blob([captureSource], "text/javascript"))]);
    const recorded = [];
    const errors = [];
    let processorErrors = 0;
    let status = null;
    let last = null;
    const nodes = [];
    for (let k = 0; k < count; ++k) {
      const node = new MorvaneNode(ctx, settings[k % settings.length]);
      nodes.push(node);
      last = node;
      // The node's own event, with the reason; then Web Audio's, which Chromium fires as a
      // trusted "error" (the standard's "processorerror" elsewhere).
      node.addEventListener("error", (e) => {
        if (e.isTrusted) ++processorErrors;
        else errors.push({ node: k, message: e.message, same: e.error === node.error });
      });
      node.addEventListener("processorerror", () => ++processorErrors);
      const capture = new AudioWorkletNode(ctx, "test-capture", { processorOptions: { frames } });
      recorded.push(new Promise((resolve) => { capture.port.onmessage = (e) => resolve(digest(e.data.samples)); }));
      node.connect(capture).connect(ctx.destination);
      // A node that failed answers with its error (a promise that never settled would hang).
      if (k === count - 1) status = node.status().catch((e) => ({ rejected: e.message, same: e === node.error }));
    }
    await ctx.startRendering();
    const timeout = new Promise((resolve) => setTimeout(() => resolve("no capture"), 20000));
    const digests = await Promise.race([Promise.all(recorded), timeout]);
    // The last events: a node that failed posted its error before anything else on its port, so
    // once each node has answered (or been refused with its error), every node's own event has
    // fired; Web Audio's events follow on their own, one per failed node.
    await Promise.race([Promise.allSettled(nodes.map((node) => node.status())), timeout]);
    const deadline = Date.now() + 20000;
    while (processorErrors < errors.length && Date.now() < deadline)
      await new Promise((resolve) => setTimeout(resolve, 10));
    // Each method of the last node, called after its error arrived (if it failed).
    const afterError = {};
    if (smallMemory) {
      const calls = { sendFloat: () => last.sendFloat(0, 220), bang: () => last.bang(),
                      dispose: () => last.dispose(), status: () => last.status() };
      for (const [name, call] of Object.entries(calls)) {
        const noAnswer = new Promise((resolve) => setTimeout(() => resolve("no answer in 5 s"), 5000));
        afterError[name] = await Promise.race([
          call().then(() => "resolved", (e) => (e === last.error ? "rejected with node.error" : `rejected: ${e}`)),
          noAnswer]);
      }
    }
    return { digests, errors, processorErrors, status: await Promise.race([status, timeout]), afterError };
  }, { count, frames, settings: SETTINGS, rate: RATE, digestSource: pageDigest, captureSource,
       smallMemory: smallMemory ? smallMemoryBase64 : null });
}

// The nodes whose render differs from the native engine's for their settings.
function wrongNodes(digests, frames, first = 0) {
  const wrong = [];
  digests.forEach((d, k) => {
    if (k >= first && d !== nativeDigest(SETTINGS[k % SETTINGS.length], frames)) wrong.push(k);
  });
  return wrong;
}

test("1,000 nodes in one context all render as the native engine does, from one instance", async () => {
  const { page, errors, close } = await openPage();
  const frames = 2048;
  const result = await renderMany(page, 1000, frames);
  assert.notEqual(result.digests, "no capture");
  assert.deepEqual(result.errors, []);
  assert.equal(result.processorErrors, 0);
  assert.deepEqual(wrongNodes(result.digests, frames), []);
  assert.equal(result.status.engines, 1000);
  assert.equal(result.status.instances, 1, "the module is instantiated once in the context, for all its nodes");
  console.log(`ok   1000 nodes: ${JSON.stringify(result.status)}`);
  assert.deepEqual(errors, []);
  await close();
});

test("ten offline contexts of 100 nodes, one after another, all render", async () => {
  const { page, errors, close } = await openPage();
  const frames = 1024;
  for (let run = 0; run < 10; ++run) {
    const result = await renderMany(page, 100, frames);
    assert.notEqual(result.digests, "no capture", `context ${run}`);
    assert.deepEqual(result.errors, [], `context ${run}`);
    assert.deepEqual(wrongNodes(result.digests, frames), [], `context ${run}`);
    assert.equal(result.status.instances, 1, `context ${run}: its own instance`);
  }
  assert.deepEqual(errors, []);
  await close();
});

test("where a compiled module cannot be handed over, the first node hands over the bytes, compiled once", async () => {
  // AudioWorkletNode refuses a compiled module in its options, as a browser that cannot hand
  // one to its audio thread does, from before the page's own scripts.
  const initScript = `{
    const Native = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Native {
      constructor(context, name, options) {
        if (options && options.processorOptions && options.processorOptions.wasmModule instanceof WebAssembly.Module) {
          window.refusedModules = (window.refusedModules || 0) + 1;
          throw new DOMException("a WebAssembly.Module cannot be cloned here", "DataCloneError");
        }
        super(context, name, options);
      }
    };
  }`;
  const { page, errors, close } = await session.openPage({ initScript });
  const frames = 1024;
  for (let run = 0; run < 2; ++run) {
    const result = await renderMany(page, 50, frames);
    assert.deepEqual(result.errors, []);
    assert.deepEqual(wrongNodes(result.digests, frames), [], `context ${run}`);
    assert.equal(result.status.instances, 1, `context ${run}`);
  }
  assert.equal(await page.evaluate(() => window.refusedModules), 1, "one refusal, then bytes for each context");
  assert.deepEqual(errors, []);
  await close();
});

test("dispose() gives engines back: the count falls to 0 and 1,000 more nodes take no more memory", async () => {
  const { page, errors, close } = await openPage();
  const result = await page.evaluate(async () => {
    const { MorvaneNode, loadMorvane } = await import("/morvane-worklet/morvane-worklet.js");
    const ctx = new AudioContext();
    await loadMorvane(ctx);
    // The pool is counted with the context suspended: the port's messages act all the same, and
    // a thousand nodes rendering in real time ask more of a busy machine than it may have, where
    // Chromium, falling behind, holds up the page's tasks and the replies for as long as it stays so.
    await ctx.suspend();
    const quiet = new GainNode(ctx, { gain: 0 });
    quiet.connect(ctx.destination);
    const make = () => Array.from({ length: 1000 }, (_, k) => {
      const node = new MorvaneNode(ctx, { frequency: 100 + k });
      node.connect(quiet);
      return node;
    });
    const first = make();
    const full = await first[999].status();
    await Promise.all(first.map((n) => n.dispose()));
    first.forEach((n) => n.disconnect());
    const empty = await first[0].status();
    const second = make();
    const again = await second[999].status();
    await Promise.all(second.map((n) => n.dispose()));
    const end = await second[0].status();
    await ctx.close();
    return { full, empty, again, end };
  });
  console.log(`ok   pool: ${JSON.stringify(result)}`);
  assert.equal(result.full.engines, 1000);
  assert.equal(result.empty.engines, 0, "every disposed node's engine is given back");
  assert.equal(result.again.engines, 1000);
  assert.equal(result.again.memoryBytes, result.full.memoryBytes, "the second thousand reuse the first's memory");
  assert.equal(result.end.engines, 0);
  assert.equal(result.again.instances, 1);
  assert.deepEqual(errors, []);
  await close();
});

test("a disposed node is silent from the next quantum; the node made on its engine renders afresh", async () => {
  const { page, errors, close } = await openPage();
  const frames = 8192, at = 2560;
  const first = { frequency: 300, clip: 0.25, skew: 0.5 };
  const second = { frequency: 523.25, clip: 0.75, skew: -0.25 };
  const got = await page.evaluate(async ({ frames, at, first, second, rate }) => {
    const { MorvaneNode, loadMorvane } = await import("/morvane-worklet/morvane-worklet.js");
    const ctx = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate: rate });
    await loadMorvane(ctx);
    const merger = new ChannelMergerNode(ctx, { numberOfInputs: 2 });
    merger.connect(ctx.destination);
    const a = new MorvaneNode(ctx, first);
    a.connect(merger, 0, 0);
    ctx.suspend(at / rate).then(async () => {
      await a.dispose();
      const b = new MorvaneNode(ctx, second);
      b.connect(merger, 0, 1);
      await ctx.resume();
    });
    const rendered = await ctx.startRendering();
    return [0, 1].map((c) => Array.from(rendered.getChannelData(c)));
  }, { frames, at, first, second, rate: RATE });
  const [a, b] = got.map((x) => Float32Array.from(x));
  const scenario = (options, length) => ({ name: "disposal", sampleRate: RATE, frames: length, options, inputs: {},
                                           channelInputs: {}, parameterSignals: {}, steps: [], messages: [] });
  const wantA = renderNative(args.reference, join(args.work, "native"), scenario(first, at), { prefix: "first" }).audio;
  const wantB = renderNative(args.reference, join(args.work, "native"), scenario(second, frames - at), { prefix: "second" }).audio;
  assert.equal(digest(a.slice(0, at)), digest(wantA), "the first node until it is disposed");
  assert.ok(a.slice(at).every((x) => x === 0), "silent from the quantum after dispose()");
  assert.ok(b.slice(0, at).every((x) => x === 0));
  assert.equal(digest(b.slice(at)), digest(wantB), "the second node, from its first quantum, as a fresh one");
  assert.deepEqual(errors, []);
  await close();
});

test("a node that cannot be made fires an error event that says why; those made before it render", async () => {
  const { page, errors, close } = await openPage();
  const frames = 1024;
  const result = await renderMany(page, 400, frames, { smallMemory: true });
  console.log(`ok   ${result.errors.length} nodes not made; the first: ${JSON.stringify(result.errors[0])}`);
  assert.ok(result.errors.length > 0, "the memory of the small module cannot hold 400 engines");
  const made = result.errors[0].node;
  assert.ok(made > 10, `some nodes are made (${made})`);
  assert.deepEqual(result.errors.map((e) => e.node), Array.from({ length: 400 - made }, (_, k) => made + k),
                   "every node after the first that failed fails too, each with its event");
  assert.ok(result.errors.every((e) => e.same), "node.error is the event's error");
  assert.match(result.errors[0].message, /^morvane: no memory for another oscillator in this audio context \(\d+ running in \d+ bytes, which cannot grow\)/);
  assert.equal(result.processorErrors, 400 - made, "and Web Audio's processorerror for each");
  assert.deepEqual(result.status, { rejected: result.errors.at(-1).message, same: true },
                   "a failed node's methods reject with its error");
  const rejected = "rejected with node.error";
  assert.deepEqual(result.afterError, { sendFloat: rejected, bang: rejected, dispose: rejected, status: rejected },
                   "and so does each method called after the error arrived");
  assert.deepEqual(wrongNodes(result.digests.slice(0, made), frames), [], "the nodes made render");
  // A node that failed outputs nothing but silence, and said so.
  assert.ok(result.digests.slice(made).every((d) => d === digest(new Float32Array(frames))));
  assert.deepEqual(errors, []);
  await close();
});

test("nodes made while others render grow the memory; the older nodes and the newer all render as the native engine does", async () => {
  const { page, errors, close } = await openPage();
  // The first nodes render until the context suspends at `at` (a real-time context makes a new
  // node between two quanta too); there the others are made, which grows the engine's memory
  // (a new buffer: views of the old one see nothing), and all render on to the end.
  const frames = 4096, at = 1024, first = 20, more = 500;
  const result = await page.evaluate(async ({ frames, at, first, more, settings, rate, digestSource, captureSource }) => {
    const digest = eval(`(${digestSource})`);
    const { MorvaneNode, loadMorvane } = await import("/morvane-worklet/morvane-worklet.js");
    const ctx = new OfflineAudioContext({ numberOfChannels: 1, length: frames, sampleRate: rate });
    const captureURL = URL.createObjectURL(new Blob([captureSource], { type: "text/javascript" }));
    await Promise.all([loadMorvane(ctx), ctx.audioWorklet.addModule(captureURL)]);
    const recorded = [];
    const make = (k, length) => {
      const node = new MorvaneNode(ctx, settings[k % settings.length]);
      const capture = new AudioWorkletNode(ctx, "test-capture", { processorOptions: { frames: length } });
      recorded.push(new Promise((resolve) => { capture.port.onmessage = (e) => resolve(digest(e.data.samples)); }));
      node.connect(capture).connect(ctx.destination);
      return node;
    };
    const older = Array.from({ length: first }, (_, k) => make(k, frames));
    const memory = {};
    ctx.suspend(at / rate).then(async () => {
      try {
        memory.before = (await older[0].status()).memoryBytes;
        let newest = null;
        for (let k = first; k < first + more; ++k) newest = make(k, frames - at);
        memory.after = (await newest.status()).memoryBytes; // made after all the others
      } finally {
        await ctx.resume();
      }
    });
    await ctx.startRendering();
    const timeout = new Promise((resolve) => setTimeout(() => resolve("no capture"), 20000));
    return { digests: await Promise.race([Promise.all(recorded), timeout]), memory };
  }, { frames, at, first, more, settings: SETTINGS, rate: RATE, digestSource: pageDigest, captureSource });
  console.log(`ok   memory: ${JSON.stringify(result.memory)}`);
  assert.notEqual(result.digests, "no capture");
  assert.ok(result.memory.after > result.memory.before,
            `the memory grew while the first nodes rendered (${JSON.stringify(result.memory)})`);
  const wrong = [];
  result.digests.forEach((d, k) => {
    if (d !== nativeDigest(SETTINGS[k % SETTINGS.length], k < first ? frames : frames - at)) wrong.push(k);
  });
  assert.deepEqual(wrong.filter((k) => k < first), [], "the nodes made before the growth");
  assert.deepEqual(wrong.filter((k) => k >= first), [], "the nodes that grew it");
  assert.deepEqual(errors, []);
  await close();
});
