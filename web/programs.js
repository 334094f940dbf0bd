// SPDX-License-Identifier: MIT
// The worker's side in the page: the worker that runs tesspal, untesspal
// and palconv (worker.js, with wasi.js), and each run asked of it, the
// file's start read and handed over.  Holds the worker, the runs waiting
// for its answers and the turns of reading and running; writes
// state.ready and state.unloaded, and tells the list and the status line
// when they change.
//
// Exports: Programs { ask, run, unread, drop }
// Uses: common, state, List, Status

const Programs = (() => {
	let nextJob = 0;
	const worker = new Worker(URL.createObjectURL(new Blob([$("worker.js").textContent],
		{ type: "text/javascript" })));
	const answers = new Map();
	worker.onmessage = ({ data }) => {
		if (data.ready) {
			state.ready = true;
			performance.mark("tesspal-ready");
			document.documentElement.setAttribute("data-ready", "");
			List.stale();
			List.redraw();
			Status.say();
		} else if (data.failed) {
			state.unloaded = data.failed;
			Status.say(true);
		} else {
			for (const a of data.answers) {
				answers.get(a.id)(a);
				answers.delete(a.id);
			}
		}
	};
	worker.postMessage({ load: $("programs.wasm").textContent });

	// The start of a file: HEAD bytes, or the whole if shorter.  In
	// Chromium (the one engine with userAgentData) slicing a file or asking
	// its size waits on the browser's other process, half a millisecond a
	// file, and a stream does not; WebKit's stream reads the whole file
	// into memory.  So a stream in Chromium, a slice elsewhere.
	const chromium = !!navigator.userAgentData;
	async function start(file) {
		if (!chromium || !(file instanceof File))
			return new Uint8Array(await file.slice(0, HEAD).arrayBuffer());
		const reader = file.stream().getReader();
		const parts = [];
		let n = 0;
		while (n < HEAD) {
			const { done, value } = await reader.read();
			if (done)
				break;
			parts.push(value);
			n += value.length;
		}
		reader.cancel();
		const head = new Uint8Array(n);
		n = 0;
		for (const p of parts) {
			head.set(p, n);
			n += p.length;
		}
		return head;
	}

	// at most n at once of what takes a turn; a turn given back goes to
	// the next in line
	function turns(n) {
		const line = [];
		let taken = 0;
		return {
			take: () => taken < n ? (taken++, null) : new Promise((r) => line.push(r)),
			give: () => line.length ? line.shift()() : taken--,
		};
	}
	const reads = turns(AHEAD), runs = turns(QUEUED);

	// A run of job, { program (null: by content), args (palconv's), check
	// (palconv's -i too, for a program chosen by hand), reduce (palconv's
	// most colours, where it finds more), name, and file or bytes }: the page reads the start of the file and hands
	// it to the worker, and with it the file, if there is more, for the
	// worker to read on from (sending a file to the worker costs as much as
	// slicing it).  Where the worker cannot read the file, the page reads a
	// longer start.  AHEAD files at most are being read at once, and
	// QUEUED runs at most are with the worker; a run that waits for its
	// turn meanwhile is dropped if alive() says so.
	async function ask(job, alive = () => true) {
		const { program, args, check, reduce, name, file } = job;
		// as the worker answers once the programs could not be loaded
		if (state.unloaded)
			return { program, auto: !program, status: 1, unloaded: state.unloaded, stdout: new Uint8Array(0),
				stderr: encoder.encode(state.unloaded + "\n") };
		let head = job.bytes && job.bytes.slice();
		if (!head) {
			await reads.take();
			try {
				if (!alive())
					return { dropped: true };
				head = await start(file);
			} finally {
				reads.give();
			}
		}
		await runs.take();
		try {
			if (!alive())
				return { dropped: true };
			const id = nextJob++;
			const whole = !file || head.length < HEAD;
			let a = await post({ id, program, args, check, reduce, name, head: head.buffer, size: whole ? head.length : null,
				file: whole ? null : file });
			for (let want = 4 * HEAD; a.need; want *= 4) {
				const more = await file.slice(0, want).arrayBuffer();
				a = await post({ id, program, args, check, reduce, name, head: more, size: file.size, file: null });
			}
			return a;
		} finally {
			runs.give();
		}
	}
	const post = (job) => new Promise((resolve) => {
		answers.set(job.id, resolve);
		worker.postMessage(job, [job.head]);
	});

	// a run that could not read its file
	const unread = (e) => ({ error: (e.name && e.name !== "Error" ? e.name + ": " : "") + (e.message || e) });
	// a run of program on bytes (or a Blob) named name, its faults (a file
	// gone meanwhile) as a status 1
	const run = (program, name, bytes, args) => ask(bytes instanceof Blob ? { program, args, name, file: bytes } :
		{ program, args, name, bytes }).catch(unread).then((r) =>
		r.error || r.dropped ? { status: 1, stderr: encoder.encode(r.error || "dropped") } : r);

	// every run asked so far dropped, on Clear
	const drop = () => worker.postMessage({ drop: nextJob });

	return { ask, run, unread, drop };
})();
