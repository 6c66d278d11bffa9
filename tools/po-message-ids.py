#!/usr/bin/env python3
"""Writes the msgids of a PO file as C string literals, one array element a line:
the message ids the program matches the lines of its log with (host/log_language.cpp).
The file is rewritten only when it changes. Usage: tools/po-message-ids.py PO OUT"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import po_file  # noqa: E402


def c_literal(text):
    """A C string literal of the text; an octal escape is closed by splitting the literal."""
    out = []
    for c in text:
        if c in ('"', "\\"):
            out.append("\\" + c)
        elif ord(c) < 0x20 or c == "\x7f":
            out.append('\\%03o""' % ord(c))
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def main():
    po, out = sys.argv[1], sys.argv[2]
    lines = ["// Made from %s by tools/po-message-ids.py: the message ids.\n" % os.path.basename(po)]
    for entry in po_file.read_entries(po):
        if entry.msgid:
            lines.append(c_literal(entry.msgid) + ",\n")
    text = "".join(lines)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main()
