// SPDX-License-Identifier: MIT
// Browser tests of the web page, the packaged file opened from disk: each
// case picks real files on disk in the page, reads what its rows and
// details show and offer, and compares every byte with the native programs
// run on the same files under the same names.
//
// usage: node tests/web_test.mjs PAGE.html TESSPAL UNTESSPAL PALCONV BROWSER...
//        [--screenshot OUT.png]
//
// --screenshot OUT.png saves, from Chromium, OUT.png (900 px wide, a few
// rows and one open) and OUT-360.png (the whole page at 360 px).
//
// BROWSER is chromium or firefox (through puppeteer-core: Chromium over
// CDP, Firefox over WebDriver BiDi) or webkit (WebKitGTK's WebDriver, run
// under a display such as xvfb-run's).  A browser that is not installed is
// reported as skipped, and so is a check that a browser's driver cannot
// make, with the reason.  Prints an ok or FAIL line for each check and a
// count at the end; exits 1 if any failed.
import { spawn, spawnSync } from "node:child_process";
import { closeSync, existsSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync,
	writeFileSync, writeSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const require = createRequire(import.meta.url);
const args = process.argv.slice(2);
const shotAt = args.indexOf("--screenshot");
const screenshot = shotAt >= 0 ? args.splice(shotAt, 2)[1] : null;
const [page, tesspalArg, untesspalArg, palconvArg, ...browsers] = args;
if (!page || !palconvArg || !browsers.length) {
	console.error("usage: web_test.mjs PAGE.html TESSPAL UNTESSPAL PALCONV BROWSER... [--screenshot OUT.png]");
	process.exit(2);
}
const url = pathToFileURL(resolve(page)).href;
const tesspal = resolve(tesspalArg), untesspal = resolve(untesspalArg), palconv = resolve(palconvArg);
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

// the native program run on one file of that name, in a folder of its
// own, with options before the name
function native(program, name, bytes, options = []) {
	const dir = join(folder, "native-" + made++);
	mkdirSync(dir);
	writeFileSync(join(dir, name), bytes);
	const r = spawnSync(program, [...options, name], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
	if (r.error)
		throw r.error;
	rmSync(dir, { recursive: true });
	return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

// README's awk for a 6-bit palette, run on the text
function readmeAwk(text) {
	const readme = readFileSync(join(source, "README.md"), "utf8");
	const m = readme.match(/tesspal title\.raw > title\.pal &&\nawk '([^']*)' title\.pal > title8\.pal/);
	if (!m)
		throw new Error("README.md has no 6-bit awk command");
	return spawnSync("awk", [m[1]], { input: text }).stdout;
}

const crlf = (b) => Buffer.from(b.toString("latin1").replace(/\n/g, "\r\n"), "latin1");
const entryText = (raw, i) => `${i}: ${raw[3 * i]} ${raw[3 * i + 1]} ${raw[3 * i + 2]} (#` +
	Buffer.from(raw.subarray(3 * i, 3 * i + 3)).toString("hex") + ")";

function random(n, seed, max = 256) {
	const out = Buffer.alloc(n);
	for (let i = 0; i < n; i++) {
		seed = (seed * 1103515245 + 12345) >>> 0;
		out[i] = (seed >>> 16) % max;
	}
	return out;
}

// the entries of a ZIP, as Python's zipfile reads them after testzip()
function unzip(bytes) {
	const path = join(folder, "all-" + made++ + ".zip");
	writeFileSync(path, bytes);
	const r = spawnSync("python3", ["-c", `import base64, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
print(json.dumps({"bad": bad, "utf8": all(i.flag_bits & 0x800 for i in z.infolist()),
    "entries": [[i.filename, base64.b64encode(z.read(i)).decode()] for i in z.infolist()]}))`, path]);
	rmSync(path);
	if (r.status !== 0)
		return { error: r.stderr.toString() };
	return JSON.parse(r.stdout);
}

// --- the files ----------------------------------------------------------

const sample = readFileSync(join(source, "examples", "sample.raw"));
const palette = random(768, 7);
const text = native(tesspal, "p.raw", palette).stdout;
// line 10 broken
const broken = Buffer.from(text.toString().split("\n").map((l, i) => i === 9 ? "1 2 300" : l).join("\n"));
const lump = Buffer.concat([random(768, 1), random(768, 2), random(768, 3), random(100, 4)]);
const sixBit = random(768, 5, 64);
const notes = Buffer.from("Palettes to convert on Monday.\n", "utf8");
// a raw palette whose bytes are all printable: by content it is text
const printable = Buffer.from(Array.from(random(768, 9), (c) => 32 + c % 95));
// nine ā: a WASI layer that counts UTF-16 units would cut the name short
const nonAscii = "āāāāāāāāā палітра 日本 😀.pal";

// a file picked in the page, and what the native program makes of it:
// palconv, as the page runs it, writes the raw palette
function file(name, bytes, program) {
	return { name, bytes, program, want: program === "palconv" ? native(palconv, name, bytes, ["-t", "raw"]) :
		native(program === "tesspal" ? tesspal : untesspal, name, bytes) };
}

// A sparse file of 1.5 GB, which costs no disk: a lump of 2,048,000
// palettes, of which the page must read only what it shows.
const SPARSE = 1500 * 1024 * 1024;
const nearEnd = SPARSE / 768 - 2;
const sparseTail = random(768, 13);
function sparse() {
	const dir = join(folder, "sparse-" + made++);
	mkdirSync(dir);
	const path = join(dir, "huge.raw");
	const fd = openSync(path, "w");
	ftruncateSync(fd, SPARSE);
	writeSync(fd, sparseTail, 0, 768, 768 * nearEnd);
	closeSync(fd);
	return { name: "huge.raw", path, program: "tesspal", bytes: null,
		want: native(tesspal, "huge.raw", Buffer.alloc(768)), size: SPARSE };
}

// what the page says of a file that is plainly not a raw palette
const looks = (what) => `This looks like ${what}, not a raw palette: tesspal read its first 768 bytes as colours.`;
const pngFile = Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), random(900, 21)]);
const bmp = Buffer.concat([Buffer.from("BM"), Buffer.alloc(4), random(1000, 22)]);
bmp.writeUInt32LE(bmp.length, 2);
const riff = Buffer.concat([Buffer.from("RIFF\x10\x04\x00\x00PAL data", "latin1"), random(1040, 23)]);
const gimp = Buffer.from("GIMP Palette\nName: Test\n#\n" + "  0   0   0\tBlack\n".repeat(64));
const WARNINGS = [
	[file("image.png", pngFile, "palconv"), []],
	[file("anim.gif", Buffer.concat([Buffer.from("GIF89a"), random(762, 24)]), "tesspal"), [looks("a GIF image")]],
	[file("picture.bmp", bmp, "tesspal"), [looks("a BMP image"), "1,006 bytes: tesspal read the first 768."]],
	[file("archive.zip", Buffer.concat([Buffer.from("PK\x03\x04", "latin1"), random(1532, 25)]), "tesspal"),
		[looks("a ZIP archive")]],
	[file("windows.pal", riff, "palconv"), []],
	[file("gimp.gpl", gimp, "palconv"), []],
	[file("odd.raw", random(1000, 26), "tesspal"), ["1,000 bytes: tesspal read the first 768."]],
	[file("empty.raw", Buffer.alloc(0), "untesspal"), ["The file is empty."]],
	[file("exact.raw", random(1536, 27), "tesspal"), []],
];

