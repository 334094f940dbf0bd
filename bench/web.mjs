// SPDX-License-Identifier: MIT
// Times the web page, opened from disk, headless in Chromium and Firefox
// and in WebKitGTK (its WebDriver, under xvfb-run when there is no
// display): ready (the programs compiled) over 10 loads; one conversion of
// PALETTE, from the file handed to the page to its row in place, over 50;
// then at the scale people bring: 1,000 and 10,000 random raw palettes
// picked at once from disk, one in a hundred too short, until every file
// is converted, with the longest task meanwhile and the page's growth;
// with the 10,000 rows, Show only failures, the line-end switch, a row's
// details and Clear; 100,000 files, the page's growth for them and their
// ZIP (ZIP64, 200,000 entries); a sparse file of 1.5 GB; and a JPEG of
// 12 megapixels at Colours 16, its row and its details.  Prints a
// table, a column a browser, with the targets, and says what a browser
// cannot measure.
//
// usage: node bench/web.mjs PAGE.html PALETTE [BROWSER...]
//   BROWSER is chromium (the default), firefox or webkit
//
// A batch is timed from the input's change event: before it, the browser
// itself makes the input's files, in one task of its own (Chromium: about
// 0.3 s a 1,000), which no page can shorten.  The longest task is the
// engine's own figure where it has one (Chromium's long-task entries), and
// elsewhere the longest gap between two turns of a message loop that the
// page's thread runs meanwhile, which a task or a frame that long makes.
import { execFileSync } from "node:child_process";
import { closeSync, existsSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync,
	writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { webdriver } from "../tests/webdriver.mjs";

const [page, palette, ...which] = process.argv.slice(2);
if (!page || !palette) {
	console.error("usage: node bench/web.mjs PAGE.html PALETTE [chromium] [firefox] [webkit]");
	process.exit(2);
}
const url = pathToFileURL(resolve(page)).href;
const folder = mkdtempSync(join(tmpdir(), "tesspal-bench-"));
process.on("exit", () => rmSync(folder, { recursive: true, force: true }));
const root = process.getuid && process.getuid() === 0;

// n random palettes on disk, one in a hundred too short for tesspal
let seed = 1;
function palettes(n) {
	const dir = join(folder, `files-${n}`);
	mkdirSync(dir);
	return Array.from({ length: n }, (_, i) => {
		const bytes = Buffer.alloc(i % 100 === 99 ? 100 : 768);
		for (let j = 0; j < bytes.length; j++) {
			seed = (seed * 1103515245 + 12345) >>> 0;
			bytes[j] = seed >>> 16 & 255;
		}
		const path = join(dir, `p${String(i).padStart(6, "0")}.raw`);
		writeFileSync(path, bytes);
		return path;
	});
}
const SIZES = [1000, 10000, 100000];
const sets = Object.fromEntries(SIZES.map((n) => [n, palettes(n)]));
const huge = join(folder, "huge.raw");
const fd = openSync(huge, "w");
ftruncateSync(fd, 1500 * 1024 * 1024);
closeSync(fd);

// the memory (PSS, in bytes) of the processes under top whose command
// line matches page: the browser's page processes
function pageMemory(top, pageProcess) {
	const parent = {};
	const pages = [];
	for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
		try {
			parent[pid] = Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1]);
			// Chromium writes its arguments over one another, spaced
			const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0/g, " ").trim();
			if (pageProcess.test(cmd))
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

// --- the browsers: open(), evaluate(fn, ...args), pick(paths), memory(),
// gc(), close() ------------------------------------------------------------

