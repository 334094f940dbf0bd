// SPDX-License-Identifier: MIT
// Browser tests of the web page, the packaged file opened from disk: each
// case picks real files (or a folder) on disk in the page, reads what its
// rows and details show and offer, and compares every byte with the native
// programs run on the same files under the same names; Download all's ZIP
// is read by Python's zipfile and unpacked by unzip, 7z and bsdtar.
//
// usage: node tests/web_test.mjs PAGE.html TESSPAL UNTESSPAL PALCONV BROWSER...
//        [--screenshot OUT.png]
//
// --screenshot OUT.png saves, from Chromium, OUT.png (900 px wide, a few
// rows and one open) and OUT-360.png (the whole page at 360 px), and
// OUT-unloaded.png and OUT-unloaded-360.png, the same two of a page whose
// programs could not be loaded.
//
// BROWSER is chromium or firefox (through puppeteer-core: Chromium over
// CDP, Firefox over WebDriver BiDi) or webkit (WebKitGTK's WebDriver, run
// under a display such as xvfb-run's).  A browser that is not installed is
// reported as skipped, and so is a check that a browser's driver cannot
// make, or that needs a tool the machine lacks, with the reason.  Prints an
// ok or FAIL line for each check and a count at the end; exits 1 if any
// failed.
import { execFile, spawnSync } from "node:child_process";
import { closeSync, existsSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync,
	statSync, utimesSync, writeFileSync, writeSync } from "node:fs";
import { createRequire } from "node:module";
import { availableParallelism, tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { crc32, deflateSync } from "node:zlib";
import { webdriver } from "./webdriver.mjs";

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
const pages = new Set([url]); // the page, and those made from it with other programs
const tesspal = resolve(tesspalArg), untesspal = resolve(untesspalArg), palconv = resolve(palconvArg);
const source = resolve(new URL("..", import.meta.url).pathname);

let passed = 0, failed = 0, skipped = 0;
const began = Date.now();
function check(name, good, detail) {
	console.log(`${good ? "ok  " : "FAIL"} ${name}` + (process.env.WEB_TEST_TIMES ? ` [${Date.now() - began} ms]` : ""));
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
const fresh = (what) => {
	const dir = join(folder, `${what}-${made++}`);
	mkdirSync(dir);
	return dir;
};

// the native program run on one file of that name (a path in its folder,
// perhaps), in a folder of its own, with options before the name
function native(program, name, bytes, options = []) {
	const dir = fresh("native");
	mkdirSync(dirname(join(dir, name)), { recursive: true });
	writeFileSync(join(dir, name), bytes);
	const r = nativeIn(dir, program, name, options);
	rmSync(dir, { recursive: true });
	return r;
}
function nativeIn(dir, program, name, options = []) {
	const r = spawnSync(program, [...options, name], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
	if (r.error)
		throw r.error;
	return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}
// The same, a promise: the runs asked for meanwhile are made together,
// each core's share by one shell, since node takes some milliseconds to
// start each process.  dir: the folder that holds name already.
const cores = availableParallelism();
let asked = [];
const quote = (s) => `'${String(s).replace(/'/g, "'\\''")}'`;
function nativeAsync(program, name, bytes, options = [], dir = null) {
	return new Promise((resolve, reject) => {
		if (!asked.length)
			setImmediate(runAsked);
		asked.push({ program, name, bytes, options, dir, resolve, reject });
	});
}
function runAsked() {
	const jobs = asked;
	asked = [];
	const share = Math.ceil(jobs.length / cores);
	for (let at = 0; at < jobs.length; at += share) {
		const some = jobs.slice(at, at + share);
		const lines = some.map((job) => {
			job.out = fresh("job");
			if (!job.dir) {
				job.dir = join(job.out, "in");
				mkdirSync(dirname(join(job.dir, job.name)), { recursive: true });
				writeFileSync(join(job.dir, job.name), job.bytes);
			}
			return `cd ${quote(job.dir)} && ${[job.program, ...job.options, job.name].map(quote).join(" ")} ` +
				`>${quote(join(job.out, "stdout"))} 2>${quote(join(job.out, "stderr"))}; echo $? >${quote(join(job.out, "status"))}`;
		});
		const script = join(fresh("script"), "run.sh");
		writeFileSync(script, lines.join("\n") + "\n");
		execFile("sh", [script], (e) => {
			for (const job of some) {
				try {
					if (e)
						throw e;
					job.resolve({ status: Number(readFileSync(join(job.out, "status"), "utf8")),
						stdout: readFileSync(join(job.out, "stdout")), stderr: readFileSync(join(job.out, "stderr"), "utf8") });
				} catch (error) {
					job.reject(error);
				}
				rmSync(job.out, { recursive: true });
			}
			rmSync(dirname(script), { recursive: true });
		});
	}
}
// palconv, as the page runs it: the raw palette, "--" before the name
const RAW = ["-t", "raw", "--"];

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

// --- the ZIP, as other programs read it ------------------------------------

// the entries of a ZIP as Python's zipfile reads them after testzip(), and
// what each says of itself: UTF-8 flag, made on Unix with mode 0644, the
// Unicode path field for a name that is not ASCII; and whether it has
// ZIP64's end records
function zipfile(bytes) {
	const path = join(folder, "all-" + made++ + ".zip");
	writeFileSync(path, bytes);
	const r = spawnSync("python3", ["-c", `import base64, json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
def unicode(i):
    x, at = i.extra, 0
    while at + 4 <= len(x):
        kind, size = struct.unpack("<HH", x[at:at + 4])
        if kind == 0x7075:
            return x[at + 9:at + 4 + size].decode("utf-8") == i.filename
        at += 4 + size
    return False
data = open(sys.argv[1], "rb").read()
print(json.dumps({"bad": bad, "zip64": data.find(b"PK\\x06\\x06") >= 0,
    "marks": all(i.flag_bits & 0x800 and i.create_system == 3 and i.external_attr >> 16 == 0o100644
        and (i.filename.isascii() or unicode(i)) for i in z.infolist()),
    "entries": [[i.filename, base64.b64encode(z.read(i)).decode()] for i in z.infolist()]}))`, path],
	{ maxBuffer: 1 << 30 });
	rmSync(path);
	if (r.status !== 0)
		return { error: r.stderr.toString() };
	return JSON.parse(r.stdout);
}

// the ZIP unpacked by each tool, in a UTF-8 locale: { TOOL: [[path, base64]] }
// in name order, or a reason it was not run
const TOOLS = {
	unzip: (zip, dir) => ["unzip", ["-q", "-o", zip, "-d", dir]],
	"7z": (zip, dir) => ["7z", ["x", "-y", "-bd", "-bso0", "-bsp0", `-o${dir}`, zip]],
	bsdtar: (zip, dir) => ["bsdtar", ["-xf", zip, "-C", dir]],
	zipfile: (zip, dir) => ["python3", ["-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", zip, dir]],
};
const installed = (tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
function unpacked(bytes) {
	const zip = join(folder, "unpack-" + made++ + ".zip");
	writeFileSync(zip, bytes);
	const out = {};
	for (const [tool, how] of Object.entries(TOOLS)) {
		const dir = fresh("unpacked");
		const [program, options] = how(zip, dir);
		if (!installed(program)) {
			out[tool] = { missing: `${program} is not installed` };
			continue;
		}
		const r = spawnSync(program, options, { env: { ...process.env, LC_ALL: "C.UTF-8", LANG: "C.UTF-8" } });
		const files = [];
		const walk = (at) => {
			for (const name of readdirSync(at).sort()) {
				const path = join(at, name);
				if (statSync(path).isDirectory())
					walk(path);
				else
					files.push([relative(dir, path), readFileSync(path).toString("base64")]);
			}
		};
		walk(dir);
		out[tool] = r.status === 0 ? files.sort(([a], [b]) => a < b ? -1 : a > b ? 1 : 0) :
			{ error: `status ${r.status}: ${r.stderr}` };
	}
	rmSync(zip);
	return out;
}

// Names as Download all must make them distinct: each in Unicode NFC, and
// a name that is taken once case folded becomes NAME (1).EXT, and so on;
// normalised and folded by Python, apart from the page
function distinct(names) {
	const r = spawnSync("python3", ["-c", `import json, sys, unicodedata
fold = lambda s: unicodedata.normalize("NFC", s.casefold())
taken, out = set(), []
for name in json.load(sys.stdin):
    name = unicodedata.normalize("NFC", name)
    slash, dot = name.rfind("/"), name.rfind(".")
    base, ext = (name[:dot], name[dot:]) if dot > slash + 1 else (name, "")
    got, n = name, 1
    while fold(got) in taken:
        got, n = "%s (%d)%s" % (base, n, ext), n + 1
    taken.add(fold(got))
    out.append(got)
print(json.dumps(out))`], { input: JSON.stringify(names) });
	return JSON.parse(r.stdout);
}

// --- the files ----------------------------------------------------------

const sample = readFileSync(join(source, "examples", "sample.raw"));
const palette = random(768, 7);
const text = native(tesspal, "p.raw", palette).stdout;
// line 10 broken
const broken = Buffer.from(text.toString().split("\n").map((l, i) => i === 9 ? "1 2 300" : l).join("\n"));
const lump = Buffer.concat([random(768, 1), random(768, 2), random(768, 3)]);
const sixBit = random(768, 5, 64);
const notes = Buffer.from("Palettes to convert on Monday.\n", "utf8");
// a raw palette whose bytes are all printable: by content it is text
const printable = Buffer.from(Array.from(random(768, 9), (c) => 32 + c % 95));
// nine ā: a WASI layer that counts UTF-16 units would cut the name short
const nonAscii = "āāāāāāāāā палітра 日本 😀.pal";

// a file picked in the page, and what the native program makes of it;
// given to palconv with options (["-n", "256"]), what palconv makes of it so
function file(name, bytes, program, options = null) {
	return { name, bytes, program, size: bytes.length, options,
		want: program === "palconv" ? native(palconv, name, bytes, [...options || [], ...RAW]) :
			native(program === "tesspal" ? tesspal : untesspal, name, bytes) };
}
// A program's message as its row says it (the whole is the row's title):
// not the path it begins with, which is the row's name ("NAME: " goes,
// "NAME:LINE: " is "line LINE: "), nor the options of palconv's advice,
// which the page's own controls follow
function rowSays(stderr, name) {
	let text = stderr.replace(/\n$/, "");
	if (text.startsWith(name + ":")) {
		text = text.slice(name.length + 1);
		const line = text.match(/^(\d+): /);
		text = line ? `line ${line[1]}: ${text.slice(line[0].length)}` : text.replace(/^ /, "");
	}
	return text.replace(/: -n \d+ takes the first [\d,]+$/, "").replace(/; -f raw reads it$/, "");
}
// palconv's options for palette k of f: those the page gave it, and -k K
// where it reads raw palettes of fewer colours (-f raw -n N)
const rawColours = (f) => f.options && f.options[0] === "-f" ? Number(f.options[3]) : 0;
const optionsOf = (f, k = 0) => [...f.options || [], ...rawColours(f) ? ["-k", String(k)] : []];
const fileAsync = async (name, bytes, program) => ({ name, bytes, program, size: bytes.length,
	want: await nativeAsync(program === "tesspal" ? tesspal : program === "untesspal" ? untesspal : palconv, name, bytes,
		program === "palconv" ? RAW : []) });
const good = (f) => f.want.status === 0;

// A sparse file of 1.5 GB, which costs no disk: a lump of 2,048,000
// palettes, of which the page must read only what it shows.
const SPARSE = 1500 * 1024 * 1024;
const nearEnd = SPARSE / 768 - 2;
const sparseTail = random(768, 13);
function sparse() {
	const path = join(fresh("sparse"), "huge.raw");
	const fd = openSync(path, "w");
	ftruncateSync(fd, SPARSE);
	writeSync(fd, sparseTail, 0, 768, 768 * nearEnd);
	closeSync(fd);
	return { name: "huge.raw", path, program: "tesspal", bytes: null,
		want: native(tesspal, "huge.raw", Buffer.alloc(768)), size: SPARSE };
}

// Files that are plainly not raw palettes, each of which goes by content
// where palconv -i says (a signature and damage after it: palconv's
// verdict; "BM" over bytes of no format, or a file of no raw palette's
// size: refused with its size), with the page's notes of it
const pngFile = Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), random(900, 21)]);
const bmp = Buffer.concat([Buffer.from("BM"), Buffer.alloc(4), random(1000, 22)]);
bmp.writeUInt32LE(bmp.length, 2);
const riff = Buffer.concat([Buffer.from("RIFF\x10\x04\x00\x00PAL data", "latin1"), random(1040, 23)]);
const gimp = Buffer.from("GIMP Palette\nName: Test\n#\n" + "  0   0   0\tBlack\n".repeat(64));
const WARNINGS = [
	[file("image.png", pngFile, "palconv"), []],
	[file("anim.gif", Buffer.concat([Buffer.from("GIF89a"), random(762, 24)]), "palconv"), []],
	[file("picture.bmp", bmp, "palconv"), []],
	[file("archive.zip", Buffer.concat([Buffer.from("PK\x03\x04", "latin1"), random(1532, 25)]), "palconv"), []],
	[file("windows.pal", riff, "palconv"), []],
	[file("gimp.gpl", gimp, "palconv"), []],
	[file("odd.raw", random(1000, 26), "palconv"), []],
	[file("empty.raw", Buffer.alloc(0), "palconv"), ["The file is empty."]],
	[file("exact.raw", random(1536, 27), "tesspal"), []],
];

// The notes of f given to its program by hand: what palconv -i finds, as
// the native palconv finds it, where that program would not read it by
// content (tesspal a raw palette, untesspal Tessimar text), and whether
// tesspal then read the first 768 bytes as colours; an empty file; a raw
// file that is not 768 x n bytes
function byHand(f) {
	const r = native(palconv, f.name, f.bytes, ["-i", "--"]);
	const line = (r.status ? r.stderr : r.stdout.toString()).replace(/\n$/, "");
	const agrees = f.program === "tesspal" ? r.status === 0 && line.startsWith("raw, ") :
		f.program !== "untesspal" || r.status !== 0 && line.endsWith(": untesspal reads it");
	const out = [];
	if (f.size === 0)
		out.push("The file is empty.");
	if (!agrees)
		out.push(`palconv ${r.status ? "says: " : "reads it as "}${line}.` +
			(f.program === "tesspal" && good(f) ? " tesspal read its first 768 bytes as colours." : ""));
	if (f.program === "tesspal" && f.size > 768 && f.size % 768)
		out.push(`${f.size.toLocaleString("en")} bytes: tesspal read the first 768.`);
	return out;
}

// 200 files, as a folder of a game's palettes might be, with a few faults,
// 6-bit palettes, and three files whose names clash
let batchFiles = null;
function batch() {
	if (batchFiles)
		return batchFiles;
	const files = [];
	for (let i = 0; i < 200; i++) {
		const name = `pal${String(i).padStart(3, "0")}`;
		if (i % 25 === 3)
			files.push(fileAsync(name + ".raw", random(100, 100 + i), "palconv"));
		else if (i % 25 === 7)
			files.push(fileAsync(name + ".pal", broken, "untesspal"));
		else if (i % 10 === 5)
			files.push(nativeAsync(tesspal, "x.raw", random(768, 300 + i)).then((r) => fileAsync(name + ".pal", r.stdout,
				"untesspal")));
		else if (i % 50 === 9)
			files.push(fileAsync(name + ".raw", random(768, 700 + i, 64), "tesspal"));
		else
			files.push(fileAsync(name + ".raw", random(768, 500 + i), "tesspal"));
	}
	files.push(fileAsync("same.raw", random(768, 1001), "tesspal"), fileAsync("same.raw", random(768, 1002), "tesspal"),
		fileAsync("SAME.raw", random(768, 1003), "tesspal"));
	return batchFiles = Promise.all(files);
}

const stem = (name) => {
	const dot = name.lastIndexOf(".");
	return dot > name.lastIndexOf("/") + 1 ? name.slice(0, dot) : name;
};

// the first download a row must offer for f: its name and bytes
function firstDownload(f, ends) {
	return f.program === "tesspal" ?
		{ name: stem(f.name) + ".pal", data: ends === "crlf" ? crlf(f.want.stdout) : f.want.stdout } :
		{ name: stem(f.name) + ".raw", data: f.want.stdout };
}

// The formats of the details and Download all: the page's table's twin
const FORMATS = [["pal", ".pal", true], ["raw", ".raw"], ["gpl", ".gpl", true], ["act", ".act"], ["hex", ".hex", true],
	["txt", ".txt", true], ["riff", "-riff.pal"], ["png", ".png"], ["aco", ".aco"], ["ase", ".ase"]];
const EVERY = FORMATS.map(([id]) => id);

// What the native palconv -i finds in f, and the colours it counts: { status, line, colours }.
// -i counts the file's own colours, and takes no -q N: of more than N,
// palconv chooses N.
const verdicts = new Map();
function verdict(f, options = []) {
	const q = options.indexOf("-q"), most = q >= 0 ? Number(options[q + 1]) : 0;
	if (q >= 0)
		options = options.filter((_, i) => i !== q && i !== q + 1);
	const key = f.name + "\0" + options.join(" ") + "\0" + most + "\0" + f.bytes.toString("base64");
	if (!verdicts.has(key))
		verdicts.set(key, nativeAsync(palconv, f.name, f.bytes, [...options, "-i", "--"]).then((r) => {
			const line = (r.status ? r.stderr : r.stdout.toString()).replace(/\n$/, "");
			const n = r.status ? 0 : Number(line.match(/([\d,]+) colours?/)[1].replace(/,/g, ""));
			return { status: r.status, line, colours: most && (n > most || / more than /.test(line)) ? most : n };
		}));
	return verdicts.get(key);
}
// a raw palette of fewer than 256 colours padded with black, as tesspal reads it
const padded = (raw) => raw.length >= 768 ? raw : Buffer.concat([raw, Buffer.alloc(768 - raw.length)]);

// Palette k of f (the file's own palette for a file that is no lump) in
// the formats ids, as the native programs write it: [[name, bytes]].  A
// file palconv read: palconv run on the file itself for each format, at
// the palette's own size, its raw palette the row's first download.  A
// raw file given to tesspal: palette k of 768 bytes as NAME-K.raw (NAME.raw
// for a file that is no lump), through palconv -f raw; or, at colours a
// palette other than 256, palconv -f raw -n N -k K on the file.
// untesspal's raw palette, as NAME.raw.  Tessimar text: the native
// tesspal on the raw palette, padded with black to 768 bytes.  A 6-bit
// palette: the same from README's awk's text, read back by the native
// untesspal, named NAME-8bit (NAME-K-8bit), at the palette's colours.
const kept = new Map();
function inFormats(f, ids, ends, k = 0, colours = 256) {
	const key = JSON.stringify([f.name, f.size, f.program, f.options, ids, ends, k, colours]) +
		(f.bytes ? f.bytes.toString("base64") : "");
	if (!kept.has(key))
		kept.set(key, (async () => {
			const lumps = f.program === "tesspal" ? Math.floor(f.size / (3 * colours)) :
				rawColours(f) ? Math.floor(f.size / (3 * rawColours(f))) : 0;
			const base = lumps > 1 ? `${stem(f.name)}-${k}` : stem(f.name);
			const nl = (b) => ends === "crlf" ? crlf(b) : b;
			const of = (name, bytes, options) => async (id) =>
				(await nativeAsync(palconv, name, bytes, [...options, "-t", id, "--"])).stdout;
			let set;
			if (f.program === "palconv")
				set = { raw: k ? await of(f.name, f.bytes, optionsOf(f, k))("raw") : f.want.stdout,
					colours: (await verdict(f, optionsOf(f, k))).colours, palconv: of(f.name, f.bytes, optionsOf(f, k)) };
			else if (colours !== 256) {
				const options = ["-f", "raw", "-n", String(colours), "-k", String(k)];
				set = { raw: await of(f.name, f.bytes, options)("raw"), colours, palconv: of(f.name, f.bytes, options) };
			} else {
				const raw = k ? f.tail : f.program === "tesspal" ? f.bytes.subarray(0, 768) : f.want.stdout;
				set = { raw, colours: 256, palconv: of(base + ".raw", raw, ["-f", "raw"]) };
			}
			const one = ({ raw, text, palconv: write }, name) => Promise.all(FORMATS.filter(([id]) => ids.includes(id))
				.map(async ([id, end, isText]) => {
					const out = id === "raw" ? raw : id === "pal" ? text || (await nativeAsync(tesspal, name + ".raw", padded(raw))).stdout :
						await write(id);
					return [name + end, isText ? nl(out) : out];
				}));
			const want = await one(set, base);
			if (set.raw.subarray(0, 3 * set.colours).every((c) => c <= 63)) {
				const wide = readmeAwk((await nativeAsync(tesspal, base + ".raw", padded(set.raw))).stdout);
				const raw = (await nativeAsync(untesspal, "wide.pal", wide)).stdout.subarray(0, set.raw.length);
				want.push(...await one({ raw, text: wide, palconv: of(base + "-8bit.raw", raw,
					["-f", "raw", ...set.colours !== 256 ? ["-n", String(set.colours)] : []]) }, base + "-8bit"));
			}
			return want;
		})());
	return kept.get(key);
}
// the entries Download all must give for files in the formats ids
async function zipWant(files, ids, ends) {
	const all = (await Promise.all(files.filter(good).map((f) => inFormats(f, ids, ends)))).flat();
	const names = distinct(all.map(([name]) => name));
	return all.map(([, data], i) => [names[i], data.toString("base64")]);
}

// --- what the page shows, read in the page ------------------------------

// READ("rows"): each row of the list, read as the list is scrolled from
// its top to its end: its place, name, program, status, what it says, its
// message and notes, its first download, and whether it has Details; and
// the status line.  READ("details"): the open details, their downloads,
// the text shown, the swatch's value and its picture, the program chosen.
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
		const chosen = panel.querySelector("input[type=radio]:checked");
		const found = Array.from(panel.querySelectorAll("p"), (p) => p.textContent).find((t) => t.startsWith("palconv finds "));
		return { links, text: pre && pre.textContent, sixBit: panel.textContent.includes("looks 6-bit"),
			value: swatch && swatch.getAttribute("aria-valuetext"), role: swatch && swatch.getAttribute("role"),
			max: swatch && swatch.getAttribute("aria-valuemax"), found: found || null,
			lumps: (Array.from(panel.querySelectorAll("p"), (p) => p.textContent).find((t) => t.startsWith("This file holds ")) ||
				"").replace(/ Palette .*/, ""),
			image: img && await b64(img.src), message: (panel.querySelector(".message") || {}).textContent || null,
			program: chosen && chosen.value };
	}
	const list = document.getElementById("results");
	const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
	const seen = new Map();
	const back = scrollY;
	const top = list.getBoundingClientRect().top + scrollY;
	for (let y = top; ; y += Math.max(100, innerHeight - 100)) {
		scrollTo(0, y);
		await frame();
		// a row drawn anew gets its download a moment after its result
		for (let i = 0; i < 400 && Array.from(list.querySelectorAll(":scope > .row[data-status]"))
			.some((r) => !r.hasAttribute("data-done")); i++)
			await new Promise((r) => setTimeout(r, 5));
		for (const row of list.querySelectorAll(":scope > .row")) {
			const at = Number(row.getAttribute("aria-posinset"));
			if (seen.has(at))
				continue;
			const a = row.querySelector(".actions > a[download]");
			const m = row.querySelector(".what > .message");
			const first = row.querySelector(".actions > button.first");
			seen.set(at, { at, size: Number(row.getAttribute("aria-setsize")), name: row.getAttribute("data-path"),
				program: row.getAttribute("data-program"), status: row.getAttribute("data-status"),
				done: row.hasAttribute("data-done"), what: row.querySelector(".what").textContent, message: m && m.textContent,
				title: m && m.getAttribute("title"), first: first && first.textContent,
				href: a && a.href, link: a && { name: a.getAttribute("download") },
				notes: Array.from(row.querySelectorAll(".what > .note"), (n) => n.textContent),
				details: !!row.querySelector("button.more") });
		}
		if (y + innerHeight >= top + list.offsetHeight)
			break;
	}
	scrollTo(0, back);
	await frame();
	const rows = [...seen.values()].sort((a, b) => a.at - b.at);
	for (const r of rows)
		if (r.link)
			r.link.data = await b64(r.href);
	return { rows, status: document.getElementById("status").textContent };
};
const ROWS = "rows", DETAILS = "details";
const row = (i) => `#results > .row[aria-posinset="${i}"]`;

