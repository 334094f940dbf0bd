// SPDX-License-Identifier: MIT
// Times the web page, opened from disk, in headless Chromium and Firefox:
// ready (the programs compiled) over 10 loads; one conversion of PALETTE,
// from the file handed to the page to its row in place, over 50; then at
// the scale people bring: 1,000 random 768-byte files picked at once from
// disk, until every row shows its download, with the page's longest task
// meanwhile and the renderer's growth; switching the line ends with those
// 1,000 rows; and a sparse file of 1.5 GB.  Prints rows of bench/run.sh's
// table, with their targets, and says what a browser cannot measure.
//
// usage: node bench/web.mjs PAGE.html PALETTE [BROWSER...]
//   BROWSER is chromium (the default) or firefox
//
// A batch is timed from the input's change event: before it, the browser
// itself makes the 1,000 files of the input (Chromium: about 0.3 s, in one
// task of its own), which no page can shorten.
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync }
	from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const [page, palette, ...which] = process.argv.slice(2);
const url = pathToFileURL(resolve(page)).href;
const folder = mkdtempSync(join(tmpdir(), "tesspal-bench-"));
process.on("exit", () => rmSync(folder, { recursive: true, force: true }));
const root = process.getuid && process.getuid() === 0;

// 1,000 random palettes, and the sparse file, on disk
const many = join(folder, "many");
mkdirSync(many);
let seed = 1;
const files = Array.from({ length: 1000 }, (_, i) => {
	const bytes = Buffer.alloc(768);
	for (let j = 0; j < 768; j++) {
		seed = (seed * 1103515245 + 12345) >>> 0;
		bytes[j] = seed >>> 16 & 255;
	}
	const path = join(many, `p${String(i).padStart(4, "0")}.raw`);
	writeFileSync(path, bytes);
	return path;
});
const huge = join(folder, "huge.raw");
const fd = openSync(huge, "w");
ftruncateSync(fd, 1500 * 1024 * 1024);
closeSync(fd);

// the memory of the browser's page processes (PSS, in bytes): Chromium's
// renderers, Firefox's content processes
function pageMemory(browser) {
	const top = browser.process().pid;
	const parent = {};
	const pages = [];
	for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
		try {
			parent[pid] = Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1]);
			// Chromium writes its arguments over one another, spaced
			const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0/g, " ").trim();
			if (/ --type=renderer( |$)/.test(cmd) || / -contentproc .* tab$/.test(cmd))
				pages.push(pid);
		} catch {
			// gone meanwhile
		}
	}
	const under = (pid) => {
		for (let p = Number(pid); p > 1; p = parent[p])
			if (p === top)
				return true;
		return false;
	};
	let pss = 0;
	for (const pid of pages.filter(under)) {
		try {
			pss += 1024 * Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]);
		} catch {
			// gone meanwhile
		}
	}
	return pss;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const sd = (list) => {
	const mean = list.reduce((s, x) => s + x, 0) / list.length;
	return Math.sqrt(list.reduce((s, x) => s + (x - mean) ** 2, 0) / list.length);
};
const ms = (x) => `${Math.round(x)} ms`;
const mb = (x) => `${Math.round(x / 1e6)} MB`;
function row(name, value, limit, shown, spread = "") {
	const mark = value === null ? "" : value <= limit ? "met" : "MISSED";
	console.log(`| ${name} | ${shown}${spread} |  | ${mark}: within ${limit >= 1e6 ? mb(limit) : ms(limit)} |`);
}
const cannot = (name, why) => console.log(`| ${name} | not measured: ${why} |  |  |`);

// until the page has every row done, and a frame drawn after it; the time
// from the input's change event, and the longest task meanwhile where the
// browser reports tasks
const watch = () => {
	window.bench = { longest: 0, tasks: "PerformanceLongTaskTiming" in window };
	if (window.bench.tasks)
		new PerformanceObserver((list) => {
			for (const e of list.getEntries())
				if (window.bench.start && e.startTime + e.duration > window.bench.start)
					window.bench.longest = Math.max(window.bench.longest, e.startTime + e.duration -
						Math.max(e.startTime, window.bench.start));
		}).observe({ type: "longtask" });
	document.getElementById("files").addEventListener("change", () => {
		window.bench.start = performance.now();
	}, { capture: true });
};
const finished = (n) => new Promise((done) => {
	const list = document.getElementById("results");
	const look = () => {
		if (list.children.length === n && list.getAttribute("data-pending") === "0")
			requestAnimationFrame(() => done(performance.now() - window.bench.start));
		else
			setTimeout(look, 5);
	};
	look();
});

