// SPDX-License-Identifier: MIT
// The files: each file added becomes an entry of state.entries (and of
// state.view if the list shows it), is fed to its program a few at a
// time, and keeps what is kept of its result.  Holds the entries waiting
// for their program and the slabs their palettes are kept in; writes
// state.entries, state.view, state.done and state.failed.
//
// Exports: Files { add, finish, rerun, shows, first, clear }
// Uses: common, state, Slices, Programs, Names, List, Details, Status, Downloads

const Files = (() => {
	let nextEntry = 0;
	const lower = (entry) => entry.lower || (entry.lower = entry.path.toLowerCase());
	// whether the list shows entry, by Show only failures and the filter box
	const shows = (entry) => (!state.onlyFailures || !!entry.result && entry.result.status !== 0) &&
		(!state.needle || lower(entry).includes(state.needle));
	const alive = (entry, gen) => () => gen === entry.gen && state.entries[entry.index] === entry;

	// The files of a pick or a drop, a row each: item(i) is { path, file }
	// or { path, error }, for i from 0 to n - 1, taken a slice at a time,
	// one pick after another
	let adding = Promise.resolve();
	function add(n, item) {
		const program = choice("program");
		const gen = state.clears;
		adding = adding.then(async () => {
			let since = performance.now();
			for (let i = 0; i < n && gen === state.clears; i++) {
				const it = item(i);
				const entry = { id: nextEntry++, index: state.entries.length, path: it.path, file: it.file,
					program: program === "auto" ? null : program, result: null, gen: 0, version: 0, k: 0, colours: 256,
					kept: null };
				state.entries.push(entry);
				if (shows(entry))
					state.view.push(entry);
				if (it.error)
					finish(entry, { status: 1, program: entry.program || "tesspal", ...Programs.unread(it.error) });
				else
					queued.push(entry);
				if (i % 256 === 255 && performance.now() - since > SLICE) {
					added();
					await Slices.pause();
					since = performance.now();
				}
			}
			added();
		});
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
			Programs.ask({ program: entry.program, check: true, name: entry.path, file: entry.file }, alive(entry, gen))
				.catch(Programs.unread).then((r) => {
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

	// the file run again with another program, its row and details kept
	function rerun(entry, program) {
		if (entry.result) {
			state.done--;
			state.failed -= entry.result.status !== 0;
		}
		entry.program = program;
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
			error: result.error, unloaded: result.unloaded, raw: palette,
			stdout: status !== 0 ? null : program === "tesspal" ? null : raw === stdout ? palette : stdout,
			stderr: status !== 0 ? stderr : null };
	}

	// every file forgotten, on Clear
	function clear() {
		state.entries = [];
		state.view = [];
		queued = [];
		fed = 0;
		state.done = state.failed = 0;
	}

	return { add, finish, rerun, shows, first, clear };
})();
