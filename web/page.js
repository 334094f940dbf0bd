// SPDX-License-Identifier: MIT
// The page: files in, each through tesspal or untesspal (wasm, run by
// wasi.js), and for each its result, downloads and swatch.
"use strict";

(() => {
	const $ = (id) => document.getElementById(id);
	const encoder = new TextEncoder();
	const decoder = new TextDecoder();
	const HEADER = encoder.encode("Tessimar Palette File");
	const SVG = "http://www.w3.org/2000/svg";
	const modules = {};
	const entries = [];
	const queue = [];
	let ready = false;
	let busy = false;

	const windows = /^Win/.test(navigator.platform || "") ||
		(navigator.userAgentData && navigator.userAgentData.platform === "Windows");
	document.querySelector(`input[name=ends][value=${windows ? "crlf" : "lf"}]`).checked = true;
	const choice = (name) => document.querySelector(`input[name=${name}]:checked`).value;
	const say = (text) => { $("status").textContent = text; };

	function element(tag, attributes, ...children) {
		const e = document.createElement(tag);
		for (const [k, v] of Object.entries(attributes || {}))
			e.setAttribute(k, v);
		e.append(...children);
		return e;
	}

	// untesspal's if the first line is the header, after a byte order mark
	// and blanks, or if the file is UTF-8 text throughout (no control
	// bytes but tab, CR and LF); tesspal's otherwise
	function programFor(b) {
		let i = b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf ? 3 : 0;
		while (b[i] === 32 || b[i] === 9)
			i++;
		if (HEADER.every((c, j) => b[i + j] === c)) {
			let k = i + HEADER.length;
			while (b[k] === 32 || b[k] === 9 || b[k] === 13)
				k++;
			if (k >= b.length || b[k] === 10)
				return "untesspal";
		}
		if (b.some((c) => c < 32 && c !== 9 && c !== 10 && c !== 13 || c === 127))
			return "tesspal";
		try {
			new TextDecoder("utf-8", { fatal: true }).decode(b);
			return "untesspal";
		} catch {
			return "tesspal";
		}
	}

	const stem = (name) => name.lastIndexOf(".") > 0 ? name.slice(0, name.lastIndexOf(".")) : name;

	// palette text with the chosen line ends
	function ended(lf) {
		if (choice("ends") === "lf")
			return lf;
		const out = [];
		for (const c of lf) {
			if (c === 10)
				out.push(13);
			out.push(c);
		}
		return Uint8Array.from(out);
	}

	// README's 6-bit rule: each component v of an entry line becomes
	// (v * 255 + 31) / 63, rounded down
	function eightBit(lf) {
		const lines = decoder.decode(lf).split("\n");
		return encoder.encode(lines.map((line, n) => n < 3 || line === "" ? line :
			line.split(" ").map((v) => Math.floor((v * 255 + 31) / 63)).join(" ")).join("\n"));
	}

	// a 16 by 16 PNG, one RGB pixel per entry, entry 0 at the top left:
	// no compression, so that each pixel is the palette's bytes
	const crcTable = Array.from({ length: 256 }, (_, n) => {
		for (let k = 0; k < 8; k++)
			n = n & 1 ? 0xedb88320 ^ n >>> 1 : n >>> 1;
		return n >>> 0;
	});
	function png(raw) {
		const be = (n) => [n >>> 24, n >>> 16 & 255, n >>> 8 & 255, n & 255];
		const chunk = (type, data) => {
			const body = [...encoder.encode(type), ...data];
			let crc = ~0;
			for (const c of body)
				crc = crcTable[(crc ^ c) & 255] ^ crc >>> 8;
			return [...be(data.length), ...body, ...be(~crc >>> 0)];
		};
		const rows = [];
		for (let y = 0; y < 16; y++)
			rows.push(0, ...raw.subarray(48 * y, 48 * y + 48));
		let a = 1, b = 0;
		for (const c of rows) {
			a = (a + c) % 65521;
			b = (b + a) % 65521;
		}
		const n = rows.length;
		const zlib = [0x78, 0x01, 1, n & 255, n >>> 8, ~n & 255, ~n >>> 8 & 255, ...rows, ...be((b << 16 | a) >>> 0)];
		return Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10,
			...chunk("IHDR", [...be(16), ...be(16), 8, 2, 0, 0, 0]),
			...chunk("IDAT", zlib), ...chunk("IEND", [])]);
	}

	// the swatch as tools/swatch.py draws it, made as markup in one go;
	// arrow keys move between cells, and a cell's entry shows on focus
	// and on hover
	function swatch(raw, name) {
		const info = element("p", { class: "cell" });
		let cells = "";
		for (let i = 0; i < 256; i++) {
			const [r, g, b] = raw.subarray(3 * i, 3 * i + 3);
			const hex = (r << 16 | g << 8 | b).toString(16).padStart(6, "0");
			cells += `<rect x="${i % 16 * 20}" y="${(i >> 4) * 20}" width="20" height="20" fill="#${hex}" ` +
				`role="img" tabindex="${i ? -1 : 0}"><title>${i}: ${r} ${g} ${b}</title></rect>`;
		}
		const svg = document.createElementNS(SVG, "svg");
		for (const [k, v] of Object.entries({ width: 320, height: 320, viewBox: "0 0 320 320",
			class: "swatch", role: "group",
			"aria-label": `Swatch of ${name}: 256 entries; arrow keys move between them` }))
			svg.setAttribute(k, v);
		svg.innerHTML = cells;
		const show = (e) => {
			if (e.target.tagName === "rect")
				info.textContent = `Entry ${e.target.textContent} (${e.target.getAttribute("fill")})`;
		};
		svg.addEventListener("focusin", show);
		svg.addEventListener("mouseover", show);
		svg.addEventListener("keydown", (e) => {
			const i = Array.prototype.indexOf.call(svg.children, e.target);
			const to = { ArrowLeft: i - 1, ArrowRight: i + 1, ArrowUp: i - 16, ArrowDown: i + 16,
				Home: 0, End: 255 }[e.key];
			if (i < 0 || to === undefined || to < 0 || to > 255)
				return;
			e.preventDefault();
			svg.children[i].setAttribute("tabindex", -1);
			svg.children[to].setAttribute("tabindex", 0);
			svg.children[to].focus();
		});
		return element("div", {}, svg, info);
	}

	// a download of bytes as name: a data: address, which needs no blob
	// kept or revoked
	function link(name, bytes, label) {
		let text = "";
		for (let i = 0; i < bytes.length; i += 8192)
			text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
		const url = "data:application/octet-stream;base64," + btoa(text);
		return element("li", {}, element("a", { href: url, download: name }, label || "Download " + name));
	}

	// the raw palette k of a result: 768 bytes of tesspal's input, or
	// what untesspal wrote
	const rawOf = (entry, k) => entry.program === "tesspal" ?
		entry.bytes.subarray(768 * k, 768 * k + 768) : entry.result.stdout;

	// what palette k of a raw file is, through tesspal, kept once run
	async function palette(entry, k) {
		if (!entry.palettes[k]) {
			const name = entry.file.name;
			const part = entry.bytes.subarray(768 * k, 768 * k + 768);
			entry.palettes[k] = (await Wasi.run(modules.tesspal, ["tesspal", name], { [name]: part })).stdout;
		}
		return entry.palettes[k];
	}

	// the view of the palette chosen: extras, swatch and text
	async function view(entry) {
		const base = stem(entry.file.name);
		const k = entry.chosen;
		const lf = entry.program === "tesspal" ? await palette(entry, k) : null;
		const raw = rawOf(entry, k);
		const extras = element("ul", { class: "downloads" });
		if (entry.lumps > 1) {
			extras.append(link(`${base}-${k}.pal`, ended(lf), `Download palette ${k} as ${base}-${k}.pal`));
			extras.append(link(`${base}-${k}.png`, png(raw), `Download palette ${k} as ${base}-${k}.png`));
		}
		const parts = [];
		if (lf && raw.every((c) => c <= 63)) {
			const name = entry.lumps > 1 ? `${base}-${k}-8bit.pal` : `${base}-8bit.pal`;
			parts.push(element("p", {}, "This palette looks 6-bit: every component is at most 63, so its colours " +
				"look about four times too dark where 0 to 255 is meant."));
			extras.append(link(name, ended(eightBit(lf)), `Download it scaled to 0 to 255 as ${name}`));
		}
		const box = element("div", { class: "view" }, swatch(raw, entry.file.name));
		if (lf)
			box.append(element("pre", { class: "text", tabindex: 0, "aria-label": `Palette text of ${entry.file.name}` },
				decoder.decode(ended(lf))));
		return element("div", {}, ...parts, extras, box);
	}

	async function render(entry) {
		const { program, result, article } = entry;
		const name = entry.file.name;
		const content = [element("h3", {}, name)];
		article.classList.toggle("failed", result.status !== 0);
		if (result.status !== 0) {
			content.push(element("p", {}, `${program} ended with status ${result.status}:`),
				element("pre", { class: "message" }, decoder.decode(result.stderr)));
		} else {
			const base = stem(name);
			const out = program === "tesspal" ? ended(result.stdout) : result.stdout;
			content.push(element("p", {}, `${program} ended with status 0.`),
				element("ul", { class: "downloads" },
					link(base + (program === "tesspal" ? ".pal" : ".raw"), out),
					link(base + ".png", png(rawOf(entry, 0)))));
			if (entry.lumps > 1) {
				const select = element("select", { id: `palette-${entry.id}` });
				for (let k = 0; k < entry.lumps; k++)
					select.append(element("option", { value: k }, `${k} of ${entry.lumps}`));
				select.value = entry.chosen;
				select.addEventListener("change", async () => {
					entry.chosen = Number(select.value);
					article.removeAttribute("data-done");
					const old = article.querySelector(".chosen");
					old.replaceChildren(await view(entry));
					article.setAttribute("data-done", "");
				});
				content.push(element("p", {}, `This file holds ${entry.lumps} palettes of 768 bytes. `,
					element("label", { for: select.id }, "Palette "), select));
			}
			content.push(element("div", { class: "chosen" }, await view(entry)));
		}
		article.replaceChildren(...content);
		article.setAttribute("data-program", program);
		article.setAttribute("data-status", result.status);
		article.setAttribute("data-done", "");
	}

	async function convert(entry) {
		const pick = choice("program");
		const program = pick === "auto" ? programFor(entry.bytes) : pick;
		const name = entry.file.name;
		entry.article.removeAttribute("data-done");
		entry.program = program;
		entry.result = await Wasi.run(modules[program], [program, name], { [name]: entry.bytes });
		entry.lumps = program === "tesspal" ? Math.floor(entry.bytes.length / 768) : 0;
		entry.chosen = 0;
		entry.palettes = { 0: entry.result.stdout };
		await render(entry);
	}

	async function pump() {
		if (!ready || busy)
			return;
		busy = true;
		let done = 0;
		while (queue.length) {
			const entry = queue.shift();
			try {
				if (!entry.bytes)
					entry.bytes = new Uint8Array(await entry.file.arrayBuffer());
				await convert(entry);
			} catch (e) {
				entry.article.replaceChildren(element("h3", {}, entry.file.name),
					element("p", { class: "message" }, "Could not convert it: " + e.message));
				entry.article.setAttribute("data-done", "");
			}
			done++;
		}
		busy = false;
		say(`Converted ${done} file${done === 1 ? "" : "s"}. Choose or drop more at any time.`);
	}

	function add(files) {
		for (const file of files) {
			const entry = { id: entries.length, file, article: element("article", { "data-name": file.name },
				element("h3", {}, file.name), element("p", {}, "Waiting for the programs…")) };
			entries.push(entry);
			queue.push(entry);
			$("results").append(entry.article);
		}
		pump();
	}

	$("files").addEventListener("change", (e) => {
		add(e.target.files);
		e.target.value = "";
	});
	document.addEventListener("dragover", (e) => {
		e.preventDefault();
		document.body.classList.add("dropping");
	});
	document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
	document.addEventListener("drop", (e) => {
		e.preventDefault();
		document.body.classList.remove("dropping");
		add(e.dataTransfer.files);
	});
	for (const radio of document.querySelectorAll("input[name=program]"))
		radio.addEventListener("change", () => {
			queue.push(...entries.filter((e) => !queue.includes(e)));
			pump();
		});
	for (const radio of document.querySelectorAll("input[name=ends]"))
		radio.addEventListener("change", async () => {
			for (const entry of entries)
				if (entry.result)
					await render(entry);
		});

	(async () => {
		for (const name of ["tesspal", "untesspal"]) {
			const text = atob($(name + ".wasm").textContent.trim());
			const bytes = new Uint8Array(text.length);
			for (let i = 0; i < text.length; i++)
				bytes[i] = text.charCodeAt(i);
			modules[name] = await WebAssembly.compile(bytes);
		}
		ready = true;
		performance.mark("tesspal-ready");
		document.documentElement.setAttribute("data-ready", "");
		say("Ready: choose or drop palette files.");
		pump();
	})().catch((e) => say("The programs could not be loaded: " + e.message));
})();
