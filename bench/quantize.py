#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""palconv -q N beside other quantizers, on photographs, paintings and
renders from Debian's packages (scripts/install-deps photos unpacks them
in build/photos).  For each picture and N of 16, 64 and 256, the palette
each program gives: palconv -q N -t gpl; pngquant --nofs at its default
speed and at --speed 1, its PNG's PLTE; Pillow's median cut, fast octree
and libimagequant methods, the colours its quantized picture uses; and
ImageMagick's -colors N +dither, the colours of its result.  Every
palette is judged by the same remap: each pixel to its nearest palette
colour by squared RGB distance, no dithering, and the error is the mean
over the pixels of that squared distance (the sum over R, G and B).  So
only the palette is judged, not how each program maps or dithers.

Then the time of a 4096 by 4096 photograph to 256 colours, each program
a whole process, reading the PNG (hyperfine, the median of RUNS runs).

Run by Debian's python3, which has Pillow and numpy.

usage: bench/quantize.py PALCONV PHOTOS WORK
  PHOTOS  build/photos, as scripts/install-deps photos unpacks it
  WORK    a folder for the pictures made PNG (kept, made once) and the
          programs' results
environment: QUANTIZE_IMAGES, the first so many pictures of the list
  (all by default); QUANTIZE_RUNS, the time row's runs (3 by default)"""
import json
import os
import shlex
import subprocess
import sys

import numpy
import PIL
from PIL import Image, features

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from quantize_quality import gpl_colours, plte_colours  # noqa: E402

# (package, path in it, what it is); the smallest first, so that a smoke
# run of the first few is quick.  JPEGs are made PNG by Pillow, RGB.
PICTURES = [
    ("palapeli-data", "usr/share/palapeli/backgrounds/Rear-Admiral-Diplomat-1.jpg",
     "painted texture, 512x512"),
    ("palapeli-data", "usr/share/palapeli/collection/castle-maintenon.jpg",
     "photo: castle and sky, 1024x681"),
    ("palapeli-data", "usr/share/palapeli/collection/citrus-fruits.jpg",
     "photo: citrus slices, 1350x890"),
    ("palapeli-data", "usr/share/palapeli/collection/cincinnati-bridge.jpg",
     "photo: bridge at night, 1302x953"),
    ("palapeli-data", "usr/share/palapeli/collection/panther-chameleon-female.jpg",
     "photo: chameleon, 1306x1530"),
    ("palapeli-data", "usr/share/palapeli/collection/european-honey-bee.jpg",
     "photo: bee on aster, 1620x1280"),
    ("xplanet-images", "usr/share/xplanet/images/earth.jpg",
     "satellite map of the earth, 2048x1024"),
    ("desktop-base", "usr/share/plasma/look-and-feel/org.debian.desktop/contents/previews/fullscreenpreview.jpg",
     "screenshot of a desktop, 1920x1080"),
    ("desktop-base", "usr/share/plymouth/themes/softwaves/plymouth_background_waves.png",
     "render: soft waves, 1920x1200"),
    ("desktop-base", "usr/share/plymouth/themes/homeworld/plymouth_background_homeworld.png",
     "render: homeworld, 1920x1539"),
    ("lomiri-wallpapers-20.04", "usr/share/backgrounds/Fossa_by_Jasper_Roks.jpg",
     "render: folded planes, 4096x2304"),
    ("lomiri-wallpapers", "usr/share/backgrounds/warty-final-ubuntu.png",
     "render: warty, 4096x2304"),
]
# the time row's photograph, 4096 by 4096 as packaged
TIMED = ("lomiri-wallpapers-20.04", "usr/share/backgrounds/Infinite-Sea_by_Aury88.jpg",
         "photo: the Milky Way over the sea, 4096x4096")
SIZES = (16, 64, 256)

PALCONV = "palconv -q N"
PQ = "pngquant"
PQ1 = "pngquant --speed 1"
MEDIAN = "Pillow median cut"
OCTREE = "Pillow fast octree"
LIQ = "Pillow libimagequant"
MAGICK = "ImageMagick"
PROGRAMS = (PALCONV, PQ, PQ1, MEDIAN, OCTREE, LIQ, MAGICK)


class Skip(Exception):
    """A program that cannot give a palette here, and why."""


def png_palette(path):
    """The PLTE of a PNG, as (r, g, b) tuples."""
    with open(path, "rb") as f:
        colours = plte_colours(f.read())
    if colours is None:
        raise Skip("%s has no PLTE" % path)
    return colours


def run(command):
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        line = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise Skip("%s failed: %s" % (os.path.basename(command[0]), line[0] if line else done.returncode))
    return done.stdout


def palconv(palconv_file, png, image, n, work):
    return gpl_colours(run([palconv_file, "-q", str(n), "-t", "gpl", png]))


def pngquant(png, n, work, speed):
    out = os.path.join(work, "pngquant.png")
    run(["pngquant", "--nofs", "--force", "--output", out] + speed + [str(n), png])
    return png_palette(out)