// 200 files, as a folder of a game's palettes might be, with a few faults
// and two files of the same name from two folders
function batch() {
	const files = [];
	for (let i = 0; i < 200; i++) {
		const name = `pal${String(i).padStart(3, "0")}`;
		if (i % 25 === 3)
			files.push(file(name + ".raw", random(100, 100 + i), "tesspal"));
		else if (i % 25 === 7)
			files.push(file(name + ".pal", broken, "untesspal"));
		else if (i % 10 === 5)
			files.push(file(name + ".pal", native(tesspal, "x.raw", random(768, 300 + i)).stdout, "untesspal"));
		else
			files.push(file(name + ".raw", random(768, 500 + i), "tesspal"));
	}
	files.push(file("same.raw", random(768, 1001), "tesspal"), file("same.raw", random(768, 1002), "tesspal"),
		file("SAME.raw", random(768, 1003), "tesspal"));
	return files;
}

// the first download a row must offer for f: its name and bytes
function firstDownload(f, ends) {
	const base = stem(f.name);
	return f.program === "tesspal" ?
		{ name: base + ".pal", data: ends === "crlf" ? crlf(f.want.stdout) : f.want.stdout } :
		{ name: base + ".raw", data: f.want.stdout };
}
const stem = (name) => name.lastIndexOf(".") > 0 ? name.slice(0, name.lastIndexOf(".")) : name;

// --- what the page shows, read in the page ------------------------------

