#!/usr/bin/env python3
"""Holds the man page and the guide's table of options to kanafmt --help.

  options_agree.py KANAFMT MAN_PAGE GUIDE

The options, their arguments and meanings, and the exit statuses are written
in --help (tools/kanafmt/options.cpp).  The man page gives the same options in
the same order, each entry starting with --help's meaning word for word (it
may say more after it), and its EXIT STATUS starts with --help's sentence; the
guide's table of options gives each option and its meaning as --help does,
and the sentence after it the exit statuses.  Whitespace and line breaks do
not count.
"""
import re
import subprocess
import sys


def words(text):
    return " ".join(text.split())


def help_entries(text):
    """[(tag, meaning)], and the exit statuses, from --help."""
    entries = []
    status = None
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line.startswith("Exit status:"):
            paragraph = []
            for more in lines[i:]:
                if not more.strip():
                    break
                paragraph.append(more)
            status = words(" ".join(paragraph)[len("Exit status:"):])
        elif re.match(r"  --", line):
            tag, _, meaning = line[2:].partition("  ")
            entries.append([tag.strip(), meaning.strip()])
        elif re.match(r" {6,}\S", line) and entries:
            entries[-1][1] = words(entries[-1][1] + " " + line)
    return [(t, words(m)) for t, m in entries], status


def roff_text(line):
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\").replace("\\&", "")


def man_entries(text):
    """[(tag, text)] of the OPTIONS section, and the EXIT STATUS section's text."""
    sections = {}
    section = None
    for line in text.split("\n"):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
            sections[section] = []
        elif section is not None:
            sections[section].append(line)
    entries = []
    tag_next = False
    for line in sections.get("OPTIONS", []):
        if line.startswith(".TP"):
            tag_next = True
        elif tag_next:
            entries.append([words(roff_text(line)), ""])
            tag_next = False
        elif line.startswith("."):
            if entries and re.match(r"\.(SS|PP|P|LP)\b", line):
                entries[-1].append("end")
        elif entries and len(entries[-1]) == 2:
            entries[-1][1] += " " + roff_text(line)
    status = " ".join(roff_text(line) for line in sections.get("EXIT STATUS", []) if not line.startswith("."))
    return [(e[0], words(e[1])) for e in entries], words(status)


def guide_entries(text):
    """[(tag, meaning)] of the table under "## Options", and the sentence
    after it that starts with "Exit status:"."""
    entries = []
    status = None
    inside = False
    for line in text.split("\n"):
        if line.startswith("## "):
            inside = line.strip() == "## Options"
        elif inside and line.startswith("| `"):
            cells = [c.strip() for c in re.split(r"(?<!\\)\|", line)[1:-1]]
            tag = cells[0].replace("\\|", "|").replace("`", "")
            entries.append((words(tag), words(cells[1].replace("\\|", "|").replace("`", ""))))
        elif inside and line.startswith("Exit status:"):
            status = words(line[len("Exit status:"):])
    return entries, status


def main():
    program, man_path, guide_path = sys.argv[1:4]
    wanted, wanted_status = help_entries(
        subprocess.run([program, "--help"], capture_output=True, check=True, text=True).stdout)
    with open(man_path, encoding="utf-8") as f:
        man, man_status = man_entries(f.read())
    with open(guide_path, encoding="utf-8") as f:
        guide, guide_status = guide_entries(f.read())
    faults = []
    if not wanted or wanted_status is None:
        faults.append("--help lists no options or no exit status")
    tags = [t for t, _ in wanted]
    for name, found in ((man_path, man), (guide_path, guide)):
        if [t for t, _ in found] != tags:
            faults.append(f"{name}: the options are not --help's, in its order:\n  --help: {tags}\n"
                          f"  {name}: {[t for t, _ in found]}")
            continue
        for (tag, meaning), (_, text) in zip(wanted, found):
            if name == man_path and not text.startswith(meaning):
                faults.append(f"{man_path}: {tag}: the entry does not start with --help's words:\n"
                              f"  --help: {meaning}\n  man:    {text}")
            if name == guide_path and text != meaning:
                faults.append(f"{guide_path}: {tag}: not --help's words:\n  --help: {meaning}\n  guide:  {text}")
    if wanted_status is not None:
        if not man_status.startswith(wanted_status):
            faults.append(f"{man_path}: EXIT STATUS does not start with --help's:\n  --help: {wanted_status}\n"
                          f"  man:    {man_status}")
        if guide_status != wanted_status:
            faults.append(f"{guide_path}: the exit statuses are not --help's:\n  --help: {wanted_status}\n"
                          f"  guide:  {guide_status}")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"options_agree: {len(wanted)} options of --help, {len(faults)} faults")
    return 1 if faults else 0


sys.exit(main())
