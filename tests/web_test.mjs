// SPDX-License-Identifier: MIT
// Browser tests of the web page, the packaged file opened from disk: each
// case puts real files into the page, reads what it shows and offers, and
// compares every byte with the native programs run on the same files.
//
// usage: node tests/web_test.mjs PAGE.html TESSPAL UNTESSPAL BROWSER...
//        [--screenshot OUT.png]
//
// --screenshot OUT.png saves, from Chromium, OUT.png (900 px wide, after a
// conversion) and OUT-360.png (the whole page at 360 px, after a failure
// and a conversion).
//
// BROWSER is chromium or firefox (through puppeteer-core: Chromium over
// CDP, Firefox over WebDriver BiDi) or webkit (WebKitGTK's WebDriver, run
// under a display such as xvfb-run's).  A browser that is not installed is
// reported as skipped.  Prints an ok or FAIL line for each check and a
// count at the end; exits 1 if any failed.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { inflateSync } from "node:zlib";

const require = createRequire(import.meta.url);
const args = process.argv.slice(2);
const shotAt = args.indexOf("--screenshot");
const screenshot = shotAt >= 0 ? args.splice(shotAt, 2)[1] : null;
const [page, tesspalArg, untesspalArg, ...browsers] = args;
if (!page || !untesspalArg || !browsers.length) {
	console.error("usage: web_test.mjs PAGE.html TESSPAL UNTESSPAL BROWSER... [--screenshot OUT.png]");
	process.exit(2);
}
const url = pathToFileURL(resolve(page)).href;
const tesspal = resolve(tesspalArg), untesspal = resolve(untesspalArg);
const source = resolve(new URL("..", import.meta.url).pathname);

let passed = 0, failed = 0, skipped = 0;
function check(name, good, detail) {
	console.log(`${good ? "ok  " : "FAIL"} ${name}`);
	if (good)
		passed++;
	else {
		failed++;
		console.log("  " + String(detail === undefined ? "" : detail).slice(0, 1500));
	}
}
function skip(name, reason) {
	skipped++;
	console.log(`skip ${name}: ${reason}`);
}

// --- what the native programs give --------------------------------------

const folder = mkdtempSync(join(tmpdir(), "tesspal-web-"));
process.on("exit", () => rmSync(folder, { recursive: true, force: true }));
let made = 0;

// the native program run on one file of that name, in a folder of its own
function native(program, name, bytes) {
	const dir = join(folder, "native-" + made++);
	mkdirSync(dir);
	writeFileSync(join(dir, name), bytes);
	const r = spawnSync(program, [name], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
	if (r.error)
		throw r.error;
	return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

// README's awk for a 6-bit palette, run on the text
function readmeAwk(text) {
	const readme = readFileSync(join(source, "README.md"), "utf8");
	const m = readme.match(/tesspal title\.raw > title\.pal &&\nawk '([^']*)' title\.pal > title8\.pal/);
	if (!m)
		throw new Error("README.md has no 6-bit awk command");
	const r = spawnSync("awk", [m[1]], { input: text });
	return r.stdout;
}

const crlf = (b) => Buffer.from(b.toString("latin1").replace(/\n/g, "\r\n"), "latin1");
const hex = (raw) => Array.from({ length: 256 }, (_, i) =>
	"#" + Buffer.from(raw.subarray(3 * i, 3 * i + 3)).toString("hex"));

function random(n, seed, max = 256) {
	const out = Buffer.alloc(n);
	for (let i = 0; i < n; i++) {
		seed = (seed * 1103515245 + 12345) >>> 0;
		out[i] = (seed >>> 16) % max;
	}
	return out;
}

// the pixels of a 16 by 16 RGB PNG, after checking its chunks' CRCs
function pixels(png) {
	const crcTable = Array.from({ length: 256 }, (_, n) => {
		for (let k = 0; k < 8; k++)
			n = n & 1 ? 0xedb88320 ^ n >>> 1 : n >>> 1;
		return n >>> 0;
	});
	const crc = (b) => {
		let c = ~0;
		for (const x of b)
			c = crcTable[(c ^ x) & 255] ^ c >>> 8;
		return ~c >>> 0;
	};
	if (!png.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])))
		return "no PNG signature";
	let at = 8, idat = [], ihdr = null;
	while (at < png.length) {
		const len = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
		const body = png.subarray(at + 4, at + 8 + len);
		if (crc(body) !== png.readUInt32BE(at + 8 + len))
			return "bad CRC in " + type;
		if (type === "IHDR")
			ihdr = png.subarray(at + 8, at + 8 + len);
		if (type === "IDAT")
			idat.push(png.subarray(at + 8, at + 8 + len));
		at += 12 + len;
	}
	if (!ihdr || ihdr.toString("hex") !== "00000010000000100802000000")
		return "not a 16 by 16 8-bit RGB image";
	const rows = inflateSync(Buffer.concat(idat));
	const raw = [];
	for (let y = 0; y < 16; y++) {
		if (rows[49 * y] !== 0)
			return "row filter not 0";
		raw.push(rows.subarray(49 * y + 1, 49 * y + 49));
	}
	return Buffer.concat(raw);
}