// READ("rows"): each row, its name, program, status, message, first
// download, notes, and the other program it offers; READ("details"): the
// open details, their downloads, the text shown, the swatch's value and
// its picture
const READ = async (what) => {
	const b64 = async (href) => {
		const bytes = new Uint8Array(await (await fetch(href)).arrayBuffer());
		let s = "";
		for (const c of bytes)
			s += String.fromCharCode(c);
		return btoa(s);
	};
	if (what === "details") {
		const panel = document.querySelector("#results .details");
		if (!panel)
			return null;
		const links = [];
		for (const a of panel.querySelectorAll("a[download]"))
			links.push({ name: a.getAttribute("download"), data: await b64(a.href) });
		const swatch = panel.querySelector(".swatch");
		const pre = panel.querySelector("pre.text");
		const img = swatch && swatch.querySelector("img");
		return { links, text: pre && pre.textContent, sixBit: panel.textContent.includes("looks 6-bit"),
			value: swatch && swatch.getAttribute("aria-valuetext"), role: swatch && swatch.getAttribute("role"),
			image: img && await b64(img.src), message: (panel.querySelector(".message") || {}).textContent || null };
	}
	const rows = [];
	for (const li of document.querySelectorAll("#results > li")) {
		const a = li.querySelector(":scope > a[download]");
		const m = li.querySelector(":scope > .message");
		const o = li.querySelector(":scope > .other");
		rows.push({ name: li.getAttribute("data-name"), program: li.getAttribute("data-program"),
			status: li.getAttribute("data-status"), message: m && m.textContent,
			link: a && { name: a.getAttribute("download"), data: await b64(a.href) },
			notes: Array.from(li.querySelectorAll(":scope > .note"), (n) => n.textContent),
			other: o && o.textContent, shown: li.checkVisibility ? li.checkVisibility() : li.offsetParent !== null });
	}
	return { rows, status: document.getElementById("status").textContent };
};
const ROWS = "rows", DETAILS = "details";

const allDone = (n) => {
	const rows = document.querySelectorAll("#results > li");
	return rows.length === n && Array.from(rows).every((r) => r.hasAttribute("data-done"));
};
const detailsDone = () => !!document.querySelector("#results .details[data-done]");

async function until(b, fn, arg, what) {
	for (let i = 0; !(await b.evaluate(fn, arg)); i++) {
		if (i > 1200)
			throw new Error(what + " never came");
		await new Promise((r) => setTimeout(r, 25));
	}
}
const settle = (b, n) => until(b, allDone, n, "the rows");

// palette k of the open details' lump, typed into its number field
async function choose(b, k) {
	await b.evaluate((n) => {
		const input = document.querySelector(".details input[type=number]");
		input.value = String(n);
		input.dispatchEvent(new Event("change", { bubbles: true }));
	}, k);
	await until(b, detailsDone, null, "palette k");
}

// --- the checks ---------------------------------------------------------

// each row as the native program's: program, status, message or first
// download, notes
function judgeRows(label, got, files, ends, notesOf = () => null) {
	check(`${label}: one row for each file, in order`,
		got.length === files.length && got.every((g, i) => g.name === files[i].name),
		JSON.stringify(got.map((g) => g.name).slice(0, 20)));
	const wrong = [];
	files.forEach((f, i) => {
		const g = got[i] || {};
		const problems = [];
		if (g.program !== f.program || Number(g.status) !== f.want.status)
			problems.push(`${g.program} status ${g.status}`);
		else if (f.want.status !== 0) {
			if (g.message !== f.want.stderr.replace(/\n$/, ""))
				problems.push(`message ${JSON.stringify(g.message)}`);
			if (g.link)
				problems.push("a download");
		} else {
			const want = firstDownload(f, ends);
			if (!g.link || g.link.name !== want.name || !Buffer.from(g.link.data, "base64").equals(want.data))
				problems.push(`download ${g.link && g.link.name}`);
		}
		const notes = notesOf(f);
		if (notes && JSON.stringify(g.notes) !== JSON.stringify(notes))
			problems.push(`notes ${JSON.stringify(g.notes)}`);
		if (problems.length)
			wrong.push(`${f.name}: ${problems.join(", ")}`);
	});
	check(`${label}: every row as the native program gives it (${files.length} files)`, !wrong.length,
		wrong.slice(0, 10).join("; "));
}

// The details of f, opened, for palette k of a lump (0: the file's own):
// the palette in every format, each as the native tesspal or palconv
// writes it from the raw palette, named NAME.raw (NAME-K.raw for palette
// k of a lump); the swatch, which is palconv's PNG; the text; the 6-bit
// text.
const FORMATS = [["gpl", ".gpl", true], ["act", ".act"], ["hex", ".hex", true], ["txt", ".txt", true],
	["riff", "-riff.pal"], ["png", ".png"]];
