// SPDX-License-Identifier: MIT
// What the Chromium tests share: their arguments, Debian's chromium driven by Playwright (no
// browser is downloaded; its temporary files in a short folder: chromium.mjs), the built site
// served on localhost as tools/playground serves it, and fresh pages that record console errors.
// A test file without Chromium or Playwright prints one line and passes as skipped.
//   node TEST.mjs --site DIR --tools NPM_FOLDER --work DIR [--name value ...]
import { before, after, test } from "node:test";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join, delimiter } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium } from "./chromium.mjs";

// The files' tests, each bounded: one still waiting after 4 minutes (a page that never answers,
// a browser that hangs) fails under its own name rather than hold up the whole file.
export function browserTest(name, body) {
  return test(name, { timeout: 240000 }, body);
}

export const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
mkdirSync(args.work, { recursive: true });

function findChromium() {
  if (process.env.MORVANE_CHROMIUM) return process.env.MORVANE_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(delimiter))
    for (const name of ["chromium", "chromium-browser"])
      if (existsSync(join(dir, name))) return join(dir, name);
  return null;
}

// Exits (passing, as skipped) when there is no browser to drive; else starts the server and
// the browser before the file's tests and stops them after.
export async function startSession(testName) {
  const chromiumPath = findChromium();
  const playwrightEntry = join(args.tools, "node_modules", "playwright-core", "index.mjs");
  if (!chromiumPath || !existsSync(playwrightEntry)) {
    console.log(`${testName}: skipped: ${!chromiumPath ? "no chromium on PATH (Debian: chromium; or set MORVANE_CHROMIUM)"
      : `no playwright-core in ${args.tools} (npm ci there with tests/web/package.json; tools/test-all does it)`}`);
    process.exit(0);
  }
  const { chromium } = await import(pathToFileURL(playwrightEntry).href);
  const session = { browser: null, base: null, server: null };
  before(async () => {
    const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const serve = fileURLToPath(new URL("../../tools/web/serve.py", import.meta.url));
    session.server = spawn(python, [serve, args.site, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
    let timer;
    session.base = await new Promise((resolve, reject) => {
      let text = "";
      session.server.stdout.on("data", (chunk) => {
        text += chunk;
        const m = text.match(/http:\/\/[^\s]+/);
        if (m) resolve(m[0]);
      });
      session.server.on("exit", (code) => reject(new Error(`the server stopped (${code})`)));
      timer = setTimeout(() => reject(new Error("the server printed no address within 60 s")), 60000);
    }).finally(() => clearTimeout(timer));
    session.browser = await launchChromium(chromium, {
      executablePath: chromiumPath,
      args: ["--disable-gpu", "--autoplay-policy=no-user-gesture-required", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
    });
  });
  after(async () => {
    if (session.browser) await session.browser.close();
    if (session.server) session.server.kill();
  });

  // A fresh page at path (the playground by default), recording console errors and uncaught
  // exceptions; initScript (a script's text) runs in it before the page's own scripts.
  session.openPage = async ({ viewport = { width: 1280, height: 900 }, path = "", initScript = null,
                              waitFor = "window.playground !== undefined" } = {}) => {
    const context = await session.browser.newContext({ viewport, acceptDownloads: true });
    if (initScript) await context.addInitScript(initScript);
    const page = await context.newPage();
    const errors = [];
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(new URL(path, session.base).href);
    if (waitFor) await page.waitForFunction(waitFor);
    return { page, errors, close: () => context.close() };
  };
  return session;
}
