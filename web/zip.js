// SPDX-License-Identifier: MIT
// The ZIP archive of "Download all": stored entries (a palette is small,
// and the page keeps no deflate), each with its CRC-32, made on Unix with
// mode 0644, its name in UTF-8 with the flag that says so and, for a name
// that is not ASCII, Info-ZIP's Unicode path field as well, so that
// unzip, 7z and bsdtar take the name as it is rather than as a DOS code
// page's.  ZIP64's end records are added from 65,535 entries or 4 GiB on.
// What is written is folded into Blobs every few megabytes, so that the
// page holds no second copy of a large archive.
"use strict";

const Zip = (() => {
	const crcTable = new Int32Array(256);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++)
			c = c & 1 ? 0xedb88320 ^ c >>> 1 : c >>> 1;
		crcTable[n] = c;
	}
	const crc32 = (bytes, c = ~0) => {
		for (let i = 0; i < bytes.length; i++)
			c = crcTable[(c ^ bytes[i]) & 255] ^ c >>> 8;
		return ~c >>> 0;
	};
	const encoder = new TextEncoder();
	const MAX16 = 0xffff, MAX32 = 0xffffffff;
	const UNIX = 3 << 8, ZIP64 = 45, PLAIN = 20; // made by Unix, with the versions needed
	const MODE = 0o100644 << 16 >>> 0; // a file, rw-r--r--
	const FOLD = 4 << 20; // bytes of parts folded into one Blob

	// parts of the archive, folded into Blobs as they grow
	function pile() {
		let parts = [], bytes = 0;
		const blobs = [];
		return {
			push(part) {
				parts.push(part);
				bytes += part.length;
				if (bytes >= FOLD) {
					blobs.push(new Blob(parts));
					parts = [];
					bytes = 0;
				}
			},
			blob: (type) => new Blob(blobs.concat(parts), type && { type }),
		};
	}

	// little-endian fields, [size in bytes, value], as bytes
	function fields(...list) {
		const out = new Uint8Array(list.reduce((n, [size]) => n + size, 0));
		const v = new DataView(out.buffer);
		let at = 0;
		for (const [size, value] of list) {
			if (size === 8)
				v.setBigUint64(at, BigInt(value), true);
			else if (size === 4)
				v.setUint32(at, value, true);
			else
				v.setUint16(at, value, true);
			at += size;
		}
		return out;
	}

	// writer(): add(name, data) for each entry, data a Uint8Array, then
	// blob(), the archive
	function writer(now = new Date()) {
		const time = now.getHours() << 11 | now.getMinutes() << 5 | now.getSeconds() >> 1;
		const date = now.getFullYear() - 1980 << 9 | now.getMonth() + 1 << 5 | now.getDate();
		const body = pile(), central = pile();
		let at = 0, size = 0, count = 0;
		return {
			add(name, data) {
				const n = encoder.encode(name);
				const crc = crc32(data);
				// Info-ZIP's Unicode path field: version 1, the CRC-32 of
				// the header's name, the name in UTF-8
				let unicode = new Uint8Array(0);
				if (!/^[\x20-\x7e]*$/.test(name)) {
					unicode = new Uint8Array(9 + n.length);
					unicode.set(fields([2, 0x7075], [2, 5 + n.length]));
					unicode[4] = 1;
					unicode.set(fields([4, crc32(n)]), 5);
					unicode.set(n, 9);
				}
				// past 4 GiB the entry's offset stands in a ZIP64 field
				const far = at >= MAX32;
				const zip64 = far ? fields([2, 1], [2, 8], [8, at]) : new Uint8Array(0);
				const common = [[2, 0x0800], [2, 0], [2, time], [2, date], [4, crc], [4, data.length], [4, data.length],
					[2, n.length]];
				body.push(fields([4, 0x04034b50], [2, PLAIN], ...common, [2, unicode.length]));
				body.push(n);
				body.push(unicode);
				body.push(data);
				central.push(fields([4, 0x02014b50], [2, UNIX | ZIP64], [2, far ? ZIP64 : PLAIN], ...common,
					[2, zip64.length + unicode.length], [2, 0], [2, 0], [2, 0], [4, MODE], [4, far ? MAX32 : at]));
				central.push(n);
				central.push(zip64);
				central.push(unicode);
				at += 30 + n.length + unicode.length + data.length;
				size += 46 + n.length + zip64.length + unicode.length;
				count++;
			},
			get count() {
				return count;
			},
			get size() {
				return at + size + 22;
			},
			blob() {
				const tail = [];
				if (count >= MAX16 || at >= MAX32 || size >= MAX32) {
					// the ZIP64 end of the central directory, and where it is
					tail.push(fields([4, 0x06064b50], [8, 44], [2, UNIX | ZIP64], [2, ZIP64], [4, 0], [4, 0], [8, count],
						[8, count], [8, size], [8, at]));
					tail.push(fields([4, 0x07064b50], [4, 0], [8, at + size], [4, 1]));
				}
				tail.push(fields([4, 0x06054b50], [2, 0], [2, 0], [2, Math.min(count, MAX16)], [2, Math.min(count, MAX16)],
					[4, Math.min(size, MAX32)], [4, Math.min(at, MAX32)], [2, 0]));
				return new Blob([body.blob(), central.blob(), ...tail], { type: "application/zip" });
			},
		};
	}

	return { writer, crc32 };
})();
