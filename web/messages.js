// SPDX-License-Identifier: MIT
// What a result says in words: a program's message, the page's notes of
// it, and a row's words, which name the file only in the row's title and
// leave out the options palconv's advice names, since the page offers its
// own controls for them.  Holds no state and touches nothing.
//
// Exports: Messages { UNLOADED, message, advice, finds, notes, words, converted, decodeFailed }
// Uses: common

const Messages = (() => {
	// a row's words where the programs could not be loaded; its details say why
	const UNLOADED = "Not converted: the programs could not be loaded.";
	// what the run said: the page's reason, or the program's message
	const message = (result) => result.error || decoder.decode(result.stderr).replace(/\n$/, "");

	// Advice in palconv's messages that the page follows with controls of
	// its own, rather than a command line's options: "-n N takes the first
	// N" (the row offers to read the first N colours; the second N as
	// palconv groups it, 65,535), and "-f raw reads it" (its details read
	// it as raw palettes of a number of colours)
	const FIRST = /: -n (\d+) takes the first [\d,]+$/;
	const RAW = /; -f raw reads it$/;
	const FEWER = /[;,] -q \S+ reduces them to \S+$/;
	// what the page can do for a program's refusal: { first: N, raw,
	// reduce }, reduce where palconv says it may choose fewer colours
	// ("-q N reduces them to N": the page's Colours)
	function advice(result) {
		const text = result.status && !result.error && !result.unloaded && !result.undecoded && result.program === "palconv" ?
			message(result) : "";
		const first = FIRST.exec(text);
		return { first: first ? Number(first[1]) : 0, raw: RAW.test(text), reduce: FEWER.test(text) };
	}
	// what palconv -i finds, without its advice, which Colours follows
	const finds = (line) => line.replace(FEWER, "");
	// A program's message as its row says it: not the path it begins
	// with, which the row's name says ("PATH: " goes, and "PATH:LINE: "
	// becomes "line LINE: "), nor the options of its advice
	function brief(result, path) {
		let text = message(result);
		if (text.startsWith(path + ":")) {
			text = text.slice(path.length + 1);
			const line = /^(\d+): /.exec(text);
			text = line ? `line ${line[1]}: ${text.slice(line[0].length)}` : text.replace(/^ /, "");
		}
		return text.replace(FEWER, "").replace(FIRST, "").replace(RAW, "");
	}

	// What the page notes of a result, and says of it in words: an empty
	// file; for a program chosen by hand, what palconv -i finds where that
	// program does not read it; tesspal's part of a longer file; palconv's
	// options that the page gave it (args)
	function notes(result, args = null) {
		const { program, size, found } = result;
		const out = [];
		if (args && args[0] === "-n" && result.status === 0)
			out.push(`palconv read its first ${count.format(args[1])} colours.`);
		if (args && args[0] === "-f" && result.status === 0)
			out.push(`palconv read it as raw palettes of ${args[3]} colours.`);
		if (result.decoded && !result.decoded.asked && result.reduced && result.status === 0)
			out.push("With Colours empty, the page asks palconv for 256: a photo has more colours than a palette holds.");
		if (size === 0)
			out.push("The file is empty.");
		if (found)
			out.push(`palconv ${found.status ? "says: " : "reads it as "}${found.line}.` +
				(program === "tesspal" && result.status === 0 ? " tesspal read its first 768 bytes as colours." : ""));
		if (program === "tesspal" && size > LUMP && size % LUMP)
			out.push(`${count.format(size)} bytes: tesspal read the first 768.`);
		return out;
	}

	// a row's words of the result of path (read with palconv's options
	// args): what happened, the program's message in brief, its whole in
	// the title, and the notes
	function words(result, path, args = null) {
		const { unloaded, undecoded, error, status } = result;
		const short = status && !unloaded && !error && !undecoded ? brief(result, path) : "";
		const parts = unloaded ? [UNLOADED] : undecoded ? [decodeFailed(result)] :
			error ? ["The page could not read it: ", element("span", { class: "message" }, error)] :
				status ? [`${result.program} could not read it: `,
					element("span", { class: "message", title: message(result) }, short)] : [converted(result)];
		let said = unloaded ? UNLOADED : undecoded ? parts[0] : error || short;
		for (const note of notes(result, args)) {
			parts.push(/[.!?:]$/.test(said) ? " " : ". ", element("span", { class: "note" }, note));
			said = note;
		}
		return parts;
	}

	// what happened to a file converted, or an image the browser could not decode
	function converted({ program, decoded, reduced, finds }) {
		const n = plural(reduced || Number((/([\d,]+) colour/.exec(finds) || [0, "0"])[1].replace(/,/g, "")), "colour");
		return decoded ? `${decoded.kind}, decoded by the browser; ${n} ${reduced ? "chosen" : "read"} by palconv` :
			`Converted by ${program}` + (reduced ? `; ${n} chosen by palconv` : "");
	}
	const decodeFailed = ({ undecoded }) => `The browser could not decode this ${undecoded.kind} image.`;

	return { UNLOADED, message, advice, finds, notes, words, converted, decodeFailed };
})();