const allDone = (n) => {
	const list = document.getElementById("results");
	return list.getAttribute("data-files") === String(n) && list.getAttribute("data-pending") === "0" &&
		Array.from(list.querySelectorAll(":scope > .row")).every((r) => r.hasAttribute("data-done"));
};
const detailsDone = () => !!document.querySelector("#results .details[data-done]");

async function until(b, fn, arg, what, tries = 1200) {
	for (let i = 0; !(await b.evaluate(fn, arg)); i++) {
		if (i > tries)
			throw new Error(what + " never came");
		await new Promise((r) => setTimeout(r, 25));
	}
}
const settle = (b, n) => until(b, allDone, n, "the rows");

// palette k of the open details' lump, typed into its number field
const typeK = (b, k) => b.evaluate((n) => {
	const input = document.querySelector(".details input[data-key=k]");
	input.value = String(n);
	input.dispatchEvent(new Event("change", { bubbles: true }));
}, k);
async function choose(b, k) {
	await typeK(b, k);
	await until(b, detailsDone, null, "palette k");
}

// Download all's formats, ticked as ids says
const tick = (b, ids) => b.evaluate((want) => {
	for (const box of document.querySelectorAll("#formats input[type=checkbox]"))
		if (box.checked !== want.includes(box.value))
			box.click();
}, ids);

// --- the checks ---------------------------------------------------------

// each row as the native program's: its place, program, status, words,
// message or first download, notes, Details
function judgeRows(label, got, files, ends, notesOf = () => null) {
	check(`${label}: one row for each file, in order, each saying its place`,
		got.length === files.length && got.every((g, i) => g.name === files[i].name && g.at === i + 1 && g.size === files.length),
		JSON.stringify(got.map((g) => [g.at, g.name]).slice(0, 20)));
	const wrong = [];
	files.forEach((f, i) => {
		const g = got[i] || {};
		const problems = [];
		if (g.program !== f.program || Number(g.status) !== f.want.status)
			problems.push(`${g.program} status ${g.status}`);
		else if (f.want.status !== 0) {
			if (g.message !== rowSays(f.want.stderr, f.name) || !g.what.startsWith(`${f.program} could not read it: `))
				problems.push(`says ${JSON.stringify(g.what)}`);
			if (g.title !== f.want.stderr.replace(/\n$/, ""))
				problems.push(`its title ${JSON.stringify(g.title)}`);
			const n = f.want.stderr.match(/: -n \d+ takes the first ([\d,]+)\n$/);
			const first = n ? `Read the first ${n[1]} colours` : null;
			if (g.first !== first)
				problems.push(`offers ${JSON.stringify(g.first)}`);
			if (g.link)
				problems.push("a download");
		} else {
			const want = firstDownload(f, ends);
			if (!g.link || g.link.name !== want.name || !Buffer.from(g.link.data, "base64").equals(want.data))
				problems.push(`download ${g.link && g.link.name}`);
			if (!g.what.startsWith(`Converted by ${f.program}`))
				problems.push(`says ${JSON.stringify(g.what)}`);
		}
		if (!g.details)
			problems.push("no Details");
		const notes = notesOf(f);
		if (notes && JSON.stringify(g.notes) !== JSON.stringify(notes))
			problems.push(`notes ${JSON.stringify(g.notes)}`);
		if (problems.length)
			wrong.push(`${f.name}: ${problems.join(", ")}`);
	});
	check(`${label}: every row as the native program gives it, in words (${files.length} files)`, !wrong.length,
		wrong.slice(0, 10).join("; "));
}

