// SPDX-License-Identifier: MIT
// The page: files and folders in, each file a row of the list, run through
// tesspal, untesspal or palconv by the worker (worker.js, with wasi.js);
// for one row at a time its details: the palette in every format, its
// swatch and text, palette k of a lump, a 6-bit palette scaled; and
// Download all, one ZIP of every palette in the formats chosen (zip.js).
// The list draws only the rows near the screen, so that a row costs the
// same among ten files as among a hundred thousand; the page's own longer
// work is done in slices of a few milliseconds.
"use strict";

(() => {
	const $ = (id) => document.getElementById(id);
	const encoder = new TextEncoder();
	const decoder = new TextDecoder();
	const HEAD = 65536; // what is read of a file before its program runs
	const AHEAD = 32; // files being read at once, at most
	const QUEUED = 128; // runs handed to the worker and not yet answered, at most
	const SLICE = 8; // milliseconds of work between two pauses
	const LUMP = 768; // a raw palette, and each palette of a lump
	const COLUMNS = 16; // the swatch's cells a line
	const OVERSCAN = 8; // rows drawn beyond each edge of the screen
	const count = new Intl.NumberFormat("en");
	const plural = (n, one, many = one + "s") => `${count.format(n)} ${n === 1 ? one : many}`;

	// The formats of the details and of Download all, in their order: its
	// name for palconv's -t, what the page calls it, the end of the file's
	// name after NAME, and whether it is text (its line ends follow the
	// switch).  "pal" is tesspal's text and "raw" the raw palette itself;
	// palconv writes each other one, from the file itself where palconv
	// read it, so that its size, alpha and names stay, else from the raw
	// palette.
	const FORMATS = [
		["pal", "Tessimar palette text", ".pal", true],
		["raw", "raw palette", ".raw"],
		["gpl", "GIMP palette", ".gpl", true],
		["act", "Photoshop colour table", ".act"],
		["hex", "hex list", ".hex", true],
		["txt", "Paint.NET palette", ".txt", true],
		["riff", "RIFF palette", "-riff.pal"],
		["png", "indexed PNG", ".png"],
		["aco", "Photoshop swatches", ".aco"],
		["ase", "Adobe swatch exchange", ".ase"],
	].map(([id, label, end, text]) => ({ id, label, end, text: !!text }));
	const ALL = FORMATS.map((f) => f.id);
	const KEPT = "tesspal.formats"; // Download all's formats, kept for the session

	// a palette's colours: the swatch's cells and its cursor's range
	const colours = (set) => set.colours;
	// the formats that hold 256 colours, and a palette of more leaves out
	const SMALL = ["pal", "raw", "act"];

	function element(tag, attributes, ...children) {
		const e = document.createElement(tag);
		for (const [k, v] of Object.entries(attributes || {}))
			if (v !== undefined && v !== null)
				e.setAttribute(k, v);
		e.append(...children);
		return e;
	}
	const choice = (name) => document.querySelector(`input[name=${name}]:checked`).value;

	// --- slices of work, a MessageChannel pause between them --------------

	const tasks = [];
	const channel = new MessageChannel();
	let scheduled = false;
	const schedule = () => {
		if (!scheduled) {
			scheduled = true;
			channel.port2.postMessage(0);
		}
	};
	channel.port1.onmessage = () => {
		scheduled = false;
		const end = performance.now() + SLICE;
		while (tasks.length && performance.now() < end)
			tasks.shift()();
		if (tasks.length)
			schedule();
	};
	const pause = () => new Promise((resolve) => {
		tasks.push(resolve);
		schedule();
	});

	// --- the worker ----------------------------------------------------------

	let ready = false;
	let unloaded = null; // why the programs could not be loaded: each run then fails so
	let nextJob = 0;
	const worker = new Worker(URL.createObjectURL(new Blob([$("worker.js").textContent],
		{ type: "text/javascript" })));
	const answers = new Map();
	worker.onmessage = ({ data }) => {
		if (data.ready) {
			ready = true;
			performance.mark("tesspal-ready");
			document.documentElement.setAttribute("data-ready", "");
			for (const row of drawn.values())
				row.drawnAs = null;
			redraw();
			status();
		} else if (data.failed) {
			unloaded = data.failed;
			status(true);
		} else {
			for (const a of data.answers) {
				answers.get(a.id)(a);
				answers.delete(a.id);
			}
		}
	};
	worker.postMessage({ load: $("programs.wasm").textContent });

	// The start of a file: HEAD bytes, or the whole if shorter.  In
	// Chromium (the one engine with userAgentData) slicing a file or asking
	// its size waits on the browser's other process, half a millisecond a
	// file, and a stream does not; WebKit's stream reads the whole file
	// into memory.  So a stream in Chromium, a slice elsewhere.
	const chromium = !!navigator.userAgentData;
	async function start(file) {
		if (!chromium || !(file instanceof File))
			return new Uint8Array(await file.slice(0, HEAD).arrayBuffer());
		const reader = file.stream().getReader();
		const parts = [];
		let n = 0;
		while (n < HEAD) {
			const { done, value } = await reader.read();
			if (done)
				break;
			parts.push(value);
			n += value.length;
		}
		reader.cancel();
		const head = new Uint8Array(n);
		n = 0;
		for (const p of parts) {
			head.set(p, n);
			n += p.length;
		}
		return head;
	}

	// at most n at once of what takes a turn; a turn given back goes to
	// the next in line
	function turns(n) {
		const line = [];
		let taken = 0;
		return {
			take: () => taken < n ? (taken++, null) : new Promise((r) => line.push(r)),
			give: () => line.length ? line.shift()() : taken--,
		};
	}
	const reads = turns(AHEAD), runs = turns(QUEUED);

	// A run of job, { program (null: by content), args (palconv's), check
	// (palconv's -i too, for a program chosen by hand), name, and file or
	// bytes }: the page reads the start of the file and hands
	// it to the worker, and with it the file, if there is more, for the
	// worker to read on from (sending a file to the worker costs as much as
	// slicing it).  Where the worker cannot read the file, the page reads a
	// longer start.  AHEAD files at most are being read at once, and
	// QUEUED runs at most are with the worker; a run that waits for its
	// turn meanwhile is dropped if alive() says so.
	async function ask(job, alive = () => true) {
		const { program, args, check, name, file } = job;
		// as the worker answers once the programs could not be loaded
		if (unloaded)
			return { program, auto: !program, status: 1, unloaded, stdout: new Uint8Array(0),
				stderr: encoder.encode(unloaded + "\n") };
		let head = job.bytes && job.bytes.slice();
		if (!head) {
			await reads.take();
			try {
				if (!alive())
					return { dropped: true };
				head = await start(file);
			} finally {
				reads.give();
			}
		}
		await runs.take();
		try {
			if (!alive())
				return { dropped: true };
			const id = nextJob++;
			const whole = !file || head.length < HEAD;
			let a = await post({ id, program, args, check, name, head: head.buffer, size: whole ? head.length : null,
				file: whole ? null : file });
			for (let want = 4 * HEAD; a.need; want *= 4) {
				const more = await file.slice(0, want).arrayBuffer();
				a = await post({ id, program, args, check, name, head: more, size: file.size, file: null });
			}
			return a;
		} finally {
			runs.give();
		}
	}
	const post = (job) => new Promise((resolve) => {
		answers.set(job.id, resolve);
		worker.postMessage(job, [job.head]);
	});

	// a run that could not read its file
	const unread = (e) => ({ error: (e.name && e.name !== "Error" ? e.name + ": " : "") + (e.message || e) });
	// a run of program on bytes (or a Blob) named name, its faults (a file
	// gone meanwhile) as a status 1
	const run = (program, name, bytes, args) => ask(bytes instanceof Blob ? { program, args, name, file: bytes } :
		{ program, args, name, bytes }).catch(unread).then((r) =>
		r.error || r.dropped ? { status: 1, stderr: encoder.encode(r.error || "dropped") } : r);

	// --- names and bytes -------------------------------------------------------

	// a name's last extension, from its last dot that does not begin it
	const split = (name) => {
		const dot = name.lastIndexOf(".");
		return dot > name.lastIndexOf("/") + 1 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
	};
	const stem = (name) => split(name)[0];
	// names that a file system may take for the same: Unicode NFC, and case folded
	const fold = (name) => name.normalize("NFC").toUpperCase().toLowerCase().normalize("NFC");
	// name in Unicode NFC (as every unzip writes it, bsdtar too), or
	// "NAME (1).EXT" and on while a name taken folds to the same
	function distinct(name, taken) {
		name = name.normalize("NFC");
		const [base, end] = split(name);
		let out = name;
		for (let n = 1; taken.has(fold(out)); n++)
			out = `${base} (${n})${end}`;
		taken.add(fold(out));
		return out;
	}
	// paths in order of their folders, then names, each by code unit
	const inOrder = (items) => items.map((it) => [it.path.replace(/\//g, "\0"), it])
		.sort(([a], [b]) => a < b ? -1 : a > b ? 1 : 0).map(([, it]) => it);

	// palette text with the chosen line ends
	function ended(lf) {
		if (choice("ends") === "lf")
			return lf;
		let n = 0;
		for (const c of lf)
			n += c === 10;
		const out = new Uint8Array(lf.length + n);
		let at = 0;
		for (const c of lf) {
			if (c === 10)
				out[at++] = 13;
			out[at++] = c;
		}
		return out;
	}

	// README's 6-bit rule: each component v becomes (v * 255 + 31) / 63,
	// rounded down
	const sixBit = (raw) => raw.every((c) => c <= 63);
	const scaled = (raw) => raw.map((v) => Math.floor((v * 255 + 31) / 63));

	// bytes as a data: address, which needs no blob kept or revoked
	function address(bytes, type = "application/octet-stream") {
		let text = "";
		for (let i = 0; i < bytes.length; i += 8192)
			text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
		return `data:${type};base64,` + btoa(text);
	}
	const link = (name, bytes, label, key) => element("a", { href: address(bytes), download: name, "data-key": key },
		label || name);

	const hex = (raw, i) => "#" + Array.from(raw.subarray(3 * i, 3 * i + 3), (c) => c.toString(16).padStart(2, "0")).join("");
	const entryText = (raw, i) => `${i}: ${raw[3 * i]} ${raw[3 * i + 1]} ${raw[3 * i + 2]} (${hex(raw, i)})`;

	// text copied to the clipboard, and said in where
	async function copy(text, what, where) {
		try {
			if (!navigator.clipboard)
				throw new Error("this browser gives the page no clipboard");
			await navigator.clipboard.writeText(text);
			where.textContent = `Copied ${what}.`;
		} catch (e) {
			where.textContent = `The browser did not let the page copy ${what} (${e.message || e}): select it and copy it by hand.`;
		}
	}
	const button = (label, key, action) => {
		const b = element("button", { type: "button", "data-key": key }, label);
		b.addEventListener("click", action);
		return b;
	};

	// --- the files -------------------------------------------------------------

	// Each file is an entry: its path in its folder, the File, the program
	// chosen (null: by content), its result once run, and for its details
	// palette k and the runs kept for it.  version changes whenever its row
	// must be drawn again.
	let entries = []; // in the order added
	let view = []; // those the list shows, in the same order
	let done = 0, failed = 0, skipped = 0, nextEntry = 0, clears = 0;
	let onlyFailures = false, needle = "";
	const lower = (entry) => entry.lower || (entry.lower = entry.path.toLowerCase());
	const shows = (entry) => (!onlyFailures || !!entry.result && entry.result.status !== 0) &&
		(!needle || lower(entry).includes(needle));
	const alive = (entry, gen) => () => gen === entry.gen && entries[entry.index] === entry;

	// The files of a pick or a drop, a row each: item(i) is { path, file }
	// or { path, error }, for i from 0 to n - 1, taken a slice at a time,
	// one pick after another
	let adding = Promise.resolve();
	function add(n, item) {
		const program = choice("program");
		const gen = clears;
		adding = adding.then(async () => {
			let since = performance.now();
			for (let i = 0; i < n && gen === clears; i++) {
				const it = item(i);
				const entry = { id: nextEntry++, index: entries.length, path: it.path, file: it.file,
					program: program === "auto" ? null : program, result: null, gen: 0, version: 0, k: 0, colours: 256,
					kept: null };
				entries.push(entry);
				if (shows(entry))
					view.push(entry);
				if (it.error)
					finish(entry, { status: 1, program: entry.program || "tesspal", ...unread(it.error) });
				else
					queued.push(entry);
				if (i % 256 === 255 && performance.now() - since > SLICE) {
					added();
					await pause();
					since = performance.now();
				}
			}
			added();
		});
	}
	function added() {
		zipSaid = "";
		feed();
		status(true);
		redraw(true);
	}

	// the entries waiting for their program, fed to ask() as many at a
	// time as it may read and run
	let queued = [], fed = 0, feeding = 0;
	function feed() {
		while (feeding < AHEAD + QUEUED && fed < queued.length) {
			const entry = queued[fed++];
			if (entries[entry.index] !== entry || entry.result)
				continue;
			feeding++;
			const gen = ++entry.gen;
			ask({ program: entry.program, check: true, name: entry.path, file: entry.file }, alive(entry, gen)).catch(unread).then((r) => {
				feeding--;
				if (!r.dropped && alive(entry, gen)())
					finish(entry, r.error ? { status: 1, program: entry.program || "tesspal", error: r.error } : r);
				feed();
			});
		}
		if (fed === queued.length) {
			queued = [];
			fed = 0;
		}
	}

	function finish(entry, result) {
		// the text of a row on the screen is kept while it is there
		if (result.program === "tesspal" && result.status === 0 && drawn.has(entry.id))
			entry.text = result.stdout;
		entry.result = result = kept(result);
		entry.version++;
		done++;
		failed += result.status !== 0;
		if (onlyFailures && result.status !== 0 && shows(entry) && place(entry) < 0)
			view.splice(insertion(entry), 0, entry);
		if (drawn.has(entry.id) || onlyFailures)
			redraw(true);
		if (open === entry)
			showDetails(entry);
		status();
		if (zipWaits && done === entries.length) {
			zipWaits = false;
			makeZip();
		}
	}

	// the file run again with another program, its row and details kept
	function rerun(entry, program) {
		if (entry.result) {
			done--;
			failed -= entry.result.status !== 0;
		}
		entry.program = program;
		entry.result = entry.text = null;
		entry.kept = null;
		entry.k = 0;
		entry.colours = 256;
		entry.version++;
		queued.push(entry);
		feed();
		if (open === entry)
			showDetails(entry);
		redraw(true);
		status(true);
	}

	// What the page notes of a result, and says of it in words: an empty
	// file; for a program chosen by hand, what palconv -i finds where that
	// program does not read it; tesspal's part of a longer file
	function notes(result) {
		const { program, size, found } = result;
		const out = [];
		if (size === 0)
			out.push("The file is empty.");
		if (found)
			out.push(`palconv ${found.status ? "says: " : "reads it as "}${found.line}.` +
				(program === "tesspal" && result.status === 0 ? " tesspal read its first 768 bytes as colours." : ""));
		if (program === "tesspal" && size > LUMP && size % LUMP)
			out.push(`${count.format(size)} bytes: tesspal read the first 768.`);
		return out;
	}
	// a row's words where the programs could not be loaded; its details say why
	const UNLOADED = "Not converted: the programs could not be loaded.";
	const message = (result) => result.error || decoder.decode(result.stderr).replace(/\n$/, "");
	function words(result) {
		const parts = result.unloaded ? [UNLOADED] :
			result.error ? ["The page could not read it: ", element("span", { class: "message" }, result.error)] :
				result.status ? [`${result.program} could not read it: `, element("span", { class: "message" }, message(result))] :
					[`Converted by ${result.program}`];
		let said = result.unloaded ? UNLOADED : result.error || (result.status ? message(result) : "");
		for (const note of notes(result)) {
			parts.push(/[.!?:]$/.test(said) ? " " : ". ", element("span", { class: "note" }, note));
			said = note;
		}
		return parts;
	}

	// a result's first download: what the program wrote, under its name;
	// tesspal's text, not kept, once it has been made again (entry.text)
	const first = (entry) => {
		const { program, stdout } = entry.result;
		// more than 256 colours: palconv's hex list, as raw holds 256
		return { name: stem(entry.path) + (program === "tesspal" ? ".pal" : entry.result.raw.length > LUMP ? ".hex" : ".raw"),
			data: program !== "tesspal" ? stdout : entry.text ? ended(entry.text) : null };
	};
	// tesspal's text of entry's palette, made again for its row's link
	function remake(entry) {
		if (entry.remaking)
			return;
		const { version } = entry;
		entry.remaking = run("tesspal", entry.path, entry.result.raw).then((r) => {
			entry.remaking = null;
			const row = drawn.get(entry.id);
			if (r.status !== 0 || entry.version !== version || !row || !entry.link)
				return;
			entry.text = r.stdout;
			entry.link.href = address(ended(entry.text));
			entry.link.removeAttribute("tabindex");
			row.setAttribute("data-done", "");
		});
	}

	// What is kept of a result: not tesspal's text, which is most of it,
	// and is made again when wanted; the raw palette in a slab of many.
	let slab = null, slabAt = 0;
	function kept(result) {
		const { program, status, raw, stdout, stderr } = result;
		let palette = raw;
		if (raw && raw.length === LUMP) {
			if (!slab || slabAt === slab.length) {
				slab = new Uint8Array(LUMP * 1024);
				slabAt = 0;
			}
			palette = slab.subarray(slabAt, slabAt + LUMP);
			palette.set(raw);
			slabAt += LUMP;
		}
		return { program, status, auto: result.auto, size: result.size, found: result.found, finds: result.finds,
			error: result.error, unloaded: result.unloaded, raw: palette,
			stdout: status !== 0 ? null : program === "tesspal" ? null : raw === stdout ? palette : stdout,
			stderr: status !== 0 ? stderr : null };
	}
	// The palettes of a lump of raw palettes, as tesspal read it: of 768
	// bytes, or of 3 x colours where the details chose that many colours a
	// palette, as they do for a raw file that is not 768 x n bytes
	const lumps = (entry, colours = 256) => entry.result.program === "tesspal" ?
		Math.floor(entry.result.size / (3 * colours)) : 0;
	const sized = (entry) => entry.result.program === "tesspal" && entry.result.size % LUMP !== 0;
	// a file's bytes, for the many runs of the details and of Download all,
	// where it is short: else the file, which each run reads
	const bytesOf = (file, size) => size > HEAD ? Promise.resolve(file) :
		file.arrayBuffer().then((b) => new Uint8Array(b), () => file);

	// Palette k of entry (of colours a palette, in a lump) in the formats
	// ids, named as the page names them (NAME.gpl; NAME-K.gpl for a lump),
	// and a 6-bit palette's scaled form in each too (NAME-8bit.gpl):
	// { raw, colours, found, files: [{ name, format, bytes }] } with text
	// LF-ended, or { message } of the run that failed.  Each is a set: the
	// file palconv reads (source, under name, with args), its raw palette
	// and its colours.  A file palconv read is read again, by content, at
	// its own size, palconv -i saying how many colours it has (found);
	// palette k of a lump of smaller palettes is palconv -f raw -n N -k K
	// of the file; palette k of 768 bytes is its own slice, through
	// tesspal, and palconv reads its raw palette, as it does untesspal's.
	async function palettes(entry, k, ids, colours = 256) {
		const { result } = entry;
		const base = lumps(entry, colours) > 1 ? `${stem(entry.path)}-${k}` : stem(entry.path);
		let set;
		if (result.program === "palconv") {
			const source = await bytesOf(entry.file, result.size);
			// what palconv -i found when it chose palconv, else asked now
			let found = result.finds;
			if (!found) {
				const r = await run("palconv", entry.path, source, ["-i"]);
				if (r.status !== 0)
					return { message: message(r) };
				found = decoder.decode(r.stdout).replace(/\n$/, "");
			}
			set = { base, raw: result.raw, colours: Number(found.match(/([\d,]+) colours?/)[1].replace(/,/g, "")), found,
				name: entry.path, source, args: [] };
		} else if (colours !== 256) {
			const size = 3 * colours;
			const source = await bytesOf(entry.file.slice(0, size * (k + 1)), size * (k + 1));
			const args = ["-f", "raw", "-n", String(colours), "-k", String(k)];
			const r = await run("palconv", entry.path, source, [...args, "-t", "raw"]);
			if (r.status !== 0)
				return { message: message(r) };
			set = { base, raw: r.stdout, colours, name: entry.path, source, args };
		} else {
			const r = k === 0 ? result :
				await run("tesspal", entry.path, entry.file.slice(LUMP * k, LUMP * k + LUMP));
			if (r.status !== 0)
				return { message: message(r) };
			set = { base, raw: r.raw, colours: 256, name: base + ".raw", source: r.raw, args: ["-f", "raw"],
				text: r.program === "tesspal" ? r.stdout || entry.text : null };
		}
		// more than 256 colours: not in the formats that hold 256, and
		// scaled through a hex list, not raw
		const large = set.colours > 256, all = ids;
		if (large)
			ids = ids.filter((id) => !SMALL.includes(id));
		const sets = [formats(set, ids)];
		if (sixBit(set.raw.subarray(0, 3 * set.colours))) {
			const raw = scaled(set.raw);
			sets.push(formats(large ? { base: base + "-8bit", raw, colours: set.colours, name: base + "-8bit.hex",
				source: encoder.encode(Array.from({ length: set.colours }, (_, i) => hex(raw, i).slice(1) + "\n").join("")),
				args: ["-f", "hex"] } : { base: base + "-8bit", raw, colours: set.colours, name: base + "-8bit.raw", source: raw,
				args: ["-f", "raw", ...set.colours !== 256 ? ["-n", String(set.colours)] : []] }, ids));
		}
		const files = (await Promise.all(sets)).flat();
		const bad = files.find((f) => f.r.status !== 0);
		return bad ? { message: message(bad.r) } : { raw: set.raw, colours: set.colours, found: set.found,
			left: large && all.some((id) => SMALL.includes(id)),
			files: files.map(({ name, format, r: { stdout } }) => ({ name, format, bytes: stdout })) };
	}
	// The set in each format of ids: raw its raw palette, pal tesspal's
	// text (if run already, that), each other palconv's of its source.
	// tesspal reads 768 bytes: a raw palette of fewer colours it reads
	// padded with black, as palconv's raw is.
	function formats(set, ids) {
		const padded = (raw) => {
			const whole = new Uint8Array(LUMP);
			whole.set(raw);
			return whole;
		};
		const text = () => set.text ? { status: 0, stdout: set.text } :
			run("tesspal", set.base + ".raw", set.raw.length === LUMP ? set.raw : padded(set.raw));
		return Promise.all(FORMATS.filter((f) => ids.includes(f.id)).map(async (format) => ({
			name: set.base + format.end, format,
			r: format.id === "raw" ? { status: 0, stdout: set.raw } : format.id === "pal" ? await text() :
				await run("palconv", set.name, set.source, [...set.args, "-t", format.id]),
		})));
	}

	// --- the list --------------------------------------------------------------

	// Only the rows near the screen are in the page, each at its place in
	// a list as tall as all of them; they are one height but the open one.
	// The list is a feed: each row an article that says its place in the
	// list, the arrow keys moving from one to the next, and the filter box
	// finds the others by name.  The open row and the focused one stay
	// drawn wherever they are.
	const list = $("results");
	const drawn = new Map(); // entry id to its row
	const rowEntry = new WeakMap(); // a row's entry
	let rowHeight = 0; // px; 0 until measured
	let open = null; // the entry whose details are shown
	let focused = null, current = null; // the entry whose row has the focus, and that Tab reaches
	let drawing = false;
	let topOf = (p) => p * rowHeight; // a row's place in the list, as last drawn
	// The list drawn again: at the next frame, as for a scroll; or, for a
	// change of the rows (soon), once the task at hand is done, so that a
	// row shows its result as soon as its program has run, and the worker's
	// answers that came together are drawn together (a batch changes the
	// rows drawn only now and then: most of its rows are not drawn)
	const redraw = (soon = false) => {
		if (drawing)
			return;
		drawing = true;
		if (soon)
			queueMicrotask(() => drawing && draw());
		else
			requestAnimationFrame(() => drawing && draw());
	};

	// an entry's place in the view, or -1; and where it would go
	function place(entry) {
		const p = insertion(entry);
		return view[p] === entry ? p : -1;
	}
	function insertion(entry) {
		let lo = 0, hi = view.length;
		while (lo < hi) {
			const mid = lo + hi >> 1;
			if (view[mid].index < entry.index)
				lo = mid + 1;
			else
				hi = mid;
		}
		return lo;
	}

	function measure() {
		const probe = element("article", { class: "row", style: "visibility: hidden" });
		list.append(probe);
		rowHeight = probe.getBoundingClientRect().height || 80;
		probe.remove();
	}

	function draw() {
		drawing = false;
		if (!rowHeight)
			measure();
		const at = open ? place(open) : -1;
		const openRow = at >= 0 && drawn.get(open.id);
		const extra = openRow ? Math.max(0, openRow.getBoundingClientRect().height - rowHeight) : 0;
		const top = topOf = (p) => p * rowHeight + (at >= 0 && p > at ? extra : 0);
		const index = (y) => at < 0 || y < (at + 1) * rowHeight ? Math.floor(y / rowHeight) :
			y < (at + 1) * rowHeight + extra ? at : Math.floor((y - extra) / rowHeight);
		list.style.height = `${view.length * rowHeight + extra}px`;
		const y = -list.getBoundingClientRect().top;
		const from = Math.max(0, index(Math.max(0, y)) - OVERSCAN);
		const to = Math.min(view.length - 1, index(Math.max(0, y + innerHeight)) + OVERSCAN);
		const want = [];
		for (let p = from; p <= to; p++)
			want.push(p);
		for (const e of new Set([open, focused])) {
			const p = e ? place(e) : -1;
			if (p >= 0 && (p < from || p > to))
				want.push(p);
		}
		want.sort((a, b) => a - b);
		const keep = new Set(want.map((p) => view[p].id));
		for (const [id, row] of drawn)
			if (!keep.has(id)) {
				const entry = rowEntry.get(row);
				entry.text = entry.link = null;
				row.remove();
				drawn.delete(id);
			}
		let before = null;
		const tab = want.some((p) => view[p] === current) ? current : want.length ? view[want[0]] : null;
		for (const p of want) {
			const entry = view[p];
			let row = drawn.get(entry.id);
			if (!row) {
				row = element("article", { class: "row", "aria-labelledby": `r${entry.id}-name`,
					"aria-describedby": `r${entry.id}-what` });
				rowEntry.set(row, entry);
				drawn.set(entry.id, row);
			}
			if (row.drawnAs !== entry.version)
				fill(row, entry);
			row.style.top = `${top(p)}px`;
			row.setAttribute("aria-posinset", p + 1);
			row.setAttribute("aria-setsize", view.length);
			row.tabIndex = entry === tab ? 0 : -1;
			const next = before ? before.nextSibling : list.firstChild;
			if (row !== next)
				list.insertBefore(row, next);
			before = row;
		}
	}
	addEventListener("scroll", redraw, { passive: true });
	addEventListener("resize", () => {
		rowHeight = 0;
		redraw();
	});
	const grown = new ResizeObserver(() => redraw());

	// a row's name, what happened, its first download and its Details,
	// and its details if open; the focus, if within, stays there
	function fill(row, entry) {
		const { result, path } = entry;
		row.drawnAs = entry.version;
		const what = element("p", { class: "what", id: `r${entry.id}-what` });
		const actions = element("p", { class: "actions" });
		entry.link = null;
		if (!result) {
			what.append(ready ? "Queued" : "Waiting for the programs…");
		} else {
			what.append(...words(result));
			if (result.status === 0) {
				const f = first(entry);
				// a link whose text is being made again takes the focus
				// already, as it will once it has its address
				entry.link = f.data ? link(f.name, f.data, "Download " + f.name, "first") :
					element("a", { download: f.name, "data-key": "first", tabindex: 0 }, "Download " + f.name);
				actions.append(entry.link, " ");
				if (!f.data)
					remake(entry);
			}
			actions.append(element("button", { type: "button", class: "more", "data-key": "more",
				"aria-expanded": String(open === entry), "aria-label": `Details of ${path}` }, "Details"));
		}
		keepFocus(row, () => {
			while (row.firstChild && row.firstChild !== entry.panel)
				row.firstChild.remove();
			row.prepend(element("p", { class: "name", id: `r${entry.id}-name` }, path), what, actions);
			if (open === entry && entry.panel && entry.panel.parentNode !== row)
				row.append(entry.panel);
		});
		if (open === entry)
			grown.observe(row);
		row.classList.toggle("failed", !!result && result.status !== 0);
		row.classList.toggle("open", open === entry);
		row.setAttribute("data-path", path);
		// done: its result shown, and its download ready
		for (const [name, value] of [["data-program", result && result.program], ["data-status", result && result.status],
			["data-done", result && (!entry.link || entry.link.href) ? "" : null]])
			if (value === null || value === undefined)
				row.removeAttribute(name);
			else
				row.setAttribute(name, value);
	}

	// change() done within root, and the focus, if it was within and
	// change() took it away, back on what has the same data-key, or root
	function keepFocus(root, change) {
		const had = root.contains(document.activeElement) ? document.activeElement : null;
		const key = had && had.getAttribute("data-key");
		change();
		if (had && !root.contains(document.activeElement))
			(key && root.querySelector(`[data-key="${CSS.escape(key)}"]`) || root).focus({ preventScroll: true });
	}

	// the row at place p of the view, brought onto the screen, drawn and focused
	function focusAt(p) {
		const y = list.getBoundingClientRect().top + topOf(p);
		if (y < 0)
			scrollBy(0, y);
		else if (y + rowHeight > innerHeight)
			scrollBy(0, y + rowHeight - innerHeight);
		current = view[p];
		draw();
		drawn.get(view[p].id).focus({ preventScroll: true });
	}

	list.addEventListener("keydown", (e) => {
		const row = e.target.closest(".row");
		if (!row || e.target !== row || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey)
			return;
		const p = place(rowEntry.get(row));
		const to = { ArrowDown: p + 1, PageDown: p + 1, ArrowUp: p - 1, PageUp: p - 1, Home: 0, End: view.length - 1 }[e.key];
		if (to === undefined || p < 0)
			return;
		e.preventDefault();
		if (to >= 0 && to < view.length)
			focusAt(to);
	});
	list.addEventListener("focusin", (e) => {
		const row = e.target.closest(".row");
		focused = current = row ? rowEntry.get(row) : null;
	});
	list.addEventListener("focusout", (e) => {
		if (!list.contains(e.relatedTarget))
			focused = null;
	});

	list.addEventListener("click", (e) => {
		const more = e.target.closest("button.more");
		const entry = more && rowEntry.get(more.closest(".row"));
		if (!entry)
			return;
		if (open === entry)
			close();
		else
			expand(entry);
	});

	// the list again after the filter box or Show only failures
	function refilter() {
		view = entries.filter(shows);
		if (open && place(open) < 0)
			close();
		redraw(true);
	}

	// --- one row's details -------------------------------------------------------

	function close() {
		if (!open)
			return;
		const entry = open;
		open = null;
		entry.kept = null;
		grown.disconnect();
		const row = drawn.get(entry.id);
		keepFocus(row || list, () => entry.panel.remove());
		entry.panel = null;
		if (row) {
			row.classList.remove("open");
			row.querySelector(".more").setAttribute("aria-expanded", "false");
		}
		redraw();
	}

	function expand(entry) {
		close();
		open = entry;
		entry.k = 0;
		entry.colours = 256;
		entry.panel = element("div", { class: "details" });
		const row = drawn.get(entry.id);
		if (row) {
			row.append(entry.panel);
			row.classList.add("open");
			row.querySelector(".more").setAttribute("aria-expanded", "true");
			grown.observe(row);
		}
		showDetails(entry);
		redraw();
	}

	// the program that reads the file, any of the three
	function programChoice(entry) {
		const now = entry.result ? entry.result.program : entry.program;
		const group = element("fieldset", {}, element("legend", {}, "Read it with"));
		for (const [program, what] of [["tesspal", "raw to text"], ["untesspal", "text to raw"],
			["palconv", "another format to raw"]]) {
			const input = element("input", { type: "radio", name: `program-${entry.id}`, value: program,
				"data-key": "program-" + program, autocomplete: "off" });
			input.checked = program === now;
			input.addEventListener("change", () => rerun(entry, program));
			group.append(element("label", {}, input, ` ${program}: ${what}`), " ");
		}
		return group;
	}

	// the details of the palette chosen: what happened, the program,
	// palette k, the formats, the swatch and the text
	async function showDetails(entry) {
		const { result, panel } = entry;
		const k = entry.k;
		panel.removeAttribute("data-done");
		const show = (parts, finished) => {
			keepFocus(panel, () => panel.replaceChildren(...parts));
			panel.toggleAttribute("data-done", finished);
		};
		if (!result) {
			show([programChoice(entry), element("p", {}, `Running ${entry.program}…`)], false);
			return;
		}
		const by = result.auto ? ", chosen by the file's content" : "";
		const about = result.unloaded ? [element("p", {}, UNLOADED), element("p", { class: "message" }, result.unloaded)] :
			result.error ? [element("p", {}, "The page could not read it:"), element("p", { class: "message" }, result.error)] :
				result.status ? [element("p", {}, `${result.program} could not read it${by}:`),
					element("p", { class: "message" }, message(result))] :
					[element("p", {}, `Converted by ${result.program}${by}.`)];
		for (const note of notes(result))
			about.push(element("p", { class: "note" }, note));
		if (result.status !== 0) {
			show([...about, programChoice(entry)], true);
			return;
		}
		// palette k's runs are kept: the line ends change only the bytes shown
		const { colours } = entry;
		if (!entry.kept || entry.kept.k !== k || entry.kept.of !== colours)
			entry.kept = { k, of: colours, ...await palettes(entry, k, ALL, colours) };
		if (open !== entry || entry.k !== k || entry.colours !== colours || entry.result !== result)
			return;
		const parts = [...about, programChoice(entry)];
		if (entry.kept.found)
			parts.push(element("p", {}, `palconv finds ${entry.kept.found}.`));
		if (sized(entry))
			parts.push(chooseColours(entry));
		const n = lumps(entry, colours);
		if (n > 1)
			parts.push(choosePalette(entry, n, colours));
		const { files } = entry.kept;
		if (!files) {
			show([...parts, element("p", { class: "message" }, entry.kept.message)], true);
			return;
		}
		const base = n > 1 ? `${stem(entry.path)}-${k}` : stem(entry.path);
		const links = (items, label) => element("ul", { class: "downloads", "aria-label": label }, ...items.map((f) =>
			element("li", {}, link(f.name, f.format.text ? ended(f.bytes) : f.bytes, f.name, "file-" + f.name))));
		const own = files.filter((f) => !f.name.startsWith(base + "-8bit"));
		const wide = files.filter((f) => f.name.startsWith(base + "-8bit"));
		parts.push(links(own, n > 1 ? `Palette ${k} in every format` : "The palette in every format"));
		if (wide.length)
			parts.push(element("p", {}, "This palette looks 6-bit: every component is at most 63, so its colours " +
				"look about four times too dark where 0 to 255 is meant. Scaled to 0 to 255:"),
			links(wide, "Scaled to 0 to 255, in every format"));
		const told = element("span", { class: "said", "aria-live": "polite" });
		const of = (id) => own.find((f) => f.format.id === id).bytes;
		parts.push(element("p", {}, button("Copy hex list", "copy-hex", () =>
			copy(decoder.decode(ended(of("hex"))), "the hex list", told)), " ", told),
		element("div", { class: "view" }, swatch(entry.kept, of("png"), entry.path, told),
			element("pre", { class: "text", tabindex: 0, "aria-label": `Palette text of ${entry.path}` },
				decoder.decode(ended(of(own.some((f) => f.format.id === "pal") ? "pal" : "gpl"))))));
		show(parts, true);
	}

	// A number field of the details, which says beside it when the number
	// typed is out of range or not whole (wrong(typed, want) says what is
	// wrong, or nothing), and takes it (use(want)) when it is right
	function numberField(entry, key, label, value, min, max, wrong, use) {
		const id = `${key}-${entry.id}`;
		const input = element("input", { type: "number", id, min, max, step: 1, value, "data-key": key,
			autocomplete: "off", "aria-describedby": id + "-said" });
		const problem = element("span", { id: id + "-said", class: "message", "aria-live": "polite" });
		input.addEventListener("change", () => {
			const typed = input.value.trim();
			const want = Number(typed);
			const said = wrong(input.validity.badInput || typed === "" ? null : typed, want);
			problem.textContent = said;
			input.setAttribute("aria-invalid", String(!!said));
			if (!said && want !== value)
				use(want);
		});
		return { label: element("label", { for: id }, label), input, problem };
	}

	// How many colours a palette of a raw file that is not 768 x n bytes
	// holds, 256 until told, so that a lump of smaller palettes reads right
	function chooseColours(entry) {
		const size = count.format(entry.result.size);
		const field = numberField(entry, "colours", "Colours a palette ", entry.colours, 1, 256,
			(typed, want) => typed === null ? "Type a number of colours, 1 to 256." :
				!Number.isInteger(want) ? `${typed} is not a number of colours: they are whole numbers, 1 to 256.` :
					want < 1 || want > 256 ? `A palette cannot hold ${typed} colours: type 1 to 256.` : "",
			(want) => {
				entry.colours = want;
				entry.k = 0;
				showDetails(entry);
			});
		return element("p", {}, `This file is ${size} bytes, not a whole number of 768-byte palettes: ` +
			"its palettes may be smaller. ", field.label, field.input, " ", field.problem);
	}

	// the number of palette k, which says when it is out of range
	function choosePalette(entry, n, colours) {
		const range = `0 to ${count.format(n - 1)}`;
		const field = numberField(entry, "k", "Palette ", entry.k, 0, n - 1,
			(typed, want) => typed === null ? `Type a palette number, ${range}.` :
				!Number.isInteger(want) ? `${typed} is not a palette number: they are whole numbers, ${range}.` :
					want < 0 || want >= n ? `There is no palette ${typed}: this file holds palettes ${range}.` : "",
			(want) => {
				entry.k = want;
				showDetails(entry);
			});
		return element("p", {}, `This file holds ${count.format(n)} palettes of ${count.format(3 * colours)} bytes` +
			(colours === 256 ? ". " : `, ${colours} colours each. `), field.label, field.input, ` of ${count.format(n)} `,
		field.problem);
	}

	// The swatch of set, a palette of its colours: its own PNG, as palconv
	// writes it, a cell an entry, COLUMNS to a line (one line of fewer,
	// for fewer colours), each cell the same size whatever their count, in
	// one element that takes the focus once; the arrow keys, Home and End
	// move its cursor over the entries, C and its button copy the entry
	// under the cursor, and that entry (or the mouse's) is its value and
	// shows beside it.
	function swatch(set, png, name, told) {
		const { raw } = set;
		const cells = colours(set), across = Math.min(cells, COLUMNS), lines = Math.ceil(cells / COLUMNS);
		const info = element("p", { class: "cell" });
		const ring = element("span", { class: "ring", style: `width: ${100 / across}%; height: ${100 / lines}%` });
		const box = element("div", { class: "swatch", role: "slider", tabindex: 0, "data-key": "swatch",
			"aria-label": `Swatch of ${name}`, "aria-valuemin": 0, "aria-valuemax": cells - 1, "aria-keyshortcuts": "C",
			style: `--across: ${across}` },
		element("img", { src: address(png, "image/png"), alt: "", width: across, height: lines }), ring);
		let at = 0;
		const take = button("", "copy-entry", () => copy(hex(raw, at), hex(raw, at), told));
		const show = (i) => {
			info.textContent = "Entry " + entryText(raw, i);
		};
		const move = (i) => {
			at = i;
			box.setAttribute("aria-valuenow", i);
			box.setAttribute("aria-valuetext", entryText(raw, i));
			ring.style.left = `${i % COLUMNS * 100 / across}%`;
			ring.style.top = `${Math.floor(i / COLUMNS) * 100 / lines}%`;
			take.textContent = `Copy ${hex(raw, i)}`;
			show(i);
		};
		const under = (e) => {
			const r = box.getBoundingClientRect();
			const x = Math.floor((e.clientX - r.left - box.clientLeft) / box.clientWidth * across);
			const y = Math.floor((e.clientY - r.top - box.clientTop) / box.clientHeight * lines);
			return x >= 0 && x < across && y >= 0 && y < lines && y * COLUMNS + x < cells ? y * COLUMNS + x : -1;
		};
		box.addEventListener("keydown", (e) => {
			if (e.altKey || e.ctrlKey || e.metaKey)
				return;
			if (e.key === "c" || e.key === "C") {
				e.preventDefault();
				copy(hex(raw, at), hex(raw, at), told);
				return;
			}
			const to = { ArrowLeft: at - 1, ArrowRight: at + 1, ArrowUp: at - COLUMNS, ArrowDown: at + COLUMNS,
				Home: 0, End: cells - 1 }[e.key];
			if (to === undefined)
				return;
			e.preventDefault();
			if (to >= 0 && to < cells)
				move(to);
		});
		box.addEventListener("mousemove", (e) => under(e) >= 0 && show(under(e)));
		box.addEventListener("mouseleave", () => show(at));
		box.addEventListener("click", (e) => under(e) >= 0 && move(under(e)));
		move(0);
		return element("div", {}, box, info, element("p", {}, take));
	}

	// --- the status line and Download all --------------------------------------

	let saidAt = 0, again = null;
	let reading = null; // { found } while a dropped folder is read
	let zipping = null; // { made, of } while the ZIP is made
	let zipWaits = false, zipGen = 0, zipSaid = "", zipUrl = null;
	// The status line, its progress bar, and the counts the list carries:
	// during a batch, four times a second at most, unless now
	function status(now = false) {
		const n = entries.length, pending = n - done;
		if (!now && (pending || zipping || reading)) {
			again = again || setTimeout(() => {
				again = null;
				status(true);
			}, Math.max(0, saidAt + 250 - performance.now()));
			return;
		}
		clearTimeout(again);
		again = null;
		saidAt = performance.now();
		list.setAttribute("data-files", n);
		list.setAttribute("data-pending", pending);
		list.setAttribute("aria-busy", String(pending > 0));
		$("zip").disabled = $("clear").disabled = !n;
		const bar = $("progress");
		const [value, max] = zipping ? [zipping.made, zipping.of] : pending ? [done, n] : [0, 0];
		bar.hidden = !max;
		if (max) {
			bar.max = max;
			bar.value = value;
		}
		const main = unloaded ? `The programs could not be loaded: ${unloaded.replace(/\.$/, "")}. No file can be converted.` :
			!ready ? "Loading the programs…" :
				reading ? `Reading the folders dropped: ${plural(reading.found, "file")} so far…` :
					zipping ? `Making the ZIP: ${count.format(zipping.made)} of ${plural(zipping.of, "file")}…` :
						!n ? "Ready: choose or drop palette files, or a folder." :
							pending ? `Converting ${count.format(done + 1)} of ${count.format(n)}…` :
								`${plural(n, "file")}: ${count.format(done - failed)} converted, ${count.format(failed)} failed`;
		const more = [];
		if (ready && skipped)
			more.push(`Skipped ${plural(skipped, "file")} whose name${skipped === 1 ? " begins" : "s begin"} with a dot.`);
		if (zipWaits)
			more.push("Download all will save the ZIP once every file is converted.");
		if (zipSaid && !zipping)
			more.push(zipSaid);
		const text = main + (more.length ? (/[.…]$/.test(main) ? " " : ". ") + more.join(" ") : "");
		if (text !== $("status").textContent)
			$("status").textContent = text;
	}

	// the formats that Download all holds, chosen in a box each
	const formatBoxes = [];
	{
		let kept = null;
		try {
			kept = JSON.parse(sessionStorage.getItem(KEPT));
		} catch {
			// no storage: the default
		}
		const chosen = Array.isArray(kept) ? kept : ["pal", "raw"];
		for (const f of FORMATS) {
			const box = element("input", { type: "checkbox", value: f.id, autocomplete: "off" });
			box.checked = chosen.includes(f.id);
			box.addEventListener("change", () => {
				try {
					sessionStorage.setItem(KEPT, JSON.stringify(wanted()));
				} catch {
					// kept for this page only
				}
			});
			formatBoxes.push(box);
			$("formats").append(element("label", {}, box, ` ${f.label} (NAME${f.end})`), " ");
		}
	}
	const wanted = () => formatBoxes.filter((b) => b.checked).map((b) => b.value);

	// Every converted file's palette in each format chosen, as its details
	// name them, in one ZIP; names that a file system would take for the
	// same made distinct as a browser makes them, "NAME (1).pal".  During
	// a batch it waits for the batch.
	$("zip").addEventListener("click", () => {
		if (zipping || zipWaits)
			return;
		if (done < entries.length)
			zipWaits = true;
		else
			makeZip();
		status(true);
	});
	async function makeZip() {
		const gen = ++zipGen;
		const ids = wanted();
		const good = entries.filter((e) => e.result && e.result.status === 0);
		zipSaid = !ids.length ? "Choose a format for Download all first." : !good.length ? "No file has been converted." : "";
		if (zipSaid)
			return status();
		zipping = { made: 0, of: good.length };
		status();
		const zip = Zip.writer();
		const taken = new Set();
		const coming = [];
		let next = 0, lost = 0, left = 0, since = performance.now();
		const more = () => {
			while (next < good.length && coming.length < 2 * AHEAD)
				coming.push(palettes(good[next++], 0, ids));
		};
		more();
		while (coming.length) {
			const p = await coming.shift();
			if (gen !== zipGen)
				return;
			more();
			left += !!p.left;
			if (p.files) {
				for (const f of p.files)
					zip.add(distinct(f.name, taken), f.format.text ? ended(f.bytes) : f.bytes);
			} else
				lost++;
			zipping.made++;
			if (performance.now() - since > SLICE) {
				status();
				await pause();
				since = performance.now();
				if (gen !== zipGen)
					return;
			}
		}
		const blob = zip.blob();
		zipping = null;
		if (zipUrl)
			URL.revokeObjectURL(zipUrl);
		zipUrl = URL.createObjectURL(blob);
		const a = element("a", { href: zipUrl, download: "palettes.zip" });
		document.body.append(a);
		a.click();
		a.remove();
		zipSaid = `Download all saved palettes.zip: ${plural(zip.count, "file")}, ${(blob.size / 1e6).toFixed(1)} MB` +
			(lost ? `; ${plural(lost, "palette")} could not be written` : "") +
			(left ? `; ${plural(left, "palette")} of more than 256 colours without ${FORMATS.filter((f) => SMALL.includes(f.id) &&
				ids.includes(f.id)).map((f) => f.label).join(", ")}, which hold 256` : "") + ".";
		status();
	}

	$("clear").addEventListener("click", () => {
		worker.postMessage({ drop: nextJob });
		$("files").value = $("folder").value = "";
		clears++;
		entries = [];
		view = [];
		queued = [];
		fed = 0;
		done = failed = skipped = 0;
		open = focused = current = null;
		grown.disconnect();
		zipGen++;
		zipping = null;
		zipWaits = false;
		zipSaid = "";
		for (const row of drawn.values())
			row.remove();
		drawn.clear();
		status(true);
		draw();
	});
	$("failures").addEventListener("change", (e) => {
		onlyFailures = e.target.checked;
		refilter();
	});
	$("filter").addEventListener("input", (e) => {
		needle = e.target.value.toLowerCase();
		refilter();
	});

	// the line ends change the text links and the text shown, and nothing else
	for (const radio of document.querySelectorAll("input[name=ends]"))
		radio.addEventListener("change", () => {
			for (const row of drawn.values()) {
				const entry = rowEntry.get(row);
				if (entry.link && entry.text)
					entry.link.href = address(first(entry).data);
			}
			if (open)
				showDetails(open);
		});

	// --- files and folders in ------------------------------------------------------

	// An input is emptied before it is opened again, so that the same files
	// may be picked again, and on Clear; not after its files are taken,
	// since emptying one of 100,000 files holds the page up a third of a
	// second
	const picker = (button, input) => $(button).addEventListener("click", () => {
		$(input).value = "";
		$(input).click();
	});
	picker("pick-files", "files");
	picker("pick-folder", "folder");
	$("files").addEventListener("change", (e) => {
		const { files } = e.target;
		add(files.length, (i) => ({ file: files[i], path: files[i].name }));
	});
	// a folder's files in path order, but those whose names begin with "."
	const shown = (items) => {
		const kept = items.filter((it) => !it.path.slice(it.path.lastIndexOf("/") + 1).startsWith("."));
		skipped += items.length - kept.length;
		return inOrder(kept);
	};
	$("folder").addEventListener("change", (e) => {
		const items = shown(Array.from(e.target.files, (file) => ({ file, path: file.webkitRelativePath || file.name })));
		add(items.length, (i) => items[i]);
	});

	// A drop over the whole window, which says what it will add; a folder
	// dropped is walked, and the folders in it.  Chromium's entries cannot
	// be read in a page opened from disk, but its handles can; Firefox and
	// WebKit have only the entries.
	let dragEnd = 0;
	const dropBox = $("drop");
	const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes("Files");
	document.addEventListener("dragover", (e) => {
		if (!hasFiles(e))
			return;
		e.preventDefault();
		const n = e.dataTransfer.items ? e.dataTransfer.items.length : 0;
		$("drop-text").textContent = n === 1 ? "Drop to add this file, or every file of this folder" :
			`Drop to add ${n ? `these ${count.format(n)}` : "these"} files, or every file of the folders among them`;
		dropBox.hidden = false;
		clearTimeout(dragEnd);
		dragEnd = setTimeout(() => {
			dropBox.hidden = !reading;
		}, 700);
	});
	document.addEventListener("drop", (e) => {
		if (!hasFiles(e))
			return;
		e.preventDefault();
		clearTimeout(dragEnd);
		const items = [];
		for (const item of Array.from(e.dataTransfer.items || [])) {
			const entry = item.kind === "file" && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
			if (entry && entry.isDirectory)
				items.push({ entry, handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null });
			else if (item.kind === "file" && item.getAsFile())
				items.push({ file: item.getAsFile() });
		}
		if (!items.length)
			for (const file of e.dataTransfer.files)
				items.push({ file });
		dropped(items);
	});

	async function dropped(items) {
		const gen = clears;
		const found = [], files = [];
		reading = { found: 0 };
		const seen = (path, got) => {
			found.push({ path, got });
			reading.found++;
			$("drop-text").textContent = `Adding ${plural(reading.found, "file")}…`;
			status();
		};
		dropBox.hidden = false;
		for (const it of items) {
			if (it.file)
				files.push({ path: it.file.name, file: it.file });
			else {
				const handle = it.handle && await it.handle;
				await (handle ? walkHandle(handle, handle.name, seen) : walkEntry(it.entry, seen));
			}
		}
		const kept = shown(found);
		const got = await Promise.all(kept.map(({ path, got }) => got().then((file) => ({ path, file }), (error) => ({ path, error }))));
		reading = null;
		dropBox.hidden = true;
		const all = inOrder(files.concat(got));
		if (gen === clears)
			add(all.length, (i) => all[i]);
		status();
	}
	// a folder's files through its handle, each as seen(path, () => a File)
	async function walkHandle(folder, path, seen) {
		try {
			for await (const [name, handle] of folder.entries()) {
				if (handle.kind === "directory")
					await walkHandle(handle, `${path}/${name}`, seen);
				else
					seen(`${path}/${name}`, () => handle.getFile());
			}
		} catch (error) {
			seen(path + "/", () => Promise.reject(error));
		}
	}
	// the same through its entry
	async function walkEntry(folder, seen) {
		const reader = folder.createReader();
		try {
			for (;;) {
				const some = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
				if (!some.length)
					break;
				for (const entry of some) {
					if (entry.isDirectory)
						await walkEntry(entry, seen);
					else
						seen(entry.fullPath.replace(/^\//, ""), () => new Promise((resolve, reject) => entry.file(resolve, reject)));
				}
			}
		} catch (error) {
			seen(folder.fullPath.replace(/^\//, "") + "/", () => Promise.reject(error));
		}
	}

	// The form as a new page has it: a browser that fills it in again
	// after a reload would leave the list and the form apart.  Download
	// all's formats are kept for the session.
	const windows = /^Win/.test(navigator.platform || "") ||
		(navigator.userAgentData && navigator.userAgentData.platform === "Windows");
	document.querySelector(`input[name=ends][value=${windows ? "crlf" : "lf"}]`).checked = true;
	document.querySelector("input[name=program][value=auto]").checked = true;
	$("failures").checked = false;
	$("filter").value = "";
	status();
	draw();
})();