async function puppeteerBrowser(name) {
	const browser = await puppeteer.launch(name === "chromium" ?
		{ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true,
			userDataDir: mkdtempSync(join(folder, "profile-")), protocolTimeout: 0,
			args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
				"--disable-component-update", "--disable-sync", ...(root ? ["--no-sandbox"] : [])] } :
		{ browser: "firefox", executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr", headless: true,
			protocolTimeout: 0 });
	const tab = await browser.newPage();
	await tab.setViewport({ width: 1000, height: 900 });
	return {
		name,
		async open() {
			await tab.goto(url);
			await tab.waitForSelector("html[data-ready]", { timeout: 0 });
		},
		evaluate: (fn, ...a) => tab.evaluate(fn, ...a),
		// the files as one array: puppeteer's uploadFile(...paths) takes
		// them as arguments, of which 100,000 overflow the stack
		async pick(paths) {
			const input = await tab.$("#files");
			if (name === "chromium")
				await input.client.send("DOM.setFileInputFiles", { objectId: input.id, files: paths });
			else
				await input.frame.setFiles(input, paths);
		},
		memory: () => pageMemory(browser.process().pid, name === "chromium" ? / --type=renderer( |$)/ : / -contentproc .* tab$/),
		async gc() {
			if (name === "chromium")
				await (await tab.createCDPSession()).send("HeapProfiler.collectGarbage");
			await new Promise((r) => setTimeout(r, 1000));
		},
		async download(dir) {
			if (name !== "chromium")
				return false;
			await (await tab.createCDPSession()).send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
			return true;
		},
		close: () => browser.close(),
	};
}

