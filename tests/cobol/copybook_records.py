#!/usr/bin/env python3
"""kanafmt --copybook against the COBOL compiler that wrote the records.

A writer program built from a copybook writes records of dictionary readings
(half-width katakana, in Shift-JIS, EUC-JP, or EBCDIC by the test's own
translation of the display items); a reader built from the same copybook
prints where COBOL places each item of every record (ADDRESS OF against the
record, LENGTH OF) and its bytes.  Then:
  - kanafmt --layout gives each item COBOL's start and length (the record
    with every table full);
  - the output of --field NAME is, record by record, the output of
    --field START:LENGTH at COBOL's offsets for that record;
  - every byte no chosen item covers is the input's;
  - --threads 1 and --threads 8 give the same bytes.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import unicodedata

ENCODINGS = ("sjis", "euc-jp", "ebcdic")

# Each case: the copybook and its programs (built by CMake in the dialect
# of the case, the orders with the usage of their count), the binary
# sizes, whether the records are variable, the names chosen, and how many
# records the writer writes.
CASES = {
    "cust": dict(copybook="cust.cpy", programs="cust", sizes="2-4-8", variable=False,
                 names=["CUST-KANA-NAME", "CUST-PHONE", "CUST-ADDR-LINE", "CUST-RANK"], records=300),
    "cust_groups": dict(copybook="cust.cpy", programs="cust", sizes="2-4-8", variable=False,
                        names=["PHONE-KANA(2)", "CUST-ADDR", "CUST-KANA-NAME OF CUST-RECORD"], records=120),
    "order_binary_count": dict(copybook="order.cpy", programs="order", sizes="2-4-8", variable=True,
                               names=["ORD-KANA-NAME", "ORD-LINE", "ORD-NOTE-KANA", "ORD-TRAILER"], records=300),
    "order_display_count": dict(copybook="order.cpy", programs="order", sizes="2-4-8", variable=True,
                                names=["ORDER-RECORD"], records=200, reader_translates="ORD-LINE-COUNT"),
    "order_packed_count": dict(copybook="order.cpy", programs="order", sizes="2-4-8", variable=True,
                               names=["ORD-TRAILER", "ORD-KANA-NAME"],
                               records=200),
    "order_element": dict(copybook="order.cpy", programs="order", sizes="2-4-8", variable=True,
                          names=["LINE-ITEM-KANA(3)", "ORD-NOTE-KANA"], records=200),
    "sync_2_4_8": dict(copybook="sync.cpy", programs="sync", sizes="2-4-8", variable=False,
                       names=["SYNC-RECORD"], records=200),
    "nested": dict(copybook="sync.cpy", programs="sync", sizes="2-4-8", variable=False,
                   names=["C-KANA(2,3)", "G-CELL(1)", "G-NAME(2)"], records=150),
    "sync_1_2_4_8": dict(copybook="sync.cpy", programs="sync", sizes="1-2-4-8", variable=False,
                         names=["SYNC-RECORD"], records=200),
    # Real data: tens of thousands of records of each shape.
    "real_cust": dict(copybook="cust.cpy", programs="cust", sizes="2-4-8", variable=False,
                      names=["CUST-RECORD"], records=30000, threads=True),
    "real_order": dict(copybook="order.cpy", programs="order", sizes="2-4-8", variable=True,
                       names=["ORD-KANA-NAME", "ORD-LINE", "ORD-NOTE-KANA"], records=30000, threads=True),
}

# The byte lengths of the values each writer takes, field by field; a
# "*" field repeats (the lines of an order, their number the count).
VALUES = {
    "cust": [20, 12, 12, 12, 30],
    "order": [16, 12, "*10"],
    "sync": [3, 9, 7, 3, 3, 5, 4, 4, 2, 2, 2, 2, 2, 2],
}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, **kw)
    return r


def half_width_table():
    """Full-width katakana (one or two characters with the sound marks) to
    half-width, from the half-width block's own decomposition."""
    table = {}
    for code in range(0xFF61, 0xFFA0):
        h = chr(code)
        table.setdefault(unicodedata.normalize("NFKC", h), h)
    for code in range(0xFF66, 0xFF9E):
        h = chr(code)
        for mark, half_mark in (("\u3099", "\uFF9E"), ("\u309A", "\uFF9F")):
            full = unicodedata.normalize("NFC", unicodedata.normalize("NFKC", h) + mark)
            if len(full) == 1:
                table.setdefault(full, h + half_mark)
    return table


