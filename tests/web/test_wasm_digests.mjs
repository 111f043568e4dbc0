// SPDX-License-Identifier: MIT
// Runs the digest program natively and, as WebAssembly (with SIMD and without), in Node
// (WASI), and requires the same lines from each: every scenario equal to the reference loop,
// and the same digests.
//   node test_wasm_digests.mjs NATIVE_PROGRAM WASM_MODULE...
import { spawnSync } from "node:child_process";
import { execFileSync } from "node:child_process";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";

const [nativeProgram, ...modules] = process.argv.slice(2);
const native = execFileSync(nativeProgram, { encoding: "utf8" }).trim().split("\n");

// The WebAssembly program's standard output and exit status, each in a Node of its own.
function runModule(file) {
  const runner = fileURLToPath(new URL("./run_wasi.mjs", import.meta.url));
  const run = spawnSync(process.execPath, ["--disable-warning=ExperimentalWarning", runner, file],
                        { encoding: "utf8", maxBuffer: 1 << 24 });
  if (run.stderr) process.stderr.write(run.stderr);
  return { status: run.status, lines: run.stdout.trim().split("\n") };
}

let passed = 0, failed = 0;
for (const file of modules) {
  const { status, lines } = runModule(file);
  console.log(`--- ${basename(file)} against the native build`);
  if (status !== 0) {
    console.log(`FAIL: it exited with ${status}`);
    ++failed;
  }
  for (let i = 0; i < Math.max(native.length, lines.length); ++i) {
    const n = native[i] ?? "(none)";
    const w = lines[i] ?? "(none)";
    const ok = n === w && !n.includes("differs");
    ok ? ++passed : ++failed;
    console.log(`${ok ? "ok  " : "FAIL"} ${n}${n === w ? "" : `  |  wasm: ${w}`}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
