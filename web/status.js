// SPDX-License-Identifier: MIT
// The status line, a polite live region, with its progress bar, and the
// counts the list carries (data-files, data-pending, aria-busy), and
// whether Download all and Clear may be pressed: during a batch four
// times a second at most.  A control it turns off that had the focus
// gives it to Choose files.  Holds when it last spoke and what Clear
// took away; reads the state and what the other parts have to say.
//
// Exports: Status { say, cleared }
// Uses: common, state, Files, Incoming, Downloads

const Status = (() => {
	let saidAt = 0, again = null;
	let clearedOf = 0; // the files Clear took from the list, said until files come again
	// the line said again: now, or during a batch once a quarter second
	// has passed since the last time
	function say(now = false) {
		const { ready, unloaded } = state;
		const n = state.entries.length, done = state.done, failed = state.failed, pending = n - done;
		const making = Downloads.progress(), reading = Incoming.reading();
		if (!now && (pending || making || reading)) {
			again = again || setTimeout(() => {
				again = null;
				say(true);
			}, Math.max(0, saidAt + 250 - performance.now()));
			return;
		}
		clearTimeout(again);
		again = null;
		saidAt = performance.now();
		const results = $("results");
		results.setAttribute("data-files", n);
		results.setAttribute("data-pending", pending);
		results.setAttribute("aria-busy", String(pending > 0));
		const had = document.activeElement;
		$("zip").disabled = $("clear").disabled = !n;
		// a keyboard's or a screen reader's place kept: not lost to the page's body
		if (had && had.disabled)
			$("pick-files").focus();
		const bar = $("progress");
		const [value, max] = making ? [making.made, making.of] : pending ? [done, n] : [0, 0];
		bar.hidden = !max;
		if (max) {
			bar.max = max;
			bar.value = value;
		}
		const main = unloaded ? `The programs could not be loaded: ${unloaded.replace(/\.$/, "")}. No file can be converted.` :
			!ready ? "Loading the programs…" :
				reading ? `Reading the folders dropped: ${plural(reading.found, "file")} so far…` :
					making ? `Making the ZIP: ${count.format(making.made)} of ${plural(making.of, "file")}…` :
						!n ? "Ready: choose or drop palette files, or a folder." :
							pending ? `Converting ${count.format(done + 1)} of ${count.format(n)}…` :
								`${plural(n, "file")}: ${count.format(done - failed)} converted, ${count.format(failed)} failed`;
		const more = [];
		if (!n && clearedOf)
			more.push(`Cleared ${plural(clearedOf, "file")} from the list.`);
		const skipped = Incoming.skipped(), repeated = Files.repeated();
		if (ready && skipped)
			more.push(`Skipped ${plural(skipped, "hidden file")}: ${skipped === 1 ? "its name, or its folder's, begins" :
				"their names, or their folders', begin"} with a dot.`);
		if (repeated)
			more.push(`${plural(repeated, "file")} already in the list ${repeated === 1 ? "was" : "were"} not added again.`);
		more.push(...Downloads.notes());
		const text = main + (more.length ? (/[.…]$/.test(main) ? " " : ". ") + more.join(" ") : "");
		if (text !== $("status").textContent)
			$("status").textContent = text;
	}
	// Clear took n files from the list
	function cleared(n) {
		clearedOf = n;
	}
	return { say, cleared };
})();