// The details of f, opened, for palette k of a lump (of colours a
// palette): the palette in every format, and a 6-bit palette's scaled
// form in every format, each as the native programs write it; the
// swatch, which is palconv's PNG, a cell an entry of the palette's own;
// the text; for a file palconv read, what palconv -i finds.
// (what palconv -i finds without its advice, "-q N reduces them to N",
// which the page's Colours follows)
async function judgeDetails(label, d, f, ends, k = 0, colours = 256, found = (line) => `palconv finds ${line}.`) {
	check(`${label}: ${f.name}: its details open`, d && !d.message, JSON.stringify(d && d.message));
	if (!d || d.message)
		return;
	const want = await inFormats(f, EVERY, ends, k, colours);
	const raw = want.find(([n]) => n.endsWith(".raw"))[1];
	const v = f.program === "palconv" ? await verdict(f, optionsOf(f, k)) : null;
	const n = v ? v.colours : colours;
	const isSix = raw.subarray(0, 3 * n).every((c) => c <= 63);
	const got = d.links.map((l) => [l.name, Buffer.from(l.data, "base64")]);
	const wrong = want.filter(([n, bytes], i) => !got[i] || got[i][0] !== n || !got[i][1].equals(bytes));
	check(`${label}: ${f.name}: the palette in every format, as tesspal and palconv write it` +
		(isSix ? ", and scaled from 6 bits as README's awk scales it, in every format" : ""),
	got.length === want.length && !wrong.length, JSON.stringify([got.map((g) => g[0]), wrong.map((w) => w[0])]));
	const png = want.find(([n]) => n.endsWith(".png"))[1];
	check(`${label}: ${f.name}: the swatch is palconv's PNG, one slider over its ${n} entries at entry 0`,
		d.role === "slider" && Buffer.from(d.image || "", "base64").equals(png) && d.value === entryText(raw, 0) &&
		d.max === String(n - 1), JSON.stringify([d.role, d.value, d.max]));
	if (v)
		check(`${label}: ${f.name}: its details say what palconv -i finds`,
			d.found === found(v.line.replace(/; -q N reduces them to N$/, "")), d.found);
	const pal = want[0][1];
	check(`${label}: ${f.name}: tesspal's text is shown`, d.text === pal.toString(), (d.text || "").slice(0, 80));
	check(`${label}: ${f.name}: ${isSix ? "said" : "not said"} to look 6-bit`, d.sixBit === isSix);
	check(`${label}: ${f.name}: its details name the program that read it`, d.program === f.program, d.program);
}

// a ZIP's entries against want, and the ZIP unpacked by each tool
function judgeZip(label, bytes, want) {
	const z = zipfile(bytes);
	check(`${label}: a ZIP that Python's zipfile tests clean, each entry made on Unix with mode 0644, ` +
		"its name in UTF-8, flagged so, and in the Unicode path field where not ASCII",
	z.entries && z.bad === null && z.marks, JSON.stringify(z).slice(0, 300));
	const names = (z.entries || []).map(([n]) => n);
	const wrong = want.filter(([n, data], i) => !z.entries || !z.entries[i] || z.entries[i][0] !== n || z.entries[i][1] !== data);
	check(`${label}: every entry as the native programs write it, under its name (${want.length} entries)`,
		z.entries && z.entries.length === want.length && !wrong.length,
		JSON.stringify([names.slice(0, 8), wrong.slice(0, 5).map(([n]) => n)]));
	const sorted = [...want].sort(([a], [b]) => a < b ? -1 : a > b ? 1 : 0);
	for (const [tool, got] of Object.entries(unpacked(bytes))) {
		if (got.missing) {
			skip(`${label}: the ZIP unpacked by ${tool}`, got.missing);
			continue;
		}
		const bad = got.error ? [got.error] : sorted.filter(([n, data], i) => !got[i] || got[i][0] !== n || got[i][1] !== data)
			.map(([n]) => n);
		check(`${label}: the ZIP unpacked by ${tool}: every name exact, every file's bytes`,
			!got.error && got.length === want.length && !bad.length,
			JSON.stringify([bad.slice(0, 5), (got.length ? got : []).slice(0, 5).map(([n]) => n)]));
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

// the files on disk, each in a folder of its own, as the page is to pick them
function onDisk(files) {
	return files.map((f) => {
		if (f.path)
			return f.path;
		const path = join(fresh("upload"), f.name);
		writeFileSync(path, f.bytes);
		return path;
	});
}

// A page in Chromium or Firefox through puppeteer-core, with every request
// seen: what is not the page itself or a data: or blob: address (the
// downloads) is aborted and kept in outside.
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
	if (name === "chromium")
		await browser.defaultBrowserContext().overridePermissions("file://", ["clipboard-read", "clipboard-write",
			"clipboard-sanitized-write"]);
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
				if (pages.has(u) || /^(data|blob):/.test(u))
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
			await b.load(url, width);
			await b.tab.waitForSelector("html[data-ready]");
		},
		// the page at address at, not waiting for its programs
		async load(at, width = 1000) {
			await b.tab.setViewport({ width, height: 900 });
			await b.tab.goto(at);
		},
		async reload() {
			await b.tab.reload();
			await b.tab.waitForSelector("html[data-ready]");
		},
		evaluate: (fn, ...a) => b.tab.evaluate(fn, ...a),
		inject: (script) => b.tab.evaluate(script),
		put: async (files) => (await b.tab.$("#files")).uploadFile(...onDisk(files)),
		// a folder through the folder input: Chromium's driver takes one;
		// Firefox's refuses a folder ("Is directory")
		putFolder: name === "chromium" ? async (dir) => (await b.tab.$("#folder")).uploadFile(dir) : null,
		// a real drag of files and folders from disk onto the page, over
		// point x, y; the page's state between the drag's steps read by look()
		drag: name === "chromium" ? async (paths, look) => {
			const cdp = await b.tab.createCDPSession();
			const data = { items: [], files: paths, dragOperationsMask: 1 };
			const seen = [];
			for (const type of ["dragEnter", "dragOver", "drop"]) {
				await cdp.send("Input.dispatchDragEvent", { type, x: 200, y: 200, data });
				if (type === "dragOver")
					seen.push(await b.evaluate(look));
			}
			await cdp.detach();
			return seen;
		} : null,
		click: (selector) => b.tab.click(selector),
		type: (selector, text) => b.tab.type(selector, text),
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
	const { driver, id, call, script } = await webdriver([executables.webkit[0]], miniBrowser);
	const find = async (selector) => Object.values(await call("POST", `/session/${id}/element`,
		{ using: "css selector", value: selector }))[0];
	const KEYS = { Tab: "\uE004", ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
		Home: "\uE011", End: "\uE010", PageUp: "\uE00E", PageDown: "\uE00F", Enter: "\uE007", c: "c" };
	const ready = async () => {
		for (let i = 0; !(await script(() => document.documentElement.hasAttribute("data-ready"), [])); i++) {
			if (i > 100)
				throw new Error("the page never became ready");
			await new Promise((r) => setTimeout(r, 50));
		}
	};
	return {
		name: "webkit", outside: null, errors: [], putFolder: null, drag: null,
		async open() {
			await call("POST", `/session/${id}/url`, { url });
			await ready();
		},
		load: (at) => call("POST", `/session/${id}/url`, { url: at }),
		async reload() {
			await call("POST", `/session/${id}/refresh`, {});
			await ready();
		},
		evaluate: (fn, ...a) => script(fn, a),
		inject: (code) => call("POST", `/session/${id}/execute/sync`, { script: code, args: [] }),
		// the paths typed into the file input, as WebDriver picks files; it
		// adds them to those the input holds, where a user's pick replaces
		// them, so the input is emptied first, as Choose files empties it
		put: async (files) => {
			await script(() => {
				document.getElementById("files").value = "";
			}, []);
			return call("POST", `/session/${id}/element/${await find("#files")}/value`, { text: onDisk(files).join("\n") });
		},
		// WebDriver clicks only what it sees: the element is brought into
		// view first (now and then it still finds the element not
		// interactable, as if the frame had not come: then it waits and
		// tries again)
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
		type: async (selector, text) => call("POST", `/session/${id}/element/${await find(selector)}/value`, { text }),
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
const gimp16Of = (raw) => Buffer.from("GIMP Palette\r\nName: Sixteen\r\n#\r\n" + Array.from({ length: 16 }, (_, i) =>
	`${String(raw[3 * i]).padStart(3)} ${String(raw[3 * i + 1]).padStart(3)} ` +
	`${String(raw[3 * i + 2]).padStart(3)}\tUntitled\r\n`).join(""));
const gimp16 = gimp16Of(palette);
// palconv's seed files, which its own tests made from the formats'
// documentation
const seed = (name) => readFileSync(join(source, "tests", "fuzz", "palconv", name));
// a 16-colour hex list, as Lospec gives one, in capitals, with a # before each
const hex16 = Buffer.from(Array.from({ length: 16 }, (_, i) => "#" + random(3, 80 + i).toString("hex").toUpperCase() + "\n").join(""));
// the start of a TIFF and a ZIP of one stored file, which hold no palette
// palconv reads; and the start of a JPEG (JFIF), which no browser decodes
const tiff = Buffer.concat([Buffer.from("II*\0\x08\0\0\0", "latin1"), random(600, 84)]);
const jpeg = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16]), Buffer.from("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", "latin1"),
	random(600, 81)]);
const zipOfOne = (() => {
	const name = Buffer.from("title.gpl"), data = gimp16Of(random(48, 82));
	const local = Buffer.alloc(30);
	local.writeUInt32LE(0x04034b50, 0);
	local.writeUInt16LE(10, 4);
	local.writeUInt32LE(data.length, 18);
	local.writeUInt32LE(data.length, 22);
	local.writeUInt16LE(name.length, 26);
	return Buffer.concat([local, name, data]);
})();
// a lump of 20 palettes of 16 colours, 48 bytes each, and 8 bytes more:
// not 768 x n bytes
const lump48 = random(48 * 20 + 8, 83);
const CASES = [
	["raw to text", [file("sample.raw", sample, "tesspal")], { open: 0 }],
	// each kind palconv reads, by content, at its own size, with alpha and
	// names: every format of each in its details, and in Download all
	["palconv's kinds, by content, each at its own size", [file("sixteen.aco", seed("sixteen.aco"), "palconv"),
		file("sixteen.ase", seed("sixteen.ase"), "palconv"), file("aseprite.gpl", seed("aseprite.gpl"), "palconv"),
		file("lospec.hex", hex16, "palconv"), file("sixteen.gif", seed("sixteen.gif"), "palconv"),
		file("sixteen.bmp", seed("sixteen.bmp"), "palconv"), file("order.pcx", seed("order.pcx"), "palconv"),
		file("rgb.png", seed("rgb.png"), "palconv")], { open: [0, 1, 2, 3, 4, 5, 6, 7], zip: EVERY }],
	["files palconv refuses, by content, with its verdict", [file("scan.tif", tiff, "palconv"),
		file("palettes.zip", zipOfOne, "palconv"), file("notes.txt", notes, "palconv"),
		file("short.raw", sample.subarray(0, 100), "palconv"), file("lump48.raw", lump48, "palconv")]],
	// a file that is not 768 x n bytes is no raw palette by its content;
	// given to tesspal by hand, its details read it as palettes of fewer
	// colours
	["a lump of 48-byte palettes, 16 colours each", [file("lump48.raw", lump48, "tesspal")],
		{ program: "tesspal", open: 0, colours: 16, palette: 3 }],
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
	["an indexed PNG of a 6-bit palette, to every format", [file("image.png", written("png", sixBit), "palconv")],
		{ open: 0 }],
	["a PNG chosen as raw by hand", [file("image.png", written("png"), "tesspal")], { program: "tesspal" }],
	["text to raw", [file("title.pal", text, "untesspal")], { open: 0 }],
	["text with CR LF and a byte order mark to raw",
		[file("notepad.pal", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), crlf(text)]), "untesspal")]],
	["faults: untesspal's messages and status", [file("bad.pal", broken, "untesspal"),
		file("count.pal", Buffer.from(text.toString().replace("\n256\n", "\n255\n")), "untesspal")]],
	// tesspal's fault and untesspal's on what is not text, where palconv
	// says what the file is
	// palconv by hand asks -i of the file in its details, by content its
	// answer comes with the row
	["a GIMP palette given to palconv by hand, its details", [file("sixteen.gpl", gimp16, "palconv")],
		{ program: "palconv", open: 0 }],
	["a short file given to tesspal by hand", [file("short.raw", sample.subarray(0, 100), "tesspal")], { program: "tesspal" }],
	["a text of no format given to untesspal by hand", [file("notes.txt", notes, "untesspal")], { program: "untesspal" }],
	// names that a program could take for options: palconv gets "--"
	// before the name, tesspal and untesspal the name alone
	["names that look like options", [file("-h", written("gpl"), "palconv"), file("--", sample, "tesspal"),
		file("-t", text, "untesspal"), file("-dark.gpl", gimp16, "palconv")], { open: 3 }],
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
		(f) => options.notes ? options.notes[files.indexOf(f)] : options.program ? byHand(f) : null);
	if (options.zip) {
		await keepZip(b);
		await tick(b, options.zip);
		await b.click("#zip");
		judgeZip(`${label}: Download all in ${options.zip.join(", ")}`, await zipped(b), await zipWant(files, options.zip, ends));
		await tick(b, ["pal", "raw"]);
	}
	for (const at of [options.open ?? []].flat()) {
		const f = files[at];
		await b.click(`${row(at + 1)} .more`);
		await until(b, detailsDone, null, "the details");
		const colours = options.colours || 256;
		if (colours !== 256)
			await chooseColours(b, colours);
		const k = options.palette || 0;
		if (k)
			await choose(b, k);
		const d = await b.evaluate(READ, DETAILS);
		await judgeDetails(label, d, k && colours === 256 ? { ...f, tail: f.bytes.subarray(768 * k, 768 * k + 768) } : f,
			ends, k, colours);
		const want = await inFormats(f, EVERY, ends, k, colours);
		const raw = want.find(([n]) => n.endsWith(".raw"))[1];
		const n = f.program === "palconv" ? (await verdict(f)).colours : colours;
		if (n < 256)
			await swatchKeys(b, `${label}: ${f.name}`, raw, n);
		if (colours !== 256)
			await coloursField(b, label, f, d, colours);
	}
}

