"""Reading PO files (GNU gettext catalogs): the entries, their flags, msgid and msgstr."""

import re

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "e": "\x1b", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
           "\\": "\\", '"': '"', "'": "'", "?": "?"}


def unquote(body):
    """The text of a C or C++ string literal's body (a PO string is one): its
    escapes decoded (octal, \\x, \\u, \\U, and GNU C's \\e for ESC)."""
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n in ESCAPES:
            out.append(ESCAPES[n])
            i += 2
        elif n == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif n in "uU":
            size = 4 if n == "u" else 8
            out.append(chr(int(body[i + 2:i + 2 + size], 16)))
            i += 2 + size
        else:
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
    return "".join(out)


def quote(text):
    """The PO string (with its quotes) of a text: the C escapes msgfmt reads, ESC as \\033."""
    out = []
    for c in text:
        if c in ('"', "\\"):
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif c == "\r":
            out.append("\\r")
        elif ord(c) < 0x20 or c == "\x7f":
            out.append("\\%03o" % ord(c))
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


class Entry:
    def __init__(self, line):
        self.line = line       # line number of its msgid
        self.flags = set()     # "#, c-format" and the like
        self.msgid = None
        self.msgstr = None


def read_entries(path):
    """The entries of a PO file, the header (empty msgid) included, in order;
    obsolete entries (#~) are left out."""
    entries = []
    flags = set()
    field = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("#,"):
                flags.update(flag.strip() for flag in line[2:].split(","))
                continue
            if not line.strip() or line.startswith("#"):
                field = None
                continue
            m = re.match(r'^(msgid|msgstr) "(.*)"$', line)
            if m:
                field = m.group(1)
                if field == "msgid":
                    entries.append(Entry(number))
                    entries[-1].flags, flags = flags, set()
                setattr(entries[-1], field, unquote(m.group(2)))
                continue
            m = re.match(r'^"(.*)"$', line)
            if m and field is not None:
                setattr(entries[-1], field, getattr(entries[-1], field) + unquote(m.group(1)))
                continue
            raise ValueError("%s:%d: not a line this project's catalogs use: %s" % (path, number, line))
    return entries