// --- the cases ----------------------------------------------------------

const sample = readFileSync(join(source, "examples", "sample.raw"));
const palette = random(768, 7);
const text = native(tesspal, "p.raw", palette).stdout;
// line 10 broken
const broken = Buffer.from(text.toString().split("\n").map((l, i) => i === 9 ? "1 2 300" : l).join("\n"));
const lump = Buffer.concat([random(768, 1), random(768, 2), random(768, 3), random(100, 4)]);
const sixBit = random(768, 5, 64);
const notes = Buffer.from("Palettes to convert on Monday.\n", "utf8");
// nine ā: a WASI layer that counts UTF-16 units would cut the name short
const nonAscii = "āāāāāāāāā палітра 日本 😀.pal";

// a file given to the page, and what the native program makes of it
function file(name, bytes, program) {
	return { name, bytes, program, want: native(program === "tesspal" ? tesspal : untesspal, name, bytes) };
}

// a case: label, files, options (program, ends, palette) and the checks
// beyond the usual ones (each result as the native program's)
const CASES = [
	["raw to text", [file("sample.raw", sample, "tesspal")]],
	["text to raw", [file("title.pal", text, "untesspal")]],
	["text with CR LF and a byte order mark to raw",
		[file("notepad.pal", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), crlf(text)]), "untesspal")]],
	["faults: each program's messages and status", [
		file("bad.pal", broken, "untesspal"), file("short.raw", sample.subarray(0, 100), "tesspal"),
		file("notes.txt", notes, "untesspal"), file("count.pal", Buffer.from(text.toString().replace("\n256\n", "\n255\n")), "untesspal"),
		file("empty.raw", Buffer.alloc(0), "untesspal")]],
	["several files at once, each on its own", [
		file("one.raw", random(768, 11), "tesspal"), file("two.pal", text, "untesspal"),
		file("three.raw", random(800, 12), "tesspal")]],
	["a non-ASCII file name", [file(nonAscii, broken, "untesspal"), file("ñandú.raw", palette, "tesspal")]],
	["CR LF line ends, as on Windows", [file("sample.raw", sample, "tesspal")], { ends: "crlf" }],
	["LF line ends", [file("sample.raw", sample, "tesspal")], { ends: "lf" }],
	["a text chosen as raw by hand", [file("long.txt", Buffer.from(text.toString().repeat(2)), "tesspal")],
		{ program: "tesspal" }],
	["raw chosen as text by hand", [file("sample.raw", sample, "untesspal")], { program: "untesspal" }],
	["palette 2 of a lump", [file("lump.raw", lump, "tesspal")], { palette: 2 }],
	["a 6-bit palette", [file("vga.raw", sixBit, "tesspal")]],
];
const MAIN = new Set(["raw to text", "text to raw", "faults: each program's messages and status",
	"palette 2 of a lump", "a 6-bit palette", "a non-ASCII file name"]);