// The swatch of a palette of n entries by keyboard: the cursor over its n
// entries alone (the arrows, Home, End), its value and the text beside
// it the entry under it; and the mouse over its last cell of the first line
async function swatchKeys(b, label, raw, n) {
	// focused where it stands: WebKit centres a tall swatch it focuses,
	// under the mouse WebDriver left on Details, and a moment later shows
	// the entry there as if the mouse had moved
	await b.evaluate(() => document.querySelector(".details .swatch").focus({ preventScroll: true }));
	const seen = [];
	const keys = [["ArrowRight"], ["End"], ["ArrowRight"], ["ArrowDown"], ["Home"], ["ArrowUp"], ["ArrowLeft"], ["ArrowDown"]];
	for (const k of keys) {
		await b.keys(k);
		seen.push(await b.evaluate(() => [document.activeElement.getAttribute("aria-valuetext"),
			document.querySelector(".details .cell").textContent]));
	}
	const at = [Math.min(1, n - 1), n - 1, n - 1, n - 1, 0, 0, 0, n > 16 ? 16 : 0];
	check(`${label}: keyboard: the swatch's cursor over its ${n} entries: right to ${at[0]}, End to ${n - 1}, and no further ` +
		`by right or down; Home to 0, no further by up or left; down to ${at[7]}`,
	JSON.stringify(seen) === JSON.stringify(at.map((i) => [entryText(raw, i), "Entry " + entryText(raw, i)])), JSON.stringify(seen));
	if (!b.tab)
		return;
	const across = Math.min(n, 16), lines = Math.ceil(n / 16);
	const r = await b.evaluate(() => {
		const img = document.querySelector(".details .swatch img");
		// the swatch's first line, in view
		const top = img.getBoundingClientRect().top;
		if (top < 0 || top > innerHeight - 40)
			img.scrollIntoView({ block: "start" });
		const box = img.getBoundingClientRect();
		return [box.left, box.top, box.width, box.height];
	});
	await b.tab.mouse.move(r[0] + (across - 0.5) * r[2] / across, r[1] + 0.5 * r[3] / lines);
	const hovered = await b.evaluate(() => document.querySelector(".details .cell").textContent);
	check(`${label}: the mouse over the swatch's cell ${across - 1}, the last of its first line, shows that entry`,
		hovered === "Entry " + entryText(raw, across - 1), hovered);
	await b.tab.mouse.move(0, 0);
}

// The colours a palette of the open details' raw file, typed into its
// number field, and what it says of numbers it will not take: the lump's
// palettes said, and palette k kept, meanwhile
const typeColours = (b, n) => b.evaluate((want) => {
	const input = document.querySelector(".details input[data-key=colours]");
	input.value = String(want);
	input.dispatchEvent(new Event("change", { bubbles: true }));
}, n);
async function chooseColours(b, n) {
	await typeColours(b, n);
	await until(b, detailsDone, null, "the palette's colours");
}
async function coloursField(b, label, f, d, colours) {
	const n = Math.floor(f.size / (3 * colours));
	const says = `This file holds ${n} palettes of ${3 * colours} bytes, ${colours} colours each.`;
	check(`${label}: ${f.name}: at ${colours} colours a palette, the details say "${says}"`, d.lumps === says, d.lumps);
	for (const [typed, said] of [[0, "A palette cannot hold 0 colours: type 1 to 256."],
		[257, "A palette cannot hold 257 colours: type 1 to 256."],
		[2.5, "2.5 is not a number of colours: they are whole numbers, 1 to 256."]]) {
		await typeColours(b, typed);
		await new Promise((r) => setTimeout(r, 100));
		const shown = await b.evaluate(() => {
			const input = document.querySelector(".details input[data-key=colours]");
			return [document.getElementById(input.getAttribute("aria-describedby")).textContent, input.getAttribute("aria-invalid")];
		});
		const still = await b.evaluate(READ, DETAILS);
		check(`${label}: ${typed} colours a palette: "${said}", and the palette shown stays`,
			JSON.stringify(shown) === JSON.stringify([said, "true"]) && JSON.stringify(still.links) === JSON.stringify(d.links),
			JSON.stringify(shown));
	}
}

// the ZIP's blob, kept as the page makes its address
const keepZip = (b) => b.evaluate(() => {
	window.zipped = null;
	if (window.keeping)
		return;
	window.keeping = true;
	const make = URL.createObjectURL;
	URL.createObjectURL = (blob) => {
		window.zipped = blob;
		return make.call(URL, blob);
	};
});
async function zipped(b) {
	await until(b, () => !!window.zipped, null, "the ZIP");
	return Buffer.from(await b.evaluate(async () => {
		const bytes = new Uint8Array(await window.zipped.arrayBuffer());
		let s = "";
		for (let i = 0; i < bytes.length; i += 8192)
			s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
		return btoa(s);
	}), "base64");
}

// A GIMP palette of 1,000 colours, which raw, act and Tessimar text cannot
// hold, beside a raw palette: its row's download palconv's hex list, its
// details every other format as the native palconv writes it, its swatch
// palconv's PNG with a cursor over its 1,000 entries and its GIMP text
// shown; Download all in the four formats of both leaves those three out
// for it, and says so once.
async function largeCase(b) {
	const label = `${b.name}: a palette of 1,000 colours`;
	const rgb = random(3000, 31);
	const names = Array.from({ length: 1000 }, (_, i) => i % 7 ? `Colour ${i} ñ` : "");
	const gpl = Buffer.from("GIMP Palette\nName: Thousand\n#\n" + names.map((n, i) =>
		`${rgb[3 * i]} ${rgb[3 * i + 1]} ${rgb[3 * i + 2]} ${n}\n`).join(""));
	const big = { name: "thousand.gpl", bytes: gpl, program: "palconv", size: gpl.length };
	const small = file("sample.raw", sample, "tesspal");
	const of = (id) => native(palconv, big.name, gpl, ["-t", id, "--"]).stdout;
	check(`${label}: the native palconv refuses it as raw`, native(palconv, big.name, gpl, RAW).stderr ===
		"thousand.gpl: 1,000 colours: raw holds 256; -n 256 takes the first 256, -q 256 reduces them to 256\n");
	await b.open();
	const ends = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	await keepZip(b);
	await b.put([big, small]);
	await settle(b, 2);
	const rows = (await b.evaluate(READ, ROWS)).rows;
	const r = rows[0] || {};
	check(`${label}: its row converted by palconv, its download the hex list`, r.program === "palconv" &&
		r.status === "0" && r.what.startsWith("Converted by palconv") && r.link && r.link.name === "thousand.hex" &&
		Buffer.from(r.link.data, "base64").equals(of("hex")), JSON.stringify([r.program, r.status, r.what, r.link && r.link.name]));
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	const d = await b.evaluate(READ, DETAILS);
	const want = [["gpl", ".gpl"], ["hex", ".hex"], ["txt", ".txt"], ["riff", "-riff.pal"], ["png", ".png"], ["aco", ".aco"],
		["ase", ".ase"]].map(([id, end]) => ["thousand" + end, ["gpl", "hex", "txt"].includes(id) && ends === "crlf" ?
		crlf(of(id)) : of(id)]);
	const got = d ? d.links.map((l) => [l.name, Buffer.from(l.data, "base64")]) : [];
	check(`${label}: its details in every format that holds it, as palconv writes it, and not raw, act or Tessimar text`,
		got.length === want.length && want.every(([n, bytes], i) => got[i][0] === n && got[i][1].equals(bytes)),
		JSON.stringify(got.map(([n]) => n)));
	check(`${label}: its details say what palconv -i finds`, d && d.found === "palconv finds gpl, 1,000 colours, names.",
		d && d.found);
	check(`${label}: its swatch is palconv's PNG, one image, a slider over its 1,000 entries at entry 0`, d &&
		d.role === "slider" && Buffer.from(d.image || "", "base64").equals(of("png")) && d.max === "999" &&
		d.value === entryText(rgb, 0), JSON.stringify(d && [d.role, d.max, d.value]));
	check(`${label}: its GIMP palette is the text shown`, d && d.text === of("gpl").toString(), d && (d.text || "").slice(0, 80));
	await swatchKeys(b, label, rgb, 1000);
	await tick(b, ["pal", "raw", "gpl", "act"]);
	await b.click("#zip");
	const zip = zipfile(await zipped(b));
	const zwant = [["thousand.gpl", (ends === "crlf" ? crlf(of("gpl")) : of("gpl")).toString("base64")],
		...(await zipWant([small], ["pal", "raw", "gpl", "act"], ends))];
	check(`${label}: Download all holds it in gpl alone, the raw palette in all four`,
		JSON.stringify(zip.entries) === JSON.stringify(zwant), JSON.stringify((zip.entries || []).map(([n]) => n)));
	const said = await b.evaluate(() => document.getElementById("status").textContent);
	check(`${label}: Download all says once that it left out the formats that hold 256`, said.endsWith(
		"; 1 palette of more than 256 colours without Tessimar palette text, raw palette, Photoshop colour table, which hold 256.") &&
		said.split("more than 256").length === 2, said);
	await tick(b, ["pal", "raw"]);
}

