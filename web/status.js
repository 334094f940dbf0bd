// SPDX-License-Identifier: MIT
// The status line, a polite live region, with its progress bar, and the
// counts the list carries (data-files, data-pending, aria-busy), and
// whether Download all and Clear may be pressed: during a batch four
// times a second at most.  Holds when it last spoke; reads the state and
// what the other parts have to say.
//
// Exports: Status { say }
// Uses: common, state, Incoming, Downloads

const Status = (() => {
	let saidAt = 0, again = null;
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
		$("zip").disabled = $("clear").disabled = !n;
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
		const skipped = Incoming.skipped();
		if (ready && skipped)
			more.push(`Skipped ${plural(skipped, "file")} whose name${skipped === 1 ? " begins" : "s begin"} with a dot.`);
		more.push(...Downloads.notes());
		const text = main + (more.length ? (/[.…]$/.test(main) ? " " : ". ") + more.join(" ") : "");
		if (text !== $("status").textContent)
			$("status").textContent = text;
	}
	return { say };
})();
