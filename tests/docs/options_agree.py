#!/usr/bin/env python3
"""Holds the man page's and the guide's options to kanafmt's table of options.

  options_agree.py [--update] GENERATOR MAN_PAGE GUIDE

The options, their arguments and meanings, the encodings' names and the exit
statuses are written once, in kanafmt's table of options
(tools/kanafmt/options.cpp), which --help is printed from.  GENERATOR
(kanafmt_option_docs) writes from it the man page's part (`GENERATOR man`) and
the guide's (`GENERATOR guide`); each document holds its part between a line
that holds BEGIN and a line that holds END.  The test fails where a document's
part is not what GENERATOR writes now; with --update it writes it in (the
build's target doc_options).
"""
import difflib
import subprocess
import sys

BEGIN = "generated options begin"
END = "generated options end"


def parts(text):
    """(before, part, after) of a document, or None without both marks."""
    lines = text.split("\n")
    begin = [i for i, line in enumerate(lines) if BEGIN in line]
    end = [i for i, line in enumerate(lines) if END in line]
    if len(begin) != 1 or len(end) != 1 or end[0] < begin[0]:
        return None
    b, e = begin[0], end[0]
    return "\n".join(lines[:b + 1]) + "\n", "\n".join(lines[b + 1:e]) + "\n", "\n".join(lines[e:])


def main():
    args = sys.argv[1:]
    update = args[:1] == ["--update"]
    if update:
        args = args[1:]
    generator, man_path, guide_path = args
    faults = []
    for path, kind in ((man_path, "man"), (guide_path, "guide")):
        wanted = subprocess.run([generator, kind], capture_output=True, check=True, text=True).stdout
        with open(path, encoding="utf-8") as f:
            text = f.read()
        found = parts(text)
        if found is None:
            faults.append(f"{path}: no one line with '{BEGIN}' followed by one with '{END}'")
            continue
        before, part, after = found
        if part == wanted:
            continue
        if update:
            with open(path, "w", encoding="utf-8") as f:
                f.write(before + wanted + after)
            print(f"options_agree: {path}: the options written anew")
        else:
            diff = "\n".join(difflib.unified_diff(part.split("\n"), wanted.split("\n"), path, kind,
                                                lineterm="", n=1))
            faults.append(f"{path}: the options between the marks are not those of tools/kanafmt/options.cpp; "
                          f"'cmake --build BUILD --target doc_options' writes them in:\n{diff}")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"options_agree: {len(faults)} faults")
    return 1 if faults else 0


sys.exit(main())
