// Runs the digest program natively and, as WebAssembly, in Node (WASI), and requires the same
// lines from both: every scenario equal to the reference loop, and the same digests.
//   node test_wasm_digests.mjs NATIVE_PROGRAM WASM_MODULE
import { execFileSync } from "node:child_process";
import { readFileSync, writeSync, openSync, closeSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WASI } from "node:wasi";

const [nativeProgram, wasmModule] = process.argv.slice(2);
const native = execFileSync(nativeProgram, { encoding: "utf8" });

// The WebAssembly program's standard output, into a file (WASI writes to a descriptor).
const outFile = join(mkdtempSync(join(tmpdir(), "wasm-digests-")), "out.txt");
const fd = openSync(outFile, "w");
const wasi = new WASI({ version: "preview1", args: ["wasm_digests"], env: {}, stdout: fd, returnOnExit: true });
const instance = await WebAssembly.instantiate(await WebAssembly.compile(readFileSync(wasmModule)),
                                               wasi.getImportObject());
const status = wasi.start(instance);
closeSync(fd);
const wasm = readFileSync(outFile, "utf8");

let failures = 0;
const nativeLines = native.trim().split("\n");
const wasmLines = wasm.trim().split("\n");
if (status !== 0) { console.log(`FAIL: the WebAssembly program exited with ${status}`); failures++; }
for (let i = 0; i < Math.max(nativeLines.length, wasmLines.length); ++i) {
  const n = nativeLines[i] ?? "(none)";
  const w = wasmLines[i] ?? "(none)";
  const ok = n === w && !n.includes("differs");
  if (!ok) failures++;
  console.log(`${ok ? "ok  " : "FAIL"} ${n}${n === w ? "" : `  |  wasm: ${w}`}`);
}
const passed = nativeLines.length - (failures > 0 ? failures : 0);
console.log(`${Math.max(passed, 0)} passed, ${failures} failed`);
process.exitCode = failures === 0 ? 0 : 1;
