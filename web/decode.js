// SPDX-License-Identifier: MIT
// Images through the browser's own decoder: a JPEG, WebP or AVIF image,
// which palconv does not read, decoded in sRGB and handed to palconv as a
// PNG the page makes of every pixel as decoded; and an image beside its
// palette, each pixel remapped to the palette's nearest colour.  Holds
// the turn of decoding, one image at a time, since a photo's pixels are
// tens of megabytes.
//
// Exports: Decode { png, view }
// Uses: common, Zip

const Decode = (() => {
	let turn = Promise.resolve();
	// the pixels of file as the browser decodes them, in sRGB, at most
	// most on the longer side (0: as they are)
	async function pixels(file, most = 0) {
		const bitmap = await createImageBitmap(file, { premultiplyAlpha: "none" });
		const scale = most ? Math.min(1, most / Math.max(bitmap.width, bitmap.height)) : 1;
		const width = Math.max(1, Math.round(bitmap.width * scale)), height = Math.max(1, Math.round(bitmap.height * scale));
		const g = element("canvas", { width, height }).getContext("2d", { colorSpace: "srgb", willReadFrequently: true });
		g.drawImage(bitmap, 0, 0, width, height);
		bitmap.close();
		return g.getImageData(0, 0, width, height, { colorSpace: "srgb" });
	}

	// a PNG chunk of size bytes of data, and its CRC once they are written
	const chunk = (type, size) => {
		const c = new Uint8Array(12 + size);
		new DataView(c.buffer).setUint32(0, size);
		c.set(encoder.encode(type), 4);
		return c;
	};
	const sealed = (c) => {
		new DataView(c.buffer).setUint32(c.length - 4, Zip.crc32(c.subarray(4, c.length - 4)));
		return c;
	};
	// The pixels as a PNG of 8 bits a channel, RGB where every pixel is
	// opaque, else RGBA: each row filter 0, in stored deflate blocks, with
	// its Adler-32; a Blob
	function encode({ width, height, data }) {
		let c = 3;
		for (let i = 3; i < data.length && c === 3; i += 4)
			c = data[i] === 255 ? 3 : 4;
		const n = (1 + width * c) * height, head = chunk("IHDR", 13);
		const idat = chunk("IDAT", 2 + n + 5 * Math.ceil(n / 65535) + 4), z = idat.subarray(8);
		new DataView(head.buffer).setUint32(8, width);
		new DataView(head.buffer).setUint32(12, height);
		head.set([8, c === 3 ? 2 : 6], 16);
		z.set([0x78, 1]);
		let at = 2, a = 1, b = 0, left = 0, rest = n;
		for (let y = 0, p = 0; y < height; y++)
			for (let x = -1; x < width * c; x++) {
				if (!left) {
					left = Math.min(rest, 65535);
					rest -= left;
					z.set([+!rest, left & 255, left >> 8, ~left & 255, ~left >> 8 & 255], at);
					at += 5;
				}
				const v = x < 0 ? 0 : data[p++];
				if (c === 3 && x % 3 === 2)
					p++;
				z[at++] = v;
				a = (a + v) % 65521;
				b = (b + a) % 65521;
				left--;
			}
		new DataView(z.buffer, z.byteOffset).setUint32(at, (b << 16 | a) >>> 0);
		return new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), sealed(head), sealed(idat), sealed(chunk("IEND", 0))]);
	}

	// file decoded by the browser, as a PNG for palconv, given to use({
	// png, width, height }), or use({ error }) where the browser cannot
	// decode it: one image at a time, until what use() does with it is done
	function png(file, use) {
		const done = turn.then(() => pixels(file).then((p) => ({ png: encode(p), width: p.width, height: p.height }),
			(e) => ({ error: (e.name && e.name !== "Error" ? e.name + ": " : "") + (e.message || e) }))).then(use);
		turn = done.catch(() => null);
		return done;
	}

	// File as the browser shows it (at most 320 px on its longer side)
	// beside the same with each pixel the nearest of the palette's n
	// colours (rgba, 4 bytes each) by squared distance of R, G, B and
	// alpha, no dithering; or nothing, where the browser cannot decode it
	async function view(file, rgba, name) {
		let from;
		try {
			from = await pixels(file, 320);
		} catch {
			return "";
		}
		const to = new ImageData(from.width, from.height), near = new Map(), d = from.data;
		for (let i = 0; i < d.length; i += 4) {
			const key = (d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]) >>> 0;
			let best = near.get(key);
			if (best === undefined) {
				for (let j = 0, most = Infinity; j < rgba.length; j += 4) {
					const e = (d[i] - rgba[j]) ** 2 + (d[i + 1] - rgba[j + 1]) ** 2 + (d[i + 2] - rgba[j + 2]) ** 2 +
						(d[i + 3] - rgba[j + 3]) ** 2;
					if (e < most) {
						most = e;
						best = j;
					}
				}
				near.set(key, best);
			}
			to.data.set(rgba.subarray(best, best + 4), i);
		}
		const shown = (data, what) => {
			const canvas = element("canvas", { width: data.width, height: data.height, role: "img", "aria-label": what });
			canvas.getContext("2d").putImageData(data, 0, 0);
			return element("figure", {}, canvas, element("figcaption", {}, what));
		};
		return element("div", { class: "images" }, shown(from, name), shown(to, `In its ${plural(rgba.length / 4, "colour")}`));
	}

	return { png, view };
})();
