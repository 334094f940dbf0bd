#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the parts of the web page's script to what each says of itself.

Every part in web/ (each .js there but the worker's wasi.js and worker.js
and zip.js) is in bundle.py's PARTS, once, and the page bundle.py makes
holds them in that order, in the page's one script.  Each part opens with
what it holds and two lines: "Exports:" (its one namespace and the
members it returns, or, for common.js and state.js, the names it
declares) and "Uses:" (the parts it names).  Then, in the code itself,
comments and strings left out:
  - a part names another part only if it says it uses it, and only that
    part's exported members (Files.add, never Files.queued);
  - no part names another's private names (what it declares at its top,
    inside its closure, and does not export);
  - state.js's fields are the only fields of state any part names, and a
    field is written (assigned, counted, pushed or spliced) only by the
    parts its line names.

usage: web_parts_test.py WEB_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

failures = []


def check(name, good, detail=""):
    print(("ok   " if good else "FAIL ") + name + ("" if good else ": " + detail))
    if not good:
        failures.append(name)


def code_only(text):
    """text with its comments, strings and regular expressions blanked,
    the expressions inside template strings kept"""
    out = []
    i, n = 0, len(text)
    depth = []  # for each template string open, the braces open in its ${}
    last = ""  # the last character of code, to tell a regular expression from a division

    def template(i):
        """Past a template string's text from i: past its closing
        backquote, or into a ${ (one more depth)."""
        while i < n and text[i] != "`":
            if text[i] == "\\":
                i += 2
                continue
            if text.startswith("${", i):
                depth.append(0)
                return i + 2
            i += 1
        return i + 1

    while i < n:
        c = text[i]
        if depth and depth[-1] == 0 and c == "}":
            depth.pop()
            # back in the template string
            i = template(i + 1)
            out.append(" ")
            last = "x"
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        if c in "'\"":
            i += 1
            while text[i] != c:
                i += 2 if text[i] == "\\" else 1
            i += 1
            out.append('""')
            last = "x"
            continue
        if c == "`":
            i = template(i + 1)
            out.append(" ")
            last = "x"
            continue
        if c == "/" and (last in "(,=:[!&|?{};+-*%<>~^" or last == ""):
            i += 1
            klass = False
            while text[i] != "/" or klass:
                if text[i] == "\\":
                    i += 1
                elif text[i] == "[":
                    klass = True
                elif text[i] == "]":
                    klass = False
                i += 1
            i += 1
            while i < n and text[i].isalpha():
                i += 1
            out.append("/x/")
            last = "x"
            continue
        if depth:
            if c == "{":
                depth[-1] += 1
            elif c == "}":
                depth[-1] -= 1
        out.append(c)
        if not c.isspace():
            last = c
        i += 1
    code = "".join(out)
    # "return /x/" and the like: a word before a slash is a keyword there
    return code


# a name as code names it: not a member (x.name), but spread (...name) is
BARE = r"(?<![\w$])(?<![^.]\.)"
END = r"(?![\w$])"


def locals_of(code):
    """the names code declares anywhere: its variables, functions and
    parameters, destructured ones too"""
    found = set(re.findall(r"\b(?:const|let|var|function|for \((?:const|let)) (\w+)", code))
    lists = re.findall(r"\b(?:const|let|var) \{([^}]*)\}", code) + re.findall(r"\b(?:const|let|var) \[([^\]]*)\]", code)
    lists += re.findall(r"function\s*\w*\s*\(([^)]*)\)", code) + re.findall(r"\(([^()]*)\)\s*=>", code)
    lists += re.findall(r"(\w+)\s*=>", code)
    for names in lists:
        found |= set(re.findall(r"(?<![\w.$:])([A-Za-z_]\w*)(?!\s*:)", re.sub(r"=[^,]*", "", names)))
    return found


def header(text, key):
    m = re.search(r"^// " + key + r": (.*(?:\n//   .*)*)", text, re.M)
    return re.sub(r"\n//\s+", " ", m.group(1)).strip() if m else None


