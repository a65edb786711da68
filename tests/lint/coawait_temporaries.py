#!/usr/bin/env python3
"""Finds lambdas written inside a co_await expression.

g++ 12 destroys the temporaries of a co_await expression twice. A lambda there becomes a temporary
(a std::function argument, say), and when it holds anything with a destructor that matters (a
QPointer, a shared_ptr, a string) the second destruction corrupts the heap, in optimised builds
only and unseen by AddressSanitizer. Start the task first, then await it:

    auto asked = ask([self] { ... });
    const auto answer = co_await std::move(asked);

A lambda that captures only raw pointers and plain values is destroyed twice without harm: the line
before such a co_await may say so with a comment starting "// lint: trivial captures".

Usage: coawait_temporaries.py <source folder>...; exits 1 and names each place found.
"""
import pathlib
import re
import sys

LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(\([^()]*\))?\s*(mutable\s*)?(->[^{;]*)?\{")


def without_comments_and_strings(text):
    # Keeps every newline, so that line numbers still hold.
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def awaited_expressions(text):
    for match in re.finditer(r"\bco_await\b", text):
        depth = 0
        end = match.end()
        while end < len(text):
            c = text[end]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif c in ";," and depth == 0:
                break
            end += 1
        yield match.start(), text[match.end():end]


def main(folders):
    found = []
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            source = path.read_text(encoding="utf-8")
            raw_lines = source.split("\n")
            text = without_comments_and_strings(source)
            for start, expression in awaited_expressions(text):
                if LAMBDA.search(expression):
                    line = text.count("\n", 0, start) + 1
                    if line >= 2 and raw_lines[line - 2].strip().startswith("// lint: trivial captures"):
                        continue
                    found.append(f"{path}:{line}: a lambda inside a co_await expression")
    for place in found:
        print(place)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