async function measure(name) {
	const browser = await puppeteer.launch(name === "chromium" ?
		{ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true,
			userDataDir: mkdtempSync(join(folder, "profile-")),
			args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
				"--disable-component-update", "--disable-sync", ...(root ? ["--no-sandbox"] : [])] } :
		{ browser: "firefox", executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr", headless: true });
	const label = (what) => `web page, ${name}: ${what}`;
	try {
		const tab = await browser.newPage();
		await tab.setViewport({ width: 1000, height: 900 });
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
			const out = [];
			for (let i = 0; i < runs; i++) {
				document.getElementById("clear").click();
				const done = new Promise((resolve) => {
					const seen = new MutationObserver(() => {
						const row = results.querySelector("li[data-done]");
						if (row) {
							seen.disconnect();
							resolve();
						}
					});
					seen.observe(results, { subtree: true, childList: true, attributes: true });
				});
				const start = performance.now();
				const dt = new DataTransfer();
				dt.items.add(new File([bytes], "sample.raw"));
				input.files = dt.files;
				input.dispatchEvent(new Event("change"));
				await done;
				void document.body.offsetHeight; // the row's layout, too
				out.push(performance.now() - start);
			}
			return out;
		}, readFileSync(palette).toString("base64"), 50);
		row(label("ready, from navigation"), median(ready), 100, ms(median(ready)), ` ± ${ms(sd(ready))}`);
		row(label("a conversion, its row in place"), median(times), 5, `${median(times).toFixed(2)} ms`,
			` ± ${sd(times).toFixed(2)}`);

		// 1,000 files picked at once
		await tab.goto(url);
		await tab.waitForSelector("html[data-ready]");
		await tab.evaluate(watch);
		const gc = async () => {
			if (name === "chromium")
				await (await tab.createCDPSession()).send("HeapProfiler.collectGarbage");
			await new Promise((r) => setTimeout(r, 500));
		};
		await gc();
		const empty = pageMemory(browser);
		const done = tab.evaluate(finished, files.length);
		await (await tab.$("#files")).uploadFile(...files);
		const batch = await done;
		const longest = await tab.evaluate(() => window.bench.tasks ? window.bench.longest : null);
		await gc();
		const grown = pageMemory(browser) - empty;
		row(label("1,000 files picked at once, until every row shows its download"), batch, 1500, ms(batch));
		if (longest === null)
			cannot(label("the longest task during that batch"), "this browser reports no long tasks");
		else
			row(label("the longest task during that batch"), longest, 50, ms(longest));
		if (empty)
			row(label("renderer memory after those 1,000 rows, over the empty page"), grown, 100e6, mb(grown));
		else
			cannot(label("renderer memory after those 1,000 rows"), "its page processes were not found");

		// the line ends switched, until the last row's link has changed and
		// a frame is drawn
		const switched = await tab.evaluate(() => new Promise((done) => {
			const last = document.querySelector("#results > li:last-child > a[download]");
			const before = last.href;
			const start = performance.now();
			document.querySelector("input[name=ends]:not(:checked)").click();
			const look = () => {
				if (last.href !== before)
					requestAnimationFrame(() => done(performance.now() - start));
				else
					setTimeout(look, 1);
			};
			look();
		}));
		row(label("switching the line ends with 1,000 rows, until a frame is drawn"), switched, 300, ms(switched));

		// the sparse file of 1.5 GB
		await tab.goto(url);
		await tab.waitForSelector("html[data-ready]");
		await tab.evaluate(watch);
		await gc();
		const before = pageMemory(browser);
		const hugeDone = tab.evaluate(finished, 1);
		await (await tab.$("#files")).uploadFile(huge);
		const big = await hugeDone;
		await gc();
		const bigGrown = pageMemory(browser) - before;
		row(label("a 1.5 GB sparse file, until its row shows its download"), big, 2000, ms(big));
		if (before)
			row(label("the renderer's growth for that file"), bigGrown, 100e6, mb(bigGrown));
		else
			cannot(label("the renderer's growth for that file"), "its page processes were not found");
	} finally {
		await browser.close();
	}
}

for (const name of which.length ? which : ["chromium"])
	await measure(name);