def readings(dictionary, count, seed):
    """`count` readings of the dictionary, half-width, in a fixed order."""
    table = half_width_table()
    words = []
    for name in sorted(os.listdir(dictionary)):
        if not name.endswith(".csv"):
            continue
        with open(os.path.join(dictionary, name), encoding="euc_jp", errors="replace") as f:
            for line in f:
                cols = line.rstrip("\n").split(",")
                if len(cols) > 11 and cols[11] != "*":
                    half = "".join(table.get(c, "") for c in cols[11])
                    if half and len(half) == len("".join(table.get(c, c) for c in cols[11])):
                        words.append(half)
    rng = random.Random(seed)
    return [rng.choice(words) for _ in range(count)]


def fit(text, length, encoding):
    """The value's bytes in the writer's encoding, cut at a character to at
    most `length` bytes."""
    codec = "euc_jp" if encoding == "euc-jp" else "cp932"
    out = b""
    for c in text:
        b = c.encode(codec)
        if len(out) + len(b) > length:
            break
        out += b
    return out


def translation():
    """The 158 display bytes the writers translate (ASCII and the
    half-width katakana) and their EBCDIC (code page 290) bytes.  glibc's
    IBM290 holds the katakana as full-width ones, the sound marks apart
    (ｶﾞ is カ and ゛), and lacks some ASCII (lower case): those become ?
    (6F)."""
    source = bytes(range(0x20, 0x7F)) + bytes(range(0xA1, 0xE0))
    target = b""
    for b in source:
        c = unicodedata.normalize("NFKC", bytes([b]).decode("cp932"))
        c = {"\u3099": "\u309b", "\u309a": "\u309c"}.get(c, c)
        r = run(["iconv", "-f", "UTF-8", "-t", "IBM290"], input=c.encode())
        target += r.stdout if r.returncode == 0 and len(r.stdout) == 1 else b"\x6F"
    needed = b" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" + bytes(range(0xA1, 0xE0))
    if any(target[source.index(b)] == 0x6F for b in needed):
        fail("iconv gives no code page 290 byte for a digit, a capital or a katakana")
    return source + target


def values_file(case, encoding, words, path):
    rng = random.Random(7)
    fields = VALUES[case["programs"]]
    w = iter(words)
    with open(path, "wb") as f:
        for n in range(case["records"]):
            parts = []
            for length in fields:
                if isinstance(length, str):
                    # The count: every number of lines, the most and none included.
                    lines = n % 7 if n < 14 else rng.randint(0, 6)
                    parts += [fit(next(w, "ｱ"), int(length[1:]), encoding) for _ in range(lines)]
                else:
                    parts.append(fit(next(w, "ｱ"), length, encoding))
            f.write(b"|".join(parts) + b"\n")


def cobol_items(reader, data, encoding):
    """Each record's items as COBOL places them: {name: (offset, length, bytes)}."""
    r = run([reader, data, "EBCDIC" if encoding == "ebcdic" else "-"])
    if r.returncode != 0:
        fail("reader: " + r.stderr.decode(errors="replace"))
    records = []
    for line in r.stdout.decode("ascii").splitlines():
        if line.startswith("RECORD "):
            records.append({})
            continue
        name, offset, length, hex_bytes = line.split("|")
        records[-1][name] = (int(offset), int(length), bytes.fromhex(hex_bytes))
    return records


def split_records(data, variable, length):
    """The records of a file: after their descriptors (the data rule, as
    GnuCOBOL writes them), or `length` bytes each."""
    out = []
    at = 0
    while at < len(data):
        if variable:
            n = int.from_bytes(data[at:at + 2], "big")
            out.append(data[at + 4:at + 4 + n])
            at += 4 + n
        else:
            out.append(data[at:at + length])
            at += length
    return out


