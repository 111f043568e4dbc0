// SPDX-License-Identifier: MIT
// What a MorvaneNode costs in Chromium, beside its floors, in one browser run: the site's
// bench.html (served on localhost, driven headless by Playwright with Debian's chromium) renders
// 100 nodes of each kind for 10 s at 48 kHz and times making 1,000 nodes on the audio thread.
// Prints a table in docs/web.md's form.
//   node benchmarks/web_browser_bench.mjs [SITE] [TOOLS]   (build/release/web, build/web-test-tools)
import { spawn } from "node:child_process";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium } from "../tests/web/chromium.mjs";

const site = process.argv[2] || "build/release/web";
const tools = process.argv[3] || "build/web-test-tools";
const { chromium } = await import(pathToFileURL(join(tools, "node_modules", "playwright-core", "index.mjs")).href);

// Rejects with what did not happen when promise has not settled within seconds.
function within(seconds, promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not happen within ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const server = spawn("python3", [fileURLToPath(new URL("../tools/web/serve.py", import.meta.url)), site, "--port", "0"],
                     { stdio: ["ignore", "pipe", "inherit"] });
let browser = null;
try {
  const base = await within(60, new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const m = text.match(/http:\/\/[^\s]+/);
      if (m) resolve(m[0]);
    });
    server.on("exit", (code) => reject(new Error(`the server stopped (${code})`)));
  }), "the server's address");
  browser = await launchChromium(chromium, { executablePath: process.env.MORVANE_CHROMIUM || "/usr/bin/chromium",
                                             args: ["--disable-gpu", "--no-first-run"] });
  const page = await browser.newPage();
  await page.goto(new URL("bench.html", base).href);
  await page.waitForFunction(() => window.runBenchmark !== undefined);
  // About a minute on an idle machine; the README's check of this command waits 5.
  const result = await within(270, page.evaluate(() => window.runBenchmark()), "the benchmark's end");
  const floor = result.rows[0].ns;
  const cosine = result.rows.find((r) => /Math.cos/.test(r.kind)).ns;
  console.log("| node | ns per node-sample | beyond the floor | against the Math.cos worklet |");
  console.log("|---|---|---|---|");
  for (const r of result.rows)
    console.log(`| ${r.kind} | ${r.ns.toFixed(1)} | ${(r.ns - floor).toFixed(1)} | ${(r.ns / cosine).toFixed(2)} |`);
  console.log("");
  console.log("| making a node on the audio thread (after the context's first) | µs |");
  console.log("|---|---|");
  for (const m of result.making)
    console.log(`| ${m.kind} | ${(m.ms * 1000).toFixed(0)}${m.queued ? "" : " (not all queued: an upper bound)"} |`);
  console.log(`(${result.userAgent}; 100 nodes, 10 s at 48 kHz, the best of 3; 1,000 nodes made)`);
} finally {
  // Whatever failed: nothing is left running (a server still running would keep Node alive).
  if (browser) await browser.close();
  server.kill();
}
