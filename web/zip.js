// SPDX-License-Identifier: MIT
// A ZIP archive of stored files, as "Download all" gives it: no
// compression (a palette's text is small, and the page keeps no deflate),
// each entry's CRC-32, and names in UTF-8 with the flag that says so.
"use strict";

const Zip = (() => {
	const crcTable = Array.from({ length: 256 }, (_, n) => {
		for (let k = 0; k < 8; k++)
			n = n & 1 ? 0xedb88320 ^ n >>> 1 : n >>> 1;
		return n >>> 0;
	});
	const crc32 = (bytes) => {
		let c = ~0;
		for (let i = 0; i < bytes.length; i++)
			c = crcTable[(c ^ bytes[i]) & 255] ^ c >>> 8;
		return ~c >>> 0;
	};

	// zip(files, pause): files are { name, data }, data a Uint8Array; the
	// archive's parts, for a Blob.  pause() is awaited now and then, so
	// that a long list does not hold up the page.
	async function zip(files, pause) {
		const encoder = new TextEncoder();
		const now = new Date();
		const time = now.getHours() << 11 | now.getMinutes() << 5 | now.getSeconds() >> 1;
		const date = now.getFullYear() - 1980 << 9 | now.getMonth() + 1 << 5 | now.getDate();
		const parts = [], central = [];
		let at = 0, size = 0, since = performance.now();
		for (const { name, data } of files) {
			const n = encoder.encode(name);
			// the fields a local header and the central record share, from
			// "version needed" to the name's length
			const common = new DataView(new ArrayBuffer(26));
			common.setUint16(0, 20, true); // version 2.0
			common.setUint16(2, 0x0800, true); // the name is UTF-8
			common.setUint16(6, time, true);
			common.setUint16(8, date, true);
			common.setUint32(10, crc32(data), true);
			common.setUint32(14, data.length, true);
			common.setUint32(18, data.length, true);
			common.setUint16(22, n.length, true);
			const local = new Uint8Array(30);
			new DataView(local.buffer).setUint32(0, 0x04034b50, true);
			local.set(new Uint8Array(common.buffer), 4);
			parts.push(local, n, data);
			const record = new Uint8Array(46);
			const r = new DataView(record.buffer);
			r.setUint32(0, 0x02014b50, true);
			r.setUint16(4, 20, true); // made by version 2.0
			record.set(new Uint8Array(common.buffer), 6);
			r.setUint32(42, at, true);
			central.push(record, n);
			at += 30 + n.length + data.length;
			size += 46 + n.length;
			if (performance.now() - since > 8) {
				await pause();
				since = performance.now();
			}
		}
		const end = new DataView(new ArrayBuffer(22));
		end.setUint32(0, 0x06054b50, true);
		end.setUint16(8, files.length, true);
		end.setUint16(10, files.length, true);
		end.setUint32(12, size, true);
		end.setUint32(16, at, true);
		return [...parts, ...central, new Uint8Array(end.buffer)];
	}

	return { zip };
})();
