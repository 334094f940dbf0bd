// SPDX-License-Identifier: MIT
// The files and folders coming in: Choose files, Choose a folder, and a
// drop anywhere on the page, which says what it will add; a folder dropped
// is walked, and the folders in it.  Each way gives its files, in path
// order, to Files.add, and leaves out the same way, whichever way they
// came, every file whose name begins with a dot and every file in a
// folder whose name does (.DS_Store, ._title.raw, .git/).  Holds the file
// inputs, the drop's box, the folders being read and the count of files
// left out.
//
// Exports: Incoming { reading, skipped, clear }
// Uses: common, state, Names, Files, Status

const Incoming = (() => {
	let skippedFiles = 0; // whose names, or their folders', begin with a dot
	// whether a file is left out for its path: a part of it begins with a dot
	const hidden = (path) => path[0] === "." || path.includes("/.");
	let walking = null; // { found } while a dropped folder is read

	// An input is emptied before it is opened again, so that the same files
	// may be picked again, and on Clear; not after its files are taken,
	// since emptying one of 100,000 files holds the page up a third of a
	// second
	const picker = (button, input) => $(button).addEventListener("click", () => {
		$(input).value = "";
		$(input).click();
	});
	picker("pick-files", "files");
	picker("pick-folder", "folder");
	// the files chosen, as they come (their names are read a slice at a
	// time, as they are added)
	$("files").addEventListener("change", (e) => {
		const { files } = e.target;
		Files.add(files.length, (i) => {
			const path = files[i].name;
			if (hidden(path)) {
				skippedFiles++;
				return null;
			}
			return { file: files[i], path };
		});
	});
	// files in path order, but those left out for their paths
	const shown = (items) => {
		const kept = items.filter((it) => !hidden(it.path));
		skippedFiles += items.length - kept.length;
		return Names.inOrder(kept);
	};
	$("folder").addEventListener("change", (e) => {
		const items = shown(Array.from(e.target.files, (file) => ({ file, path: file.webkitRelativePath || file.name })));
		Files.add(items.length, (i) => items[i]);
	});

	// A drop over the whole window, which says what it will add; a folder
	// dropped is walked, and the folders in it.  Chromium's entries cannot
	// be read in a page opened from disk, but its handles can; Firefox and
	// WebKit have only the entries.
	let dragEnd = 0;
	const dropBox = $("drop");
	const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes("Files");
	document.addEventListener("dragover", (e) => {
		if (!hasFiles(e))
			return;
		e.preventDefault();
		const n = e.dataTransfer.items ? e.dataTransfer.items.length : 0;
		$("drop-text").textContent = n === 1 ? "Drop to add this file, or every file of this folder" :
			`Drop to add ${n ? `these ${count.format(n)}` : "these"} files, or every file of the folders among them`;
		dropBox.hidden = false;
		clearTimeout(dragEnd);
		dragEnd = setTimeout(() => {
			dropBox.hidden = !walking;
		}, 700);
	});
	document.addEventListener("drop", (e) => {
		if (!hasFiles(e))
			return;
		e.preventDefault();
		clearTimeout(dragEnd);
		const items = [];
		for (const item of Array.from(e.dataTransfer.items || [])) {
			const entry = item.kind === "file" && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
			if (entry && entry.isDirectory)
				items.push({ entry, handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null });
			else if (item.kind === "file" && item.getAsFile())
				items.push({ file: item.getAsFile() });
		}
		if (!items.length)
			for (const file of e.dataTransfer.files)
				items.push({ file });
		dropped(items);
	});

	async function dropped(items) {
		const gen = state.clears;
		const found = [], files = [];
		walking = { found: 0 };
		const seen = (path, got) => {
			found.push({ path, got });
			walking.found++;
			$("drop-text").textContent = `Adding ${plural(walking.found, "file")}…`;
			Status.say();
		};
		dropBox.hidden = false;
		for (const it of items) {
			if (it.file)
				files.push({ path: it.file.name, file: it.file });
			else {
				const handle = it.handle && await it.handle;
				await (handle ? walkHandle(handle, handle.name, seen) : walkEntry(it.entry, seen));
			}
		}
		const kept = shown(files.concat(found));
		const got = await Promise.all(kept.map(({ path, got, file }) => file ? { path, file } :
			got().then((f) => ({ path, file: f }), (error) => ({ path, error }))));
		walking = null;
		dropBox.hidden = true;
		const all = got;
		if (gen === state.clears)
			Files.add(all.length, (i) => all[i]);
		Status.say();
	}
	// a folder's files through its handle, each as seen(path, () => a File)
	async function walkHandle(folder, path, seen) {
		try {
			for await (const [name, handle] of folder.entries()) {
				if (handle.kind === "directory")
					await walkHandle(handle, `${path}/${name}`, seen);
				else
					seen(`${path}/${name}`, () => handle.getFile());
			}
		} catch (error) {
			seen(path + "/", () => Promise.reject(error));
		}
	}
	// the same through its entry
	async function walkEntry(folder, seen) {
		const reader = folder.createReader();
		try {
			for (;;) {
				const some = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
				if (!some.length)
					break;
				for (const entry of some) {
					if (entry.isDirectory)
						await walkEntry(entry, seen);
					else
						seen(entry.fullPath.replace(/^\//, ""), () => new Promise((resolve, reject) => entry.file(resolve, reject)));
				}
			}
		} catch (error) {
			seen(folder.fullPath.replace(/^\//, "") + "/", () => Promise.reject(error));
		}
	}

	// the folders dropped being read, { found }, or null
	const reading = () => walking;
	// how many files were left out for their names
	const skipped = () => skippedFiles;
	// the inputs emptied and the count begun again, on Clear
	function clear() {
		$("files").value = $("folder").value = "";
		skippedFiles = 0;
	}

	return { reading, skipped, clear };
})();
