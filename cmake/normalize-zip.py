#!/usr/bin/env python3
"""Rewrites a zip so that it depends only on its files' names, bytes and modes.

  normalize-zip.py ARCHIVE EPOCH

Every entry gets the time EPOCH (seconds, UTC), no extra fields (the archiver
records access and change times there, which no one can fix) and the mode it
had; entries go in by name.
"""
import sys
import time
import zipfile


def main():
    path, epoch = sys.argv[1], int(sys.argv[2])
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda e: e[0].filename)
    with zipfile.ZipFile(path, "w") as target:
        for old, data in entries:
            info = zipfile.ZipInfo(old.filename, date_time=stamp)
            info.create_system = 3
            info.external_attr = old.external_attr & 0xFFFF0010
            info.compress_type = zipfile.ZIP_STORED if old.is_dir() else zipfile.ZIP_DEFLATED
            target.writestr(info, data, compresslevel=9)


main()