def pillow(image, n, method):
    # the colours the quantized picture uses: Pillow's palette may hold
    # more entries than it assigns
    quantized = image.quantize(n, method=method, dither=Image.Dither.NONE)
    palette = quantized.getpalette()
    return [tuple(palette[3 * i:3 * i + 3]) for _, i in quantized.getcolors(256)]


def magick(png, n):
    # the colours of its result, as its PNG would hold them
    raw = run(["/usr/bin/convert", png, "+dither", "-colors", str(n), "-unique-colors",
               "-depth", "8", "rgb:-"])
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def palette_of(program, palconv_file, png, image, n, work):
    if program == PALCONV:
        return palconv(palconv_file, png, image, n, work)
    if program == PQ:
        return pngquant(png, n, work, [])
    if program == PQ1:
        return pngquant(png, n, work, ["--speed", "1"])
    if program == MEDIAN:
        return pillow(image, n, Image.Quantize.MEDIANCUT)
    if program == OCTREE:
        return pillow(image, n, Image.Quantize.FASTOCTREE)
    if program == LIQ:
        if not features.check_feature("libimagequant"):
            raise Skip("this Pillow is built without libimagequant")
        return pillow(image, n, Image.Quantize.LIBIMAGEQUANT)
    return magick(png, n)


class Remap:
    """A picture's distinct colours and their counts, remapped to any
    palette: each pixel to its nearest colour by squared RGB distance."""

    def __init__(self, image):
        pixels = numpy.asarray(image, dtype=numpy.uint32).reshape(-1, 3)
        packed = pixels[:, 0] << 16 | pixels[:, 1] << 8 | pixels[:, 2]
        unique, counts = numpy.unique(packed, return_counts=True)
        self.colours = numpy.stack([unique >> 16, unique >> 8 & 255, unique & 255], axis=1).astype(numpy.float64)
        self.counts = counts.astype(numpy.float64)
        self.pixels = len(packed)

    def mse(self, palette):
        p = numpy.array(palette, dtype=numpy.float64).reshape(-1, 3)
        pp = (p * p).sum(axis=1)
        total = 0.0
        # |c - p|^2 = |c|^2 - 2 c.p + |p|^2, every term an integer well
        # within a double's 53 bits, so exact
        for at in range(0, len(self.colours), 1 << 15):
            c = self.colours[at:at + (1 << 15)]
            d = (c * c).sum(axis=1)[:, None] - 2 * c @ p.T + pp[None, :]
            total += float(d.min(axis=1) @ self.counts[at:at + (1 << 15)])
        return total / self.pixels


def as_png(photos, work, entry):
    """The picture made an RGB PNG in WORK, once; its path and image."""
    package, path, _ = entry
    out = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".png")
    if not os.path.exists(out):
        source = os.path.join(photos, package, path)
        if not os.path.exists(source):
            sys.exit("quantize.py: %s is missing: run scripts/install-deps photos" % source)
        Image.open(source).convert("RGB").save(out + ".part", "PNG")
        os.replace(out + ".part", out)
    return out, Image.open(out).convert("RGB")


def geomean(values):
    return float(numpy.exp(numpy.mean(numpy.log(values)))) if values else float("nan")


def quality(palconv_file, photos, work, pictures):
    # errors[(picture, n)][program]: its mean squared error, or a Skip
    errors = {}
    skips = {}
    for entry in pictures:
        png, image = as_png(photos, work, entry)
        remap = Remap(image)
        for n in SIZES:
            row = errors.setdefault((entry[2], n), {})
            for program in PROGRAMS:
                try:
                    palette = palette_of(program, palconv_file, png, image, n, work)
                except Skip as why:
                    skips.setdefault(program, str(why))
                    continue
                row[program] = remap.mse(palette)
    print("| picture (%d, from Debian's packages) | N | %s | palconv / pngquant |"
          % (len(pictures), " | ".join(PROGRAMS)))
    print("|---|---:|" + "---:|" * len(PROGRAMS) + "---:|")
    for (title, n), row in errors.items():
        cells = ["%.1f" % row[p] if p in row else "-" for p in PROGRAMS]
        ratio = "%.3f" % (row[PALCONV] / row[PQ]) if PALCONV in row and PQ in row and row[PQ] else "-"
        print("| %s | %d | %s | %s |" % (title, n, " | ".join(cells), ratio))
    # each program's error relative to pngquant's, over the pictures
    print("\n| geometric mean of the error relative to pngquant's | %s |" % " | ".join("N = %d" % n for n in SIZES))
    print("|---|" + "---:|" * len(SIZES))
    means = {}
    for program in PROGRAMS:
        cells = []
        for n in SIZES:
            ratios = [row[program] / row[PQ] for (_, size), row in errors.items()
                      if size == n and program in row and row.get(PQ)]
            means[program, n] = geomean(ratios)
            cells.append("%.3f" % means[program, n] if ratios else "-")
        print("| %s | %s |" % (program, " | ".join(cells)))
    for program, why in skips.items():
        print("\n%s skipped: %s" % (program, why))
    return errors, means


