#!/usr/bin/env python3
"""Checks the message catalogs (po/*.po) against the program's source.

Every message the program can write has an entry in po/en.po, and po/en.po
has none for a message the program no longer writes. The messages are found
in the source as its string literals: every literal of the program (src/,
host/, frontends/, machine/, jx100/, sane_helper/) that holds a character beyond ASCII (the
program's Japanese texts: messages, the usage text) or begins with "vantu: "
(a detail line) is a piece of a message, and so is every literal with a word
in it among the arguments of a detail-line function (host::detail_line,
host::reason_line), which may add the "vantu: " itself, or in the body of a
function that composes a detail line's text (its name ends in "_reason"). Colour sequences and the other
console sequences are taken out, line ends split it and the program message's
"[Vantu]: " is not part of it, as the readable log shows it. Each piece must
stand, byte for byte, inside the msgid of an entry: a message written in
pieces ("画像ファイル " + path + " が書き込めません.") has one entry for the
whole line, with a printf conversion where the value goes
("画像ファイル %s が書き込めません."). An entry is stale when some character
of its msgid beyond ASCII, or in a detail line a word (two letters or more)
outside its placeholders, stands in no piece.

Every entry of every catalog has a text (msgstr) with the same printf
conversions as its msgid, in the same order, and the c-format flag when it
has any; every catalog's msgids are po/en.po's; msgfmt --check passes.

The screen's own drawings (the framing panel, the help page) never reach
the log and are not looked at (nor the terminal front end's drawing of it); nor are the few literals named in SCREEN_ONLY.
Exit status 0 when all holds, else 1 with one line per fault.
Usage: tools/check-po.py [SOURCE_ROOT]"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import po_file  # noqa: E402

PROGRAM_DIRS = ["src", "host", "frontends", "machine", "jx100", "sane_helper"]
# Files that only draw on the PC-98's screen: nothing of them is logged.
SCREEN_FILES = {"src/preview/panel.cpp", "src/preview/help_page.cpp", "frontends/terminal_picture.cpp"}
# Literals that never reach the log nor the usage text of --help.
SCREEN_ONLY = {
    ("src/cmdline/usage.cpp", "---  [ﾘﾀｰﾝ]停止   [ｽﾍﾟｰｽ]次頁  ---"),  # the -h pager's prompt
    ("src/cmdline/usage.cpp", "ﾛ"),  # the switch diagram's mark
}

# printf's conversions, as host/log_language.cpp reads them.
CONVERSION = re.compile(r"%(?:%|[-+ #0]*[0-9.]*[hlzjt]*[scdiuxX])")


TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?R"([^(\s]*)\((.*?)\)\1"|(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"'
                   r"|'(?:[^'\\\n]|\\.)*'", re.S)


# The functions that write a detail line: every literal among their arguments
# is a piece of one, ASCII or not.
DETAIL_CALL = re.compile(r"\b(?:detail_line|reason_line)\s*\(")


# The functions that compose the text of a detail line (their names end in
# "_reason"): every literal of their bodies is a piece of one too.
REASON_FUNCTION = re.compile(r"\b\w+_reason\s*\([^;{()]*\)\s*\{")


def closing(source, i, opening, close):
    """The index after the bracket that closes the one before `i`, literals and comments skipped."""
    depth = 1
    while i < len(source) and depth > 0:
        m = TOKEN.match(source, i)
        if m:
            i = m.end()
            continue
        depth += {opening: 1, close: -1}.get(source[i], 0)
        i += 1
    return i


def detail_spans(source):
    """(start, end) of the arguments of every call of a detail-line function,
    and of the body of every function that composes a detail line's text."""
    spans = [(m.end(), closing(source, m.end(), "(", ")")) for m in DETAIL_CALL.finditer(source)]
    spans += [(m.end(), closing(source, m.end(), "{", "}")) for m in REASON_FUNCTION.finditer(source)]
    return spans