function judgeDetails(label, d, f, ends, k = null) {
	check(`${label}: ${f.name}: its details open`, d && !d.message, JSON.stringify(d && d.message));
	if (!d || d.message)
		return;
	const base = k === null ? stem(f.name) : `${stem(f.name)}-${k}`;
	const raw = k ? f.tail : f.program === "tesspal" ? f.bytes.subarray(0, 768) : f.want.stdout;
	const nl = (b) => ends === "crlf" ? crlf(b) : b;
	const pal = native(tesspal, base + ".raw", raw).stdout;
	const want = [[base + ".pal", nl(pal)], [base + ".raw", raw], ...FORMATS.map(([fmt, ext, text]) => {
		const out = native(palconv, base + ".raw", raw, ["-f", "raw", "-t", fmt]).stdout;
		return [base + ext, text ? nl(out) : out];
	})];
	const isSix = raw.every((c) => c <= 63);
	if (isSix)
		want.push([base + "-8bit.pal", nl(readmeAwk(pal))]);
	const got = d.links.map((l) => [l.name, Buffer.from(l.data, "base64")]);
	const wrong = want.filter(([n, bytes], i) => !got[i] || got[i][0] !== n || !got[i][1].equals(bytes));
	check(`${label}: ${f.name}: the palette in every format, as tesspal and palconv write it` +
		(isSix ? ", and scaled from 6 bits as README's awk scales it" : ""),
	got.length === want.length && !wrong.length, JSON.stringify([got.map((g) => g[0]), wrong.map((w) => w[0])]));
	const png = want.find(([n]) => n === base + ".png")[1];
	check(`${label}: ${f.name}: the swatch is palconv's PNG, one slider at entry 0`,
		d.role === "slider" && Buffer.from(d.image || "", "base64").equals(png) && d.value === entryText(raw, 0),
		JSON.stringify([d.role, d.value]));
	check(`${label}: ${f.name}: tesspal's text is shown`, d.text === nl(pal).toString(), (d.text || "").slice(0, 80));
	check(`${label}: ${f.name}: ${isSix ? "said" : "not said"} to look 6-bit`, d.sixBit === isSix);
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

// the files on disk, each in a folder of its own, as the page is to pick them
function onDisk(files) {
	return files.map((f) => {
		if (f.path)
			return f.path;
		const dir = join(folder, "upload-" + made++);
		mkdirSync(dir);
		writeFileSync(join(dir, f.name), f.bytes);
		return join(dir, f.name);
	});
}

// A page in Chromium or Firefox through puppeteer-core, with every request
// seen: what is not the page itself or a data: address (the downloads) is
// aborted and kept in outside.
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
				if (u === url || /^(data|blob):/.test(u))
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
		inject: (script) => b.tab.evaluate(script),
		put: async (files) => (await b.tab.$("#files")).uploadFile(...onDisk(files)),
		click: (selector) => b.tab.click(selector),
		keys: async (list) => {
			for (const k of list)
				await b.tab.keyboard.press(k);
		},
		async dark(on) {
			try {
				await b.tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: on ? "dark" : "light" }]);
				return true;
			} catch {
				return false;
			}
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
	const find = async (selector) => Object.values(await call("POST", `/session/${id}/element`,
		{ using: "css selector", value: selector }))[0];
	const KEYS = { Tab: "\uE004", ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
		Home: "\uE011", End: "\uE010" };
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
		inject: (code) => call("POST", `/session/${id}/execute/sync`, { script: code, args: [] }),
		// the paths typed into the file input, as WebDriver picks files
		put: async (files) => call("POST", `/session/${id}/element/${await find("#files")}/value`,
			{ text: onDisk(files).join("\n") }),
		// WebDriver clicks only what it sees; a row off the screen is not
		// laid out (content-visibility), so it is brought into view first
		// (now and then it still finds the element not interactable, as
		// if the frame had not come: then it waits and tries again)
		click: async (selector) => {
			for (let i = 0; ; i++) {
				await script((s) => new Promise((done) => {
					document.querySelector(s).scrollIntoView({ block: "center" });
					requestAnimationFrame(() => requestAnimationFrame(done));
				}), [selector]);
				try {
					return await call("POST", `/session/${id}/element/${await find(selector)}/click`, {});
				} catch (e) {
					if (i === 4 || !/not interactable/.test(e.message))
						throw e;
					await new Promise((r) => setTimeout(r, 100));
				}
			}
		},
		keys: (list) => call("POST", `/session/${id}/actions`, { actions: [{ type: "key", id: "keys",
			actions: list.flatMap((k) => [{ type: "keyDown", value: KEYS[k] }, { type: "keyUp", value: KEYS[k] }]) }] }),
		dark: async () => false,
		async close() {
			await call("DELETE", `/session/${id}`).catch(() => {});
			driver.kill();
		},
	};
}

// --- the cases ----------------------------------------------------------

// a case: label, files, options (program, ends, palette k) and the
// details of which row to open
// each of palconv's formats, as palconv writes them, and a GIMP palette
// of 16 colours, padded with black
const written = (fmt, raw = palette) => native(palconv, "p.raw", raw, ["-t", fmt]).stdout;
const act772 = Buffer.concat([palette.subarray(0, 48), Buffer.alloc(720), Buffer.from([0, 16, 255, 255])]);
const gimp16 = Buffer.from("GIMP Palette\r\nName: Sixteen\r\n#\r\n" + Array.from({ length: 16 }, (_, i) =>
	`${String(palette[3 * i]).padStart(3)} ${String(palette[3 * i + 1]).padStart(3)} ` +
	`${String(palette[3 * i + 2]).padStart(3)}\tUntitled\r\n`).join(""));
