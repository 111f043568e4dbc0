// SPDX-License-Identifier: MIT
// Runs a WebAssembly command module (WASI) with this process's standard streams and exits with
// its status.   node run_wasi.mjs MODULE [ARGS...]
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { WASI } from "node:wasi";

const [file, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: "preview1", args: [basename(file), ...args], env: {}, returnOnExit: true });
const instance = await WebAssembly.instantiate(await WebAssembly.compile(readFileSync(file)),
                                               wasi.getImportObject());
process.exitCode = wasi.start(instance);
