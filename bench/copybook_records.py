#!/usr/bin/env python3
"""kanafmt --copybook against --field START:LENGTH, on 1 MB and 100 MB.

  bench/copybook_records.py KANAFMT CORPUS_DIR WORK_DIR [--quick]

From the readings of the benchmark's Shift-JIS corpus (CORPUS_DIR/sjis.txt)
it writes, about 1 MB and 100 MB of each:
  - customers of examples/cust.cpy, fixed records of 151 bytes;
  - orders of examples/order.cpy, variable records (descriptors counting
    the descriptor), 0 to 6 lines each, the note after the lines.
Then, one thread, to /dev/null, the best of a few runs:
  - fixed: --field CUST-KANA-NAME against --field 9:20, the same bytes
    (the layout is resolved once: the two should cost the same);
  - variable: ORD-NOTE-KANA (12 bytes), which each record's count places
    (the walk), against --field 7:12 (12 bytes of ORD-KANA-NAME, before the
    table): values of one length, one a record; the difference a record is
    the walk's cost;
  - the same by callgrind's instructions a record on the 1 MB inputs (each
    run less the same run on no input), and the walk's own instructions a
    record (record_walk::place): figures that do not move with the
    machine's load.
"""
import os
import random
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def readings(corpus):
    with open(os.path.join(corpus, "sjis.txt"), "rb") as f:
        return [line.rstrip(b"\r\n") for line in f if line.strip()]


def pad(value, length):
    return value[:length].ljust(length, b" ")


def packed(n, digits):
    text = str(abs(n)).rjust(digits, "0")
    if len(text) % 2 == 0:
        text = "0" + text
    nibbles = [int(c) for c in text] + [0xD if n < 0 else 0xC]
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def customer(n, words):
    """A record of examples/cust.cpy, 151 bytes."""
    r = b"%08d" % (n % 100000000) + pad(words[n % len(words)], 20) + packed(n * 1234 - 5000, 9)
    r += (n % 300 - 150).to_bytes(2, "big", signed=True) + b"AB"
    for e in range(3):
        r += b"H" + pad(words[(n * 3 + e) % len(words)], 12) + b"%011d" % (n * 7 + e)
    r += pad(words[(n * 5) % len(words)], 30) + b"%07d" % (n % 10000000) + b" " * 5
    assert len(r) == 151
    return r


def order(n, words, rng):
    """A record of examples/order.cpy, with a descriptor that counts itself."""
    lines = rng.randint(0, 6)
    r = b"%06d" % (n % 1000000) + pad(words[n % len(words)], 16) + lines.to_bytes(2, "big")
    r += packed(n * 10125, 11)
    for e in range(lines):
        r += pad(words[(n * 7 + e) % len(words)], 10) + packed(n + e, 5) + b"C001"
    r += pad(words[(n * 11) % len(words)], 12) + b"ZZ"
    return (len(r) + 4).to_bytes(2, "big") + b"\0\0" + r


def write_inputs(corpus, work, size):
    words = readings(corpus)
    rng = random.Random(25)
    paths = {}
    for kind, make in (("customers", lambda n: customer(n, words)), ("orders", lambda n: order(n, words, rng))):
        path = os.path.join(work, "%s-%s.dat" % (kind, size))
        target = 1000000 if size == "1mb" else 100000000
        if not os.path.exists(path) or os.path.getsize(path) < target:
            with open(path, "wb") as f:
                written = n = 0
                while written < target:
                    r = make(n)
                    f.write(r)
                    written += len(r)
                    n += 1
        paths[kind] = path
    return paths


def best_of(args, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def records_of(kind, path):
    if kind == "customers":
        return os.path.getsize(path) // 151
    n = at = 0
    with open(path, "rb") as f:
        data = f.read()
    while at < len(data):
        at += int.from_bytes(data[at:at + 2], "big")
        n += 1
    return n


def main():
    kanafmt, corpus, work = sys.argv[1:4]
    quick = "--quick" in sys.argv[4:]
    os.makedirs(work, exist_ok=True)
    cust = os.path.join(EXAMPLES, "cust.cpy")
    orders = os.path.join(EXAMPLES, "order.cpy")
    base = [kanafmt, "--threads", "1"]
    print("kanafmt --copybook, one thread, to /dev/null   MB  records     s   ns a record  against --field")
    for size in ("1mb", "100mb"):
        paths = write_inputs(corpus, work, size)
        # A 1 MB run is mostly the start (loading and checking the module):
        # the best of many.
        runs = 3 if quick or size == "100mb" else 21
        cases = [
            ("fixed, --field CUST-KANA-NAME", "customers",
             base + ["--copybook", cust, "--field", "CUST-KANA-NAME"],
             base + ["--record-length", "151", "--field", "9:20"]),
            ("variable, ORD-NOTE-KANA (walked)", "orders",
             base + ["--rdw", "--copybook", orders, "--field", "ORD-NOTE-KANA"],
             base + ["--rdw", "--field", "7:12"]),
        ]
        for name, kind, named, plain in cases:
            path = paths[kind]
            n = records_of(kind, path)
            t_named = best_of(named + [path], runs)
            t_plain = best_of(plain + [path], runs)
            print("  %-40s %6.1f %8d %6.2f %8.1f      %+.1f ns a record (%.2f)" % (
                name + " " + size, os.path.getsize(path) / 1e6, n, t_named, t_named / n * 1e9,
                (t_named - t_plain) / n * 1e9, t_named / t_plain))
    # Instructions a record, by callgrind, on the 1 MB inputs: each run less
    # the same run on no input (the start), and the walk's own.
    paths = write_inputs(corpus, work, "1mb")
    empty = os.path.join(work, "empty.dat")
    open(empty, "wb").close()

    def instructions(args, toggle=None):
        collect = ["--collect-atstart=no", "--toggle-collect=" + toggle] if toggle else []
        try:
            err = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + collect + args,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE).stderr.decode(errors="replace")
        except FileNotFoundError:
            return None
        found = [line for line in err.splitlines() if "Collected :" in line]
        return int(found[0].split()[-1]) if found else None

    print("  callgrind, 1mb, instructions a record (the start left out)   named    --field   named/--field")
    for name, kind, named, plain in cases:
        n = records_of(kind, paths[kind])
        figures = []
        for args in (named, plain):
            whole = instructions(args + [paths[kind]])
            start = instructions(args + [empty])
            if whole is None or start is None:
                print("  callgrind: valgrind is not installed")
                return
            figures.append((whole - start) / n)
        print("  %-60s %7.1f %9.1f %9.2f" % (name, figures[0], figures[1], figures[0] / figures[1]))
    walk = instructions(cases[1][2] + [paths["orders"]], "*record_walk*place*")
    print("  the walk alone (record_walk::place), instructions a record: %.1f" %
          (walk / records_of("orders", paths["orders"])))


if __name__ == "__main__":
    main()