const CASES = [
	["raw to text", [file("sample.raw", sample, "tesspal")], { open: 0 }],
	["a GIMP palette of 16 colours, to every format", [file("sixteen.gpl", gimp16, "palconv")], { open: 0 }],
	["a hex list, to every format", [file("lospec.hex", written("hex"), "palconv")], { open: 0 }],
	["a Paint.NET palette, to every format", [file("paint.txt", written("txt"), "palconv")], { open: 0 }],
	// palconv passes over blank lines before a hex list's or Paint.NET's
	// first colour, and so must the page's choice
	["blank lines before the first colour", [file("blank.txt", Buffer.concat([Buffer.from("\r\n\n"),
		written("txt").subarray(written("txt").indexOf("FF"))]), "palconv"),
	file("blank.hex", Buffer.concat([Buffer.from("\n"), written("hex")]), "palconv")]],
	["a colour table with a count, to every format", [file("photoshop.act", act772, "palconv")], { open: 0 }],
	["a RIFF palette, to every format", [file("windows.pal", written("riff"), "palconv")], { open: 0 }],
	["an indexed PNG, to every format", [file("image.png", written("png", sixBit), "palconv")], { open: 0 }],
	["a PNG chosen as raw by hand", [file("image.png", written("png"), "tesspal")],
		{ program: "tesspal", notes: [[looks("a PNG image"), "1,120 bytes: tesspal read the first 768."]] }],
	["text to raw", [file("title.pal", text, "untesspal")], { open: 0 }],
	["text with CR LF and a byte order mark to raw",
		[file("notepad.pal", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), crlf(text)]), "untesspal")]],
	["faults: each program's messages and status", [
		file("bad.pal", broken, "untesspal"), file("short.raw", sample.subarray(0, 100), "tesspal"),
		file("notes.txt", notes, "untesspal"), file("count.pal", Buffer.from(text.toString().replace("\n256\n", "\n255\n")), "untesspal")]],
	["a non-ASCII file name", [file(nonAscii, broken, "untesspal"), file("ñandú.raw", palette, "tesspal")], { open: 1 }],
	["CR LF line ends, as on Windows", [file("sample.raw", sample, "tesspal")], { ends: "crlf", open: 0 }],
	["a text chosen as raw by hand", [file("long.txt", Buffer.from(text.toString().repeat(2)), "tesspal")],
		{ program: "tesspal" }],
	["raw chosen as text by hand", [file("sample.raw", sample, "untesspal")], { program: "untesspal" }],
	["palette 2 of a lump", [file("lump.raw", lump, "tesspal")], { open: 0, palette: 2 }],
	["a 6-bit palette", [file("vga.raw", sixBit, "tesspal")], { open: 0 }],
];

async function runCase(b, label, files, options = {}) {
	await b.open();
	await b.evaluate((o) => {
		for (const [name, value] of Object.entries(o))
			if (name === "program" || name === "ends")
				document.querySelector(`input[name=${name}][value=${value}]`).click();
	}, options);
	const ends = options.ends || await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	await b.put(files);
	await settle(b, files.length);
	judgeRows(label, (await b.evaluate(READ, ROWS)).rows, files, ends,
		(f) => options.notes ? options.notes[files.indexOf(f)] : null);
	if (options.open === undefined)
		return;
	const f = files[options.open];
	await b.click(`#results > li:nth-child(${options.open + 1}) .more`);
	await until(b, detailsDone, null, "the details");
	const k = options.palette || 0;
	if (k) {
		await choose(b, k);
	}
	const lump = f.program === "tesspal" && f.bytes.length >= 1536;
	judgeDetails(label, await b.evaluate(READ, DETAILS), k ? { ...f, tail: f.bytes.subarray(768 * k, 768 * k + 768) } : f,
		ends, lump ? k : null);
}