// what the page shows and offers, read in the page
const READ = async () => {
	const results = [];
	for (const a of document.querySelectorAll("#results article")) {
		const links = [];
		for (const l of a.querySelectorAll("a[download]")) {
			const bytes = new Uint8Array(await (await fetch(l.href)).arrayBuffer());
			let s = "";
			for (const c of bytes)
				s += String.fromCharCode(c);
			links.push({ name: l.getAttribute("download"), data: btoa(s) });
		}
		const message = a.querySelector(".message");
		const pre = a.querySelector("pre.text");
		results.push({ name: a.getAttribute("data-name"), program: a.getAttribute("data-program"),
			status: a.getAttribute("data-status"), message: message && message.textContent, links,
			text: pre && pre.textContent, sixBit: a.textContent.includes("looks 6-bit"),
			fills: Array.from(a.querySelectorAll(".swatch rect"), (r) => r.getAttribute("fill")),
			titles: Array.from(a.querySelectorAll(".swatch rect title"), (t) => t.textContent) });
	}
	return results;
};

const stem = (name) => name.lastIndexOf(".") > 0 ? name.slice(0, name.lastIndexOf(".")) : name;

// the usual checks of one result against the native program's
function judge(label, got, f, options, system) {
	const { want } = f;
	const ok = got && got.program === f.program && Number(got.status) === want.status;
	check(`${label}: ${f.name}: ${f.program}, status ${want.status}`, ok,
		JSON.stringify(got && { program: got.program, status: got.status, message: got.message }));
	if (!ok)
		return;
	const links = Object.fromEntries(got.links.map((l) => [l.name, Buffer.from(l.data, "base64")]));
	const names = got.links.map((l) => l.name);
	if (want.status !== 0) {
		check(`${label}: ${f.name}: the message as on the command line`,
			got.message === want.stderr, JSON.stringify([got.message, want.stderr]));
		check(`${label}: ${f.name}: no download`, names.length === 0, names);
		return;
	}
	const ends = options.ends || system;
	const base = stem(f.name);
	const first = base + (f.program === "tesspal" ? ".pal" : ".raw");
	const out = f.program === "tesspal" && ends === "crlf" ? crlf(want.stdout) : want.stdout;
	check(`${label}: ${f.name}: the first download is ${first}, the program's output`,
		names[0] === first && links[first].equals(out), JSON.stringify(names));
	const k = options.palette || 0;
	const raw = f.program === "tesspal" ? f.bytes.subarray(768 * k, 768 * k + 768) : want.stdout;
	const image = pixels(links[base + ".png"] || Buffer.alloc(0));
	const raw0 = f.program === "tesspal" ? f.bytes.subarray(0, 768) : want.stdout;
	check(`${label}: ${f.name}: ${base}.png holds the palette's colours`,
		Buffer.isBuffer(image) && image.equals(raw0), typeof image === "string" ? image : "pixels differ");
	check(`${label}: ${f.name}: the swatch's cells, colours and titles`,
		JSON.stringify(got.fills) === JSON.stringify(hex(raw)) &&
		got.titles[255] === `255: ${raw[765]} ${raw[766]} ${raw[767]}`, got.fills.slice(0, 3));
	if (f.program !== "tesspal")
		return;
	const shown = k ? native(tesspal, f.name, raw).stdout : want.stdout;
	check(`${label}: ${f.name}: the text is shown`,
		got.text === (ends === "crlf" ? crlf(shown) : shown).toString(), (got.text || "").slice(0, 80));
	if (k) {
		const name = `${base}-${k}.pal`;
		check(`${label}: ${f.name}: palette ${k} as ${name}, as README's dd line gives it`,
			links[name] && links[name].equals(ends === "crlf" ? crlf(shown) : shown), JSON.stringify(names));
		const image2 = pixels(links[`${base}-${k}.png`] || Buffer.alloc(0));
		check(`${label}: ${f.name}: ${base}-${k}.png holds palette ${k}`,
			Buffer.isBuffer(image2) && image2.equals(raw), String(image2).slice(0, 40));
	}
	const isSix = raw.every((c) => c <= 63);
	check(`${label}: ${f.name}: ${isSix ? "said" : "not said"} to look 6-bit`, got.sixBit === isSix);
	if (isSix) {
		const name = k ? `${base}-${k}-8bit.pal` : `${base}-8bit.pal`;
		const scaled = readmeAwk(shown);
		check(`${label}: ${f.name}: ${name} is what README's awk gives`,
			links[name] && links[name].equals(ends === "crlf" ? crlf(scaled) : scaled), JSON.stringify(names));
	}
}

// --- the browsers -------------------------------------------------------

const BROWSER_FLAGS = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
	"--disable-component-update", "--disable-sync"];
