// SPDX-License-Identifier: MIT
// The files: each file added becomes an entry of state.entries (and of
// state.view if the list shows it), is fed to its program a few at a
// time, and keeps what is kept of its result.  A file already in the list
// (the same path, size and time) is not added again.  Holds the entries
// waiting for their program, the paths in the list, the count of files
// not added again and the slabs the palettes are kept in; writes
// state.entries, state.view, state.done and state.failed.
//
// Exports: Files { add, finish, rerun, reduce, shows, first, repeated, clear }
// Uses: common, state, Slices, Programs, Decode, Names, List, Details, Status, Downloads

const Files = (() => {
	let nextEntry = 0;
	const lower = (entry) => entry.lower || (entry.lower = entry.path.toLowerCase());
	// whether the list shows entry, by Show only failures and the filter box
	const shows = (entry) => (!state.onlyFailures || !!entry.result && entry.result.status !== 0) &&
		(!state.needle || lower(entry).includes(state.needle));
	const alive = (entry, gen) => () => gen === entry.gen && state.entries[entry.index] === entry;

	// The entries of each path, for a file added again: one already in the
	// list is the same path, size and last change, added by an earlier
	// pick (two files of one name in one pick are both added).  A file's
	// size and time are asked only where its path is in the list already,
	// since asking a file's size waits on the browser in Chromium.
	let paths = new Map(); // path to its entry, or to its entries where more than one
	let picks = 0, repeats = 0;
	const already = (it, pick) => !!it.file && [paths.get(it.path)].flat().some((e) => e.pick !== pick && !!e.file &&
		e.file.size === it.file.size && e.file.lastModified === it.file.lastModified);
	function remember(entry) {
		const had = paths.get(entry.path);
		paths.set(entry.path, had === undefined ? entry : [had, entry].flat());
	}

	// The files of a pick or a drop, a row each: item(i) is { path, file }
	// or { path, error }, or null for a file left out, for i from 0 to
	// n - 1, taken a slice at a time, one pick after another
	let adding = Promise.resolve();
	function add(n, item) {
		const program = choice("program");
		const reduce = colours();
		const gen = state.clears;
		adding = adding.then(async () => {
			const pick = ++picks;
			let since = performance.now();
			for (let i = 0; i < n && gen === state.clears; i++) {
				const it = item(i);
				if (it && paths.has(it.path) && already(it, pick))
					repeats++;
				else if (it)
					put(it, program, pick, reduce);
				if (i % 64 === 63 && performance.now() - since > SLICE) {
					added();
					await Slices.pause();
					since = performance.now();
				}
			}
			added();
		});
	}
	// a file of a pick in the list, and fed to its program
	function put(it, program, pick, reduce) {
		const entry = { id: nextEntry++, index: state.entries.length, path: it.path, file: it.file,
			program: program === "auto" ? null : program, args: null, result: null, gen: 0, version: 0, k: 0, colours: 256,
			kept: null, pick, reduce };
		remember(entry);
		state.entries.push(entry);
		if (shows(entry))
			state.view.push(entry);
		if (it.error)
			finish(entry, { status: 1, program: entry.program || "tesspal", ...Programs.unread(it.error) });
		else
			queued.push(entry);
	}
	function added() {
		Downloads.unsay();
		feed();
		Status.say(true);
		List.redraw(true);
	}

	// the entries waiting for their program, fed to ask() as many at a
	// time as it may read and run
	let queued = [], fed = 0, feeding = 0;
	function feed() {
		while (feeding < AHEAD + QUEUED && fed < queued.length) {
			const entry = queued[fed++];
			if (state.entries[entry.index] !== entry || entry.result)
				continue;
			feeding++;
			const gen = ++entry.gen;
			ask(entry, alive(entry, gen)).catch(Programs.unread).then((r) => {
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

	// Colours, for the files added from now on: 1 to 256, or undefined
	// where empty (every colour, exactly; for an image the browser
	// decodes, 256).  An entry's reduce is null where its details asked
	// for every colour.
	function colours() {
		const n = Number($("colours").value);
		return Number.isInteger(n) && n >= 1 && n <= 256 ? n : undefined;
	}
	// The run of entry; an image the browser decodes and palconv does not
	// (its answer says which) is decoded, and its pixels run as a PNG,
	// reduced to the colours asked, 256 unless asked: a photo has more
	// colours than palconv keeps
	async function ask(entry, alive) {
		const job = { program: entry.program, args: entry.args && [...entry.args, "-t", "raw"], check: true,
			reduce: entry.reduce, name: entry.path, file: entry.file };
		const r = await Programs.ask(job, alive);
		if (!r.picture)
			return r;
		return Decode.png(entry.file, async (image) => image.error ?
			{ status: 1, program: "palconv", auto: r.auto, undecoded: { kind: r.picture, why: image.error } } : {
				...await Programs.ask({ ...job, program: null, reduce: entry.reduce === undefined ? 256 : entry.reduce,
					file: image.png }, alive),
				auto: r.auto, decoded: { kind: r.picture, width: image.width, height: image.height, asked: entry.reduce !== undefined },
			});
	}

	function finish(entry, result) {
		// the text of a row on the screen is kept while it is there
		if (result.program === "tesspal" && result.status === 0 && List.has(entry))
			entry.text = result.stdout;
		entry.result = result = kept(result);
		entry.version++;
		state.done++;
		state.failed += result.status !== 0;
		if (state.onlyFailures && result.status !== 0 && shows(entry) && List.place(entry) < 0)
			state.view.splice(List.insertion(entry), 0, entry);
		if (List.has(entry) || state.onlyFailures)
			List.redraw(true);
		if (state.open === entry)
			Details.show(entry);
		Status.say();
		Downloads.batchDone();
	}

	// the file run again with another program (palconv with options args:
	// ["-n", N], the first N colours; ["-f", "raw", "-n", N], raw
	// palettes of N colours), its row and details kept
	function rerun(entry, program, args = null) {
		if (entry.result) {
			state.done--;
			state.failed -= entry.result.status !== 0;
		}
		entry.program = program;
		entry.args = args;
		entry.result = entry.text = null;
		entry.kept = null;
		entry.k = 0;
		entry.colours = 256;
		entry.version++;
		queued.push(entry);
		feed();
		if (state.open === entry)
			Details.show(entry);
		List.redraw(true);
		Status.say(true);
	}

	// the file run again with palconv at n colours at most (null: every
	// colour, exactly)
	function reduce(entry, n) {
		entry.reduce = n;
		rerun(entry, "palconv");
	}

	// a result's first download: what the program wrote, under its name;
	// tesspal's text, not kept, once it has been made again (entry.text)
	const first = (entry) => {
		const { program, stdout } = entry.result;
		// more than 256 colours: palconv's hex list, as raw holds 256
		return { name: Names.stem(entry.path) + (program === "tesspal" ? ".pal" : entry.result.raw.length > LUMP ? ".hex" : ".raw"),
			data: program !== "tesspal" ? stdout : entry.text ? Names.ended(entry.text) : null };
	};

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
			error: result.error, unloaded: result.unloaded, raw: palette, reduced: result.reduced, decoded: result.decoded,
			undecoded: result.undecoded,
			stdout: status !== 0 ? null : program === "tesspal" ? null : raw === stdout ? palette : stdout,
			stderr: status !== 0 ? stderr : null };
	}

	// how many files already in the list were not added again
	const repeated = () => repeats;

	// every file forgotten, on Clear
	function clear() {
		paths = new Map();
		repeats = 0;
		state.entries = [];
		state.view = [];
		queued = [];
		fed = 0;
		state.done = state.failed = 0;
	}

	return { add, finish, rerun, reduce, shows, first, repeated, clear };
})();