def layout_of(kanafmt, copybook, sizes):
    r = run([kanafmt, "--copybook", copybook, "--binary-sizes", sizes, "--layout"])
    if r.returncode != 0:
        fail("--layout: " + r.stderr.decode(errors="replace"))
    items = {}
    for line in r.stdout.decode().splitlines()[1:-1]:
        m = re.match(r" *(\d\d) (\S+) +(\d+) +(\d+)  ", line)
        if m and m.group(2) != "FILLER":
            items[m.group(2)] = (int(m.group(3)) - 1, int(m.group(4)))
    return items


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kanafmt", required=True)
    p.add_argument("--built", required=True, help="the case's writer, reader and copybooks, as CMake built them")
    p.add_argument("--work", required=True)
    p.add_argument("--dictionary", required=True)
    p.add_argument("case")
    a = p.parse_args()
    case = CASES[a.case]
    work = os.path.join(a.work, a.case)
    os.makedirs(work, exist_ok=True)
    programs = {role: os.path.join(a.built, role + "-" + case["programs"]) for role in ("write", "read")}
    copybook = os.path.join(a.built, "copybooks", case["copybook"])
    xlate = os.path.join(work, "ebcdic.xlate")
    with open(xlate, "wb") as f:
        f.write(translation())
    words = readings(a.dictionary, case["records"] * 12, seed=len(a.case))
    layout = layout_of(a.kanafmt, copybook, case["sizes"])
    text_items = text_items_of(a.kanafmt, copybook, case)
    checked = 0
    for encoding in ENCODINGS:
        values = os.path.join(work, encoding + ".values")
        data = os.path.join(work, encoding + ".dat")
        values_file(case, "euc-jp" if encoding == "euc-jp" else "sjis", words, values)
        r = run([programs["write"], values, data, xlate if encoding == "ebcdic" else "-"])
        if r.returncode != 0:
            fail("writer: " + r.stderr.decode(errors="replace"))
        records = cobol_items(programs["read"], data, encoding)
        if len(records) != case["records"]:
            fail("%s: the reader read %d records of %d" % (encoding, len(records), case["records"]))
        record_name = next(iter(records[0]))
        # The layout, against the first record with every table full.
        full = max(records, key=lambda r: r[record_name][1])
        for name, (offset, length) in layout.items():
            element = next((e for e in (name, name + "(1)", name + "(1,1)") if e in full), None)
            if element is None:
                continue
            if full[element][:2] != (offset, length):
                fail("%s: --layout gives %s %d:%d, COBOL %d:%d" % (encoding, name, offset + 1, length,
                                                                  full[element][0] + 1, full[element][1]))
        with open(data, "rb") as f:
            raw = f.read()
        base = [a.kanafmt, "--encoding", encoding]
        if case["variable"]:
            base += ["--rdw", "--descriptor-length", "data"]
        named = base + ["--copybook", copybook, "--binary-sizes", case["sizes"]]
        for n in case["names"]:
            named += ["--field", n]
        threads = (1, 8) if case.get("threads") else (1,)
        outputs = []
        for t in threads:
            r = run(named + ["--threads", str(t), data])
            if r.returncode != 0:
                fail("%s: kanafmt --copybook: %s" % (encoding, r.stderr.decode(errors="replace")))
            outputs.append(r.stdout)
        if any(o != outputs[0] for o in outputs):
            fail("%s: --threads 1 and --threads 8 differ" % encoding)
        out = outputs[0]
        in_records = split_records(raw, case["variable"], records[0][record_name][1])
        if len(in_records) != len(records):
            fail("%s: %d records in the file, %d read by COBOL" % (encoding, len(in_records), len(records)))
        # The bytes COBOL gives each item are the file's there (but for the
        # count that a reader reads back from EBCDIC, and what holds it).
        for i, (rec, items) in enumerate(zip(in_records, records)):
            kept = items.get(case.get("reader_translates", ""), (0, 0, b"")) if encoding == "ebcdic" else (0, 0, b"")
            for name, (offset, length, data) in items.items():
                if offset < kept[0] + kept[1] and kept[0] < offset + length:
                    continue
                if rec[offset:offset + length] != data:
                    fail("%s: record %d: COBOL's %s is %s, the file's bytes there %s" %
                         (encoding, i + 1, name, data.hex(), rec[offset:offset + length].hex()))
        # Each record's chosen items by COBOL's offsets.
        chosen = [sorted(v[:2] for k, v in rec.items() if re.sub(r"\([\d,]+\)$", "", k) in text_items
                         and chosen_by(k, case["names"], text_items))
                  for rec in records]
        # Records alike in their items' offsets, through --field START:LENGTH.
        groups = {}
        for i, c in enumerate(chosen):
            groups.setdefault(tuple(c), []).append(i)
        expected = [None] * len(records)
        for key, members in groups.items():
            sub = os.path.join(work, "group.dat")
            with open(sub, "wb") as f:
                for i in members:
                    rec = in_records[i]
                    if case["variable"]:
                        f.write(len(rec).to_bytes(2, "big") + b"\0\0")
                    f.write(rec)
            args = list(base)
            if not case["variable"]:
                args += ["--record-length", str(len(in_records[0]))]
            for offset, length in key:
                args += ["--field", "%d:%d" % (offset + 1, length)]
            r = run(args + [sub])
            if r.returncode != 0:
                fail("%s: kanafmt --field: %s" % (encoding, r.stderr.decode(errors="replace")))
            widths = [3 * length for _, length in key]
            size = len(in_records[members[0]]) + sum(w - l for w, (_, l) in zip(widths, key))
            for i, rec in zip(members, split_records(r.stdout, case["variable"], size + 1)):
                expected[i] = rec
        got = split_records(out, case["variable"], None if case["variable"] else len(expected[0]))
        if len(got) != len(expected):
            fail("%s: %d records written, %d expected" % (encoding, len(got), len(expected)))
        for i, (g, e) in enumerate(zip(got, expected)):
            if g != e:
                fail("%s: record %d: --field NAME gives %r, --field START:LENGTH %r" % (encoding, i + 1, g, e))
            # Every byte that no chosen item covers is the input's.
            rec, at, copied = in_records[i], 0, 0
            for offset, length in chosen[i]:
                if g[at:at + offset - copied] != rec[copied:offset]:
                    fail("%s: record %d: the bytes before %d changed" % (encoding, i + 1, offset + 1))
                at += offset - copied + 3 * length
                copied = offset + length
            if (g[at:] if case["variable"] else g[at:-1]) != rec[copied:]:
                fail("%s: record %d: the bytes after the last item changed" % (encoding, i + 1))
            checked += 1
    print("%s: %d records in %d encodings, %d layout items, as COBOL places them" %
          (a.case, checked, len(ENCODINGS), len(layout)))


