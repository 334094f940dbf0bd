// SPDX-License-Identifier: MIT
// The page's side of WASI (preview 1): the calls that wasi-libc makes for
// tesspal, untesspal and palconv, and "not supported" for every other.  A run gets
// its arguments, one folder "." that holds the given files, read-only, an
// empty standard input, and standard output and error kept as bytes.
// Nothing is logged, and no file is a terminal.  It runs in the page's
// worker, where a run may block on a read.
"use strict";

const Wasi = (() => {
	const OK = 0, BADF = 8, INVAL = 28, ISDIR = 31, NOENT = 44, NOSYS = 52, SPIPE = 70;
	const DIRECTORY = 3, REGULAR_FILE = 4;
	const ALL_RIGHTS = (1n << 29n) - 1n;
	const encoder = new TextEncoder();
	const none = new Uint8Array(0);

	class Exit {
		constructor(status) {
			this.status = status;
		}
	}

	// The module's bytes with its memory and its one global, the stack
	// pointer, imported rather than its own: { bytes, pages, sp }, the
	// memory's first pages and the pointer's first value; or null, where
	// the module is not built so.  Each run of a program then takes the
	// memory of the run before, its first pages (the data, the stack and
	// the static variables) as they stood before the first run, and the
	// stack pointer set back: a fresh instance gets the same.  wasi-libc's
	// malloc takes its memory from the memory's end, grown, and never
	// reads what earlier runs left beyond those pages.  A memory of its
	// own took a run 0.1 ms to make, most of the run.
	const leb = (b, at, signed) => {
		let n = 0, shift = 0, c;
		do {
			c = b[at++];
			n += (c & 0x7f) * 2 ** shift;
			shift += 7;
		} while (c & 0x80);
		if (signed && c & 0x40)
			n -= 2 ** shift;
		return [n, at];
	};
	const uleb = (n) => {
		const out = [];
		do {
			out.push(n & 0x7f | (n > 0x7f ? 0x80 : 0));
			n = Math.floor(n / 128);
		} while (n);
		return out;
	};
	// parts (arrays and Uint8Arrays) one after another, in one Uint8Array.
	// Never spread a section into arguments or an array: the engines cap a
	// call's arguments (Chromium's stack overflowed on the 71 KB code
	// section), and the module may be of any size.
	const concat = (parts) => {
		let n = 0;
		for (const p of parts)
			n += p.length;
		const out = new Uint8Array(n);
		n = 0;
		for (const p of parts) {
			out.set(p, n);
			n += p.length;
		}
		return out;
	};
	const name = (s) => {
		const b = encoder.encode(s);
		return concat([uleb(b.length), b]);
	};
	function imported(bytes) {
		const sections = [];
		for (let at = 8; at < bytes.length;) {
			const id = bytes[at];
			const [size, from] = leb(bytes, at + 1);
			sections.push({ id, body: bytes.subarray(from, from + size) });
			at = from + size;
		}
		const find = (id) => sections.filter((s) => s.id === id);
		const [memory, global, imports] = [find(5), find(6), find(2)];
		if (memory.length !== 1 || global.length !== 1 || imports.length !== 1)
			return null;
		const m = memory[0].body, g = global[0].body;
		// one memory, its limits; one global: i32, mutable, i32.const N
		if (m[0] !== 1 || g[0] !== 1 || g[1] !== 0x7f || g[2] !== 1 || g[3] !== 0x41)
			return null;
		const limits = m.subarray(1);
		const [pages] = leb(limits, 1);
		const [sp, end] = leb(g, 4, true);
		if (g[end] !== 0x0b || end + 1 !== g.length)
			return null;
		const [count, rest] = leb(imports[0].body, 0);
		const more = concat([uleb(count + 2), imports[0].body.subarray(rest), name("env"), name("memory"), [2],
			limits, name("env"), name("sp"), [3, 0x7f, 1]]);
		const out = [bytes.subarray(0, 8)];
		for (const s of sections)
			if (s.id === 2)
				out.push([2], uleb(more.length), more);
			else if (s.id !== 5 && s.id !== 6)
				out.push([s.id], uleb(s.body.length), s.body);
		return { bytes: concat(out), pages, sp };
	}
	const RECYCLE = 16 << 20; // a memory grown past this is left for a new one

	// load(bytes): program(), compiled from the module's bytes
	async function load(bytes) {
		const shape = imported(bytes);
		if (shape) {
			try {
				return program(await WebAssembly.compile(shape.bytes), shape);
			} catch {
				// built otherwise: a memory of its own each run
			}
		}
		return program(await WebAssembly.compile(bytes), null);
	}

	// program(module, shape): a function run(args, files) that runs the
	// module once: args are strings, argument 0 the program's name; files
	// maps names to { size, read(at, length) }, where read gives at most
	// length bytes from offset at and may throw, which ends the run with
	// that throw.  It returns { status, stdout, stderr }, the two streams as
	// Uint8Array.  The imports are built once; each run has its own state.
	function program(module, shape) {
		let run = null; // the state of the run under way
		let pristine = null; // the shared memory's first pages, as they stood
		let shared = null; // the instance that uses it
		const view = () => new DataView(run.memory.buffer);
		const bytes = (ptr, len) => new Uint8Array(run.memory.buffer, ptr, len);
		const iovecs = (ptr, count) => {
			const v = view(), list = [];
			for (let i = 0; i < count; i++)
				list.push(bytes(v.getUint32(ptr + 8 * i, true), v.getUint32(ptr + 8 * i + 4, true)));
			return list;
		};

		const calls = {
			args_sizes_get(countPtr, sizePtr) {
				view().setUint32(countPtr, run.argv.length, true);
				view().setUint32(sizePtr, run.argv.reduce((n, a) => n + a.length, 0), true);
				return OK;
			},
			args_get(argvPtr, bufPtr) {
				run.argv.forEach((a, i) => {
					view().setUint32(argvPtr + 4 * i, bufPtr, true);
					bytes(bufPtr, a.length).set(a);
					bufPtr += a.length;
				});
				return OK;
			},
			fd_prestat_get(fd, ptr) {
				if (fd !== 3)
					return BADF;
				view().setUint8(ptr, 0); // a folder
				view().setUint32(ptr + 4, 1, true);
				return OK;
			},
			fd_prestat_dir_name(fd, ptr, len) {
				if (fd !== 3 || len < 1)
					return BADF;
				bytes(ptr, 1)[0] = 46; // "."
				return OK;
			},
			fd_fdstat_get(fd, ptr) {
				if (!(fd in run.open) && !(fd in run.out) && fd !== 3)
					return BADF;
				const v = view();
				v.setUint8(ptr, fd === 3 ? DIRECTORY : REGULAR_FILE);
				v.setUint16(ptr + 2, 0, true);
				v.setBigUint64(ptr + 8, ALL_RIGHTS, true);
				v.setBigUint64(ptr + 16, ALL_RIGHTS, true);
				return OK;
			},
			fd_fdstat_set_flags(fd) {
				return fd in run.open || fd in run.out ? OK : BADF;
			},
			path_open(dirfd, _dirflags, ptr, len, _oflags, _base, _inheriting, _fdflags, fdPtr) {
				if (dirfd !== 3)
					return BADF;
				const name = new TextDecoder().decode(bytes(ptr, len));
				if (name === "." || name === "")
					return ISDIR;
				if (!Object.prototype.hasOwnProperty.call(run.files, name))
					return NOENT;
				run.open[run.next] = { file: run.files[name], at: 0 };
				view().setUint32(fdPtr, run.next++, true);
				return OK;
			},
			fd_read(fd, iovs, count, nPtr) {
				const f = run.open[fd];
				if (!f)
					return fd === 3 ? ISDIR : BADF;
				let n = 0;
				for (const buf of iovecs(iovs, count)) {
					const part = f.file.read(f.at, buf.length);
					buf.set(part);
					f.at += part.length;
					n += part.length;
					if (part.length < buf.length)
						break;
				}
				view().setUint32(nPtr, n, true);
				return OK;
			},
			fd_write(fd, iovs, count, nPtr) {
				if (!(fd in run.out))
					return BADF;
				let n = 0;
				for (const buf of iovecs(iovs, count)) {
					run.out[fd].push(buf.slice());
					n += buf.length;
				}
				view().setUint32(nPtr, n, true);
				return OK;
			},
			fd_seek(fd, offset, whence, ptr) {
				const f = run.open[fd];
				if (!f || fd === 0)
					return fd in run.out || fd === 0 ? SPIPE : BADF;
				const base = [0, f.at, f.file.size][whence];
				const at = base === undefined ? -1 : base + Number(offset);
				if (at < 0)
					return INVAL;
				f.at = at;
				view().setBigUint64(ptr, BigInt(at), true);
				return OK;
			},
			fd_close(fd) {
				if (!(fd in run.open) && !(fd in run.out))
					return BADF;
				delete run.open[fd]; // what a stream wrote is kept
				return OK;
			},
			proc_exit(status) {
				throw new Exit(status);
			},
		};
		const imports = {};
		for (const { module: from, name: call } of WebAssembly.Module.imports(module)) {
			imports[from] = imports[from] || {};
			imports[from][call] = from === "wasi_snapshot_preview1" && calls[call] ||
				(() => NOSYS);
		}
		if (shape)
			imports.env = { memory: null, sp: new WebAssembly.Global({ value: "i32", mutable: true }, shape.sp) };
		const stdin = { size: 0, read: () => none };
		const join = (chunks) => {
			const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
			let at = 0;
			for (const c of chunks) {
				all.set(c, at);
				at += c.length;
			}
			return all;
		};

		return (args, files) => {
			run = { argv: args.map((a) => encoder.encode(a + "\0")), files, out: { 1: [], 2: [] },
				open: { 0: { file: stdin, at: 0 } }, next: 4, memory: null };
			// with the memory and the stack pointer set back, the instance
			// of the run before is as good as a new one: they are all its
			// state
			if (shape) {
				const { env } = imports;
				if (!env.memory || env.memory.buffer.byteLength > RECYCLE) {
					env.memory = new WebAssembly.Memory({ initial: shape.pages });
					shared = null;
				} else
					new Uint8Array(env.memory.buffer).set(pristine);
				env.sp.value = shape.sp;
			}
			const instance = shared || new WebAssembly.Instance(module, imports);
			run.memory = instance.exports.memory;
			if (shape) {
				shared = instance;
				pristine = pristine || new Uint8Array(run.memory.buffer, 0, shape.pages * 65536).slice();
			}
			let status = 0;
			try {
				instance.exports._start();
			} catch (e) {
				if (!(e instanceof Exit))
					throw e;
				status = e.status;
			} finally {
				run.memory = null;
			}
			return { status, stdout: join(run.out[1]), stderr: join(run.out[2]) };
		};
	}

	return { load };
})();
