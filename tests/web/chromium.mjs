// SPDX-License-Identifier: MIT
// Launches Debian's chromium through Playwright with its temporary files in a short private
// folder of its own, removed when the browser closes (or the process exits). Chromium keeps a
// socket there (its one-instance lock, under TMPDIR), and a socket's path may not be longer
// than 107 bytes: under a long TMPDIR it would not start at all ("Socket path too long").
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// A new folder under /tmp (short whatever TMPDIR is), or under TMPDIR where /tmp cannot take one.
function shortPrivateFolder() {
  try {
    return mkdtempSync("/tmp/morvane-chromium-");
  } catch {
    return mkdtempSync(join(tmpdir(), "morvane-chromium-"));
  }
}

// chromium: playwright-core's; options: those of chromium.launch. Resolves to the browser.
export async function launchChromium(chromium, options) {
  const folder = shortPrivateFolder();
  const remove = () => rmSync(folder, { recursive: true, force: true });
  process.on("exit", remove);
  try {
    const browser = await chromium.launch({ ...options, env: { ...process.env, TMPDIR: folder } });
    browser.on("disconnected", remove);
    return browser;
  } catch (error) {
    remove();
    throw error;
  }
}
