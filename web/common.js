// SPDX-License-Identifier: MIT
// What every part of the page's script takes for granted: the sizes it
// works in, the table of formats, the numbers in words, and the few
// helpers that make and find elements.  It holds no state and touches
// nothing; each name it declares is for every part.
//
// Exports: $, encoder, decoder, HEAD, AHEAD, QUEUED, SLICE, LUMP, COLUMNS,
//   OVERSCAN, count, plural, FORMATS, ALL, KEPT, SMALL, element, choice, keepFocus
// Uses: nothing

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

// change() done within root, and the focus, if it was within and
// change() took it away, back on what has the same data-key, or root
function keepFocus(root, change) {
	const had = root.contains(document.activeElement) ? document.activeElement : null;
	const key = had && had.getAttribute("data-key");
	change();
	if (had && !root.contains(document.activeElement))
		(key && root.querySelector(`[data-key="${CSS.escape(key)}"]`) || root).focus({ preventScroll: true });
}