def literals(path):
    """(line, text, in_detail) of every string literal of a C++ file; adjacent
    literals are one; in_detail: it is an argument of a detail-line function."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    tokens = list(TOKEN.finditer(source))
    spans = detail_spans(source)
    found = []
    last_end = -1
    for m in tokens:
        token = m.group(0)
        if token.startswith("/") or token.startswith("'"):
            continue
        text = m.group(2) if m.group(2) is not None else po_file.unquote(m.group(3))
        line = source.count("\n", 0, m.start()) + 1
        if found and source[last_end:m.start()].strip() == "":
            found[-1] = (found[-1][0], found[-1][1] + text, found[-1][2])
        else:
            found.append((line, text, any(a <= m.start() < b for a, b in spans)))
        last_end = m.end()
    return found


SEQUENCE = re.compile(r"\x1b(?:\[[\x20-\x3f]*[\x40-\x7e]|[^\[])")


def pieces(text, in_detail):
    """The pieces of messages in one literal, as the readable log shows them."""
    out = []
    for part in re.split(r"[\r\n]+", SEQUENCE.sub("", text)):
        if part.startswith("[Vantu]: "):
            part = part[len("[Vantu]: "):]
        words = re.search(r"[A-Za-z]{2}", CONVERSION.sub("", part)) is not None
        if part.strip() and (any(ord(c) > 0x7f for c in part) or part.startswith("vantu: ") or
                             (in_detail and words)):
            out.append(part)
    return out


def source_pieces(root):
    """(where, piece) for every piece of a message in the program's source."""
    found = []
    for top in PROGRAM_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                if rel in SCREEN_FILES:
                    continue
                for line, text, in_detail in literals(path):
                    for piece in pieces(text, in_detail):
                        if (rel, piece) not in SCREEN_ONLY:
                            found.append(("%s:%d" % (rel, line), piece))
    return found


def conversions(text):
    return [c for c in CONVERSION.findall(text) if c != "%%"]


def stale(msgid, all_pieces):
    """True when some character of the msgid beyond ASCII, or in a detail line
    a word outside its placeholders, stands in no piece."""
    covered = [False] * len(msgid)
    for piece in all_pieces:
        start = msgid.find(piece)
        while start >= 0:
            for i in range(start, start + len(piece)):
                covered[i] = True
            start = msgid.find(piece, start + 1)
    needed = [i for i, c in enumerate(msgid) if ord(c) > 0x7f]
    if msgid.startswith("vantu: "):
        in_conversion = set()
        for m in CONVERSION.finditer(msgid):
            in_conversion.update(range(m.start(), m.end()))
        for word in re.finditer(r"[A-Za-z]{2,}", msgid[len("vantu: "):]):
            at = range(len("vantu: ") + word.start(), len("vantu: ") + word.end())
            needed += [i for i in at if i not in in_conversion]
    return not needed or not all(covered[i] for i in needed)


def check_catalog(root, path, entries, faults):
    for e in entries:
        if not e.msgid:
            continue
        where = "%s:%d" % (path, e.line)
        if not e.msgstr:
            faults.append("%s: no text for %s" % (where, po_file.quote(e.msgid)))
            continue
        if conversions(e.msgid) != conversions(e.msgstr):
            faults.append("%s: the placeholders %s of %s are %s in its text" %
                          (where, conversions(e.msgid), po_file.quote(e.msgid), conversions(e.msgstr)))
        if conversions(e.msgid) and "c-format" not in e.flags:
            faults.append("%s: %s has placeholders but no \"#, c-format\"" % (where, po_file.quote(e.msgid)))
    result = subprocess.run(["msgfmt", "--check", "-o", os.devnull, os.path.join(root, path)], capture_output=True, text=True)
    if result.returncode != 0:
        faults.append("%s: msgfmt --check fails:\n%s" % (path, result.stderr.rstrip()))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    english_path = os.path.join(root, "po", "en.po")
    english = po_file.read_entries(english_path)
    ids = [e.msgid for e in english if e.msgid]
    faults = []
    found = source_pieces(root)
    for where, piece in found:
        if not any(piece in msgid for msgid in ids):
            faults.append("%s: no entry in po/en.po holds %s (add the whole line as it is logged: "
                          "see README, \"Messages in other languages\")" % (where, po_file.quote(piece)))
    all_pieces = sorted({piece for _, piece in found})
    for e in english:
        if e.msgid and stale(e.msgid, all_pieces):
            faults.append("po/en.po:%d: %s is no longer written by the program" % (e.line, po_file.quote(e.msgid)))
    for name in sorted(os.listdir(os.path.join(root, "po"))):
        if not name.endswith(".po"):
            continue
        path = os.path.join(root, "po", name)
        entries = english if name == "en.po" else po_file.read_entries(path)
        check_catalog(root, "po/" + name, entries, faults)
        for e in entries:
            if e.msgid and e.msgid not in ids:
                faults.append("po/%s:%d: %s is not a message of po/en.po" % (name, e.line, po_file.quote(e.msgid)))
    for fault in faults:
        print("check-po: " + fault)
    if faults:
        return 1
    print("check-po: %d pieces of messages in the source, %d entries in po/en.po: all match" % (len(found), len(ids)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