def timing(palconv_file, photos, work, runs):
    png, image = as_png(photos, work, TIMED)
    out = os.path.join(work, "timed-out.png")
    py = "/usr/bin/python3"
    pil = ("import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGB\")"
           ".quantize(256, method=Image.Quantize.%s, dither=Image.Dither.NONE)")
    commands = [
        ("palconv -q 256 -t gpl", [palconv_file, "-q", "256", "-t", "gpl", png]),
        ("pngquant --nofs 256", ["pngquant", "--nofs", "--force", "--output", out, "256", png]),
        ("pngquant --nofs --speed 1 256", ["pngquant", "--nofs", "--speed", "1", "--force", "--output", out, "256", png]),
        ("pngquant 256 (dithered, its default)", ["pngquant", "--force", "--output", out, "256", png]),
        ("Pillow median cut", [py, "-c", pil % "MEDIANCUT", png]),
        ("Pillow fast octree", [py, "-c", pil % "FASTOCTREE", png]),
        ("Pillow libimagequant", [py, "-c", pil % "LIBIMAGEQUANT", png]),
        ("ImageMagick -colors 256 +dither", ["/usr/bin/convert", png, "+dither", "-colors", "256", out]),
    ]
    # palconv, if it fails here (a build without -q), is left out, named
    timed = commands
    if subprocess.run(commands[0][1], capture_output=True).returncode != 0:
        print("\n%s left out of the time row: it fails on %s" % (commands[0][0], png))
        timed = commands[1:]
    report = os.path.join(work, "timed.json")
    hyperfine = ["hyperfine", "-N", "--runs", str(runs), "--export-json", report]
    for name, command in timed:
        hyperfine += ["-n", name, shlex.join(command)]
    done = subprocess.run(hyperfine, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("quantize.py: hyperfine failed: %s" % done.stderr.strip())
    results = {r["command"]: r for r in json.load(open(report))["results"]}
    base = results.get("pngquant --nofs 256", {}).get("median")
    # the processor time too, user and system, mean over the runs: some
    # of them run threads
    print("\n| %s to 256 colours, a whole process (%d run%s) | median time | ratio to pngquant --nofs | processor time |"
          % (TIMED[2], runs, "" if runs == 1 else "s"))
    print("|---|---:|---:|---:|")
    for name, r in results.items():
        print("| %s | %.0f ms | %s | %.0f ms |" % (name, r["median"] * 1e3, "%.2f" % (r["median"] / base) if base else "-",
                                                (r["user"] + r["system"]) * 1e3))
    return results


def main():
    palconv_file, photos, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    count = int(os.environ.get("QUANTIZE_IMAGES", len(PICTURES)))
    runs = int(os.environ.get("QUANTIZE_RUNS", 3))
    pictures = PICTURES[:count]
    for package, path, _ in pictures + [TIMED]:
        if not os.path.exists(os.path.join(photos, package, path)) and not os.path.exists(
                os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".png")):
            sys.exit("quantize.py: %s is missing: run scripts/install-deps photos"
                     % os.path.join(photos, package, path))
    errors, means = quality(palconv_file, photos, work, pictures)
    times = timing(palconv_file, photos, work, runs)

    print()
    cases = [(title, n, row) for (title, n), row in errors.items() if PALCONV in row]
    if not cases:
        print("targets: not judged, palconv gave no palette (see above)")
        return 0
    for peer in (MEDIAN, MAGICK):
        worse = ["%s at %d (%.1f against %.1f)" % (t, n, row[PALCONV], row[peer])
                 for t, n, row in cases if peer in row and row[PALCONV] > row[peer]]
        print("%s: palconv's error at most %s's on every picture and N (%d of %d)%s"
              % ("MISSED" if worse else "met", peer, len(cases) - len(worse), len(cases),
                 "; above it: " + "; ".join(worse) if worse else ""))
    for n in SIZES:
        m = means.get((PALCONV, n), float("nan"))
        print("%s: palconv's error at most pngquant's as a geometric mean at N = %d (%.3f)"
              % ("met" if m <= 1 else "MISSED", n, m))
    p, q = times.get("palconv -q 256 -t gpl"), times.get("pngquant --nofs 256")
    if p and q:
        print("%s: palconv's time for the 4096x4096 photo to 256 colours at most half of pngquant's "
              "(%.0f ms against %.0f, %.2f x)" % ("met" if p["median"] <= q["median"] / 2 else "MISSED",
                                                p["median"] * 1e3, q["median"] * 1e3, p["median"] / q["median"]))
    versions = subprocess.run(["pngquant", "--version"], capture_output=True, text=True).stdout.strip()
    magick_version = subprocess.run(["/usr/bin/convert", "-version"], capture_output=True,
                                    text=True).stdout.splitlines()[0].replace("Version: ", "")
    print("\npngquant %s; Pillow %s; %s; numpy %s" % (versions, PIL.__version__, magick_version,
                                                   numpy.__version__))
    return 0


if __name__ == "__main__":
    sys.exit(main())
