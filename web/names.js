// SPDX-License-Identifier: MIT
// Names and bytes: a file's name and its ends, names made distinct as a
// browser makes them, paths in order, text with the line ends chosen,
// README's 6-bit rule, bytes as a data: address and a palette's entries
// in words.  Holds no state; reads the line-end switch.
//
// Exports: Names { split, stem, distinct, inOrder, ended, sixBit, scaled, address, link, hex, entryText }
// Uses: common

const Names = (() => {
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

	return { split, stem, distinct, inOrder, ended, sixBit, scaled, address, link, hex, entryText };
})();
