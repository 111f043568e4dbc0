// SPDX-License-Identifier: MIT
// The worklet's processor, driven in Node as a browser's audio thread drives it, against the
// native engine for every scenario: the same samples as 32-bit floats, bit for bit, and the
// same console messages.
//   node test_worklet_in_node.mjs WORKLET_DIR WEB_REFERENCE WORK_DIR
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { scenarios } from "./scenarios.mjs";
import { compareWithNative } from "./reference.mjs";
import { loadProcessor, renderInNode } from "./processor_in_node.mjs";

const [workletDir, reference, workDir] = process.argv.slice(2);

// Both engines: with SIMD (what browsers load) and without (where SIMD is missing), each in a
// scope of its own, as two audio contexts would hold them.
for (const module of ["morvane.wasm", "morvane-scalar.wasm"]) {
  const bytes = readFileSync(join(workletDir, module));
  const Processor = await loadProcessor(workletDir);
  scenarios().forEach((scenario, index) => {
    test(`${module}: ${scenario.name}`, () => {
      const got = renderInNode(Processor, bytes, scenario);
      assert.equal(compareWithNative(reference, workDir, scenario, got, index), "");
      for (const x of got.audio) assert.ok(Number.isFinite(x) && x >= -1 && x <= 1);
      assert.ok(got.sync.some((x) => x === 1), "at least one cycle starts");
    });
  });
}

test("a deliberate fault is seen: a float to the wrong inlet", async () => {
  const scenario = scenarios().find((s) => s.name.startsWith("clip as floats"));
  const faulty = { ...scenario, messages: scenario.messages.map((m) => ({ ...m, inlet: 3 })) };
  const got = renderInNode(await loadProcessor(workletDir), readFileSync(join(workletDir, "morvane.wasm")), faulty);
  assert.notEqual(compareWithNative(reference, workDir, scenario, got, 999), "");
});
