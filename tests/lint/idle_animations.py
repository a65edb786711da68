#!/usr/bin/env python3
"""Finds moving parts of the QML views that keep running where nobody sees them.

A BusyIndicator runs unless told otherwise, and the Material one keeps asking its window for frames
while it runs, even when the indicator or its page is hidden: on a software OpenGL driver every such
frame redraws the whole window, about a core's worth of work. So every BusyIndicator binds `running`
to what shows it (an effective `visible`, which is false under a hidden page too), and never leaves
it out, says `true` or follows only a state. The
same holds for animations that loop for ever and for repeating timers: they may not start running
by a literal `true`.

Usage: idle_animations.py <QML folder>...; exits 1 and names each place found.
"""
import pathlib
import re
import sys

ELEMENT = re.compile(r"\b(BusyIndicator|[A-Za-z]*Animation|Timer)\s*\{")


def without_comments_and_strings(text):
    # Keeps every newline, so that line numbers still hold.
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def own_body(text, start):
    """The element's body from its opening brace, with nested elements blanked out."""
    depth = 0
    body = []
    for i in range(start, len(text)):
        c = text[i]
        if c == "{":
            depth += 1
            body.append(c if depth == 1 else " ")
            continue
        if c == "}":
            depth -= 1
            body.append(c if depth == 0 else " ")
            if depth == 0:
                break
            continue
        body.append(c if depth == 1 or c == "\n" else " ")
    return "".join(body)


def property_value(body, name):
    match = re.search(r"(?:^|[;{\s])" + name + r"\s*:\s*([^;\n}]*)", body)
    return match.group(1).strip() if match else None


def faults(path):
    text = without_comments_and_strings(path.read_text(encoding="utf-8"))
    for match in ELEMENT.finditer(text):
        kind = match.group(1)
        body = own_body(text, match.end() - 1)
        line = text.count("\n", 0, match.start()) + 1
        running = property_value(body, "running")
        if kind == "BusyIndicator":
            if running is None or "visible" not in running:
                yield f"{path}:{line}: a BusyIndicator whose running is not bound to what shows it"
        elif kind == "Timer":
            if property_value(body, "repeat") == "true" and running == "true":
                yield f"{path}:{line}: a repeating Timer that always runs"
        elif property_value(body, "loops") in ("Animation.Infinite", "-1") and running == "true":
            yield f"{path}:{line}: an endless {kind} that always runs"


def main(folders):
    found = [fault for folder in folders for path in sorted(pathlib.Path(folder).rglob("*.qml")) for fault in faults(path)]
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
