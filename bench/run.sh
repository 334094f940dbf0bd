#!/bin/sh
# SPDX-License-Identifier: MIT
# Times tesspal against its floor and against other ways of doing the same
# conversion, and prints each one's time per run and its ratio to tesspal.
#
# usage: bench/run.sh [PALETTE]   (default: examples/sample.raw)
#
# Installs hyperfine if it is missing, and builds the release preset first.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps bench
pal=${1:-examples/sample.raw}
runs=${BENCH_RUNS:-1000}

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release

# the interpreter itself, not a wrapper script that may stand on PATH
py=$(python3 -c 'import sys; print(sys.executable)')

json=$(mktemp)
log=$(mktemp)
trap 'rm -f "$json" "$log"' EXIT
hyperfine -N --warmup 50 --runs "$runs" --export-json "$json" \
	-n tesspal "$bin/tesspal $pal" \
	-n floor "$bin/bench/floor $pal" \
	-n cat "cat $pal" \
	-n "od + awk" "sh bench/odawk.sh $pal" \
	-n python "$py bench/tesspal.py $pal" >/dev/null 2>"$log" ||
	{ cat "$log" >&2; exit 1; }

python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
t = r["tesspal"]["median"]
# name: (target, test of q), q being that one's time over tesspal's
targets = {"floor": ("tesspal within 1.3 x floor", lambda q: 1 / q <= 1.3),
           "od + awk": ("at least 3 x faster", lambda q: q >= 3),
           "python": ("at least 20 x faster", lambda q: q >= 20)}
print("| program | median time per run (± sd) | ratio to tesspal | target |")
print("|---|---:|---:|---|")
for name, x in r.items():
    q = x["median"] / t
    goal, ok = targets.get(name, ("", None))
    mark = "" if ok is None else ("met" if ok(q) else "MISSED") + ": " + goal
    print("| %s | %.0f µs ± %.0f | %.2f | %s |"
          % (name, x["median"] * 1e6, x["stddev"] * 1e6, q, mark))
PY
