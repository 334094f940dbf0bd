#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the web page one self-contained file: page.html with page.css,
wasi.js, page.js and both programs, base64, inside it.

usage: bundle.py VERSION TESSPAL.wasm UNTESSPAL.wasm OUT.html
"""
import base64
import os
import sys


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    version, tesspal, untesspal, out = sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))

    def source(name):
        with open(os.path.join(here, name), encoding="utf-8") as f:
            return f.read().rstrip("\n")

    def wasm(path):
        with open(path, "rb") as f:
            return base64.b64encode(f.read()).decode("ascii")

    page = source("page.html")
    for key, value in [("@STYLE@", source("page.css")), ("@WASI_JS@", source("wasi.js")),
                       ("@PAGE_JS@", source("page.js")), ("@TESSPAL_WASM@", wasm(tesspal)),
                       ("@UNTESSPAL_WASM@", wasm(untesspal)), ("@VERSION@", version)]:
        if key not in page:
            sys.exit("bundle.py: page.html has no " + key)
        page = page.replace(key, value)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page + "\n")


if __name__ == "__main__":
    main()