// the cases that no single-file case covers: a batch of 203 with faults
// and clashing names, its status, Download all in two formats, the line
// ends, the keyboard in the list, the filter box, the failures alone,
// Clear; the warnings; one file's program; the sparse lump and its palette
// number; the swatch by keyboard and the clipboard; a reload; axe-core in
// both colour schemes
async function batchCases(b) {
	const label = `${b.name}: a batch`;
	const files = await batch();
	await b.open();
	const ends = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	check(`${label}: the page says it is ready`, (await b.evaluate(() => document.getElementById("status").textContent)) ===
		"Ready: choose or drop palette files, or a folder.");
	await keepZip(b);
	await b.put(files.slice(0, 150));
	await b.put(files.slice(150));
	await settle(b, files.length);
	const got = await b.evaluate(READ, ROWS);
	judgeRows(label, got.rows, files, ends);
	const bad = files.filter((f) => !good(f)).length;
	const want = `${files.length} files: ${files.length - bad} converted, ${bad} failed`;
	check(`${label}: the status line says "${want}", its progress bar gone`, got.status === want &&
		await b.evaluate(() => document.getElementById("progress").hidden), got.status);

	// Download all in two formats, each entry against the native palconv
	await tick(b, ["gpl", "png"]);
	await b.click("#zip");
	const zip = await zipped(b);
	judgeZip(`${label}: Download all in gpl and png`, zip, await zipWant(files, ["gpl", "png"], ends));
	check(`${label}: Download all's ZIP names clashing files "same (1).gpl" and on`,
		zipfile(zip).entries.some(([n]) => n === "SAME (2).gpl"), JSON.stringify(zipfile(zip).entries.map(([n]) => n)
			.filter((n) => /same/i.test(n))));
	const said = await b.evaluate(() => document.getElementById("status").textContent);
	check(`${label}: the status line says what Download all saved`,
		said.startsWith(`${want}. Download all saved palettes.zip: ${(await zipWant(files, ["gpl", "png"], ends)).length} files,`),
		said);
	if (b.name === "chromium") {
		const saved = fresh("downloads");
		const cdp = await b.tab.createCDPSession();
		await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: saved });
		await tick(b, ["pal", "raw"]);
		await keepZip(b);
		await b.click("#zip");
		const path = join(saved, "palettes.zip");
		for (let i = 0; i < 400 && !existsSync(path); i++)
			await new Promise((r) => setTimeout(r, 25));
		const disk = existsSync(path) ? zipfile(readFileSync(path)) : {};
		check(`${label}: Download all saves palettes.zip, in the formats chosen again`,
			JSON.stringify(disk.entries) === JSON.stringify(await zipWant(files, ["pal", "raw"], ends)), readdirSync(saved).join(" "));
		// a row's first download, saved with a click
		await b.click(`${row(1)} a[download]`);
		const one = join(saved, "pal000.pal");
		for (let i = 0; i < 200 && !existsSync(one); i++)
			await new Promise((r) => setTimeout(r, 25));
		check(`${label}: a click on a row's download saves pal000.pal, the program's output`,
			existsSync(one) && readFileSync(one).equals(firstDownload(files[0], ends).data), readdirSync(saved).join(" "));
	}

	// the line ends: every text download changes, and nothing else
	const other = ends === "lf" ? "crlf" : "lf";
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	await b.evaluate(() => {
		for (const name of document.querySelectorAll("#results > .row > .name"))
			name.setAttribute("data-kept", "");
	});
	await b.click(`input[name=ends][value=${other}]`);
	await until(b, detailsDone, null, "the details");
	check(`${label}: the switch rebuilt no row`, await b.evaluate(() =>
		Array.from(document.querySelectorAll("#results > .row > .name")).every((n) => n.hasAttribute("data-kept"))));
	await new Promise((r) => setTimeout(r, 200));
	judgeRows(`${label}, line ends switched to ${other}`, (await b.evaluate(READ, ROWS)).rows, files, other);
	await judgeDetails(`${label}, line ends switched`, await b.evaluate(READ, DETAILS), files[0], other);
	await b.click(`input[name=ends][value=${ends}]`);
	await b.click(`${row(1)} .more`);

	// the keyboard in the list: one row to the next, a screenful on (the
	// rows that fit in the window, less one), the last, the first; Tab
	// from a row to its download
	await b.evaluate((s) => document.querySelector(s).focus(), row(1));
	const screen = await b.evaluate((s) => Math.floor(innerHeight / document.querySelector(s).getBoundingClientRect().height) - 1,
		row(1));
	const places = [];
	for (const keys of [["ArrowDown"], ["PageDown"], ["End"], ["ArrowUp"], ["PageUp"], ["Home"], ["ArrowUp"], ["PageUp"],
		["End"], ["PageDown"], ["Home"]]) {
		await b.keys(keys);
		places.push(await b.evaluate(() => document.activeElement.getAttribute("aria-posinset")));
	}
	const n = files.length;
	check(`${label}: keyboard: arrows move to the next and previous row, Page Down and Page Up a screenful ` +
		`(${screen} rows), End to the last, Home to the first, and no further`, screen >= 5 &&
		JSON.stringify(places) === JSON.stringify([2, 2 + screen, n, n - 1, n - 1 - screen, 1, 1, 1, n, n, 1].map(String)),
	JSON.stringify([screen, places]));
	await b.keys(["ArrowDown", "Tab"]);
	const tabbed = await b.evaluate(() => [document.activeElement.getAttribute("download"),
		document.activeElement.closest(".row") && document.activeElement.closest(".row").getAttribute("aria-posinset")]);
	check(`${label}: keyboard: Tab goes from a row to its download`, JSON.stringify(tabbed) ===
		JSON.stringify([firstDownload(files[1], ends).name, "2"]), JSON.stringify(tabbed));

	// the filter box finds files by name, and the rows say their places among those found
	await b.type("#filter", "PAL01");
	const found = (await b.evaluate(READ, ROWS)).rows;
	judgeRows(`${label}, filtered by "PAL01"`, found, files.filter((f) => f.name.toLowerCase().includes("pal01")), ends);
	await b.evaluate(() => {
		const box = document.getElementById("filter");
		box.value = "";
		box.dispatchEvent(new Event("input", { bubbles: true }));
	});

	// the failures alone, then every row again
	await b.click("#failures");
	const only = (await b.evaluate(READ, ROWS)).rows;
	judgeRows(`${label}: Show only failures`, only, files.filter((f) => !good(f)), ends);
	await b.click("#failures");
	check(`${label}: every row again after Show only failures`,
		(await b.evaluate(READ, ROWS)).rows.length === files.length);
	// Clear, with the focus on it: it turns itself off, and the focus goes
	// to Choose files, not the page's body; the status line, a live
	// region, says so.  (Enter on it is not sent: once Firefox has saved a
	// download, its keys go to the browser's own downloads panel.)
	await b.evaluate(() => document.getElementById("clear").focus());
	const before = await b.evaluate(() => document.activeElement.id);
	await b.click("#clear");
	try {
		await until(b, () => !document.querySelector("#results > .row"), null, "the list cleared", 200);
	} catch {
		// said below
	}
	const cleared = await b.evaluate(() => [document.querySelectorAll("#results > .row").length,
		document.getElementById("status").textContent, document.activeElement.id,
		document.getElementById("status").getAttribute("aria-live")]);
	check(`${label}: Clear empties the list, says so, and gives the focus to Choose files`,
		JSON.stringify(cleared) === JSON.stringify([0, `Ready: choose or drop palette files, or a folder. Cleared ${n} files ` +
			"from the list.", "pick-files", "polite"]), JSON.stringify([before, cleared]));

	// the warnings, beside a download that is still the program's own:
	// files that are plainly not raw palettes, by content, then the same
	// given to tesspal by hand, and some to untesspal, where each row says
	// what palconv finds
	const warned = WARNINGS.map(([f]) => f);
	const notesOf = new Map(WARNINGS);
	await b.put(warned);
	await settle(b, warned.length);
	judgeRows(`${b.name}: files that are plainly not raw palettes`, (await b.evaluate(READ, ROWS)).rows, warned, ends,
		(f) => notesOf.get(f));
	for (const program of ["tesspal", "untesspal"]) {
		await b.click("#clear");
		await b.click(`input[name=program][value=${program}]`);
		const given = [...WARNINGS.map(([f]) => f), file("sample.raw", sample, "tesspal"), file("title.pal", text, "untesspal"),
			file("sixteen.aco", seed("sixteen.aco"), "palconv")].map((f) => file(f.name, f.bytes, program));
		await b.put(given);
		await settle(b, given.length);
		judgeRows(`${b.name}: the same and others given to ${program} by hand, with what palconv finds`,
			(await b.evaluate(READ, ROWS)).rows, given, ends, byHand);
	}
	await b.click("#clear");
	await b.click("input[name=program][value=auto]");

	// one file's program, changed in its details to each of the three: a
	// printable raw palette is a text of no format to palconv by content,
	// and fails; the focus stays on its row, and no other row is run again
	await b.click("#clear");
	const one = [file("printable.raw", printable, "palconv"), file("sample.raw", sample, "tesspal")];
	await b.put(one);
	await settle(b, 2);
	judgeRows(`${b.name}: a printable raw palette, by content`, (await b.evaluate(READ, ROWS)).rows, one, ends);
	await b.evaluate(() => document.querySelector("#results > .row[aria-posinset='2'] > .name").setAttribute("data-kept", ""));
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	for (const program of ["tesspal", "palconv", "untesspal"]) {
		await b.click(`${row(1)} .details input[value=${program}]`);
		await settle(b, 2);
		await until(b, detailsDone, null, "the details");
		const again = [file("printable.raw", printable, program), one[1]];
		judgeRows(`${b.name}: the same file, run again with ${program}`, (await b.evaluate(READ, ROWS)).rows, again, ends,
			(f) => f === again[0] ? byHand(f) : null);
		const d = await b.evaluate(READ, DETAILS);
		check(`${b.name}: its details show ${program}'s result, and the focus stays on its row`, d.program === program &&
			await b.evaluate((s) => !!document.activeElement.closest(s), row(1)), JSON.stringify(d.program));
	}
	check(`${b.name}: only that row was run again`,
		await b.evaluate(() => document.querySelector("#results > .row[aria-posinset='2'] > .name").hasAttribute("data-kept")));
	check(`${b.name}: a file added now still goes by content`, await b.evaluate(() =>
		document.querySelector("input[name=program]:checked").value === "auto"));

	// the sparse lump of 1.5 GB: its row, palette k near its end, and
	// palette numbers out of range, which it says and does not show
	await b.click("#clear");
	const huge = sparse();
	await b.put([huge]);
	await settle(b, 1);
	judgeRows(`${b.name}: a 1.5 GB lump`, (await b.evaluate(READ, ROWS)).rows, [huge], ends);
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	const count = await b.evaluate(() => [document.querySelector(".details input[data-key=k]").max,
		document.querySelector(".details").textContent.includes("2,048,000 palettes")]);
	check(`${b.name}: a 1.5 GB lump holds 2,048,000 palettes, and says so`, count[0] === "2047999" && count[1],
		JSON.stringify(count));
	await choose(b, nearEnd);
	const d = await b.evaluate(READ, DETAILS);
	await judgeDetails(`${b.name}: the 1.5 GB lump`, d, { ...huge, tail: sparseTail }, ends, nearEnd);
	for (const [typed, says] of [[2048000, "There is no palette 2048000: this file holds palettes 0 to 2,047,999."],
		[-1, "There is no palette -1: this file holds palettes 0 to 2,047,999."],
		[1.5, "1.5 is not a palette number: they are whole numbers, 0 to 2,047,999."]]) {
		await typeK(b, typed);
		await new Promise((r) => setTimeout(r, 100));
		const shown = await b.evaluate(() => {
			const input = document.querySelector(".details input[data-key=k]");
			return [document.getElementById(input.getAttribute("aria-describedby")).textContent,
				input.getAttribute("aria-invalid")];
		});
		const still = await b.evaluate(READ, DETAILS);
		check(`${b.name}: palette ${typed}: "${says}", and palette ${nearEnd} stays shown`,
			JSON.stringify(shown) === JSON.stringify([says, "true"]) &&
			JSON.stringify(still.links) === JSON.stringify(d.links), JSON.stringify(shown));
	}

	// the swatch by keyboard: one stop, whose arrows, Home and End move its
	// cursor; its value is the entry, shown beside it too; C copies it
	await b.click("#clear");
	await b.put([file("sample.raw", sample, "tesspal")]);
	await settle(b, 1);
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	await b.evaluate(() => document.querySelector(".details .downloads li:last-child a").focus());
	const stops = [];
	for (let i = 0; i < 4; i++) {
		await b.keys(["Tab"]);
		stops.push(await b.evaluate(() => document.activeElement.className || document.activeElement.tagName));
	}
	check(`${b.name}: keyboard: the swatch is one stop of Tab`, stops.filter((s) => s === "swatch").length === 1,
		JSON.stringify(stops));
	await b.evaluate(() => document.querySelector(".swatch").focus());
	const value = () => [document.activeElement.getAttribute("aria-valuetext"), document.querySelector(".cell").textContent];
	const seen = [];
	for (const keys of [["ArrowRight"], ["ArrowDown"], ["ArrowLeft", "ArrowUp"], ["ArrowLeft"], ["End"], ["ArrowDown"],
		["Home"], ["ArrowRight"]]) {
		await b.keys(keys);
		seen.push(await b.evaluate(value));
	}
	const e = (i) => entryText(sample, i);
	check(`${b.name}: keyboard: the arrows move to 1, 17, 0, stay at 0; End to 255, stays; Home to 0; on to 1`,
		JSON.stringify(seen) === JSON.stringify([1, 17, 0, 0, 255, 255, 0, 1].map((i) => [e(i), "Entry " + e(i)])),
		JSON.stringify(seen));
	// a mousemove where the mouse has not moved on the screen is the page
	// moving under it (WebKit sends one when it scrolls): the keyboard's
	// entry stays shown until the mouse itself moves
	const over = (i, screenX) => {
		const img = document.querySelector(".swatch img"), r = img.getBoundingClientRect();
		img.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, screenX, screenY: 7,
			clientX: r.left + (i % 16 + 0.5) * r.width / 16, clientY: r.top + (Math.floor(i / 16) + 0.5) * r.height / 16 }));
		return document.querySelector(".cell").textContent;
	};
	const hover = [await b.evaluate(over, 34, 100)];
	await b.keys(["ArrowRight", "ArrowLeft"]);
	hover.push(await b.evaluate(value), await b.evaluate(over, 50, 100), await b.evaluate(over, 50, 130));
	check(`${b.name}: keyboard: a mouse resting over the swatch while the page moves leaves the keyboard's entry shown`,
		JSON.stringify(hover) === JSON.stringify(["Entry " + e(34), [e(1), "Entry " + e(1)], "Entry " + e(1),
			"Entry " + e(50)]), JSON.stringify(hover));
	const entry1 = `#${sample.subarray(3, 6).toString("hex")}`;
	await b.keys(["c"]);
	await copied(b, entry1, "C on the swatch", entry1);
	await b.click(".details [data-key=copy-hex]");
	await copied(b, native(palconv, "sample.raw", sample, ["-f", "raw", "-t", "hex", "--"]).stdout.toString()
		.replace(/\n/g, ends === "crlf" ? "\r\n" : "\n"), "Copy hex list", "the hex list");

	if (b.tab) {
		// the mouse over a cell shows its entry
		const r = await b.evaluate(() => {
			const box = document.querySelector(".swatch img").getBoundingClientRect();
			return [box.left, box.top, box.width, box.height];
		});
		await b.tab.mouse.move(r[0] + (34 % 16 + 0.5) * r[2] / 16, r[1] + (Math.floor(34 / 16) + 0.5) * r[3] / 16);
		const hovered = await b.evaluate(() => document.querySelector(".cell").textContent);
		check(`${b.name}: the mouse: an entry shows on hover`, hovered === "Entry " + e(34), hovered);
		// a browser that refuses the clipboard: the page says so
		await b.evaluate(() => {
			navigator.clipboard.writeText = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
		});
		await b.click(".details [data-key=copy-entry]");
		const refused = await b.evaluate(() => document.querySelector(".details .said").textContent);
		check(`${b.name}: a clipboard the browser refuses: the page says so`, refused ===
			`The browser did not let the page copy #${sample.subarray(3, 6).toString("hex")} (Write permission denied.): ` +
			"select it and copy it by hand.", refused);
	}

	// a reload: the form comes back as a new page's, but Download all's
	// formats, which are kept for the session
	await b.click("#failures");
	await b.click("input[name=program][value=untesspal]");
	await b.type("#filter", "sam");
	await tick(b, ["gpl", "hex"]);
	await b.reload();
	const form = await b.evaluate(() => [document.getElementById("failures").checked,
		document.querySelector("input[name=program]:checked").value, document.getElementById("filter").value,
		Array.from(document.querySelectorAll("#formats input:checked"), (i) => i.value).join(" "),
		document.querySelectorAll("#results > .row").length]);
	check(`${b.name}: after a reload the form is a new page's, Download all's formats kept`,
		JSON.stringify(form) === JSON.stringify([false, "auto", "", "gpl hex", 0]), JSON.stringify(form));

	// axe-core's WCAG 2.1 A and AA rules, with rows, a failure, a warning
	// and details open, in both colour schemes
	await b.put([file("sample.raw", sample, "tesspal"), file("bad.pal", broken, "untesspal"),
		file("odd.raw", random(1000, 26), "palconv"), file("lump.raw", lump, "tesspal")]);
	await settle(b, 4);
	await b.click(`${row(4)} .more`);
	await until(b, detailsDone, null, "the details");
	await typeK(b, 7);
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

// what the page says it copied (named), and the clipboard's text, want,
// where the browser lets the test read it
async function copied(b, want, what, named) {
	await until(b, () => !!document.querySelector(".details .said").textContent, null, "the copy");
	const said = await b.evaluate(() => document.querySelector(".details .said").textContent);
	check(`${b.name}: ${what}: the page says it copied ${named}`, said === `Copied ${named}.`, said);
	const read = await b.evaluate(() => Promise.race([navigator.clipboard.readText(),
		new Promise((_, no) => setTimeout(() => no(new Error("no answer in 2 s")), 2000))]).catch((e) => ({ refused: String(e) })));
	if (typeof read !== "string")
		skip(`${b.name}: ${what}: the clipboard holds it`, `the browser lets no script read the clipboard here (${read.refused})`);
	else
		check(`${b.name}: ${what}: the clipboard holds it`, read === want, JSON.stringify(read.slice(0, 80)));
	await b.evaluate(() => {
		document.querySelector(".details .said").textContent = "";
	});
}

