#!/bin/sh
# SPDX-License-Identifier: MIT
# Times tesspal against its floor and against other ways of doing the same
# conversion, and untesspal and each of palconv's writers, static, against
# the static floor; prints each one's time per run and its ratio to
# tesspal.  Then palconv reading the distinct colours of three PNGs, 4096
# and 8192 pixels square and 4096 square of noise, beside the limit,
# zlib's inflate and one pass over the pixels (bench/zlimit.c), Pillow and
# ImageMagick (IMAGE_RUNS runs each, 10), with each one's largest
# resident memory, and
# palconv -d on BENCH_FILES raw palettes (10,000) beside README's shell
# loop over them.  Then the web page, in
# headless Chromium and Firefox (bench/web.mjs): ready, one conversion,
# 1,000 files at once (time, longest task, memory), the line ends switched
# with 1,000 rows, and a sparse file of 1.5 GB.  Then palconv -q N beside
# other quantizers on photographs and renders from Debian's packages, the
# error of each one's palette and the time of a 4096 by 4096 photograph
# (bench/quantize.py); with BENCH_RUNS under 100 (a smoke run) only its
# first 4 pictures, and its time row one run.
#
# usage: bench/run.sh [PALETTE]   (default: examples/sample.raw)
#        BENCH_ONLY=images bench/run.sh   (the images' rows alone)
#        BENCH_ONLY=quantize bench/run.sh   (the quantizing rows alone)
#
# tesspal and its floor, a program that does nothing, are each built
# twice with the packages' flags (scripts/buildflags): linked with the
# system's libc as in the .deb (release preset), and static as in the
# .tar.gz (static preset).  Installs hyperfine, and what the web page and
# Chromium need, if they are missing.
set -eu
cd "$(dirname "$0")/.."
only=${BENCH_ONLY:-all}
case $only in
all | images | quantize) ;;
*)
	echo "bench/run.sh: BENCH_ONLY is images or quantize, or unset for all" >&2
	exit 2
	;;
esac
if [ "$only" = images ] || [ "$only" = quantize ]; then
	scripts/install-deps bench
else
	scripts/install-deps bench web
fi
pal=${1:-examples/sample.raw}
runs=${BENCH_RUNS:-1000}

(
	eval "$(scripts/buildflags)"
	for preset in release static; do
		cmake --preset "$preset" --fresh >/dev/null
		cmake --build --preset "$preset" >/dev/null
	done
	# the image rows' limit, with Debian's zlib, for the benchmark only
	# shellcheck disable=SC2086
	cc -std=c99 $CPPFLAGS $CFLAGS $LDFLAGS -o build/bench-zlimit \
		bench/zlimit.c -lz
)
if [ "$only" = all ]; then
	cmake --preset wasm >/dev/null
	cmake --build --preset wasm >/dev/null
fi

# the quantizing rows: palconv -q N's palettes, their error beside other
# quantizers', and its time; fewer in a smoke run
quantize() {
	if [ "$runs" -lt 100 ]; then
		export QUANTIZE_IMAGES="${QUANTIZE_IMAGES:-4}" QUANTIZE_RUNS="${QUANTIZE_RUNS:-1}"
	fi
	echo
	/usr/bin/python3 bench/quantize.py build/static/palconv build/photos build/quantize
}
if [ "$only" = quantize ]; then
	quantize
	exit 0
fi

# the interpreter itself, not a wrapper script that may stand on PATH
py=$(python3 -c 'import sys; print(sys.executable)')

json=$(mktemp)
log=$(mktemp)
text=$(mktemp)
web=$(mktemp)
images=$(mktemp -d)
many=$(mktemp)
gpl16=$(mktemp)
trap 'rm -rf "$json" "$log" "$text" "$web" "$images" "$many" "$gpl16"' EXIT
# untesspal's input: the palette's text
build/static/tesspal "$pal" >"$text"
# a small palette, as pixel artists bring them: 16 colours in a GIMP palette
build/static/palconv -n 16 -t gpl "$pal" >"$gpl16"
# the images, made once: truecolour PNGs of 256 colours, 4096 and 8192
# pixels square, that Pillow saves at its default compression, and 4096
# square of noise, stored
for kind in 4096 8192 noise; do
	[ -f "build/bench-$kind.png" ] ||
		/usr/bin/python3 bench/images.py "build/bench-$kind.png" "$kind"
done
if [ "$only" = all ]; then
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
		-n "palconv -t gpl of a 16-colour GPL, static" "build/static/palconv -t gpl $gpl16" \
		-n cat "cat $pal" \
		-n "od + awk" "sh bench/odawk.sh $pal" \
		-n python "$py bench/tesspal.py $pal" \
		-n "python, start only" "$py -c pass" >/dev/null 2>"$log" ||
		{ cat "$log" >&2; exit 1; }
