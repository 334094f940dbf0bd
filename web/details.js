// SPDX-License-Identifier: MIT
// A row's details, one row at a time: what happened in full, the program
// that reads the file, palette k of a lump and the colours a palette, the
// downloads in every format, Copy hex list, the swatch and tesspal's
// text, and an image beside the same remapped to its palette; for a file
// palconv reads, the colours palconv is to choose, and for one it refused,
// its advice as the page's own controls (the first N colours, raw
// palettes of fewer colours, 256 colours chosen).  Writes
// state.open; keeps the runs of the palette shown in its entry
// (entry.kept, entry.panel).
//
// Exports: Details { close, expand, show, clear }
// Uses: common, state, Names, Messages, Palettes, Files, List, Decode

const Details = (() => {
	// where the mouse last was on the screen: a browser may send a
	// mousemove when the page scrolls or changes under a mouse that has
	// not moved (WebKit does), and that must not take the swatch's
	// entry from the keyboard
	let pointer = null;
	for (const type of ["mousemove", "mousedown", "mouseup"])
		document.addEventListener(type, (e) => {
			pointer = [e.screenX, e.screenY];
		});

	function close() {
		if (!state.open)
			return;
		const entry = state.open;
		state.open = null;
		entry.kept = null;
		List.unwatch();
		const row = List.rowOf(entry);
		keepFocus(row || $("results"), () => entry.panel.remove());
		entry.panel = null;
		if (row) {
			row.classList.remove("open");
			row.querySelector(".more").setAttribute("aria-expanded", "false");
		}
		List.redraw();
	}

	function expand(entry) {
		close();
		state.open = entry;
		entry.k = 0;
		entry.colours = 256;
		entry.panel = element("div", { class: "details" });
		const row = List.rowOf(entry);
		if (row) {
			row.append(entry.panel);
			row.classList.add("open");
			row.querySelector(".more").setAttribute("aria-expanded", "true");
			List.watch(row);
		}
		show(entry);
		List.redraw();
	}

	// no row open, on Clear
	const clear = () => {
		state.open = null;
	};

	// the program that reads the file, any of the three
	function programChoice(entry) {
		const now = entry.result ? entry.result.program : entry.program;
		const group = element("fieldset", {}, element("legend", {}, "Read it with"));
		for (const [program, what] of [["tesspal", "raw to text"], ["untesspal", "text to raw"],
			["palconv", "another format to raw"]]) {
			const input = element("input", { type: "radio", name: `program-${entry.id}`, value: program,
				"data-key": "program-" + program, autocomplete: "off" });
			input.checked = program === now;
			input.addEventListener("change", () => Files.rerun(entry, program));
			group.append(element("label", {}, input, ` ${program}: ${what}`), " ");
		}
		return group;
	}

	// the details of the palette chosen: what happened, the program,
	// palette k, the formats, the swatch and the text
	async function show(entry) {
		const { result, panel } = entry;
		const k = entry.k;
		panel.removeAttribute("data-done");
		const put = (parts, finished) => {
			keepFocus(panel, () => panel.replaceChildren(...parts));
			panel.toggleAttribute("data-done", finished);
		};
		if (!result) {
			put([programChoice(entry), element("p", {}, `Running ${entry.program}…`)], false);
			return;
		}
		const by = result.auto ? ", chosen by the file's content" : "";
		const { UNLOADED, message } = Messages;
		const about = result.unloaded ? [element("p", {}, UNLOADED), element("p", { class: "message" }, result.unloaded)] :
			result.undecoded ? [element("p", {}, Messages.decodeFailed(result)),
				element("p", { class: "message" }, result.undecoded.why)] :
				result.error ? [element("p", {}, "The page could not read it:"), element("p", { class: "message" }, result.error)] :
					result.status ? [element("p", {}, `${result.program} could not read it${by}:`),
						element("p", { class: "message" }, message(result))] :
						[element("p", {}, `${Messages.converted(result)}${result.decoded ? "" : by}.`)];
		for (const note of Messages.notes(result, entry.args))
			about.push(element("p", { class: "note" }, note));
		if (result.status !== 0) {
			const { first, raw, reduce } = Messages.advice(result);
			const offers = [];
			if (first)
				offers.push(element("p", {}, button(`Read the first ${count.format(first)} colours`, "first-colours",
					() => Files.rerun(entry, "palconv", ["-n", String(first)]))));
			if (reduce)
				offers.push(element("p", {}, button("Reduce to 256 colours", "reduce", () => Files.reduce(entry, 256))),
					chooseFewer(entry));
			if (raw)
				offers.push(chooseColours(entry, "", (want) => Files.rerun(entry, "palconv", ["-f", "raw", "-n", String(want)]),
					`This file is ${count.format(result.size)} bytes: it may be raw palettes of fewer colours. `));
			put([...about, ...offers, programChoice(entry)], true);
			return;
		}
		// palette k's runs are kept: the line ends change only the bytes shown
		const { colours } = entry;
		if (!entry.kept || entry.kept.k !== k || entry.kept.of !== colours)
			entry.kept = { k, of: colours, ...await Palettes.of(entry, k, ALL, colours) };
		if (state.open !== entry || entry.k !== k || entry.colours !== colours || entry.result !== result)
			return;
		const parts = [...about, programChoice(entry)];
		const { found } = entry.kept, { decoded } = result;
		if (found)
			parts.push(element("p", {}, `palconv finds ${Messages.finds(found)}` +
				(decoded ? ` in the ${decoded.width} × ${decoded.height} pixels the browser decoded.` : ".")));
		if (result.program === "palconv" && !entry.args)
			parts.push(chooseFewer(entry));
		const asRaw = Palettes.asRaw(entry);
		if (asRaw)
			parts.push(chooseColours(entry, asRaw, (want) => Files.rerun(entry, "palconv", ["-f", "raw", "-n", String(want)]),
				`palconv reads this file of ${count.format(result.size)} bytes as raw palettes. `));
		else if (Palettes.sized(entry))
			parts.push(chooseColours(entry, entry.colours, (want) => {
				entry.colours = want;
				entry.k = 0;
				show(entry);
			}, `This file is ${count.format(result.size)} bytes, not a whole number of 768-byte palettes: ` +
				"its palettes may be smaller. "));
		const n = Palettes.lumps(entry, asRaw || colours);
		if (n > 1)
			parts.push(choosePalette(entry, n, asRaw || colours));
		const { files } = entry.kept;
		if (!files) {
			put([...parts, element("p", { class: "message" }, entry.kept.message)], true);
			return;
		}
		const base = n > 1 ? `${Names.stem(entry.path)}-${k}` : Names.stem(entry.path);
		const links = (items, label) => element("ul", { class: "downloads", "aria-label": label }, ...items.map((f) =>
			element("li", {}, Names.link(f.name, f.format.text ? Names.ended(f.bytes) : f.bytes, f.name, "file-" + f.name))));
		const own = files.filter((f) => !f.name.startsWith(base + "-8bit"));
		const wide = files.filter((f) => f.name.startsWith(base + "-8bit"));
		parts.push(links(own, n > 1 ? `Palette ${k} in every format` : "The palette in every format"));
		if (wide.length)
			parts.push(element("p", {}, "This palette looks 6-bit: every component is at most 63, so its colours " +
				"look about four times too dark where 0 to 255 is meant. Scaled to 0 to 255:"),
			links(wide, "Scaled to 0 to 255, in every format"));
		const told = element("span", { class: "said", "aria-live": "polite" });
		const of = (id) => own.find((f) => f.format.id === id).bytes;
		// an image beside its palette, and remapped to it: the palette's
		// colours with their alpha, from Paint.NET's AARRGGBB lines
		const rgba = () => new Uint8Array(decoder.decode(of("txt")).match(/^[0-9A-F]{8}$/gm)
			.flatMap((c) => [2, 4, 6, 0].map((i) => parseInt(c.substr(i, 2), 16))));
		const view = decoded || /^(png|gif|bmp), /.test(found || "") ? await Decode.view(entry.file, rgba(), entry.path) : "";
		if (state.open !== entry || entry.kept.k !== k || entry.result !== result)
			return;
		parts.push(element("p", {}, button("Copy hex list", "copy-hex", () =>
			copy(decoder.decode(Names.ended(of("hex"))), "the hex list", told)), " ", told),
		element("div", { class: "view" }, swatch(entry.kept, of("png"), entry.path, told),
			element("pre", { class: "text", tabindex: 0, "aria-label": `Palette text of ${entry.path}` },
				decoder.decode(Names.ended(of(own.some((f) => f.format.id === "pal") ? "pal" : "gpl"))))), view);
		put(parts, true);
	}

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

	// How many colours a palette of a raw file holds (value, or none yet),
	// so that a lump of smaller palettes reads right: use(want) takes a
	// number that is right; what says why it is asked
	function chooseColours(entry, value, use, what) {
		const field = numberField(entry, "colours", "Colours a palette ", value, 1, 256,
			(typed, want) => typed === null ? "Type a number of colours, 1 to 256." :
				!Number.isInteger(want) ? `${typed} is not a number of colours: they are whole numbers, 1 to 256.` :
					want < 1 || want > 256 ? `A palette cannot hold ${typed} colours: type 1 to 256.` : "", use);
		return element("p", {}, what, field.label, field.input, " ", field.problem);
	}

	// Colours, for a file palconv reads: empty, every colour exactly; 1 to
	// 256, palconv choosing that many where the file has more
	function chooseFewer(entry) {
		const now = entry.reduce || (entry.reduce === undefined && entry.result.decoded ? 256 : "");
		const field = numberField(entry, "reduce", "Colours ", now, 1, 256,
			(typed, want) => typed === null ? "" : !Number.isInteger(want) || want < 1 || want > 256 ?
				`${typed} is not a number of colours palconv chooses: type 1 to 256, or nothing for every colour.` : "",
			(want) => Files.reduce(entry, want || null));
		return element("p", {}, field.label, field.input, " (empty: every colour, exactly) ", field.problem);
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
				show(entry);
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
		const { hex, entryText } = Names;
		const cells = Palettes.colours(set), across = Math.min(cells, COLUMNS), lines = Math.ceil(cells / COLUMNS);
		const info = element("p", { class: "cell" });
		const ring = element("span", { class: "ring", style: `width: ${100 / across}%; height: ${100 / lines}%` });
		const box = element("div", { class: "swatch", role: "slider", tabindex: 0, "data-key": "swatch",
			"aria-label": `Swatch of ${name}`, "aria-valuemin": 0, "aria-valuemax": cells - 1, "aria-keyshortcuts": "C",
			style: `--across: ${across}` },
		element("img", { src: Names.address(png, "image/png"), alt: "", width: across, height: lines }), ring);
		let at = 0;
		const take = button("", "copy-entry", () => copy(hex(raw, at), hex(raw, at), told));
		const showEntry = (i) => {
			info.textContent = "Entry " + entryText(raw, i);
		};
		const move = (i) => {
			at = i;
			box.setAttribute("aria-valuenow", i);
			box.setAttribute("aria-valuetext", entryText(raw, i));
			ring.style.left = `${i % COLUMNS * 100 / across}%`;
			ring.style.top = `${Math.floor(i / COLUMNS) * 100 / lines}%`;
			take.textContent = `Copy ${hex(raw, i)}`;
			showEntry(i);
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
		box.addEventListener("mousemove", (e) => {
			const moved = !pointer || pointer[0] !== e.screenX || pointer[1] !== e.screenY;
			if (moved && under(e) >= 0)
				showEntry(under(e));
		});
		box.addEventListener("mouseleave", () => showEntry(at));
		box.addEventListener("click", (e) => under(e) >= 0 && move(under(e)));
		move(0);
		return element("div", {}, box, info, element("p", {}, take));
	}

	return { close, expand, show, clear };
})();