// Download all of files whose names are not ASCII and clash once NFC and
// case folded, unpacked by every tool
async function zipNames(b) {
	const files = [file("ñandú 185.raw", random(768, 40), "tesspal"), file("n\u0303andu\u0301 185.raw", random(768, 41), "tesspal"),
		file("ÑANDÚ 185.raw", random(768, 42), "tesspal"), file("Straße.raw", random(768, 43), "tesspal"),
		file("STRASSE.raw", random(768, 44), "tesspal"), file("日本 パレット.raw", random(768, 45), "tesspal"),
		file("палітра.pal", text, "untesspal"), file("😀 title.raw", random(768, 46), "tesspal"),
		file("title.raw", random(768, 47), "tesspal"), file("Title.RAW", random(768, 48), "tesspal")];
	await b.open();
	await keepZip(b);
	await b.put(files);
	await settle(b, files.length);
	const ends = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	const rows = (await b.evaluate(READ, ROWS)).rows;
	if (rows.map((r) => r.name).join("/") !== files.map((f) => f.name).join("/")) {
		skip(`${b.name}: Download all of names that are not ASCII, clashing once folded`,
			`the browser gave other names: ${JSON.stringify(rows.map((r) => r.name))}`);
		return;
	}
	await tick(b, ["pal", "raw"]);
	await b.click("#zip");
	judgeZip(`${b.name}: Download all of names that are not ASCII, clashing once folded`, await zipped(b),
		await zipWant(files, ["pal", "raw"], ends));
}

// What a person meets beyond the conversions, in every engine: a
// failure's message without its path, the whole in its title; palconv's
// advice as the page's own controls: the first 65,535 colours of a
// palette of more, and raw palettes of fewer colours, each read as the
// native palconv reads it with those options; files chosen again not added
// twice, and said so; dot-files chosen left out, and said so
async function meetCases(b) {
	await b.open();
	const ends = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	// a GIMP palette of 65,536 colours, one more than a palette holds: its last on line 65539
	const big = Buffer.from("GIMP Palette\nName: Many\n#\n" +
		Array.from({ length: 65536 }, (_, i) => `${i % 256} ${i >> 8 & 255} 7\tc${i}\n`).join(""));
	const many = file("many.gpl", big, "palconv"), lumpy = file("lump48.raw", lump48, "palconv");
	await b.put([many, lumpy]);
	await settle(b, 2);
	let got = (await b.evaluate(READ, ROWS)).rows;
	const says = [["palconv could not read it: line 65539: more than 65,535 colours", "many.gpl:65539: more than 65,535 " +
		"colours: -n 65535 takes the first 65,535", "Read the first 65,535 colours"],
	["palconv could not read it: 968 bytes: not a raw palette (768 bytes, or a lump of them)", "lump48.raw: 968 bytes: " +
		"not a raw palette (768 bytes, or a lump of them); -f raw reads it", null]];
	check(`${b.name}: a failed row's message leaves out its path and palconv's options, which its title keeps: ` +
		`"${says[0][0]}", "${says[1][0]}"; the first offers to read the first 65,535 colours`,
	JSON.stringify(got.map((g) => [g.what, g.title, g.first])) === JSON.stringify(says),
	JSON.stringify(got.map((g) => [g.what, g.title, g.first])));

	// the first 65,535 colours, as palconv -n 65535 reads them: more
	// than raw holds, so its download is the hex list
	await b.click(`${row(1)} button.first`);
	await until(b, (s) => !!document.querySelector(s), `${row(1)}[data-status="0"]`, "the first 65,535 colours");
	await settle(b, 2);
	got = (await b.evaluate(READ, ROWS)).rows;
	const hex = native(palconv, "many.gpl", big, ["-n", "65535", "-t", "hex", "--"]).stdout;
	check(`${b.name}: "Read the first 65,535 colours": the row converted by palconv, saying so, its download ` +
		"palconv -n 65535's hex list", got[0].what === "Converted by palconv. palconv read its first 65,535 colours." &&
		got[0].link && got[0].link.name === "many.hex" && Buffer.from(got[0].link.data, "base64").equals(hex),
	JSON.stringify([got[0].what, got[0].link && got[0].link.name]));
	const notes = new Map([[lumpy, byHand(lumpy)]]);

	// raw palettes of 16 colours, as palconv -f raw -n 16 reads them
	await b.click("#clear");
	await b.put([lumpy]);
	await settle(b, 1);
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	const field = await b.evaluate(() => {
		const input = document.querySelector(".details input[data-key=colours]");
		return input && [input.value, input.labels[0].textContent];
	});
	check(`${b.name}: a file palconv would read as raw palettes: its details offer "Colours a palette"`,
		JSON.stringify(field) === JSON.stringify(["", "Colours a palette "]), JSON.stringify(field));
	const raw16 = file("lump48.raw", lump48, "palconv", ["-f", "raw", "-n", "16"]);
	await typeColours(b, 16);
	await until(b, (s) => !!document.querySelector(s), `${row(1)}[data-status="0"]`, "the raw palettes");
	await settle(b, 1);
	await until(b, detailsDone, null, "the details");
	notes.set(raw16, ["palconv read it as raw palettes of 16 colours."]);
	judgeRows(`${b.name}: raw palettes of 16 colours`, (await b.evaluate(READ, ROWS)).rows, [raw16], ends,
		(f) => notes.get(f));
	await judgeDetails(`${b.name}: raw palettes of 16 colours`, await b.evaluate(READ, DETAILS), raw16, ends);
	await choose(b, 3);
	await judgeDetails(`${b.name}: raw palettes of 16 colours, palette 3`, await b.evaluate(READ, DETAILS), raw16, ends, 3);

	// files chosen again: the same path, size and time are not added
	// again; a file of the same name but another time is
	await b.click("#clear");
	const once = [file("title.raw", sample, "tesspal"), file("sixteen.gpl", gimp16, "palconv"), file("other.raw", palette, "tesspal")];
	const picked = onDisk(once).map((path, i) => ({ ...once[i], path }));
	await b.put(picked);
	await settle(b, 3);
	const other = file("title.raw", random(768, 60), "tesspal"), later = file("later.raw", random(768, 61), "tesspal");
	const [otherPath, laterPath] = onDisk([other, later]);
	utimesSync(otherPath, new Date(2001, 0, 1), new Date(2001, 0, 1));
	await b.put([...picked, { ...other, path: otherPath }, { ...later, path: laterPath }]);
	await settle(b, 5);
	const again = await b.evaluate(READ, ROWS);
	judgeRows(`${b.name}: files chosen again, with another of the same name and a new one`, again.rows,
		[...once, other, later], ends);
	const twice = "5 files: 5 converted, 0 failed. 3 files already in the list were not added again.";
	check(`${b.name}: files chosen again: the status line says "${twice}"`, again.status === twice, again.status);
	await b.click("#clear");
	await b.put([picked[0]]);
	await settle(b, 1);
	// as Choose files empties its input before it opens
	await b.evaluate(() => {
		document.getElementById("files").value = "";
	});
	await b.put([picked[0]]);
	const one = "1 file: 1 converted, 0 failed. 1 file already in the list was not added again.";
	try {
		await until(b, (s) => document.getElementById("status").textContent === s, one, "the status line", 400);
	} catch {
		// said below
	}
	const status = await b.evaluate(() => [document.getElementById("status").textContent,
		document.querySelectorAll("#results > .row").length]);
	check(`${b.name}: a file chosen again: the status line says "${one}"`, JSON.stringify(status) === JSON.stringify([one, 1]),
		JSON.stringify(status));

	// dot-files chosen are left out, as from a folder
	await b.click("#clear");
	const dots = [file(".DS_Store", random(768, 62), "tesspal"), file("._title.raw", random(768, 63), "tesspal"),
		file("title.raw", sample, "tesspal")];
	await b.put(dots);
	await settle(b, 1);
	const chosen = await b.evaluate(READ, ROWS);
	judgeRows(`${b.name}: dot-files chosen`, chosen.rows, [dots[2]], ends);
	const left = "1 file: 1 converted, 0 failed. Skipped 2 hidden files: their names, or their folders', begin with a dot.";
	check(`${b.name}: dot-files chosen: the status line says "${left}"`, chosen.status === left, chosen.status);
}

// files in path order: by folder, then name, each by code unit
const byPath = (a, b) => {
	const x = a.name.split("/"), y = b.name.split("/");
	for (let i = 0; i < Math.min(x.length, y.length); i++)
		if (x[i] !== y[i])
			return x[i] < y[i] ? -1 : 1;
	return x.length - y.length;
};
// the drop's box, over the whole window, and what it says
const whole = () => {
	const box = document.getElementById("drop");
	const r = box.getBoundingClientRect();
	return !box.hidden && r.width >= document.documentElement.clientWidth &&
		r.height >= document.documentElement.clientHeight && box.textContent;
};

// A folder of 1,000 mixed files, in folders of their own, picked through
// the folder input (Chromium's driver takes a folder), and dropped from
// disk with a real drag: a row for each with its path, in path order, and
// those whose names, or their folders', begin with a dot skipped; the
// same folder picked again adds nothing; Download all in gpl and png
let tree = null;
function folderOnDisk() {
	if (!tree)
		tree = makeTree();
	return tree;
}
async function makeTree() {
	const root = fresh("tree");
	const out = async (program, fmt, raw) => (await nativeAsync(program, "x.raw", raw, fmt ? ["-t", fmt] : [])).stdout;
	const kinds = [async (i) => [`${i}.raw`, random(768, 2000 + i), "tesspal"],
		async (i) => [`${i}.pal`, await out(tesspal, null, random(768, 3000 + i)), "untesspal"],
		async (i) => [`${i}.gpl`, await out(palconv, "gpl", random(768, 4000 + i)), "palconv"],
		async (i) => [`${i}.png`, await out(palconv, "png", random(768, 5000 + i)), "palconv"],
		async (i) => [`${i}.hex`, await out(palconv, "hex", random(768, 6000 + i, 64)), "palconv"],
		async (i) => [`${i}-lump.raw`, random(768 * 3, 7000 + i), "tesspal"],
		async (i) => [`${i}-short.raw`, random(100, 8000 + i), "palconv"],
		async (i) => [`${i}-bad.pal`, broken, "untesspal"],
		async (i) => [`ñandú ${i}.raw`, random(768, 9000 + i, 64), "tesspal"]];
	const where = ["game", "game/sprites", "game/tiles", "game/ui/icons", "game/Ünïcode", "game/sprites/old"];
	const files = Array.from({ length: 1000 }, async (_, i) => {
		const [name, bytes, program] = await kinds[i % kinds.length](String(i).padStart(4, "0"));
		const path = `${where[i % where.length]}/${name}`;
		mkdirSync(dirname(join(root, path)), { recursive: true });
		writeFileSync(join(root, path), bytes);
		const want = await nativeAsync(program === "tesspal" ? tesspal : program === "untesspal" ? untesspal : palconv, path,
			null, program === "palconv" ? RAW : [], root);
		return { name: path, bytes, program, size: bytes.length, want };
	});
	for (const hidden of ["game/.DS_Store", "game/sprites/._0006.raw", "game/tiles/.hidden.gpl", "game/.hidden/secret.raw",
		"game/tiles/.git/objects/0.raw"]) {
		mkdirSync(dirname(join(root, hidden)), { recursive: true });
		writeFileSync(join(root, hidden), random(768, 1));
	}
	return { dir: join(root, "game"), files: (await Promise.all(files)).sort(byPath) };
}
async function folderCases(b) {
	const reason = "its driver cannot pick a folder (Firefox's refuses one, WebKit's gives the folder as one empty file)";
	if (!b.putFolder) {
		skip(`${b.name}: a folder of 1,000 mixed files, picked and dropped`, reason);
		return;
	}
	const { dir, files } = await folderOnDisk();
	const ends = "lf";
	await b.open();
	await keepZip(b);
	await b.putFolder(dir);
	await settle(b, files.length);
	const got = await b.evaluate(READ, ROWS);
	judgeRows(`${b.name}: a folder picked`, got.rows, files, ends);
	const counts = `1,000 files: ${files.filter(good).length} converted, ${files.filter((f) => !good(f)).length} failed. `;
	const want = counts + "Skipped 5 hidden files: their names, or their folders', begin with a dot.";
	check(`${b.name}: a folder picked: the status line says "${want}"`, got.status === want, got.status);
	// the same folder again: nothing added twice, and the page says so
	await b.putFolder(dir);
	const again = counts + "Skipped 10 hidden files: their names, or their folders', begin with a dot. " +
		"1,000 files already in the list were not added again.";
	try {
		await until(b, (s) => document.getElementById("status").textContent === s, again, "the status line", 400);
	} catch {
		// said below
	}
	const twice = await b.evaluate(READ, ROWS);
	check(`${b.name}: the same folder picked again: no row added, and the status line says "${again}"`,
		twice.status === again && twice.rows.length === files.length, JSON.stringify([twice.status, twice.rows.length]));
	await tick(b, ["gpl", "png"]);
	await b.click("#zip");
	judgeZip(`${b.name}: a folder picked: Download all in gpl and png`, await zipped(b),
		await zipWant(files, ["gpl", "png"], ends));

	// the same folder dropped, with a file beside it, from disk; the drop
	// says over the whole window what it will add
	await b.open();
	const loose = file("loose.raw", random(768, 77), "tesspal");
	const shown = await b.drag([dir, ...onDisk([loose, file(".DS_Store", random(768, 78), "tesspal")])], whole);
	await settle(b, files.length + 1);
	check(`${b.name}: a drag over the page says over the whole window what it will add`,
		shown[0] === "Drop to add these 3 files, or every file of the folders among them", JSON.stringify(shown));
	const drop = await b.evaluate(READ, ROWS);
	judgeRows(`${b.name}: a folder and a file dropped`, drop.rows, [...files, loose].sort(byPath), ends);
	const dropSays = `1,001 files: ${files.filter(good).length + 1} converted, ${files.filter((f) => !good(f)).length} failed. ` +
		"Skipped 6 hidden files: their names, or their folders', begin with a dot.";
	check(`${b.name}: a folder and files dropped: the status line says "${dropSays}"`, drop.status === dropSays, drop.status);
}

