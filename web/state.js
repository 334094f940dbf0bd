// SPDX-License-Identifier: MIT
// The state that more than one part reads, and only that: the files and
// the rows the list shows, the counts of the results, the list's filters,
// the row whose details are open, and whether the programs are ready.
// Any part may read a field; each says which parts write it, and no other
// part does.  What a part keeps for itself stays in that part.
//
// Exports: state
// Uses: nothing

const state = {
	// Each file is an entry: its path in its folder, the File, the program
	// chosen (null: by content), its result once run, and for its details
	// palette k and the runs kept for it.  version changes whenever its row
	// must be drawn again.
	entries: [], // in the order added (files.js)
	view: [], // those the list shows, in the same order (files.js, list.js)
	done: 0, // results in (files.js)
	failed: 0, // of them, failures (files.js)
	clears: 0, // times the list was cleared: work begun before is dropped (main.js)
	onlyFailures: false, // Show only failures (main.js)
	needle: "", // the filter box, in lower case (main.js)
	open: null, // the entry whose details are shown (details.js)
	ready: false, // the programs are compiled (programs.js)
	unloaded: null, // why the programs could not be loaded: each run then fails so (programs.js)
};