// the cases that no single-file case covers: a batch of 200 with a fault
// among them, its status, Download all, the failures alone, Clear; the
// warnings; one file's program; the sparse lump; the line ends; the swatch
// by keyboard; files picked while the programs load; axe-core in both
// colour schemes; 360 px
async function batchCases(b) {
	const label = `${b.name}: a batch`;
	const files = batch();
	await b.open();
	const ends = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	check(`${label}: the page says it is ready`,
		(await b.evaluate(() => document.getElementById("status").textContent)) === "Ready: choose or drop palette files.");
	// the ZIP's blob, kept as the page makes its address
	await b.evaluate(() => {
		const make = URL.createObjectURL;
		URL.createObjectURL = (blob) => {
			window.zipped = blob;
			return make.call(URL, blob);
		};
	});
	await b.put(files.slice(0, 150));
	await b.put(files.slice(150));
	await settle(b, files.length);
	const got = await b.evaluate(READ, ROWS);
	judgeRows(label, got.rows, files, ends);
	const bad = files.filter((f) => f.want.status !== 0).length;
	const want = `${files.length} files: ${files.length - bad} converted, ${bad} failed`;
	check(`${label}: the status line says "${want}"`, got.status === want, got.status);

	await b.click("#zip");
	await until(b, () => !!window.zipped, null, "the ZIP");
	const zipped = Buffer.from(await b.evaluate(async () => {
		const bytes = new Uint8Array(await window.zipped.arrayBuffer());
		let s = "";
		for (const c of bytes)
			s += String.fromCharCode(c);
		return btoa(s);
	}), "base64");
	const z = unzip(zipped);
	const expected = [];
	const taken = new Set();
	for (const f of files.filter((x) => x.want.status === 0)) {
		const d = firstDownload(f, ends);
		let name = d.name;
		for (let n = 1; taken.has(name.toLowerCase()); n++)
			name = `${stem(d.name)} (${n})${d.name.slice(stem(d.name).length)}`;
		taken.add(name.toLowerCase());
		expected.push([name, d.data.toString("base64")]);
	}
	check(`${label}: Download all: a ZIP that Python's zipfile tests clean, names in UTF-8`,
		z.entries && z.bad === null && z.utf8, JSON.stringify(z).slice(0, 300));
	check(`${label}: Download all: every converted file's first download, names made distinct ("same (1).pal")`,
		JSON.stringify(z.entries) === JSON.stringify(expected) && expected.some(([n]) => n === "SAME (2).pal"),
		JSON.stringify((z.entries || []).map((e) => e[0]).filter((n) => /same/i.test(n))));
	if (b.name === "chromium") {
		const saved = mkdtempSync(join(folder, "downloads-"));
		const cdp = await b.tab.createCDPSession();
		await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: saved });
		await b.click("#zip");
		const path = join(saved, "palettes.zip");
		for (let i = 0; i < 400 && !existsSync(path); i++)
			await new Promise((r) => setTimeout(r, 25));
		const disk = existsSync(path) ? unzip(readFileSync(path)) : {};
		check(`${label}: Download all saves palettes.zip with those entries`,
			JSON.stringify(disk.entries) === JSON.stringify(expected), readdirSync(saved).join(" "));
		// a row's first download, saved with a click
		await b.click("#results > li:nth-child(1) > a[download]");
		const one = join(saved, "pal000.pal");
		for (let i = 0; i < 200 && !existsSync(one); i++)
			await new Promise((r) => setTimeout(r, 25));
		check(`${label}: a click on a row's download saves pal000.pal, the program's output`,
			existsSync(one) && readFileSync(one).equals(firstDownload(files[0], ends).data), readdirSync(saved).join(" "));
	}

	// the line ends: every text download changes, and nothing else
	const other = ends === "lf" ? "crlf" : "lf";
	await b.click("#results > li:nth-child(1) .more");
	await until(b, detailsDone, null, "the details");
	await b.evaluate(() => {
		for (const name of document.querySelectorAll("#results > li > .name"))
			name.setAttribute("data-kept", "");
	});
	await b.click(`input[name=ends][value=${other}]`);
	await until(b, detailsDone, null, "the details");
	await new Promise((r) => setTimeout(r, 200));
	const switched = await b.evaluate(READ, ROWS);
	judgeRows(`${label}, line ends switched to ${other}`, switched.rows, files, other);
	check(`${label}: the switch rebuilt no row`, await b.evaluate(() =>
		Array.from(document.querySelectorAll("#results > li > .name")).every((n) => n.hasAttribute("data-kept"))));
	judgeDetails(`${label}, line ends switched`, await b.evaluate(READ, DETAILS), files[0], other);
	await b.click(`input[name=ends][value=${ends}]`);

	// the failures alone, then every row again
	await b.click("#failures");
	const only = (await b.evaluate(READ, ROWS)).rows;
	check(`${label}: Show only failures shows the ${bad} failures and no other row`,
		only.every((r, i) => r.shown === (files[i].want.status !== 0)), JSON.stringify(only.filter((r) => r.shown).length));
	await b.click("#failures");
	await b.click("#clear");
	const cleared = await b.evaluate(() => [document.querySelectorAll("#results > li").length,
		document.getElementById("status").textContent]);
	check(`${label}: Clear empties the list`, cleared[0] === 0 && cleared[1] === "Ready: choose or drop palette files.",
		JSON.stringify(cleared));

	// the warnings, beside a download that is still the program's own
	const warned = WARNINGS.map(([f]) => f);
	const notesOf = new Map(WARNINGS);
	await b.put(warned);
	await settle(b, warned.length);
	judgeRows(`${b.name}: files that are plainly not raw palettes`, (await b.evaluate(READ, ROWS)).rows, warned, ends,
		(f) => notesOf.get(f));

	// one file's program: a printable raw palette goes to untesspal by
	// content and fails; the row offers tesspal, which reruns it alone
	await b.click("#clear");
	const one = [file("printable.raw", printable, "untesspal"), file("sample.raw", sample, "tesspal")];
	await b.put(one);
	await settle(b, 2);
	const before = (await b.evaluate(READ, ROWS)).rows;
	judgeRows(`${b.name}: a printable raw palette, by content`, before, one, ends);
	check(`${b.name}: the row offers the other program`, before[0].other === "Use tesspal", before[0].other);
	await b.evaluate(() => document.querySelector("#results > li:nth-child(2) > .name").setAttribute("data-kept", ""));
	await b.click("#results > li:nth-child(1) .other");
	await settle(b, 2);
	const after = (await b.evaluate(READ, ROWS)).rows;
	judgeRows(`${b.name}: the same file, run again with tesspal`, after,
		[file("printable.raw", printable, "tesspal"), one[1]], ends);
	check(`${b.name}: only that row was run again`,
		await b.evaluate(() => document.querySelector("#results > li:nth-child(2) > .name").hasAttribute("data-kept")));
	check(`${b.name}: a file added now still goes by content`, await b.evaluate(() =>
		document.querySelector("input[name=program]:checked").value === "auto"));

	// the sparse lump of 1.5 GB: its row, and palette k near its end
	await b.click("#clear");
	const huge = sparse();
	await b.put([huge]);
	await settle(b, 1);
	judgeRows(`${b.name}: a 1.5 GB lump`, (await b.evaluate(READ, ROWS)).rows, [huge], ends);
	await b.click("#results > li:nth-child(1) .more");
	await until(b, detailsDone, null, "the details");
	const count = await b.evaluate(() => [document.querySelector(".details input[type=number]").max,
		document.querySelector(".details").textContent.includes("2,048,000 palettes")]);
	check(`${b.name}: a 1.5 GB lump holds 2,048,000 palettes, and says so`, count[0] === "2047999" && count[1],
		JSON.stringify(count));
	await choose(b, nearEnd);
	judgeDetails(`${b.name}: the 1.5 GB lump`, await b.evaluate(READ, DETAILS), { ...huge, tail: sparseTail }, ends, nearEnd);

	// the swatch by keyboard: one stop, whose arrows, Home and End move its
	// cursor; its value is the entry, shown beside it too
	await b.click("#clear");
	await b.put([file("sample.raw", sample, "tesspal")]);
	await settle(b, 1);
	await b.click("#results > li:nth-child(1) .more");
	await until(b, detailsDone, null, "the details");
	await b.evaluate(() => document.querySelector(".details .downloads li:last-child a").focus());
	const stops = [];
	for (let i = 0; i < 4; i++) {
		await b.keys(["Tab"]);
		stops.push(await b.evaluate(() => document.activeElement.className || document.activeElement.tagName));
	}
	check(`${b.name}: keyboard: the swatch is one stop of Tab, and the text the next`,
		stops.filter((s) => s === "swatch").length === 1 && stops[stops.indexOf("swatch") + 1] === "text",
		JSON.stringify(stops));
	await b.evaluate(() => document.querySelector(".swatch").focus());
	const value = () => [document.activeElement.getAttribute("aria-valuetext"), document.querySelector(".cell").textContent];
	const seen = [];
	for (const keys of [["ArrowRight"], ["ArrowDown"], ["ArrowLeft", "ArrowUp"], ["ArrowLeft"], ["End"], ["ArrowDown"],
		["Home"]]) {
		await b.keys(keys);
		seen.push(await b.evaluate(value));
	}
	const e = (i) => entryText(sample, i);
	check(`${b.name}: keyboard: the arrows move to 1, 17, 0, stay at 0; End to 255, stays; Home to 0`,
		JSON.stringify(seen) === JSON.stringify([1, 17, 0, 0, 255, 255, 0].map((i) => [e(i), "Entry " + e(i)])),
		JSON.stringify(seen));

	if (b.tab) {
		// the mouse over a cell shows its entry
		const r = await b.evaluate(() => {
			const box = document.querySelector(".swatch img").getBoundingClientRect();
			return [box.left, box.top, box.width, box.height];
		});
		await b.tab.mouse.move(r[0] + (34 % 16 + 0.5) * r[2] / 16, r[1] + (Math.floor(34 / 16) + 0.5) * r[3] / 16);
		const hovered = await b.evaluate(() => document.querySelector(".cell").textContent);
		check(`${b.name}: the mouse: an entry shows on hover`, hovered === "Entry " + e(34), hovered);
	}

	// axe-core's WCAG 2.1 A and AA rules, with rows, a failure, a warning
	// and details open, in both colour schemes
	await b.put([file("bad.pal", broken, "untesspal"), file("odd.raw", random(1000, 26), "tesspal"),
		file("lump.raw", lump, "tesspal")]);
	await settle(b, 4);
	await b.click("#results > li:nth-child(4) .more");
	await until(b, detailsDone, null, "the details");
	await b.inject(readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
	for (const scheme of ["light", "dark"]) {
		await b.dark(scheme === "dark");
		const dark = await b.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches);
		if (dark !== (scheme === "dark")) {
			skip(`${b.name}: axe-core in the ${scheme} colour scheme`, "its driver cannot set prefers-color-scheme");
			continue;
		}
		const axe = await b.evaluate(async () => (await window.axe.run(document, { runOnly: { type: "tag",
			values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } })).violations.map((v) =>
			`${v.id}: ${v.help} (${v.nodes.length}: ${v.nodes.slice(0, 3).map((n) => n.target).join(" ")})`));
		check(`${b.name}: axe-core: no WCAG 2.1 A or AA violation, ${scheme} colour scheme`,
			axe.length === 0, axe.join("; "));
	}
	await b.dark(false);
}