// WebKitGTK's browser for automation, in the library folder of the machine
const miniBrowser = process.env.MINIBROWSER || readdirSync("/usr/lib")
	.map((d) => `/usr/lib/${d}/webkit2gtk-4.1/MiniBrowser`).find(existsSync) || "MiniBrowser";
const executables = {
	chromium: [process.env.CHROMIUM || "/usr/bin/chromium"],
	firefox: [process.env.FIREFOX || "/usr/bin/firefox-esr"],
	webkit: [process.env.WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver", miniBrowser],
};

// a page in Chromium or Firefox through puppeteer-core, with every
// request seen: what is not the page itself or a data: address (the
// downloads) is aborted and kept in outside
async function puppeteerBrowser(name) {
	const { default: puppeteer } = await import("puppeteer-core");
	const root = process.getuid && process.getuid() === 0;
	const browser = await puppeteer.launch(name === "chromium" ?
		{ executablePath: executables.chromium[0], headless: true,
			args: [...BROWSER_FLAGS, ...(root ? ["--no-sandbox"] : [])],
			userDataDir: mkdtempSync(join(folder, "profile-")) } :
		{ browser: "firefox", executablePath: executables.firefox[0], headless: true,
			extraPrefsFirefox: { "network.dns.disableIPv6": true, "app.update.enabled": false,
				"browser.safebrowsing.malware.enabled": false, "browser.safebrowsing.phishing.enabled": false,
				"network.captive-portal-service.enabled": false, "network.connectivity-service.enabled": false } });
	const outside = [], errors = [];
	const b = {
		name, outside, errors, tab: null,
		// a new tab, its requests watched
		async fresh() {
			if (b.tab)
				await b.tab.close();
			b.tab = await browser.newPage();
			await b.tab.setRequestInterception(true);
			b.tab.on("request", (r) => {
				const u = r.url();
				if (u === url || /^data:/.test(u))
					r.continue();
				else {
					outside.push(u);
					r.abort();
				}
			});
			b.tab.on("pageerror", (e) => errors.push(String(e)));
			b.tab.on("console", (m) => m.type() === "error" && errors.push(m.text()));
		},
		async open(width = 1000) {
			await b.tab.setViewport({ width, height: 900 });
			await b.tab.goto(url);
			await b.tab.waitForSelector("html[data-ready]");
		},
		evaluate: (fn, ...a) => b.tab.evaluate(fn, ...a),
		async put(files) {
			const paths = files.map((f) => {
				const dir = join(folder, "upload-" + made++);
				mkdirSync(dir);
				writeFileSync(join(dir, f.name), f.bytes);
				return join(dir, f.name);
			});
			await (await b.tab.$("#files")).uploadFile(...paths);
		},
		close: () => browser.close(),
	};
	await b.fresh();
	return b;
}

// WebKit through WebKitGTK's WebDriver, on a port of the loopback
async function webkitBrowser() {
	// a free port of the loopback
	const port = await new Promise((done) => {
		const server = createServer().listen(0, "127.0.0.1", () => {
			const { port: free } = server.address();
			server.close(() => done(free));
		});
	});
	const driver = spawn(executables.webkit[0], [`--port=${port}`], { stdio: "ignore" });
	const base = `http://127.0.0.1:${port}`;
	const call = async (method, path, body) => {
		const r = await fetch(base + path, { method, headers: { "content-type": "application/json" },
			body: body && JSON.stringify(body) });
		const j = await r.json();
		if (j.value && j.value.error)
			throw new Error(`${j.value.error}: ${j.value.message}`);
		return j.value;
	};
	let session;
	for (let i = 0; !session; i++) {
		try {
			session = await call("POST", "/session", { capabilities: { alwaysMatch: {
				"webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } } } });
		} catch (e) {
			if (i > 50 || !/fetch failed|ECONNREFUSED/.test(String(e) + String(e.cause)))
				throw e;
			await new Promise((r) => setTimeout(r, 100));
		}
	}
	const id = session.sessionId;
	const script = (fn, a) => call("POST", `/session/${id}/execute/async`, {
		script: `const done = arguments[arguments.length - 1];
			Promise.resolve((${fn}).apply(null, arguments[0])).then(done, (e) => done({ thrown: String(e) }));`,
		args: [a] });
	return {
		name: "webkit", outside: null, errors: [],
		async open() {
			await call("POST", `/session/${id}/url`, { url });
			for (let i = 0; !(await script(() => document.documentElement.hasAttribute("data-ready"), [])); i++) {
				if (i > 100)
					throw new Error("the page never became ready");
				await new Promise((r) => setTimeout(r, 50));
			}
		},
		evaluate: (fn, ...a) => script(fn, a),
		put: (files) => script((list) => {
			const dt = new DataTransfer();
			for (const [name, data] of list)
				dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
			const input = document.getElementById("files");
			input.files = dt.files;
			input.dispatchEvent(new Event("change", { bubbles: true }));
		}, [files.map((f) => [f.name, f.bytes.toString("base64")])]),
		async close() {
			await call("DELETE", `/session/${id}`).catch(() => {});
			driver.kill();
		},
	};
}

const waitDone = (n) => {
	const articles = document.querySelectorAll("#results article");
	return articles.length === n && Array.from(articles).every((a) => a.hasAttribute("data-done"));
};

async function settle(b, n) {
	for (let i = 0; !(await b.evaluate(waitDone, n)); i++) {
		if (i > 200)
			throw new Error("the results never came");
		await new Promise((r) => setTimeout(r, 25));
	}
}

async function runCase(b, label, files, options = {}) {
	await b.open();
	await b.evaluate((o) => {
		for (const [name, value] of Object.entries(o))
			if (name !== "palette")
				document.querySelector(`input[name=${name}][value=${value}]`).click();
	}, options);
	const system = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	await b.put(files);
	await settle(b, files.length);
	if (options.palette) {
		await b.evaluate((k) => {
			const select = document.querySelector("article select");
			select.value = String(k);
			select.dispatchEvent(new Event("change", { bubbles: true }));
		}, options.palette);
		await settle(b, files.length);
	}
	const got = await b.evaluate(READ);
	check(`${label}: one result for each file, in order`,
		got.length === files.length && got.every((g, i) => g.name === files[i].name), JSON.stringify(got.map((g) => g.name)));
	files.forEach((f, i) => judge(label, got[i], f, options, system));
}

// beyond the cases: files picked while the programs load, the keyboard,
// axe-core, a narrow screen, a drop, and the screenshot
async function extras(b) {
	const f = file("early.raw", palette, "tesspal");
	// the programs take 300 ms longer to compile: a file picked meanwhile
	// waits for them
	await b.tab.evaluateOnNewDocument(() => {
		const compile = WebAssembly.compile;
		WebAssembly.compile = (bytes) => new Promise((r) => setTimeout(r, 300))
			.then(() => compile.call(WebAssembly, bytes));
	});
	await b.tab.setViewport({ width: 1000, height: 900 });
	await b.tab.goto(url);
	await b.put([f]);
	const early = await b.evaluate(() => !document.documentElement.hasAttribute("data-ready") &&
		document.querySelector("#results article").textContent.includes("Waiting"));
	await settle(b, 1);
	const got = await b.evaluate(READ);
	check("a file picked while the programs load: it waits for them", early);
	judge("a file picked while the programs load", got[0], f, {}, "lf");
	await b.fresh();

	// a drop anywhere on the page
	await b.open();
	await b.evaluate((data) => {
		const dt = new DataTransfer();
		dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], "dropped.raw"));
		document.querySelector("footer").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
	}, sample.toString("base64"));
	await settle(b, 1);
	judge("a file dropped on the page", (await b.evaluate(READ))[0], file("dropped.raw", sample, "tesspal"), {}, "lf");

	// the keyboard: Tab reaches the file input first, then the choices; in
	// the swatch the arrow keys move from cell to cell
	await b.tab.keyboard.press("Tab");
	check("keyboard: Tab reaches the file input first", await b.evaluate(() => document.activeElement.id === "files"));
	let reached = false;
	for (let i = 0; i < 20 && !reached; i++) {
		await b.tab.keyboard.press("Tab");
		reached = await b.evaluate(() => document.activeElement.tagName === "rect");
	}
	const cell = () => [document.activeElement.querySelector("title").textContent,
		document.querySelector(".cell").textContent];
	const at0 = reached && await b.evaluate(cell);
	await b.tab.keyboard.press("ArrowRight");
	const at1 = await b.evaluate(cell);
	await b.tab.keyboard.press("ArrowDown");
	const at17 = await b.evaluate(cell);
	const e = (i) => `${i}: ${sample[3 * i]} ${sample[3 * i + 1]} ${sample[3 * i + 2]}`;
	check("keyboard: Tab reaches the swatch, whose entry shows on focus",
		at0 && at0[0] === e(0) && at0[1].startsWith(`Entry ${e(0)}`), JSON.stringify(at0));
	check("keyboard: arrow keys move to entry 1, then 17",
		at1[0] === e(1) && at17[0] === e(17) && at17[1].startsWith(`Entry ${e(17)}`), JSON.stringify([at1, at17]));
	await b.tab.hover(".swatch rect:nth-of-type(35)");
	check("the mouse: an entry shows on hover",
		(await b.evaluate(() => document.querySelector(".cell").textContent)).startsWith(`Entry ${e(34)}`));

	// a click on the first download saves exactly that file
	if (b.name === "chromium") {
		const saved = mkdtempSync(join(folder, "downloads-"));
		const cdp = await b.tab.createCDPSession();
		await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: saved });
		await b.tab.click("article a[download]");
		const path = join(saved, "dropped.pal");
		for (let i = 0; i < 200 && !existsSync(path); i++)
			await new Promise((r) => setTimeout(r, 25));
		check("a click on the first download saves dropped.pal, the program's output",
			existsSync(path) && readFileSync(path).equals(native(tesspal, "dropped.raw", sample).stdout),
			readdirSync(saved).join(" "));
	}

	// axe-core on the page with results, a lump's control and a fault among them
	await b.open();
	await b.put([file("lump.raw", lump, "tesspal"), file("bad.pal", broken, "untesspal"), file("vga.raw", sixBit, "tesspal")]);
	await settle(b, 3);
	await b.evaluate(readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
	const axe = await b.evaluate(async () => (await window.axe.run(document, { runOnly: { type: "tag",
		values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } })).violations.map((v) => `${v.id}: ${v.help} (${v.nodes.length})`));
	check("axe-core: no WCAG 2.1 A or AA violation", axe.length === 0, axe.join("; "));

	// at 360 px wide nothing scrolls sideways
	await b.tab.setViewport({ width: 360, height: 800 });
	const wide = await b.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
	check("at 360 px wide nothing scrolls sideways", wide[0] <= wide[1], JSON.stringify(wide));

	// to look at: wide after a conversion, and at 360 px after a
	// failure and a conversion, the whole page
	if (screenshot && b.name === "chromium") {
		await b.open(900);
		await b.put([file("sample.raw", sample, "tesspal")]);
		await settle(b, 1);
		await b.tab.screenshot({ path: screenshot });
		const narrow = screenshot.replace(/(\.png)?$/, "-360.png");
		await b.open(360);
		await b.put([file(nonAscii, broken, "untesspal"), file("lump.raw", lump, "tesspal")]);
		await settle(b, 2);
		await b.tab.screenshot({ path: narrow, fullPage: true });
		console.log(`screenshots: ${screenshot}, ${narrow}`);
	}
}

for (const name of browsers) {
	const missing = (executables[name] || [name]).filter((e) => !existsSync(e));
	if (missing.length) {
		skip(name, `${missing.join(" and ")} not installed`);
		continue;
	}
	console.log(`--- ${name}`);
	const b = name === "webkit" ? await webkitBrowser() : await puppeteerBrowser(name);
	try {
		for (const [label, files, options] of CASES)
			if (name !== "webkit" || MAIN.has(label))
				await runCase(b, `${name}: ${label}`, files, options);
		if (name !== "webkit")
			await extras(b);
		if (b.outside)
			check(`${name}: no request left the page`, b.outside.length === 0, b.outside.join(" "));
		else
			skip(`${name}: no request left the page`, "WebDriver cannot intercept requests; the page's own policy forbids them");
		if (name !== "webkit")
			check(`${name}: no script error`, b.errors.length === 0, b.errors.join("; "));
	} catch (e) {
		check(`${name}: the run`, false, e.stack);
	} finally {
		await b.close();
	}
}
console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ""));
process.exit(failed ? 1 : 0);