// beyond the cases in Chromium and Firefox: files picked while the
// programs load, and Download all asked for meanwhile; a drop; a narrow
// screen; and the screenshots
async function extras(b) {
	const fs = [file("early.raw", palette, "tesspal"), file("early.gpl", gimp16, "palconv"), file("bad.pal", broken, "untesspal")];
	// the programs reach the worker 300 ms late: files picked meanwhile
	// wait for them, and so does Download all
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
	await keepZip(b);
	await b.put(fs);
	await until(b, () => !!document.querySelector("#results > .row"), null, "the rows");
	const early = await b.evaluate(() => !document.documentElement.hasAttribute("data-ready") &&
		document.querySelector("#results > .row").textContent.includes("Waiting for the programs"));
	await b.click("#zip");
	const waiting = await b.evaluate(() => [document.getElementById("status").textContent,
		!document.getElementById("progress").hidden, document.getElementById("progress").max,
		document.documentElement.hasAttribute("data-ready")]);
	check(`${b.name}: files picked while the programs load wait for them`, early);
	check(`${b.name}: Download all during a batch waits for it, saying so, with the progress bar`,
		waiting[0].endsWith("… Download all will save the ZIP once every file is converted.") && waiting[1] &&
		waiting[2] === 3 && !waiting[3], JSON.stringify(waiting));
	await settle(b, fs.length);
	judgeRows(`${b.name}: files picked while the programs load`, (await b.evaluate(READ, ROWS)).rows, fs, "lf");
	const ids = await b.evaluate(() => Array.from(document.querySelectorAll("#formats input:checked"), (i) => i.value));
	judgeZip(`${b.name}: the ZIP asked for during the batch`, await zipped(b), await zipWant(fs, ids, "lf"));
	await b.fresh();

	// a drop anywhere on the page, which says what it will add over the whole window
	await b.open();
	const shown = await b.evaluate((data, look) => {
		const dt = new DataTransfer();
		dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], "dropped.raw"));
		dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], "._dropped.raw"));
		const footer = document.querySelector("footer");
		footer.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
		const seen = new Function(`return (${look})()`)();
		footer.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
		return seen;
	}, sample.toString("base64"), whole.toString());
	await settle(b, 1);
	check(`${b.name}: a drag over the page says over the whole window what it will add`,
		shown === "Drop to add these 2 files, or every file of the folders among them", JSON.stringify(shown));
	const dropped = await b.evaluate(READ, ROWS);
	judgeRows(`${b.name}: a file dropped on the page, beside a dot-file`, dropped.rows, [file("dropped.raw", sample, "tesspal")], "lf");
	const skips = "1 file: 1 converted, 0 failed. Skipped 1 hidden file: its name, or its folder's, begins with a dot.";
	check(`${b.name}: a dot-file dropped: the status line says "${skips}"`, dropped.status === skips, dropped.status);
	await b.tab.keyboard.press("Tab");
	check(`${b.name}: keyboard: Tab reaches Choose files first`,
		await b.evaluate(() => document.activeElement.id === "pick-files"));

	// at 360 px wide nothing scrolls sideways, with a long name, a failure,
	// and a lump open
	await b.put([file(nonAscii, broken, "untesspal"), file("lump.raw", lump, "tesspal")]);
	await settle(b, 3);
	await b.click(`${row(3)} .more`);
	await until(b, detailsDone, null, "the details");
	await b.tab.setViewport({ width: 360, height: 800 });
	const wide = await b.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
	check(`${b.name}: at 360 px wide nothing scrolls sideways`, wide[0] <= wide[1], JSON.stringify(wide));
	// a row clips what it paints, so a part wider than the row scrolls
	// nothing, but is cut off: each part of the open details stays in it
	const cut = await b.evaluate(() => {
		const edge = document.querySelector(".row.open").getBoundingClientRect().right;
		return Array.from(document.querySelectorAll(".row.open .details *"), (e) => [e.tagName + "." + e.className,
			Math.round(e.getBoundingClientRect().right - edge)]).filter(([, over]) => over > 0);
	});
	check(`${b.name}: at 360 px wide each part of the open details, the swatch too, fits in its row`, !cut.length,
		JSON.stringify(cut.slice(0, 5)));
	if (screenshot && b.name === "chromium") {
		await b.tab.screenshot({ path: screenshot.replace(/(\.png)?$/, "-360.png"), fullPage: true });
		await b.open(900);
		await b.put([file("title.raw", sample, "tesspal"), file("ending.raw", random(768, 31), "tesspal"),
			file(nonAscii, broken, "untesspal"), file("lump.raw", lump, "tesspal"), file("odd.raw", random(1000, 26), "palconv")]);
		await settle(b, 5);
		await b.click(`${row(1)} .more`);
		await until(b, detailsDone, null, "the details");
		// from the status line to the list's end
		const clip = await b.evaluate(() => {
			const s = document.querySelector(".swatch");
			s.focus();
			s.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
			const top = document.getElementById("status").getBoundingClientRect().top + scrollY - 8;
			const end = document.getElementById("results").getBoundingClientRect().bottom + scrollY + 8;
			return { x: 0, y: top, width: document.documentElement.clientWidth, height: end - top };
		});
		await b.tab.screenshot({ path: screenshot, clip });
		console.log(`screenshots: ${screenshot}, ${screenshot.replace(/(\.png)?$/, "-360.png")}`);
	}
}

// --- images the browser decodes, and the colours palconv chooses ---------

// A PNG of 8 bits a channel, RGB (3) or RGBA (4), each row filter 0,
// made here with node's zlib, as palconv reads any PNG
function pngOf(width, height, channels, pixels) {
	const chunk = (type, data) => {
		const out = Buffer.alloc(12 + data.length);
		out.writeUInt32BE(data.length);
		out.write(type, 4, "latin1");
		data.copy(out, 8);
		out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
		return out;
	};
	const head = Buffer.alloc(13);
	head.writeUInt32BE(width);
	head.writeUInt32BE(height, 4);
	head.set([8, channels === 3 ? 2 : 6], 8);
	const line = width * channels, rows = Buffer.alloc((1 + line) * height);
	for (let y = 0; y < height; y++)
		pixels.copy(rows, y * (1 + line) + 1, y * line, (y + 1) * line);
	return Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", head), chunk("IDAT", deflateSync(rows)),
		chunk("IEND", Buffer.alloc(0))]);
}
// an RGB image of width x height whose every pixel is another colour
const distinctPng = (width, height) => pngOf(width, height, 3, Buffer.from(Array.from({ length: 3 * width * height }, (_, i) =>
	[Math.floor(i / 3) & 255, Math.floor(i / 768) & 255, 40 + Math.floor(i / 196608) * 50][i % 3])));

// An image of type (image/jpeg, image/webp) that the browser itself
// makes, of a picture of many colours, and its pixels as the browser
// decodes it again, in sRGB; or null where the browser makes none
const browserImage = (b, type, width, height) => b.evaluate(async (type, w, h) => {
	const c = document.createElement("canvas");
	c.width = w;
	c.height = h;
	const g = c.getContext("2d");
	for (let y = 0; y < h; y++)
		for (let x = 0; x < w; x++) {
			g.fillStyle = `rgb(${Math.floor(x * 255 / w)}, ${Math.floor(y * 255 / h)}, ${x * y % 256})`;
			g.fillRect(x, y, 1, 1);
		}
	const blob = await new Promise((r) => c.toBlob(r, type, 0.9));
	if (!blob || blob.type !== type)
		return null;
	const bitmap = await createImageBitmap(blob, { premultiplyAlpha: "none" });
	const d = document.createElement("canvas");
	d.width = bitmap.width;
	d.height = bitmap.height;
	const dg = d.getContext("2d", { colorSpace: "srgb" });
	dg.drawImage(bitmap, 0, 0);
	const b64 = (bytes) => {
		let s = "";
		for (let i = 0; i < bytes.length; i += 8192)
			s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
		return btoa(s);
	};
	return { bytes: b64(new Uint8Array(await blob.arrayBuffer())), width: d.width, height: d.height,
		rgba: b64(new Uint8Array(dg.getImageData(0, 0, d.width, d.height, { colorSpace: "srgb" }).data.buffer)) };
}, type, width, height);
// the pixels an image made so decodes to, as a PNG made here: RGB where
// every pixel is opaque, else RGBA
function pixelsPng({ width, height, rgba }) {
	const bytes = Buffer.from(rgba, "base64");
	const opaque = bytes.every((v, i) => i % 4 !== 3 || v === 255);
	return pngOf(width, height, opaque ? 3 : 4, opaque ? Buffer.from(bytes.filter((_, i) => i % 4 !== 3)) : bytes);
}

// each pixel of rgba (4 bytes each) as the nearest of a Paint.NET
// palette's colours (AARRGGBB lines) by squared distance of R, G, B and
// alpha, the first of those as near
function remapped(rgba, txt) {
	const pal = txt.toString().match(/^[0-9A-F]{8}$/gm).map((c) => [2, 4, 6, 0].map((i) => parseInt(c.substr(i, 2), 16)));
	const out = Buffer.alloc(rgba.length);
	for (let i = 0; i < rgba.length; i += 4) {
		let best = 0, most = Infinity;
		pal.forEach((c, j) => {
			const e = c.reduce((sum, v, k) => sum + (rgba[i + k] - v) ** 2, 0);
			if (e < most)
				[best, most] = [j, e];
		});
		out.set(pal[best], i);
	}
	return out;
}
// the pixels of the details' two canvases, the image and the image remapped
const canvases = (b) => b.evaluate(() => Array.from(document.querySelectorAll("#results .details .images canvas"), (c) => {
	const bytes = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
	let s = "";
	for (let i = 0; i < bytes.length; i += 8192)
		s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
	return [c.width, c.height, btoa(s), c.nextSibling && c.nextSibling.textContent];
}));
// Colours, typed into the form (for the files added from now on) or into
// the open details, and changed
const typeFewer = (b, where, n) => b.evaluate((w, want) => {
	const input = document.querySelector(w);
	input.value = want;
	input.dispatchEvent(new Event("change", { bubbles: true }));
}, where, n);

