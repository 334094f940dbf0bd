// SPDX-License-Identifier: MIT
// The page's longer work in slices of about SLICE ms, a MessageChannel
// message between two slices, so that the page answers meanwhile.  Holds
// the slices waiting; touches nothing else.
//
// Exports: Slices { pause }
// Uses: common

const Slices = (() => {
	const tasks = [];
	const channel = new MessageChannel();
	let scheduled = false;
	const schedule = () => {
		if (!scheduled) {
			scheduled = true;
			channel.port2.postMessage(0);
		}
	};
	channel.port1.onmessage = () => {
		scheduled = false;
		const end = performance.now() + SLICE;
		while (tasks.length && performance.now() < end)
			tasks.shift()();
		if (tasks.length)
			schedule();
	};
	// a promise that a later slice keeps
	const pause = () => new Promise((resolve) => {
		tasks.push(resolve);
		schedule();
	});
	return { pause };
})();
