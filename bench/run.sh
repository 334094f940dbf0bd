#!/bin/sh
# SPDX-License-Identifier: MIT
# Times tesspal against its floor and against other ways of doing the same
# conversion, and untesspal and each of palconv's writers, static, against
# the static floor; prints each one's time per run and its ratio to
# tesspal.  Then the web page, in
# headless Chromium and Firefox (bench/web.mjs): ready, one conversion,
# 1,000 files at once (time, longest task, memory), the line ends switched
# with 1,000 rows, and a sparse file of 1.5 GB.
#
# usage: bench/run.sh [PALETTE]   (default: examples/sample.raw)
#
# tesspal and its floor, a program that does nothing, are each built
# twice with the packages' flags (scripts/buildflags): linked with the
# system's libc as in the .deb (release preset), and static as in the
# .tar.gz (static preset).  Installs hyperfine, and what the web page and
# Chromium need, if they are missing.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps bench web
pal=${1:-examples/sample.raw}
runs=${BENCH_RUNS:-1000}

(
	eval "$(scripts/buildflags)"
	for preset in release static; do
		cmake --preset "$preset" --fresh >/dev/null
		cmake --build --preset "$preset" >/dev/null
	done
)
cmake --preset wasm >/dev/null
cmake --build --preset wasm >/dev/null

# the interpreter itself, not a wrapper script that may stand on PATH
py=$(python3 -c 'import sys; print(sys.executable)')

json=$(mktemp)
log=$(mktemp)
text=$(mktemp)
web=$(mktemp)
trap 'rm -f "$json" "$log" "$text" "$web"' EXIT
# untesspal's input: the palette's text
build/static/tesspal "$pal" >"$text"
hyperfine -N --warmup 50 --runs "$runs" --export-json "$json" \
	-n tesspal "build/release/tesspal $pal" \
	-n floor "build/release/bench/floor $pal" \
	-n "tesspal, static" "build/static/tesspal $pal" \
	-n "floor, static" "build/static/bench/floor $pal" \
	-n "untesspal, static" "build/static/untesspal $text" \
	-n "palconv -t raw, static" "build/static/palconv -t raw $pal" \
	-n "palconv -t act, static" "build/static/palconv -t act $pal" \
	-n "palconv -t gpl, static" "build/static/palconv -t gpl $pal" \
	-n "palconv -t hex, static" "build/static/palconv -t hex $pal" \
	-n "palconv -t txt, static" "build/static/palconv -t txt $pal" \
	-n "palconv -t riff, static" "build/static/palconv -t riff $pal" \
	-n "palconv -t png, static" "build/static/palconv -t png $pal" \
	-n cat "cat $pal" \
	-n "od + awk" "sh bench/odawk.sh $pal" \
	-n python "$py bench/tesspal.py $pal" \
	-n "python, start only" "$py -c pass" >/dev/null 2>"$log" ||
	{ cat "$log" >&2; exit 1; }
node bench/web.mjs build/wasm/tesspal-*-web.html "$pal" chromium firefox >"$web"

python3 - "$json" "$py" "$web" <<'PY'
import json, subprocess, sys
results = json.load(open(sys.argv[1]))["results"]
r = {x["command"]: x["median"] for x in results}
sd = {x["command"]: x["stddev"] for x in results}
t = r["tesspal"]
# name: (target, whether it is met)
targets = {
    "floor": ("tesspal within 1.3 x floor", t / r["floor"] <= 1.3),
    "tesspal, static": ("starts at least 1.25 x faster than tesspal",
                        t / r["tesspal, static"] >= 1.25),
    "floor, static": ("tesspal, static within 1.3 x floor, static",
                      r["tesspal, static"] / r["floor, static"] <= 1.3),
    "untesspal, static": ("within 1.3 x floor, static",
                          r["untesspal, static"] / r["floor, static"] <= 1.3),
    **{name: ("within 1.3 x floor, static", r[name] / r["floor, static"] <= 1.3)
       for name in r if name.startswith("palconv")},
    "od + awk": ("at least 3 x slower than tesspal", r["od + awk"] / t >= 3),
    "python": ("at least 20 x slower than tesspal", r["python"] / t >= 20),
}
print("| program | median time per run (± sd) | ratio to tesspal | target |")
print("|---|---:|---:|---|")
for name in r:
    goal, ok = targets.get(name, ("", None))
    mark = "" if ok is None else ("met" if ok else "MISSED") + ": " + goal
    print("| %s | %.0f µs ± %.0f | %.2f | %s |"
          % (name, r[name] * 1e6, sd[name] * 1e6, r[name] / t, mark))
# the web page's rows, as bench/web.mjs printed them
print(open(sys.argv[3]).read(), end="")
version = subprocess.run([sys.argv[2], "--version"], capture_output=True, text=True).stdout.strip()
print("\npython: %s, %s, starts in %.1f ms" % (sys.argv[2], version, r["python, start only"] * 1e3))
print("static tesspal starts %.2f x faster than the dynamic one" % (t / r["tesspal, static"]))
PY