def main():
    web = sys.argv[1]
    sys.path.insert(0, web)
    import bundle  # noqa: E402

    parts = bundle.PARTS
    own = sorted(f for f in os.listdir(web) if f.endswith(".js") and f not in ("wasi.js", "worker.js", "zip.js"))
    check("every part in web/ is in bundle.py's PARTS, once", sorted(parts) == own and len(set(parts)) == len(parts),
          f"PARTS {parts}, web/ {own}")
    check("common.js and state.js come first, main.js last", parts[:2] == ["common.js", "state.js"] and parts[-1] == "main.js",
          str(parts))

    # the page made, its parts in PARTS' order in its one script
    with tempfile.TemporaryDirectory() as tmp:
        wasm = os.path.join(tmp, "programs.wasm")
        with open(wasm, "wb") as f:
            f.write(b"\0asm\1\0\0\0")
        out = os.path.join(tmp, "page.html")
        subprocess.run([sys.executable, os.path.join(web, "bundle.py"), "0", wasm, out], check=True)
        with open(out, encoding="utf-8") as f:
            page = f.read()
    script = page[page.rindex("<script>"):page.rindex("</script>")]
    at = []
    for part in parts:
        with open(os.path.join(web, part), encoding="utf-8") as f:
            body = bundle.lean(f.read().rstrip("\n"))
        at.append(script.find(body))
    check("the page's script holds each part whole but its whole-line comments, in PARTS' order",
          all(a >= 0 for a in at) and at == sorted(at),
          str(dict(zip(parts, at))))

    texts = {}
    for part in parts:
        with open(os.path.join(web, part), encoding="utf-8") as f:
            texts[part] = f.read()

    # what each part says it exports and uses
    names = {}  # part to its namespace
    exports = {}  # namespace (or part, for common.js and state.js) to its members
    uses = {}
    for part, text in texts.items():
        lines = text.splitlines()
        said = header(text, "Exports")
        used = header(text, "Uses")
        check(f"{part}: opens with what it holds, what it exports and what it uses",
              lines[0].startswith("// SPDX-License-Identifier") and lines[1].startswith("// ") and
              said is not None and used is not None, "\n".join(lines[:3]))
        if said is None or used is None:
            continue
        uses[part] = set() if used == "nothing" else {u.strip() for u in used.split(",")}
        code = code_only(text)
        if part in ("common.js", "state.js", "main.js"):
            declared = re.findall(r"^(?:const|let|function|async function) ([\w$]+)", code, re.M)
            listed = [] if said == "nothing" else [s.strip() for s in said.split(",")]
            check(f"{part}: declares at its top just what it exports", declared == listed,
                  f"declares {declared}, exports {listed}")
            exports[part] = set(listed)
            continue
        m = re.fullmatch(r"(\w+) \{ ([\w, ]+) \}", said)
        top = re.findall(r"^(?:const|let|var|function|async function|class) (\w+)", code, re.M)
        returned = re.findall(r"^\treturn \{ ([\w, ]+) \};\n\}\)\(\);\s*$", code, re.M)
        ok = bool(m) and top == [m.group(1)] and code.count(f"const {m.group(1)} = (() => {{") == 1 and \
            len(returned) == 1 and returned[0] == m.group(2)
        check(f"{part}: one namespace, a closure that returns just the members it exports",
              ok, f"exports {said!r}, declares {top}, returns {returned}")
        if m:
            names[part] = m.group(1)
            exports[m.group(1)] = set(m.group(2).split(", "))

    namespaces = {ns: part for part, ns in names.items()}
    namespaces["Zip"] = "zip.js"
    namespaces["common"] = "common.js"
    namespaces["state"] = "state.js"

    # What a part runs as it loads (its closure's own statements, up to
    # where a function begins on the line) names only the parts before it
    for i, part in enumerate(parts):
        code = code_only(texts[part])
        level = "" if part in ("common.js", "state.js", "main.js") else "\t"
        loads = [re.split(r"=>|\bfunction\b", line)[0] for line in code.splitlines()
                 if re.match(level + r"[^\s}]", line)]
        loaded = " ".join(loads)
        later = sorted(ns for ns, where in namespaces.items() if where in parts[i + 1:] and
                       (re.search(BARE + ns + END, loaded) if ns not in ("common", "state") else
                        ns == "state" and re.search(BARE + "state" + END, loaded) or
                        ns == "common" and any(re.search(BARE + re.escape(x) + END, loaded)
                                               for x in exports.get("common.js", ()))))
        check(f"{part}: what it runs as it loads names no part loaded after it", not later, " ".join(later))
    fields = set(re.findall(r"^\t(\w+): ", texts["state.js"], re.M))
    writers = {f: set(re.findall(r"\w+\.js", w)) for f, w in
               re.findall(r"^\t(\w+): .*// .*\(([\w., ]+\.js)\)$", texts["state.js"], re.M)}
    check("state.js: each field says which parts write it", set(writers) == fields,
          f"fields {sorted(fields)}, said {sorted(writers)}")

    privates = {}
    for part in names:
        code = code_only(texts[part])
        declared = set(re.findall(r"^\t(?:const|let|function|async function) (\w+)", code, re.M))
        for m in re.finditer(r"^\t(?:const|let) (.*)$", code, re.M):
            # each declarator's name, those of a list "a = 1, b = 2" too
            depth, piece, pieces = 0, "", []
            for c in m.group(1):
                depth += c in "([{" and 1 or c in ")]}" and -1 or 0
                if c == "," and depth == 0:
                    pieces.append(piece)
                    piece = ""
                else:
                    piece += c
            pieces.append(piece)
            for piece in pieces:
                head = piece.split("=")[0] if not piece.strip().startswith(("{", "[")) else piece.split("} =")[0]
                declared |= set(re.findall(r"(?<![\w.$:])([A-Za-z_]\w*)(?!\s*:)", head))
        privates[part] = declared - exports[names[part]]

    for part, text in texts.items():
        code = code_only(text)
        # the parts it names, and their members
        named = {ns for ns, where in namespaces.items() if where != part and ns not in ("common", "state") and
                 re.search(BARE + ns + END, code)}
        if any(re.search(BARE + re.escape(x) + END, code) for x in exports.get("common.js", ())) and \
                part != "common.js":
            named.add("common")
        if re.search(BARE + r"state\b", code) and part != "state.js":
            named.add("state")
        check(f"{part}: names just the parts it says it uses", named == uses.get(part, set()),
              f"names {sorted(named)}, says {sorted(uses.get(part, set()))}")
        wrong = sorted({f"{ns}.{member}" for ns, member in re.findall(BARE + r"(\w+)\.(\w+)", code)
                        if ns in exports and ns in namespaces and member not in exports[ns]})
        check(f"{part}: names of other parts only what they export", not wrong, " ".join(wrong))
        stray = sorted(set(re.findall(BARE + r"state\.(\w+)", code)) - fields)
        check(f"{part}: names of state only its fields", not stray, " ".join(stray))
        written = set()
        for field, op in re.findall(BARE + r"state\.(\w+)\s*(\+\+|--|[-+*/|&]?=(?!=)|\.(?:push|splice|pop|shift|unshift|sort)\b)",
                                    code):
            written.add(field)
        for field in re.findall(r"(?:\+\+|--)state\.(\w+)", code):
            written.add(field)
        # a chained assignment writes each field in it: state.done = state.failed = 0
        for chain in re.findall(r"(?:state\.\w+ = )+", code):
            written |= set(re.findall(r"state\.(\w+)", chain))
        bad = sorted(f for f in written if part not in writers.get(f, ()))
        check(f"{part}: writes only the fields of state it is named for", not bad, " ".join(bad))
        # (a name the part declares itself, a local or a parameter, is its own)
        if part in names or part == "main.js":
            mine = locals_of(code)
            theirs = sorted({f"{other}: {p}" for other in names if other != part for p in privates[other]
                             if p not in mine and re.search(BARE + p + END + r"(?!\s*:)", code)})
            check(f"{part}: names no other part's private state", not theirs, "; ".join(theirs))

    print(f"{'FAILED' if failures else 'ok'}: {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