// A JPEG the browser made, with Colours 16: decoded by the browser, its
// row says so, and its download and details are the native palconv -q
// 16's of a PNG of the pixels the browser decodes, made here; beside it,
// the image and the image remapped to its 16 colours.  A PNG of more
// colours, with alpha, at Colours 16, and a GIMP palette of 40, as the native palconv
// -q 16 gives them, then the PNG's Colours emptied in its details: every
// colour, exactly, again.  A WebP, where the browser makes one, as the
// JPEG.  A JPEG no browser decodes fails its row saying so.  With Colours
// empty: a PNG of
// more colours than palconv keeps fails, offering to reduce them to 256,
// as palconv -q 256 does; and the JPEG gets 256, saying why.
async function photoCases(b) {
	const label = `${b.name}: images the browser decodes, and Colours`;
	await b.open();
	const ends = await b.evaluate(() => document.querySelector("input[name=ends]:checked").value);
	const made = await browserImage(b, "image/jpeg", 64, 48);
	if (!made) {
		skip(label, "the browser makes no JPEG (canvas.toBlob)");
		return;
	}
	const rgba = Buffer.from(made.rgba, "base64");
	const { width, height } = made;
	const photo = { name: "photo.jpg", bytes: Buffer.from(made.bytes, "base64") };
	// the pixels as a PNG, under the JPEG's name, as palconv is to read them
	const decoded = file("photo.jpg", pixelsPng(made), "palconv", ["-q", "16"]);
	// a WebP too, where the browser makes one
	const webpMade = await browserImage(b, "image/webp", 40, 30);
	const webp = webpMade && { name: "photo.webp", bytes: Buffer.from(webpMade.bytes, "base64") };
	const webpDecoded = webpMade && file("photo.webp", pixelsPng(webpMade), "palconv", ["-q", "16"]);
	// 100 pixels of other colours, a third of them transparent and a third half so
	const many = file("many.png", pngOf(10, 10, 4, Buffer.from(Array.from({ length: 400 }, (_, i) =>
		i % 4 === 3 ? [255, 128, 0][(i >> 2) % 3] : [i >> 2, 255 - (i >> 2), (i >> 2) * 41 % 256][i % 4]))), "palconv", ["-q", "16"]);
	const bad = { name: "bad.jpg", bytes: jpeg };
	// a palette of more colours than 16
	const forty = file("forty.gpl", Buffer.from("GIMP Palette\nName: Forty\n#\n" + Array.from({ length: 40 }, (_, i) =>
		`${i * 6} ${255 - i * 6} ${i * 37 % 256}\tc${i}\n`).join("")), "palconv", ["-q", "16"]);
	check(`${label}: the native palconv -q 16 reads the decoded pixels, and the PNG of 68 colours`,
		decoded.want.status === 0 && many.want.status === 0, decoded.want.stderr + many.want.stderr);
	await keepZip(b);
	// what the form's Colours says of numbers it does not take, and of one it takes
	const hint = "Empty: every colour, exactly. 1 to 256: palconv chooses that many where a file has more.";
	const hints = [];
	for (const typed of ["300", "2.5", "0", "16"]) {
		await typeFewer(b, "#colours", typed);
		hints.push(await b.evaluate(() => [document.getElementById("colours-said").textContent,
			document.getElementById("colours").getAttribute("aria-invalid")]));
	}
	const wrong = ["Type 1 to 256, or nothing: the files added now keep every colour.", "true"];
	check(`${label}: the form's Colours says so of 300, 2.5 and 0, and takes 16`,
		JSON.stringify(hints) === JSON.stringify([wrong, wrong, wrong, [hint, "false"]]), JSON.stringify(hints));
	await b.put([photo, many, bad, forty, ...webp ? [webp] : []]);
	await settle(b, webp ? 5 : 4);
	let rows = (await b.evaluate(READ, ROWS)).rows;
	const said = (r) => JSON.stringify(r && [r.program, r.status, r.what, r.link && r.link.name]);
	const downloads = (r, f) => !!r && !!r.link && r.link.name === stem(f.name) + ".raw" &&
		Buffer.from(r.link.data, "base64").equals(f.want.stdout);
	check(`${label}: the JPEG's row: "JPEG, decoded by the browser; 16 colours chosen by palconv", its download ` +
		"the native palconv -q 16's of the pixels the browser decodes", rows[0] && rows[0].status === "0" &&
		rows[0].program === "palconv" && rows[0].what === "JPEG, decoded by the browser; 16 colours chosen by palconv" &&
		downloads(rows[0], decoded), said(rows[0]));
	check(`${label}: the PNG's row: "Converted by palconv; 16 colours chosen by palconv", its download the native ` +
		"palconv -q 16's", rows[1] && rows[1].status === "0" && rows[1].what === "Converted by palconv; 16 colours chosen by palconv" &&
		downloads(rows[1], many), said(rows[1]));
	check(`${label}: a JPEG the browser cannot decode fails its row, saying so`, rows[2] && rows[2].status === "1" &&
		rows[2].what === "The browser could not decode this JPEG image." && !rows[2].link && rows[2].details, said(rows[2]));
	check(`${label}: a GIMP palette of 40 colours: "Converted by palconv; 16 colours chosen by palconv", its download the ` +
		"native palconv -q 16's", rows[3] && rows[3].status === "0" &&
		rows[3].what === "Converted by palconv; 16 colours chosen by palconv" && downloads(rows[3], forty), said(rows[3]));
	if (webp)
		check(`${label}: a WebP the browser made: "WebP, decoded by the browser; 16 colours chosen by palconv", its download ` +
			"the native palconv -q 16's of its pixels", rows[4] && rows[4].status === "0" &&
			rows[4].what === "WebP, decoded by the browser; 16 colours chosen by palconv" &&
			downloads(rows[4], webpDecoded), said(rows[4]));
	else
		skip(`${label}: a WebP`, "the browser makes no WebP (canvas.toBlob)");

	// the JPEG's details: every format as palconv -q 16 writes it of the
	// pixels, and the image beside the same remapped to its 16 colours
	await b.click(`${row(1)} .more`);
	await until(b, detailsDone, null, "the details");
	await judgeDetails(`${label}: the JPEG`, await b.evaluate(READ, DETAILS), decoded, ends, 0, 256,
		(line) => `palconv finds ${line} in the ${width} × ${height} pixels the browser decoded.`);
	const txt = native(palconv, "photo.jpg", decoded.bytes, ["-q", "16", "-t", "txt", "--"]).stdout;
	const shown = await canvases(b);
	check(`${label}: the JPEG's details show the image as the browser decodes it, and each pixel as the nearest of its ` +
		"16 colours", shown.length === 2 && shown.every(([w, h]) => w === width && h === height) &&
		Buffer.from(shown[0][2], "base64").equals(rgba) && Buffer.from(shown[1][2], "base64").equals(remapped(rgba, txt)) &&
		shown[1][3] === "In its 16 colours", JSON.stringify(shown.map(([w, h, , c]) => [w, h, c])));
	await b.click(`${row(1)} .more`);
	await tick(b, ["gpl", "png"]);
	await b.click("#zip");
	judgeZip(`${label}: Download all in gpl and png`, await zipped(b), await zipWant([decoded, many, forty, ...webp ? [webpDecoded] : []], ["gpl", "png"],
		ends));
	await tick(b, ["pal", "raw"]);

	// the PNG's details, then Colours emptied there: every colour again
	await b.click(`${row(2)} .more`);
	await until(b, detailsDone, null, "the details");
	await judgeDetails(`${label}: the PNG at 16 colours`, await b.evaluate(READ, DETAILS), many, ends);
	await typeFewer(b, ".details input[data-key=reduce]", "");
	await until(b, (s) => !!document.querySelector(s), `${row(2)}[data-status="0"]`, "the PNG again");
	await settle(b, webp ? 5 : 4);
	await until(b, detailsDone, null, "the details");
	const exact = file("many.png", many.bytes, "palconv");
	rows = (await b.evaluate(READ, ROWS)).rows;
	check(`${label}: Colours emptied in the PNG's details: "Converted by palconv", every colour, as the native palconv gives ` +
		"them", rows[1] && rows[1].status === "0" && rows[1].what === "Converted by palconv" && downloads(rows[1], exact),
	said(rows[1]));
	await judgeDetails(`${label}: the PNG, every colour`, await b.evaluate(READ, DETAILS), exact, ends);
	await b.click(`${row(2)} .more`);

	// Colours empty: more colours than palconv keeps, reduced to 256 by the
	// row's own control; the JPEG at 256, and its row saying why
	await b.click("#clear");
	await typeFewer(b, "#colours", "");
	const huge = file("huge.png", distinctPng(256, 257), "palconv");
	const photo256 = file("photo.jpg", decoded.bytes, "palconv", ["-q", "256"]);
	await b.put([huge, photo]);
	await settle(b, 2);
	rows = (await b.evaluate(READ, ROWS)).rows;
	const offer = await b.evaluate((s) => (document.querySelector(s) || {}).textContent, `${row(1)} button.reduce`);
	check(`${label}: Colours empty, a PNG of 65,792 colours fails as the native palconv does, and offers "Reduce to 256 colours"`,
		huge.want.status === 1 && rows[0] && rows[0].status === "1" && rows[0].title === huge.want.stderr.replace(/\n$/, "") &&
		offer === "Reduce to 256 colours", JSON.stringify([said(rows[0]), rows[0] && rows[0].title, offer]));
	check(`${label}: Colours empty, the JPEG gets 256 colours, and says why`, rows[1] && rows[1].status === "0" &&
		rows[1].what === "JPEG, decoded by the browser; 256 colours chosen by palconv. With Colours empty, the page asks " +
		"palconv for 256: a photo has more colours than a palette holds." && downloads(rows[1], photo256), said(rows[1]));
	if (!offer)
		return;
	await b.click(`${row(1)} button.reduce`);
	await until(b, (s) => !!document.querySelector(s), `${row(1)}[data-status="0"]`, "the PNG reduced");
	await settle(b, 2);
	rows = (await b.evaluate(READ, ROWS)).rows;
	const reduced = file("huge.png", huge.bytes, "palconv", ["-q", "256"]);
	check(`${label}: "Reduce to 256 colours": "Converted by palconv; 256 colours chosen by palconv", its download the ` +
		"native palconv -q 256's", rows[0] && rows[0].what === "Converted by palconv; 256 colours chosen by palconv" &&
		downloads(rows[0], reduced), said(rows[0]));
	await b.click("#clear");
}

// --- pages of other programs --------------------------------------------

// The page with other programs: change(bytes) of its programs.wasm, as
// the bundler writes them (byte b as U+00b, or U+0100 + b for NUL, CR and
// "<"), in a file of its own beside the page's runs; its address
const pageText = readFileSync(page, "utf8");
function pageWith(name, change) {
	const m = pageText.match(/(<script type="application\/octet-stream" id="programs\.wasm">)([^<]*)<\/script>/);
	if (!m)
		throw new Error("the page holds no programs.wasm");
	const bytes = change(Buffer.from(Array.from(m[2], (c) => c.charCodeAt(0) & 0xff)));
	const text = Array.from(bytes, (b) => String.fromCharCode([0x00, 0x0d, 0x3c].includes(b) ? b + 0x100 : b)).join("");
	const path = join(fresh("page"), name);
	const at = m.index + m[1].length;
	writeFileSync(path, pageText.slice(0, at) + text + pageText.slice(at + m[2].length));
	const address = pathToFileURL(path).href;
	pages.add(address);
	return address;
}
const uleb = (n) => {
	const out = [];
	do {
		out.push(n & 0x7f | (n > 0x7f ? 0x80 : 0));
		n = Math.floor(n / 128);
	} while (n);
	return Buffer.from(out);
};
// The programs with a custom section of 640 KiB at their end: past the
// most arguments a call may take in each engine (Chromium's stack, about
// 120,000; Firefox's cap, 500,000), so that spreading a section of the
// module into a call fails there; the programs run as before
const PAD = 640 * 1024;
const paddedPage = () => pageWith("padded.html", (wasm) => {
	const name = Buffer.from("padding");
	const body = Buffer.concat([uleb(name.length), name, random(PAD, 91)]);
	return Buffer.concat([wasm, Buffer.from([0]), uleb(body.length), body]);
});
// The programs cut short: a module no engine compiles
const cutPage = () => pageWith("cut.html", (wasm) => wasm.subarray(0, wasm.length >> 1));

// The page with large programs converts as the page does.  The page whose
// programs cannot be loaded says why on the status line, and keeps saying
// so as files are added; each row, picked before the failure (where the
// driver can delay the programs) or after it, fails, saying why.
async function loadCases(b) {
	await b.load(paddedPage());
	const big = [file("sample.raw", sample, "tesspal"), file("sixteen.gpl", gimp16, "palconv"),
		file("bad.pal", broken, "untesspal")];
	const label = `${b.name}: programs padded with a custom section of ${PAD / 1024} KiB`;
	let came = true;
	try {
		await until(b, () => document.documentElement.hasAttribute("data-ready"), null, "the programs", 800);
	} catch {
		came = false;
	}
	check(`${label}: they load`, came, await b.evaluate(() => document.getElementById("status").textContent));
	if (came) {
		await b.put(big);
		await settle(b, big.length);
		judgeRows(label, (await b.evaluate(READ, ROWS)).rows, big, "lf");
		await b.click(`${row(1)} .more`);
		await until(b, detailsDone, null, "the details");
		await judgeDetails(label, await b.evaluate(READ, DETAILS), big[0], "lf");
	}

	const before = [file("sample.raw", sample, "tesspal"), file("sixteen.gpl", gimp16, "palconv")];
	const after = [file("title.pal", text, "untesspal"), file("other.raw", palette, "tesspal")];
	const puppeteer = b.name !== "webkit";
	if (puppeteer) {
		// the programs reach the worker 300 ms late: the first files are
		// picked before they fail
		await b.fresh();
		await b.tab.evaluateOnNewDocument(() => {
			const post = Worker.prototype.postMessage;
			Worker.prototype.postMessage = function (m, ...rest) {
				if (m && m.load)
					setTimeout(() => post.call(this, m, ...rest), 300);
				else
					post.call(this, m, ...rest);
			};
		});
	}
	const unloaded = `${b.name}: programs that cannot be loaded`;
	const failedAs = /^The programs could not be loaded: (.+)\. No file can be converted\.$/;
	await b.load(cutPage());
	const rows = async (files, when) => {
		let ended = true;
		try {
			await settle(b, files.length);
		} catch {
			ended = false;
		}
		const { rows: got, status: line } = await b.evaluate(READ, ROWS);
		const m = line.match(failedAs);
		check(`${unloaded}: ${when}: the status line says why, still`, !!m, line);
		check(`${unloaded}: ${when}: the rows end`, ended, JSON.stringify(got.map((r) => r.what).slice(0, 4)));
		if (!ended)
			return null;
		const why = m ? m[1] : "?";
		const bad = got.filter((r, i) => r.name !== files[i].name || r.status !== "1" || r.program || !r.details ||
			r.what !== "Not converted: the programs could not be loaded.");
		check(`${unloaded}: ${when}: every row failed, saying so`, got.length === files.length && !bad.length,
			JSON.stringify(bad.slice(0, 2)));
		return why;
	};
	if (puppeteer) {
		await b.put(before);
		await until(b, (n) => document.querySelectorAll("#results > .row").length === n, before.length, "the rows");
		const waiting = await b.evaluate(() => [document.getElementById("status").textContent,
			Array.from(document.querySelectorAll("#results > .row .what"), (w) => w.textContent)]);
		check(`${unloaded}: files picked while they load wait for them`, waiting[0] === "Loading the programs…" &&
			waiting[1].length === before.length && waiting[1].every((w) => w === "Waiting for the programs…"),
		JSON.stringify(waiting));
		await rows(before, "files picked before they failed");
	} else {
		try {
			await until(b, () => document.getElementById("status").textContent.startsWith("The programs could not"), null,
				"the failure", 400);
		} catch {
			// the rows say what came
		}
		await b.put(before);
		await rows(before, "files picked after they failed");
	}
	await b.put(after);
	let d = null;
	const why = await rows([...before, ...after], "files picked after those");
	if (why) {
		await b.click(`${row(1)} .more`);
		await until(b, detailsDone, null, "the details");
		d = await b.evaluate(() => Array.from(document.querySelectorAll("#results .details p"), (p) => p.textContent));
	}
	// the details of a failed row say why too
	check(`${unloaded}: a row's details say why it failed, as the status line says`, !!d &&
		d[0] === "Not converted: the programs could not be loaded." && !!d[1] && d[1].replace(/\.$/, "") === why,
	JSON.stringify([why, d && d.slice(0, 2)]));
	if (screenshot && b.name === "chromium") {
		const shots = ["-unloaded.png", "-unloaded-360.png"].map((end) => screenshot.replace(/(\.png)?$/, end));
		await b.tab.setViewport({ width: 900, height: 900 });
		await b.tab.screenshot({ path: shots[0], fullPage: true });
		await b.tab.setViewport({ width: 360, height: 800 });
		await b.tab.screenshot({ path: shots[1], fullPage: true });
		console.log(`screenshots: ${shots.join(", ")}`);
	}
	if (puppeteer)
		await b.fresh();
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
		await largeCase(b);
		await meetCases(b);
		await photoCases(b);
		await zipNames(b);
		await folderCases(b);
		if (name !== "webkit")
			await extras(b);
		else
			skip("webkit: files picked while the programs load, a drop, 360 px",
				"WebDriver cannot run a script before the page's own, make a drop, or set the window's width alone");
		await loadCases(b);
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
