// SPDX-License-Identifier: MIT
// The page's side of WASI (preview 1): the calls that wasi-libc makes for
// tesspal and untesspal, and "not supported" for every other.  A run gets
// its arguments, one folder "." that holds the given files, read-only, an
// empty standard input, and standard output and error kept as bytes.
// Nothing is logged, and no file is a terminal.
"use strict";

const Wasi = (() => {
	const OK = 0, BADF = 8, INVAL = 28, ISDIR = 31, NOENT = 44, NOSYS = 52, SPIPE = 70;
	const DIRECTORY = 3, REGULAR_FILE = 4;
	const ALL_RIGHTS = (1n << 29n) - 1n;
	const encoder = new TextEncoder();

	class Exit {
		constructor(status) {
			this.status = status;
		}
	}

	// run(module, args, files): args are strings, argument 0 the program's
	// name; files maps names to Uint8Array.  Resolves to { status, stdout,
	// stderr }, the two streams as Uint8Array.
	async function run(module, args, files) {
		const argv = args.map((a) => encoder.encode(a + "\0"));
		const out = { 1: [], 2: [] };
		const open = { 0: { data: new Uint8Array(0), at: 0 } };
		let next = 4;
		let memory;
		const view = () => new DataView(memory.buffer);
		const bytes = (ptr, len) => new Uint8Array(memory.buffer, ptr, len);
		const iovecs = (ptr, count) => {
			const v = view(), list = [];
			for (let i = 0; i < count; i++)
				list.push(bytes(v.getUint32(ptr + 8 * i, true), v.getUint32(ptr + 8 * i + 4, true)));
			return list;
		};

		const calls = {
			args_sizes_get(countPtr, sizePtr) {
				view().setUint32(countPtr, argv.length, true);
				view().setUint32(sizePtr, argv.reduce((n, a) => n + a.length, 0), true);
				return OK;
			},
			args_get(argvPtr, bufPtr) {
				argv.forEach((a, i) => {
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
				if (!(fd in open) && !(fd in out) && fd !== 3)
					return BADF;
				const v = view();
				v.setUint8(ptr, fd === 3 ? DIRECTORY : REGULAR_FILE);
				v.setUint16(ptr + 2, 0, true);
				v.setBigUint64(ptr + 8, ALL_RIGHTS, true);
				v.setBigUint64(ptr + 16, ALL_RIGHTS, true);
				return OK;
			},
			fd_fdstat_set_flags(fd) {
				return fd in open || fd in out ? OK : BADF;
			},
			path_open(dirfd, _dirflags, ptr, len, _oflags, _base, _inheriting, _fdflags, fdPtr) {
				if (dirfd !== 3)
					return BADF;
				const name = new TextDecoder().decode(bytes(ptr, len));
				if (name === "." || name === "")
					return ISDIR;
				if (!Object.prototype.hasOwnProperty.call(files, name))
					return NOENT;
				open[next] = { data: files[name], at: 0 };
				view().setUint32(fdPtr, next++, true);
				return OK;
			},
			fd_read(fd, iovs, count, nPtr) {
				const f = open[fd];
				if (!f)
					return fd === 3 ? ISDIR : BADF;
				let n = 0;
				for (const buf of iovecs(iovs, count)) {
					const part = f.data.subarray(f.at, f.at + buf.length);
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
				if (!(fd in out))
					return BADF;
				let n = 0;
				for (const buf of iovecs(iovs, count)) {
					out[fd].push(buf.slice());
					n += buf.length;
				}
				view().setUint32(nPtr, n, true);
				return OK;
			},
			fd_seek(fd, offset, whence, ptr) {
				const f = open[fd];
				if (!f || fd === 0)
					return fd in out || fd === 0 ? SPIPE : BADF;
				const base = [0, f.at, f.data.length][whence];
				const at = base === undefined ? -1 : base + Number(offset);
				if (at < 0)
					return INVAL;
				f.at = at;
				view().setBigUint64(ptr, BigInt(at), true);
				return OK;
			},
			fd_close(fd) {
				if (!(fd in open) && !(fd in out))
					return BADF;
				delete open[fd]; // what a stream wrote is kept
				return OK;
			},
			proc_exit(status) {
				throw new Exit(status);
			},
		};
		const imports = {};
		for (const { module: from, name } of WebAssembly.Module.imports(module)) {
			imports[from] = imports[from] || {};
			imports[from][name] = from === "wasi_snapshot_preview1" && calls[name] ||
				(() => NOSYS);
		}
		const instance = await WebAssembly.instantiate(module, imports);
		memory = instance.exports.memory;
		let status = 0;
		try {
			instance.exports._start();
		} catch (e) {
			if (!(e instanceof Exit))
				throw e;
			status = e.status;
		}
		const join = (chunks) => {
			const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
			let at = 0;
			for (const c of chunks) {
				all.set(c, at);
				at += c.length;
			}
			return all;
		};
		return { status, stdout: join(out[1]), stderr: join(out[2]) };
	}

	return { run };
})();