async function webkitBrowser() {
	const mini = process.env.MINIBROWSER || readdirSync("/usr/lib")
		.map((d) => `/usr/lib/${d}/webkit2gtk-4.1/MiniBrowser`).find(existsSync);
	const driverPath = process.env.WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";
	const { driver, id, call, script } = await webdriver(process.env.DISPLAY ? [driverPath] : ["xvfb-run", "-a", driverPath],
		mini);
	const ended = new Promise((done) => driver.on("exit", done));
	await call("POST", `/session/${id}/timeouts`, { script: 3600000 });
	const evaluate = (fn, ...a) => script(fn, a);
	return {
		name: "webkit",
		async open() {
			await call("POST", `/session/${id}/url`, { url });
			while (!(await evaluate(() => document.documentElement.hasAttribute("data-ready"))))
				await new Promise((r) => setTimeout(r, 50));
		},
		evaluate,
		async pick(paths) {
			const el = Object.values(await call("POST", `/session/${id}/element`, { using: "css selector", value: "#files" }))[0];
			await call("POST", `/session/${id}/element/${el}/value`, { text: paths.join("\n") });
		},
		memory() {
			const minis = readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((p) => {
				try {
					return readFileSync(`/proc/${p}/cmdline`, "utf8").startsWith(mini);
				} catch {
					return false;
				}
			});
			return minis.reduce((n, p) => n + pageMemory(Number(p), /WebKitWebProcess/), 0);
		},
		gc: () => new Promise((r) => setTimeout(r, 2000)),
		download: async () => false,
		// the driver stopped; under xvfb-run, the driver alone, so that
		// xvfb-run then stops its display and removes its files
		async close() {
			await call("DELETE", `/session/${id}`).catch(() => {});
			const own = process.env.DISPLAY ? [driver.pid] : readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((p) => {
				try {
					return Number(readFileSync(`/proc/${p}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1]) === driver.pid &&
						readFileSync(`/proc/${p}/cmdline`, "utf8").includes("WebKitWebDriver");
				} catch {
					return false;
				}
			}).map(Number);
			for (const pid of own)
				try {
					process.kill(pid);
				} catch {
					// gone already
				}
			await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
		},
	};
}

// --- in the page ------------------------------------------------------------

// The longest task since bench.arm(): by the engine's own long-task
// entries where it has them (Chromium), else by a probe of the page's
// thread, a message loop whose longest gap between two turns is an upper
// bound on it (a gap may span tasks that took their turns before the
// probe's); and bench.arm() at the input's change event
const watch = () => {
	window.bench = { longest: 0, start: 0, entries: !!window.PerformanceLongTaskTiming };
	const seen = (start, end) => {
		if (window.bench.start && start >= window.bench.start)
			window.bench.longest = Math.max(window.bench.longest, end - start);
	};
	if (window.PerformanceLongTaskTiming)
		new PerformanceObserver((list) => {
			for (const e of list.getEntries())
				seen(e.startTime, e.startTime + e.duration);
		}).observe({ type: "longtask" });
	else {
		let last = performance.now();
		const loop = new MessageChannel();
		loop.port1.onmessage = () => {
			const now = performance.now();
			seen(last, now);
			last = now;
			loop.port2.postMessage(0);
		};
		loop.port2.postMessage(0);
	}
	window.bench.arm = () => {
		window.bench.start = performance.now();
		window.bench.longest = 0;
	};
	document.getElementById("files").addEventListener("change", () => window.bench.arm(), { capture: true });
};
// a JPEG of width x height that the browser makes, of gradients and
// discs of many colours, in base64
const photo = async (width, height) => {
	const c = document.createElement("canvas");
	c.width = width;
	c.height = height;
	const g = c.getContext("2d");
	const sky = g.createLinearGradient(0, 0, width, height);
	sky.addColorStop(0, "#1a3d7c");
	sky.addColorStop(0.5, "#f0c36b");
	sky.addColorStop(1, "#b3261e");
	g.fillStyle = sky;
	g.fillRect(0, 0, width, height);
	for (let i = 0; i < 40; i++) {
		g.fillStyle = `hsl(${i * 37 % 360}, 70%, ${30 + i % 5 * 10}%)`;
		g.beginPath();
		g.arc(i * 97 % 100 / 100 * width, i * 61 % 100 / 100 * height, width / 12, 0, 7);
		g.fill();
	}
	const bytes = new Uint8Array(await (await new Promise((r) => c.toBlob(r, "image/jpeg", 0.9))).arrayBuffer());
	let s = "";
	for (let i = 0; i < bytes.length; i += 8192)
		s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
	return btoa(s);
};
// until every file of n is converted and a frame drawn: the time from the
// change event, and the longest task
const finished = (n) => new Promise((done) => {
	const list = document.getElementById("results");
	const look = () => {
		if (window.bench.start && list.getAttribute("data-files") === String(n) && list.getAttribute("data-pending") === "0")
			requestAnimationFrame(() => setTimeout(() => done([performance.now() - window.bench.start, window.bench.longest,
				window.bench.entries])));
		else
			setTimeout(look, 5);
	};
	look();
});
// one action on the list of rows, from the click until what it does is
// drawn: [ms, the longest task]
const act = (what) => new Promise((done) => {
	const list = document.getElementById("results");
	const drawn = () => Array.from(list.querySelectorAll(":scope > .row"));
	const [go, over] = {
		failures: [() => document.getElementById("failures").click(),
			() => drawn().length > 0 && drawn().every((r) => r.classList.contains("failed"))],
		all: [() => document.getElementById("failures").click(), () => drawn().some((r) => !r.classList.contains("failed"))],
		ends: [() => {
			const a = list.querySelector(".row a[download]");
			window.bench.before = [a, a.href];
			document.querySelector("input[name=ends]:not(:checked)").click();
		}, () => window.bench.before[0].href !== window.bench.before[1]],
		details: [() => list.querySelector(".row .more").click(), () => !!list.querySelector(".details[data-done]")],
		clear: [() => document.getElementById("clear").click(), () => drawn().length === 0],
	}[what];
	window.bench.arm();
	go();
	const look = () => {
		if (over())
			requestAnimationFrame(() => setTimeout(() => done([performance.now() - window.bench.start, window.bench.longest,
				window.bench.entries])));
		else
			setTimeout(look, 1);
	};
	look();
});
// Download all, until its ZIP is made: [ms, bytes, and from its end
// records: entries, whether ZIP64's are there]
const zipAll = () => new Promise((done) => {
	const make = URL.createObjectURL;
	URL.createObjectURL = (blob) => {
		const took = performance.now() - window.bench.start;
		URL.createObjectURL = make;
		blob.slice(Math.max(0, blob.size - 98)).arrayBuffer().then((tail) => {
			const v = new DataView(tail);
			const end = tail.byteLength - 22, at = end - 20 - 56;
			const zip64 = at >= 0 && v.getUint32(at, true) === 0x06064b50 && v.getUint32(end - 20, true) === 0x07064b50;
			done([took, blob.size, zip64 ? Number(v.getBigUint64(at + 32, true)) : v.getUint16(end + 10, true), zip64]);
		});
		return make.call(URL, blob);
	};
	window.bench.arm();
	document.getElementById("zip").click();
});

// --- the rows -------------------------------------------------------------

const ms = (x) => `${x < 10 ? x.toFixed(1) : Math.round(x)} ms`;
// a longest task: Chromium reports only those over 50 ms
const task = (x, entries) => entries && !x ? "none over 50 ms" : ms(x);
const mb = (x) => `${Math.round(x / 1e6)} MB`;
const table = new Map(); // what: { target, [browser]: [shown, met or null] }
function row(what, target, name, shown, met = null) {
	if (!table.has(what))
		table.set(what, { target });
	table.get(what)[name] = [shown, met];
	console.error(`${name}: ${what}: ${shown}`);
}
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const sd = (list) => {
	const mean = list.reduce((s, x) => s + x, 0) / list.length;
	return Math.sqrt(list.reduce((s, x) => s + (x - mean) ** 2, 0) / list.length);
};

async function measure(name) {
	const b = name === "webkit" ? await webkitBrowser() : await puppeteerBrowser(name);
	try {
		const ready = [];
		for (let i = 0; i < 10; i++) {
			await b.open();
			ready.push(await b.evaluate(() => performance.getEntriesByName("tesspal-ready")[0].startTime));
		}
		row("ready, from navigation (three programs)", "within 100 ms", name, `${ms(median(ready))} ± ${ms(sd(ready))}`,
			median(ready) <= 100);
		const times = await b.evaluate(async (data, runs) => {
			const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
			const input = document.getElementById("files");
			const results = document.getElementById("results");
			const out = [];
			for (let i = 0; i < runs; i++) {
				document.getElementById("clear").click();
				const done = new Promise((resolve) => {
					const seen = new MutationObserver(() => {
						if (results.querySelector(".row[data-done]")) {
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
		// judged as shown: WebKit's clock has steps of a millisecond, jittered
		row("a conversion, its row in place", "within 5 ms", name, `${median(times).toFixed(2)} ms ± ${sd(times).toFixed(2)}`,
			Number(median(times).toFixed(2)) <= 5);

		// 1,000, 10,000 and 100,000 files picked at once
		const batch = {};
		for (const n of SIZES) {
			await b.open();
			await b.evaluate(watch);
			await b.gc();
			const empty = b.memory();
			const done = b.evaluate(finished, n);
			await b.pick(sets[n]);
			const [took, longest, entries] = await done;
			batch[n] = took;
			await b.gc();
			const grown = b.memory() - empty;
			const files = n.toLocaleString("en");
			if (n === 1000)
				row(`${files} files picked at once, until all are converted`, "within 1.0 s", name, ms(took), took <= 1000);
			else if (n === 10000) {
				const limit = name === "webkit" ? 10000 : 5000;
				row(`${files} files picked at once, until all are converted`, "Chromium, Firefox within 5 s, WebKit 10 s; " +
					"within 12 x the engine's 1,000", name, `${ms(took)} (${(took / batch[1000]).toFixed(1)} x)`,
				took <= limit && took <= 12 * batch[1000]);
			} else
				row(`${files} files picked at once, until all are converted`, "", name, ms(took));
			row(`the longest task during those ${files}`, n === 100000 ? "" : "within 50 ms", name, task(longest, entries),
				n === 100000 ? null : longest <= 50);
			const memoryTarget = n === 100000 ? 600e6 : n === 10000 ? null : 100e6;
			if (empty)
				row(`page memory after those ${files} files, over the empty page`,
					memoryTarget ? `within ${mb(memoryTarget)}` : "", name, mb(grown), memoryTarget ? grown <= memoryTarget : null);
			else
				row(`page memory after those ${files} files, over the empty page`, "", name, "not measured: its page processes were not found");

			if (n === 10000) {
				// each action with 10,000 rows, until it is drawn
				for (const [what, label] of [["failures", "Show only failures"], ["all", "every row again"],
					["ends", "the line-end switch"], ["details", "a row's details"], ["clear", "Clear"]]) {
					if (what === "clear") {
						// Clear after the details are closed, with every row
						await b.evaluate(() => document.querySelector("#results .row .more").click());
					}
					const [t, longestNow, exact] = await b.evaluate(act, what);
					row(`${label}, with 10,000 rows, until drawn`, "within 300 ms, no task over 100 ms", name,
						`${ms(t)}, longest task ${task(longestNow, exact)}`, t <= 300 && longestNow <= 100);
				}
			}
			if (n === 100000) {
				const [t, size, entries, zip64] = await b.evaluate(zipAll);
				await b.gc();
				row("Download all of those 100,000 (text and raw), until its ZIP is made", "one ZIP64 of 198,000 entries", name,
					`${ms(t)}: ${mb(size)}, ${entries.toLocaleString("en")} entries${zip64 ? ", ZIP64" : ""}`,
					zip64 && entries === 198000);
				row("page memory with that ZIP made, over the empty page", "", name, mb(b.memory() - empty));
			}
		}

		// the sparse file of 1.5 GB
		await b.open();
		await b.evaluate(watch);
		await b.gc();
		const before = b.memory();
		const hugeDone = b.evaluate(finished, 1);
		await b.pick([huge]);
		const [big] = await hugeDone;
		await b.gc();
		row("a 1.5 GB sparse file, until its row shows its download", "within 2 s", name, ms(big), big <= 2000);
		row("the page processes' growth for that file", "within 100 MB", name, before ? mb(b.memory() - before) :
			"not measured", before ? b.memory() - before <= 100e6 : null);

		// a photo of 12 megapixels, a JPEG the browser makes, at Colours
		// 16: decoded by the browser and its colours chosen by palconv,
		// until its row shows its download; then its details, every format,
		// the image and the image remapped
		await b.open();
		await b.evaluate(watch);
		const jpeg = join(folder, "photo.jpg");
		writeFileSync(jpeg, Buffer.from(await b.evaluate(photo, 4000, 3000), "base64"));
		await b.evaluate(() => {
			document.getElementById("colours").value = "16";
		});
		const photoDone = b.evaluate(finished, 1);
		await b.pick([jpeg]);
		const [shot] = await photoDone;
		row("a JPEG of 12 megapixels at Colours 16, until its row shows its download", "within 3 s", name, ms(shot),
			shot <= 3000);
		const opened = await b.evaluate(() => new Promise((done) => {
			const from = performance.now();
			document.querySelector("#results .row .more").click();
			const look = () => document.querySelector("#results .details[data-done]") ? done(performance.now() - from) :
				setTimeout(look, 5);
			look();
		}));
		row("its details, until shown: every format, the image and the image remapped", "within 3 s", name, ms(opened),
			opened <= 3000);
	} finally {
		await b.close();
	}
}

const names = which.length ? which : ["chromium"];
for (const name of names)
	await measure(name);
const version = (name) => {
	try {
		return name === "chromium" ? execFileSync(process.env.CHROMIUM || "/usr/bin/chromium", ["--version"], { encoding: "utf8" })
			.match(/[\d.]+/)[0].split(".")[0] : name === "firefox" ? "ESR " + execFileSync(process.env.FIREFOX ||
			"/usr/bin/firefox-esr", ["--version"], { encoding: "utf8" }).match(/[\d.]+/)[0].split(".")[0] : "GTK";
	} catch {
		return "";
	}
};
const title = { chromium: "Chromium", firefox: "Firefox", webkit: "WebKit" };
console.log(`| what | ${names.map((n) => `${title[n]} ${version(n)}`.trim()).join(" | ")} | target |`);
console.log(`|---|${names.map(() => "---:").join("|")}|---|`);
for (const [what, r] of table) {
	const cells = names.map((n) => r[n] ? r[n][0] : "");
	const judged = names.filter((n) => r[n] && r[n][1] !== null);
	const missed = judged.filter((n) => !r[n][1]).map((n) => title[n]);
	const mark = !r.target || !judged.length ? "" : missed.length ? `MISSED in ${missed.join(", ")}: ` : "met: ";
	console.log(`| ${what} | ${cells.join(" | ")} | ${mark}${r.target} |`);
}
