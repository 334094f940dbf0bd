// SPDX-License-Identifier: MIT
// Download all: the formats it holds, a box each, kept for the session;
// and the ZIP of every converted file's palette in each, written a slice
// at a time (zip.js), waiting for a batch if asked during one.  Holds
// the boxes and the ZIP being made; tells the status line what it did.
//
// Exports: Downloads { progress, notes, batchDone, unsay, clear }
// Uses: common, state, Slices, Names, Palettes, Status, Zip

const Downloads = (() => {
	let zipping = null; // { made, of } while the ZIP is made
	let zipWaits = false, zipGen = 0, zipSaid = "", zipUrl = null;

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
		if (state.done < state.entries.length)
			zipWaits = true;
		else
			makeZip();
		Status.say(true);
	});
	async function makeZip() {
		const gen = ++zipGen;
		const ids = wanted();
		const good = state.entries.filter((e) => e.result && e.result.status === 0);
		zipSaid = !ids.length ? "Choose a format for Download all first." : !good.length ? "No file has been converted." : "";
		if (zipSaid)
			return Status.say();
		zipping = { made: 0, of: good.length };
		Status.say();
		const zip = Zip.writer();
		const taken = new Set();
		const coming = [];
		let next = 0, lost = 0, left = 0, since = performance.now();
		const more = () => {
			while (next < good.length && coming.length < 2 * AHEAD)
				coming.push(Palettes.of(good[next++], 0, ids));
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
					zip.add(Names.distinct(f.name, taken), f.format.text ? Names.ended(f.bytes) : f.bytes);
			} else
				lost++;
			zipping.made++;
			if (performance.now() - since > SLICE) {
				Status.say();
				await Slices.pause();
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
		Status.say();
	}

	// the ZIP being made, { made, of }, or null
	const progress = () => zipping;
	// what the status line says of Download all beside its counts
	const notes = () => [...zipWaits ? ["Download all will save the ZIP once every file is converted."] : [],
		...zipSaid && !zipping ? [zipSaid] : []];
	// a batch's last file done: the ZIP asked for meanwhile is made
	function batchDone() {
		if (zipWaits && state.done === state.entries.length) {
			zipWaits = false;
			makeZip();
		}
	}
	// what Download all last said, no longer said once files are added
	const unsay = () => {
		zipSaid = "";
	};
	// the ZIP being made dropped, on Clear
	function clear() {
		zipGen++;
		zipping = null;
		zipWaits = false;
		zipSaid = "";
	}

	return { progress, notes, batchDone, unsay, clear };
})();
