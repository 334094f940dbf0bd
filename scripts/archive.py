#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Packs a folder into a .tar.gz or a .zip that holds nothing but its
contents: the same folder gives the same bytes whoever packs it, wherever,
whenever and under whatever umask and time zone.

usage: archive.py FOLDER OUT.tar.gz|OUT.zip

The archive holds FOLDER itself, by its name, and everything below it in
name order.  Every entry is owned by root (0), is dated SOURCE_DATE_EPOCH
(which must be set), and has mode 0755 if it is a folder or a file that
anyone may run, else 0644.  The gzip header holds no name and no time.
"""
import gzip
import os
import sys
import tarfile
import time
import zipfile


def entries(folder):
    """(path in the archive, path on disk, is a folder), in name order."""
    top = os.path.basename(os.path.normpath(folder))
    found = [(top, folder, True)]
    for here, dirs, files in os.walk(folder):
        rel = os.path.relpath(here, folder)
        for name in dirs + files:
            path = os.path.join(here, name)
            arc = "/".join(p for p in (top, rel, name) if p != ".")
            found.append((arc, path, os.path.isdir(path)))
    found.sort()
    return found


def mode(path, is_dir):
    return 0o755 if is_dir or os.stat(path).st_mode & 0o111 else 0o644


def write_tar(out, items, stamp):
    with open(out, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as gz, \
            tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for arc, path, is_dir in items:
            info = tarfile.TarInfo(arc)
            info.mode = mode(path, is_dir)
            info.mtime = stamp
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if is_dir:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    tar.addfile(info, f)


def write_zip(out, items, stamp):
    # a zip holds a local date and time with no zone: UTC, always
    when = time.gmtime(stamp)[:6]
    with zipfile.ZipFile(out, "w") as z:
        for arc, path, is_dir in items:
            info = zipfile.ZipInfo(arc + "/" if is_dir else arc, date_time=when)
            info.create_system = 3  # Unix, so that the modes mean something
            if is_dir:
                info.external_attr = (0o40000 | mode(path, True)) << 16 | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode(path, False)) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    folder, out = sys.argv[1], sys.argv[2]
    stamp = os.environ.get("SOURCE_DATE_EPOCH")
    if not stamp:
        sys.exit("archive.py: SOURCE_DATE_EPOCH is not set")
    items = entries(folder)
    if out.endswith(".tar.gz"):
        write_tar(out, items, int(stamp))
    elif out.endswith(".zip"):
        write_zip(out, items, int(stamp))
    else:
        sys.exit("archive.py: %s: not .tar.gz or .zip" % out)


if __name__ == "__main__":
    main()