fi
# the palette of an image: palconv's own inflate beside the limit, zlib's
# inflate a row at a time and a pass over each row, and Pillow's and
# ImageMagick's zlib, each a whole process, in one run an image; then
# each one's largest resident memory, over a run of its own, in KB
rss() {
	/usr/bin/time -f %M -o "$log" "$@" >/dev/null && cat "$log"
}
for kind in 4096 8192 noise; do
	img=build/bench-$kind.png
	pillow="import sys; from PIL import Image; Image.open(sys.argv[1]).getcolors(256)"
	hyperfine -N --warmup 2 --runs "${IMAGE_RUNS:-10}" --export-json "$images/$kind.json" \
		-n "the limit: zlib's inflate and a pass over the pixels" "build/bench-zlimit $img" \
		-n "palconv -i, the image's colours, static" "build/static/palconv -i $img" \
		-n "Pillow, Image.open(...).getcolors(256)" "/usr/bin/python3 -c '$pillow' $img" \
		-n "ImageMagick, convert -unique-colors" "/usr/bin/convert $img -unique-colors -format %w info:" \
		>/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
	{
		rss build/bench-zlimit "$img"
		rss build/static/palconv -i "$img"
		rss /usr/bin/python3 -c "$pillow" "$img"
		rss /usr/bin/convert "$img" -unique-colors -format %w info:
	} >"$images/$kind.rss"
done
if [ "$only" = all ]; then
	# palconv -d on a folder against README's shell loop over it
	python3 bench/many.py build/static/palconv "${BENCH_FILES:-10000}" >"$many"
	node bench/web.mjs build/wasm/tesspal-*-web.html "$pal" chromium firefox >"$web"
fi
python3 - "$json" "$py" "$web" "$images" "$many" <<'PY'
import json, os, subprocess, sys
everything = os.path.getsize(sys.argv[1]) > 0  # not the images' rows alone
results = json.load(open(sys.argv[1]))["results"] if everything else []
r = {x["command"]: x["median"] for x in results}
sd = {x["command"]: x["stddev"] for x in results}
t = r.get("tesspal", 1)
# name: (target, whether it is met)
targets = {} if not everything else {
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
if everything:
    print("| program | median time per run (± sd) | ratio to tesspal | target |")
    print("|---|---:|---:|---|")
for name in r:
    goal, ok = targets.get(name, ("", None))
    mark = "" if ok is None else ("met" if ok else "MISSED") + ": " + goal
    print("| %s | %.0f µs ± %.0f | %.2f | %s |"
          % (name, r[name] * 1e6, sd[name] * 1e6, r[name] / t, mark))
# the images' rows: palconv within 1.1 x the limit (1.5 of noise), at
# least as fast as the faster of Pillow and ImageMagick, in less than 4 MB
for kind, title, most in (("4096", "a 4096 by 4096 truecolour PNG", 1.1),
                          ("8192", "an 8192 by 8192 truecolour PNG", 1.1),
                          ("noise", "a 4096 by 4096 PNG of noise, stored", 1.5)):
    image = {x["command"]: (x["median"], x["stddev"])
             for x in json.load(open("%s/%s.json" % (sys.argv[4], kind)))["results"]}
    memory = [int(v) / 1024 for v in open("%s/%s.rss" % (sys.argv[4], kind)).read().split()]
    names = list(image)
    limit, palconv = image[names[0]][0], image[names[1]][0]
    others = min(image[n][0] for n in names[2:])
    print("\n| the colours of %s | median time per run (± sd) | ratio to the limit | memory | target |" % title)
    print("|---|---:|---:|---:|---|")
    for n, mb in zip(names, memory):
        mark = ""
        if n == names[1]:
            mark = "%s: within %.1f x the limit; %s: at least as fast as the others; %s: under 4 MB" % (
                "met" if palconv <= most * limit else "MISSED", most,
                "met" if palconv <= others else "MISSED", "met" if mb < 4 else "MISSED")
        print("| %s | %.0f ms ± %.0f | %.2f | %.1f MB | %s |" % (n, image[n][0] * 1e3, image[n][1] * 1e3,
                                                            image[n][0] / limit, mb, mark))
if everything:
    # palconv -d's rows, as bench/many.py printed them
    print("\n| many files | time | target |")
    print("|---|---:|---|")
    print(open(sys.argv[5]).read(), end="")
    # the web page's rows, as bench/web.mjs printed them
    print(open(sys.argv[3]).read(), end="")
    version = subprocess.run([sys.argv[2], "--version"], capture_output=True, text=True).stdout.strip()
    print("\npython: %s, %s, starts in %.1f ms" % (sys.argv[2], version, r["python, start only"] * 1e3))
    print("static tesspal starts %.2f x faster than the dynamic one" % (t / r["tesspal, static"]))
PY
if [ "$only" = all ]; then
	quantize
fi
