// SPDX-License-Identifier: MIT
// The page's worker: compiles the programs, then runs each file it is
// given, in turn, and answers with what the program wrote.  A program's
// reads reach the file as it asks: the page sends the start of the file
// (the head), and past that the worker reads the file itself, a chunk at a
// time, with FileReaderSync.  Where the browser will not let a worker read
// the file (WebKit, for a page opened from disk), the answer asks the page
// for a longer head, and the run is made again on that.
"use strict";

(() => {
	const CHUNK = 65536;
	const decoder = new TextDecoder();
	const programs = {};
	let dropBelow = 0; // jobs before this one were cleared
	let unreadable = false; // whether reading a file here has failed
	let unloaded = null; // why the programs could not be loaded, if they could not

	class Need {}

	// a file as the program reads it: the head, then chunks of the file
	function source(file, head, size) {
		let chunk = head, from = 0;
		return {
			size,
			read(at, length) {
				if (at >= size)
					return chunk.subarray(0, 0);
				if (at < from || at >= from + chunk.length) {
					if (at < head.length) {
						chunk = head;
						from = 0;
					} else {
						if (unreadable)
							throw new Need();
						try {
							chunk = new Uint8Array(new FileReaderSync()
								.readAsArrayBuffer(file.slice(at, at + CHUNK)));
						} catch {
							unreadable = true;
							throw new Need();
						}
						from = at;
						if (!chunk.length)
							return chunk;
					}
				}
				return chunk.subarray(at - from, Math.min(at - from + length, chunk.length));
			},
		};
	}

	// What palconv finds in the file, as -i says it: { status, line }, its
	// one line on standard output, or its one message, and the program
	// that reads the file: untesspal for Tessimar text, which palconv
	// refuses and names; tesspal for a raw palette; palconv for any other
	// of its formats; none for a file palconv refuses, whose message is
	// then the file's verdict.  The rule is palconv's own, in its C++.
	function verdict(name, file) {
		const r = programs.palconv(["palconv", "-i", "--", name], { [name]: file() });
		const line = decoder.decode(r.status ? r.stderr : r.stdout).replace(/\n$/, "");
		const program = r.status ? (line.endsWith(": untesspal reads it") ? "untesspal" : null) :
			/^raw, /.test(line) ? "tesspal" : "palconv";
		return { status: r.status, line, stderr: r.stderr, program };
	}

	// the colours of a hex list as palconv writes it, a line of 6 digits
	// and LF each, as 3 bytes each
	function hexBytes(text) {
		const n = text.length / 7, out = new Uint8Array(3 * n);
		for (let i = 0; i < 3 * n; i++)
			out[i] = parseInt(String.fromCharCode(text[7 * Math.floor(i / 3) + 2 * (i % 3)], text[7 * Math.floor(i / 3) + 2 * (i % 3) + 1]), 16);
		return out;
	}

	// an image the browser decodes and palconv does not, by its first
	// bytes: JPEG, WebP, AVIF (an ISO-BMFF ftyp box of brand avif or avis)
	function picture(h) {
		const at = (i, s) => decoder.decode(h.subarray(i, i + s.length)) === s;
		return h[0] === 0xff && h[1] === 0xd8 && h[2] === 0xff ? "JPEG" : at(0, "RIFF") && at(8, "WEBP") ? "WebP" :
			at(4, "ftypavif") || at(4, "ftypavis") ? "AVIF" : null;
	}

	// a job: the program (null: by content), palconv's options (args; -t
	// raw unless told), the file's name, the start of the file (head) and
	// its size, or, for a file longer than that, the file itself to read
	// the rest from, and no size.  palconv, the one program that takes
	// options, gets "--" before the name, so that a file named "-h" is a
	// file; tesspal and untesspal take the name alone.  By content, palconv
	// -i chooses the program, and its line is kept (finds) where palconv
	// reads the file, for the details; given tesspal or untesspal by hand
	// (check), the file gets palconv's -i too, and its answer is kept
	// (found) where it is not what that program reads.  A JPEG, WebP or
	// AVIF image for palconv is answered so (picture), for the page to
	// decode.  reduce: N colours at most, palconv choosing them (-q N),
	// for a file palconv finds more in (reduced: N in the answer).
	function run(job) {
		if (unloaded)
			return { id: job.id, program: job.program, auto: !job.program, status: 1, unloaded,
				stdout: new Uint8Array(0), stderr: new TextEncoder().encode(unloaded + "\n") };
		const head = new Uint8Array(job.head);
		const size = job.size === null ? job.file.size : job.size;
		const file = () => source(job.file, head, size);
		const auto = !job.program;
		let program = job.program, found = null, finds = null, args = job.args, reduced = null;
		if ((auto || program === "palconv") && picture(head))
			return { id: job.id, picture: picture(head), auto };
		try {
			if (auto || job.check && program !== "palconv" || job.reduce && program === "palconv" && !args) {
				const v = verdict(job.name, file);
				if (auto && !v.program)
					return { id: job.id, program: "palconv", auto, size, raw: null, status: v.status,
						stdout: new Uint8Array(0), stderr: v.stderr };
				if (auto)
					program = v.program;
				else if (v.program !== program && program !== "palconv")
					found = { status: v.status, line: v.line };
				if (program === "palconv")
					finds = v.line;
				const n = /(more than )?([\d,]+) colours?/.exec(v.line);
				if (program === "palconv" && job.reduce && !args && !v.status && n && (n[1] || +n[2].replace(/,/g, "") > job.reduce))
					args = ["-q", String(reduced = job.reduce), "-t", "raw"];
			}
			const argv = program === "palconv" ? [program, ...args || ["-t", "raw"], "--", job.name] : [program, job.name];
			let r = programs[program](argv, { [job.name]: file() });
			let raw = r.status ? null : program === "tesspal" ? head.slice(0, 768) : r.stdout;
			// more than 256 colours, which raw cannot hold: they are the
			// hex list's, 3 bytes a colour, and it is the row's download
			// (the first N of more, for a row read with -n N)
			const first = job.args && job.args.length === 4 && job.args[0] === "-n" && job.args[3] === "raw" ?
				job.args.slice(0, 2) : null;
			if (program === "palconv" && (!args || first) && r.status &&
				/ colours: raw holds 256; /.test(decoder.decode(r.stderr))) {
				r = programs.palconv([program, ...first || [], "-t", "hex", "--", job.name], { [job.name]: file() });
				raw = r.status ? null : hexBytes(r.stdout);
			}
			return { id: job.id, program, auto, size, found, finds, reduced, raw, ...r };
		} catch (e) {
			if (e instanceof Need)
				return { id: job.id, need: true };
			throw e;
		}
	}

	// each job in its turn, once the programs are there; if they could not
	// be loaded, each is answered so at once
	const queue = [];
	// and their answers together, a message every few milliseconds at
	// most, their bytes handed over rather than copied
	function pump() {
		let answers = [], bytes = new Set(), since = performance.now();
		const send = () => {
			if (answers.length)
				postMessage({ answers }, Array.from(bytes));
			answers = [];
			bytes = new Set();
			since = performance.now();
		};
		while ((programs.ready || unloaded) && queue.length) {
			const q = queue.shift();
			let a;
			if (q.id < dropBelow)
				a = { id: q.id, dropped: true };
			else {
				try {
					a = run(q);
				} catch (e) {
					a = { id: q.id, error: String(e.message || e) };
				}
			}
			answers.push(a);
			for (const b of [a.stdout, a.stderr, a.raw])
				if (b)
					bytes.add(b.buffer);
			if (performance.now() - since > 4)
				send();
		}
		send();
	}

	onmessage = ({ data }) => {
		if (data.load !== undefined) {
			// one character a byte; the page's bundler moved some bytes up
			// by 256.  The one program is the three, by its argument 0.
			const bytes = new Uint8Array(data.load.length);
			for (let i = 0; i < bytes.length; i++)
				bytes[i] = data.load.charCodeAt(i);
			Wasi.load(bytes).then((run) => {
				programs.tesspal = programs.untesspal = programs.palconv = run;
			}).then(() => {
				programs.ready = true;
				postMessage({ ready: true });
				pump();
			}, (e) => {
				unloaded = String(e.message || e);
				postMessage({ failed: unloaded });
				pump();
			});
		} else if (data.drop !== undefined) {
			dropBelow = data.drop;
		} else {
			queue.push(data);
			pump();
		}
	};
})();