def text_items_of(kanafmt, copybook, case):
    """The text items (PIC X, PIC A) of the layout, and the groups that
    hold them: {name: [parents]}."""
    r = run([kanafmt, "--copybook", copybook, "--binary-sizes", case["sizes"], "--layout"])
    items = {}
    stack = []
    for line in r.stdout.decode().splitlines()[1:-1]:
        m = re.match(r"( *)(\d\d) (\S+) +\d+ +\d+  (.*)$", line)
        depth = len(m.group(1)) // 2
        del stack[depth:]
        stack.append(m.group(3))
        what = m.group(4)
        if re.match(r"PIC [XA]", what) and "FILLER" not in stack[-1:]:
            items[m.group(3)] = (list(stack[:-1]), "REDEFINES" in what)
    return items


def chosen_by(element, names, text_items):
    """Whether the names choose this element of the reader's: the item
    itself, or a group that holds it (not through an item that
    REDEFINES), the subscripts given being the element's first."""
    base = re.sub(r"\([\d,]+\)$", "", element)
    subscripts = element[len(base) + 1:-1].split(",") if element != base else []
    parents, redefines = text_items[base]
    for n in names:
        n_name = n.split(" OF ")[0]
        n_base = re.sub(r"\([\d,]+\)$", "", n_name)
        n_subscripts = n_name[len(n_base) + 1:-1].split(",") if n_name != n_base else []
        if subscripts[:len(n_subscripts)] != n_subscripts:
            continue
        if n_base == base or (n_base in parents and not redefines):
            return True
    return False


if __name__ == "__main__":
    main()
