#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the web page one self-contained file: page.html with page.css,
wasi.js, worker.js, zip.js, the parts of the page's own script (PARTS,
in their order, in one closure) and the programs inside it, the one
programs.wasm that is tesspal, untesspal and palconv by its argument 0.

The scripts go without their whole-line comments, which the files here
keep.  The programs' bytes stand one character a byte, which gzip packs nearly
as well as the bytes themselves (base64 costs a third more): byte b is
U+00b, or U+0100 + b where the HTML parser would change it (NUL, CR) or
where it could end the script element ("<").

usage: bundle.py VERSION PROGRAMS.wasm OUT.html
"""
import os
import sys

# The parts of the page's own script, each a file of web/, in the order
# they run: what a part does as it loads may use only the parts before it
# (common.js and state.js first, since every part uses them; main.js last,
# once every part is made).  Each part opens with what it holds, what it
# exports and what it uses; tests/web_parts_test.py holds them to it.
PARTS = ["common.js", "state.js", "slices.js", "programs.js", "decode.js", "names.js", "messages.js", "palettes.js",
         "files.js", "list.js", "details.js", "status.js", "downloads.js", "incoming.js", "main.js"]


def lean(text):
    """A script without its whole-line comments, which the page need not
    carry: the files in web/ keep them."""
    return "\n".join(line for line in text.split("\n") if not line.lstrip().startswith("//"))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    version, programs, out = sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))

    def source(name):
        with open(os.path.join(here, name), encoding="utf-8") as f:
            return f.read().rstrip("\n")

    def wasm(path):
        with open(path, "rb") as f:
            return "".join(chr(b + 0x100) if b in (0x00, 0x0D, 0x3C) else chr(b) for b in f.read())

    page = source("page.html")
    script = "(() => {\n\"use strict\";\n\n" + "\n\n".join(lean(source(part)) for part in PARTS) + "\n})();"
    for key, value in [("@STYLE@", source("page.css")), ("@WASI_JS@", lean(source("wasi.js"))),
                       ("@WORKER_JS@", lean(source("worker.js"))), ("@ZIP_JS@", lean(source("zip.js"))),
                       ("@PAGE_JS@", script), ("@PROGRAMS_WASM@", wasm(programs)),
                       ("@VERSION@", version)]:
        if key not in page:
            sys.exit("bundle.py: page.html has no " + key)
        page = page.replace(key, value)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page + "\n")


if __name__ == "__main__":
    main()
