#!/usr/bin/env python3
"""Rewrites a package so that it depends only on its files' names, bytes and modes.

  normalize-package.py ARCHIVE EPOCH

ARCHIVE is a .zip or a .tar.gz.  Every entry gets the time EPOCH (seconds,
UTC) and no other time, the mode it had and no owner; a zip entry keeps no
extra fields (the archiver records access and change times there, which no
one can fix), and the gzip stream no name or time.  Entries go in by name.
"""
import gzip
import io
import sys
import tarfile
import time
import zipfile


def normalize_zip(path, epoch):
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


def normalize_tar(path, epoch):
    with tarfile.open(path, "r:gz") as source:
        entries = [(info, source.extractfile(info).read() if info.isfile() else None)
                   for info in source.getmembers()]
    entries.sort(key=lambda e: e[0].name)
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as target:
        for info, content in entries:
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.pax_headers = {}
            target.addfile(info, io.BytesIO(content) if content is not None else None)
    with open(path, "wb") as out, gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0,
                                                 compresslevel=9) as packed:
        packed.write(data.getvalue())


def main():
    path, epoch = sys.argv[1], int(sys.argv[2])
    if path.endswith(".zip"):
        normalize_zip(path, epoch)
    elif path.endswith(".tar.gz"):
        normalize_tar(path, epoch)
    else:
        sys.exit(f"normalize-package.py: {path} is neither a .zip nor a .tar.gz")


main()
