// SPDX-License-Identifier: MIT
// The npm tarball as a web developer meets it: it installs with npm into a fresh project
// (offline: it needs nothing else), holds the module, the processor, the engine (with SIMD and
// without), the types, the README and the licence and nothing more, resolves by its exports,
// and each engine is a small WebAssembly module that imports nothing and exports what the
// processor calls.
//   node test_npm_package.mjs TARBALL NPM WORK_DIR
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";

const [tarball, npm, work] = process.argv.slice(2);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
writeFileSync(join(work, "package.json"), JSON.stringify({ name: "consumer", private: true, type: "module" }));
execFileSync(npm, ["install", "--offline", "--no-audit", "--no-fund", "--silent", tarball], { cwd: work });
const installed = join(work, "node_modules", "morvane-worklet");

test("it installs with the files a user needs, and nothing else", () => {
  const files = readdirSync(installed).sort();
  assert.deepEqual(files, ["LICENSE", "README.md", "morvane-processor.js",
                           "morvane-scalar.wasm", "morvane-worklet.d.ts", "morvane-worklet.js", "morvane.wasm", "package.json"]);
  const meta = JSON.parse(readFileSync(join(installed, "package.json"), "utf8"));
  assert.equal(meta.name, "morvane-worklet");
  assert.match(meta.version, /^\d+\.\d+\.\d+$/);
  assert.equal(meta.license, "MIT");
  assert.equal(meta.type, "module");
  assert.match(readFileSync(join(installed, "LICENSE"), "utf8"), /MIT License/);
});

test("its exports resolve: the module, the processor and the engine", () => {
  const require = createRequire(join(work, "index.js"));
  // Resolution only (the module itself needs a browser's AudioWorkletNode).
  const meta = JSON.parse(readFileSync(join(installed, "package.json"), "utf8"));
  for (const entry of [".", "./morvane-processor.js", "./morvane.wasm", "./morvane-scalar.wasm"]) {
    const target = typeof meta.exports[entry] === "string" ? meta.exports[entry] : meta.exports[entry].default;
    assert.ok(statSync(join(installed, target)).isFile(), `${entry} -> ${target}`);
  }
  assert.ok(require.resolve("morvane-worklet/morvane.wasm").endsWith("morvane.wasm"));
});

test("each engine is small, imports nothing and exports what the processor calls", () => {
  for (const name of ["morvane.wasm", "morvane-scalar.wasm"]) checkEngine(name);
});

function checkEngine(name) {
  const bytes = readFileSync(join(installed, name));
  assert.ok(bytes.length < 60 * 1024, `${name}: ${bytes.length} bytes`);
  const module = new WebAssembly.Module(bytes);
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  const exported = WebAssembly.Module.exports(module).map((e) => e.name).sort();
  const processor = readFileSync(join(installed, "morvane-processor.js"), "utf8");
  const called = [...new Set(processor.match(/morvane_[a-z_]+(?=\()/g))].sort();
  for (const name of called) assert.ok(exported.includes(name), `the engine exports ${name}`);
  assert.ok(exported.includes("memory"));
  console.log(`${name}: ${bytes.length} bytes; exports ${exported.join(", ")}`);
}

// The sizes the docs give ("morvane.wasm (45 KB)", "45 KB with WebAssembly SIMD, 28 KB
// without") are the files', in kilobytes of 1,000 bytes, rounded.
test("the docs give the engines' sizes as the files have them", () => {
  const kb = (name) => Math.round(statSync(join(installed, name)).size / 1000);
  const simd = kb("morvane.wasm");
  const scalar = kb("morvane-scalar.wasm");
  const docs = readFileSync(new URL("../../docs/web.md", import.meta.url), "utf8");
  const readme = readFileSync(join(installed, "README.md"), "utf8");
  const stated = {
    docsSimd: Number(docs.match(/`morvane\.wasm` \((\d+) KB\)/)?.[1]),
    docsScalar: Number(docs.match(/`morvane-scalar\.wasm` \((\d+) KB\)/)?.[1]),
    readmeSimd: Number(readme.match(/\((\d+) KB with WebAssembly SIMD/)?.[1]),
    readmeScalar: Number(readme.match(/(\d+) KB without/)?.[1]),
  };
  assert.deepEqual(stated, { docsSimd: simd, docsScalar: scalar, readmeSimd: simd, readmeScalar: scalar });
});
