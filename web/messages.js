// SPDX-License-Identifier: MIT
// What a result says in words: a program's message, the page's notes of
// it, and a row's words.  Holds no state and touches nothing.
//
// Exports: Messages { UNLOADED, message, notes, words }
// Uses: common

const Messages = (() => {
	// a row's words where the programs could not be loaded; its details say why
	const UNLOADED = "Not converted: the programs could not be loaded.";
	// what the run said: the page's reason, or the program's message
	const message = (result) => result.error || decoder.decode(result.stderr).replace(/\n$/, "");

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

	// a row's words of result: what happened, and the notes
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

	return { UNLOADED, message, notes, words };
})();
