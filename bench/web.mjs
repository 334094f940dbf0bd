// SPDX-License-Identifier: MIT
// Times the web page in headless Chromium: from navigation to ready (the
// programs compiled), over 10 loads, and one conversion of PALETTE with its
// swatch drawn, over 50 conversions.  Prints two rows of bench/run.sh's
// table, with their targets.
//
// usage: node bench/web.mjs PAGE.html PALETTE
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const [page, palette] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), "tesspal-bench-"));
const root = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
	headless: true, userDataDir: profile,
	args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
		"--disable-component-update", "--disable-sync", ...(root ? ["--no-sandbox"] : [])] });
try {
	const tab = await browser.newPage();
	const url = pathToFileURL(resolve(page)).href;
	const ready = [];
	for (let i = 0; i < 10; i++) {
		await tab.goto(url);
		await tab.waitForSelector("html[data-ready]");
		ready.push(await tab.evaluate(() => performance.getEntriesByName("tesspal-ready")[0].startTime));
	}
	const times = await tab.evaluate(async (data, runs) => {
		const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
		const input = document.getElementById("files");
		const results = document.getElementById("results");
		const done = () => new Promise((resolve) => {
			const seen = new MutationObserver(() => {
				const a = results.querySelector("article");
				if (a && a.hasAttribute("data-done")) {
					seen.disconnect();
					resolve();
				}
			});
			seen.observe(results, { subtree: true, childList: true, attributes: true });
		});
		const out = [];
		for (let i = 0; i < runs; i++) {
			results.replaceChildren();
			const finished = done();
			const start = performance.now();
			const dt = new DataTransfer();
			dt.items.add(new File([bytes], "sample.raw"));
			input.files = dt.files;
			input.dispatchEvent(new Event("change"));
			await finished;
			void document.body.offsetHeight; // the layout of the swatch, too
			out.push(performance.now() - start);
		}
		return out;
	}, readFileSync(palette).toString("base64"), 50);
	const stats = (list) => {
		const sorted = [...list].sort((a, b) => a - b);
		const mean = list.reduce((s, x) => s + x, 0) / list.length;
		const sd = Math.sqrt(list.reduce((s, x) => s + (x - mean) ** 2, 0) / list.length);
		return [sorted[Math.floor(sorted.length / 2)], sd];
	};
	for (const [name, list, limit] of [["web page: ready, from navigation", ready, 100],
		["web page: a conversion, swatch drawn", times, 10]]) {
		const [median, sd] = stats(list);
		console.log(`| ${name} | ${Math.round(median * 1000)} µs ± ${Math.round(sd * 1000)} |  | ` +
			`${median <= limit ? "met" : "MISSED"}: within ${limit} ms |`);
	}
} finally {
	await browser.close();
	rmSync(profile, { recursive: true, force: true });
}