// beyond the cases in Chromium and Firefox: files picked while the
// programs load, a drop, a narrow screen, and the screenshots
async function extras(b) {
	const f = file("early.raw", palette, "tesspal");
	// the programs reach the worker 300 ms late: a file picked meanwhile
	// waits for them
	await b.tab.evaluateOnNewDocument(() => {
		const post = Worker.prototype.postMessage;
		Worker.prototype.postMessage = function (m, ...rest) {
			if (m && m.load)
				setTimeout(() => post.call(this, m, ...rest), 300);
			else
				post.call(this, m, ...rest);
		};
	});
	await b.tab.setViewport({ width: 1000, height: 900 });
	await b.tab.goto(url);
	await b.put([f]);
	await until(b, () => !!document.querySelector("#results > li"), null, "the row");
	const early = await b.evaluate(() => !document.documentElement.hasAttribute("data-ready") &&
		document.querySelector("#results > li").textContent.includes("Waiting for the programs"));
	await settle(b, 1);
	check(`${b.name}: a file picked while the programs load waits for them`, early);
	judgeRows(`${b.name}: a file picked while the programs load`, (await b.evaluate(READ, ROWS)).rows, [f], "lf");
	await b.fresh();

	// a drop anywhere on the page
	await b.open();
	await b.evaluate((data) => {
		const dt = new DataTransfer();
		dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], "dropped.raw"));
		document.querySelector("footer").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
	}, sample.toString("base64"));
	await settle(b, 1);
	judgeRows(`${b.name}: a file dropped on the page`, (await b.evaluate(READ, ROWS)).rows, [file("dropped.raw", sample, "tesspal")], "lf");
	await b.tab.keyboard.press("Tab");
	check(`${b.name}: keyboard: Tab reaches the file input first`, await b.evaluate(() => document.activeElement.id === "files"));

	// at 360 px wide nothing scrolls sideways, with a long name, a failure,
	// and a lump open
	await b.put([file(nonAscii, broken, "untesspal"), file("lump.raw", lump, "tesspal")]);
	await settle(b, 3);
	await b.click("#results > li:nth-child(3) .more");
	await until(b, detailsDone, null, "the details");
	await b.tab.setViewport({ width: 360, height: 800 });
	const wide = await b.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
	check(`${b.name}: at 360 px wide nothing scrolls sideways`, wide[0] <= wide[1], JSON.stringify(wide));
	if (screenshot && b.name === "chromium") {
		await b.tab.screenshot({ path: screenshot.replace(/(\.png)?$/, "-360.png"), fullPage: true });
		await b.open(900);
		await b.put([file("title.raw", sample, "tesspal"), file("ending.raw", random(768, 31), "tesspal"),
			file(nonAscii, broken, "untesspal"), file("lump.raw", lump, "tesspal"), file("odd.raw", random(1000, 26), "tesspal")]);
		await settle(b, 5);
		await b.click("#results > li:nth-child(1) .more");
		await until(b, detailsDone, null, "the details");
		await b.evaluate(() => {
			const s = document.querySelector(".swatch");
			s.focus();
			s.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
			document.getElementById("status").scrollIntoView();
		});
		await b.tab.screenshot({ path: screenshot });
		console.log(`screenshots: ${screenshot}, ${screenshot.replace(/(\.png)?$/, "-360.png")}`);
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
			await runCase(b, `${name}: ${label}`, files, options);
		await batchCases(b);
		if (name !== "webkit")
			await extras(b);
		else
			skip("webkit: a file picked while the programs load, a drop, 360 px",
				"WebDriver cannot run a script before the page's own, make a drop, or set the window's width alone");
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
