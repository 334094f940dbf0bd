// SPDX-License-Identifier: MIT
// The list: only the rows near the screen are in the page, each at its
// place in a list as tall as all of them; they are one height but the
// open one.  The list is a feed: each row an article that says its place
// in the list, the arrow keys moving from one to the next, Page Up and
// Page Down a screenful, and the filter box finds the others by name.
// The open row and the focused one stay drawn wherever they are.  A
// failed row whose palette has too many colours offers to read the first
// of them, or to reduce them to 256.  Holds the rows drawn, their height and the row with the
// focus; writes state.view when the filters change.
//
// Exports: List { redraw, draw, place, insertion, has, rowOf, stale, watch, unwatch, relink, refilter, clear }
// Uses: common, state, Programs, Names, Messages, Files, Details

const List = (() => {
	const list = $("results");
	const drawn = new Map(); // entry id to its row
	const rowEntry = new WeakMap(); // a row's entry
	let rowHeight = 0; // px; 0 until measured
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
		return state.view[p] === entry ? p : -1;
	}
	function insertion(entry) {
		const { view } = state;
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
	// whether entry's row is drawn, and the row
	const has = (entry) => drawn.has(entry.id);
	const rowOf = (entry) => drawn.get(entry.id);
	// every row drawn to be filled again
	const stale = () => {
		for (const row of drawn.values())
			row.drawnAs = null;
	};

	function measure() {
		const probe = element("article", { class: "row", style: "visibility: hidden" });
		list.append(probe);
		rowHeight = probe.getBoundingClientRect().height || 80;
		probe.remove();
	}

	function draw() {
		drawing = false;
		const { view, open } = state;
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
	// the open row's height followed, and no longer
	const watch = (row) => grown.observe(row);
	const unwatch = () => grown.disconnect();

	// a row's name, what happened, its first download and its Details,
	// and its details if open; the focus, if within, stays there
	function fill(row, entry) {
		const { result, path } = entry;
		const { open } = state;
		row.drawnAs = entry.version;
		const what = element("p", { class: "what", id: `r${entry.id}-what` });
		const actions = element("p", { class: "actions" });
		entry.link = null;
		if (!result) {
			what.append(state.ready ? "Queued" : "Waiting for the programs…");
		} else {
			what.append(...Messages.words(result, path, entry.args));
			const { first, reduce } = Messages.advice(result);
			if (first)
				actions.append(element("button", { type: "button", class: "first", "data-key": "first-colours" },
					`Read the first ${count.format(first)} colours`), " ");
			if (reduce)
				actions.append(element("button", { type: "button", class: "reduce", "data-key": "reduce" },
					"Reduce to 256 colours"), " ");
			if (result.status === 0) {
				const f = Files.first(entry);
				// a link whose text is being made again takes the focus
				// already, as it will once it has its address
				entry.link = f.data ? Names.link(f.name, f.data, "Download " + f.name, "first") :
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

	// tesspal's text of entry's palette, made again for its row's link
	function remake(entry) {
		if (entry.remaking)
			return;
		const { version } = entry;
		entry.remaking = Programs.run("tesspal", entry.path, entry.result.raw).then((r) => {
			entry.remaking = null;
			const row = drawn.get(entry.id);
			if (r.status !== 0 || entry.version !== version || !row || !entry.link)
				return;
			entry.text = r.stdout;
			entry.link.href = Names.address(Names.ended(entry.text));
			entry.link.removeAttribute("tabindex");
			row.setAttribute("data-done", "");
		});
	}

	// the rows' text links again, with the line ends now
	function relink() {
		for (const row of drawn.values()) {
			const entry = rowEntry.get(row);
			if (entry.link && entry.text)
				entry.link.href = Names.address(Files.first(entry).data);
		}
	}

	// the row at place p of the view, brought onto the screen, drawn and focused
	function focusAt(p) {
		const y = list.getBoundingClientRect().top + topOf(p);
		if (y < 0)
			scrollBy(0, y);
		else if (y + rowHeight > innerHeight)
			scrollBy(0, y + rowHeight - innerHeight);
		current = state.view[p];
		draw();
		drawn.get(state.view[p].id).focus({ preventScroll: true });
	}

	list.addEventListener("keydown", (e) => {
		const row = e.target.closest(".row");
		if (!row || e.target !== row || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey)
			return;
		const p = place(rowEntry.get(row));
		const last = state.view.length - 1;
		// a screenful: the rows that fit in the window, less one that stays in sight
		const page = Math.max(1, Math.floor(innerHeight / (rowHeight || 80)) - 1);
		const to = { ArrowDown: p + 1, PageDown: Math.min(p + page, last), ArrowUp: p - 1, PageUp: Math.max(p - page, 0),
			Home: 0, End: last }[e.key];
		if (to === undefined || p < 0)
			return;
		e.preventDefault();
		if (to >= 0 && to <= last && to !== p)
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
		const first = e.target.closest("button.first"), fewer = e.target.closest("button.reduce");
		if (first) {
			const entry = rowEntry.get(first.closest(".row"));
			Files.rerun(entry, "palconv", ["-n", String(Messages.advice(entry.result).first)]);
			return;
		}
		if (fewer) {
			Files.reduce(rowEntry.get(fewer.closest(".row")), 256);
			return;
		}
		const more = e.target.closest("button.more");
		const entry = more && rowEntry.get(more.closest(".row"));
		if (!entry)
			return;
		if (state.open === entry)
			Details.close();
		else
			Details.expand(entry);
	});

	// the list again after the filter box or Show only failures
	function refilter() {
		state.view = state.entries.filter(Files.shows);
		if (state.open && place(state.open) < 0)
			Details.close();
		redraw(true);
	}

	// every row gone, on Clear
	function clear() {
		focused = current = null;
		grown.disconnect();
		for (const row of drawn.values())
			row.remove();
		drawn.clear();
	}

	return { redraw, draw, place, insertion, has, rowOf, stale, watch, unwatch, relink, refilter, clear };
})();
