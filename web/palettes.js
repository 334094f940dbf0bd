// SPDX-License-Identifier: MIT
// A file's palettes in every format, as the details show them and
// Download all holds them: palette k of a lump, read by the program that
// read the file, and each format written by tesspal or palconv.  Holds no
// state; runs the programs through Programs.
//
// Exports: Palettes { of, lumps, sized, asRaw, colours }
// Uses: common, Programs, Decode, Names, Messages

const Palettes = (() => {
	// a palette's colours: the swatch's cells and its cursor's range
	const colours = (set) => set.colours;

	// The palettes of a lump of raw palettes, as tesspal read it: of 768
	// bytes, or of 3 x colours where the details chose that many colours a
	// palette, as they do for a raw file that is not 768 x n bytes
	const lumps = (entry, colours = 256) => entry.result.program === "tesspal" ?
		Math.floor(entry.result.size / (3 * colours)) : asRaw(entry) ? Math.floor(entry.result.size / (3 * asRaw(entry))) : 0;
	// the colours a palette of a file given to palconv as raw palettes (-f
	// raw -n N), or 0
	const asRaw = (entry) => entry.result.program === "palconv" && entry.args && entry.args[0] === "-f" ?
		Number(entry.args[3]) : 0;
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
	async function of(entry, k, ids, colours = 256, png = null) {
		const { result } = entry;
		// an image the browser decoded: the page's PNG of it again, its
		// runs done before the next image is decoded
		if (result.decoded && !png)
			return Decode.png(entry.file, (image) => image.error ? { message: image.error } : of(entry, k, ids, colours, image.png));
		const base = lumps(entry, colours) > 1 ? `${Names.stem(entry.path)}-${k}` : Names.stem(entry.path);
		let set;
		if (result.program === "palconv") {
			const source = await bytesOf(png || entry.file, result.size);
			// palconv's options the page gave it, palette k of raw palettes,
			// and the colours palconv chose (-q N, which -i does not take)
			const args = [...entry.args || [], ...asRaw(entry) ? ["-k", String(k)] : []];
			// what palconv -i found when it chose palconv, else asked now
			let found = result.finds;
			if (!found) {
				const r = await Programs.run("palconv", entry.path, source, [...args, "-i"]);
				if (r.status !== 0)
					return { message: Messages.message(r) };
				found = decoder.decode(r.stdout).replace(/\n$/, "");
			}
			set = { base, raw: k ? null : result.raw, colours: result.reduced ||
				Number(found.match(/([\d,]+) colours?/)[1].replace(/,/g, "")), found, name: entry.path, source, args };
			// The colours palconv chose (-q N, which -i does not take), chosen
			// once: every format is written from them as its Paint.NET palette
			// holds them, alpha too, under the file's name, as palconv -q N
			// writes each from the image (a photo took 7 s choosing them again
			// for each format)
			if (result.reduced) {
				const r = await Programs.run("palconv", entry.path, source, [...args, "-q", String(result.reduced), "-t", "txt"]);
				if (r.status !== 0)
					return { message: Messages.message(r) };
				Object.assign(set, { name: base + ".txt", source: r.stdout, args: ["-f", "txt"] });
			}
			if (k) {
				const r = await Programs.run("palconv", entry.path, source, [...args, "-t", "raw"]);
				if (r.status !== 0)
					return { message: Messages.message(r) };
				set.raw = r.stdout;
			}
		} else if (colours !== 256) {
			const size = 3 * colours;
			const source = await bytesOf(entry.file.slice(0, size * (k + 1)), size * (k + 1));
			const args = ["-f", "raw", "-n", String(colours), "-k", String(k)];
			const r = await Programs.run("palconv", entry.path, source, [...args, "-t", "raw"]);
			if (r.status !== 0)
				return { message: Messages.message(r) };
			set = { base, raw: r.stdout, colours, name: entry.path, source, args };
		} else {
			const r = k === 0 ? result :
				await Programs.run("tesspal", entry.path, entry.file.slice(LUMP * k, LUMP * k + LUMP));
			if (r.status !== 0)
				return { message: Messages.message(r) };
			set = { base, raw: r.raw, colours: 256, name: base + ".raw", source: r.raw, args: ["-f", "raw"],
				text: r.program === "tesspal" ? r.stdout || entry.text : null };
		}
		// more than 256 colours: not in the formats that hold 256, and
		// scaled through a hex list, not raw
		const large = set.colours > 256, all = ids;
		if (large)
			ids = ids.filter((id) => !SMALL.includes(id));
		const sets = [formats(set, ids)];
		if (Names.sixBit(set.raw.subarray(0, 3 * set.colours))) {
			const raw = Names.scaled(set.raw);
			sets.push(formats(large ? { base: base + "-8bit", raw, colours: set.colours, name: base + "-8bit.hex",
				source: encoder.encode(Array.from({ length: set.colours }, (_, i) => Names.hex(raw, i).slice(1) + "\n").join("")),
				args: ["-f", "hex"] } : { base: base + "-8bit", raw, colours: set.colours, name: base + "-8bit.raw", source: raw,
				args: ["-f", "raw", ...set.colours !== 256 ? ["-n", String(set.colours)] : []] }, ids));
		}
		const files = (await Promise.all(sets)).flat();
		const bad = files.find((f) => f.r.status !== 0);
		return bad ? { message: Messages.message(bad.r) } : { raw: set.raw, colours: set.colours, found: set.found,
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
			Programs.run("tesspal", set.base + ".raw", set.raw.length === LUMP ? set.raw : padded(set.raw));
		return Promise.all(FORMATS.filter((f) => ids.includes(f.id)).map(async (format) => ({
			name: set.base + format.end, format,
			r: format.id === "raw" ? { status: 0, stdout: set.raw } : format.id === "pal" ? await text() :
				await Programs.run("palconv", set.name, set.source, [...set.args, "-t", format.id]),
		})));
	}

	return { of, lumps, sized, asRaw, colours };
})();
