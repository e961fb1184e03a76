#!/usr/bin/env python3
"""Lists the functions longer than a limit (80 lines by default) in the C++
files under the folders given, longest first, with file, first line and
length. A rough reader of C++: it strips comments and string literals and
counts a function body from the brace after a closing parenthesis to its
match; lambdas count within the function around them. A function whose
header has a comment saying why it "stays whole" on the line above is
marked so. Exits 1 when a long function without that comment is listed.

    tools/long-functions.py [--limit N] [--exclude PATH]... folder...
"""
import argparse
import pathlib
import re
import sys

CONTROL = {"if", "for", "while", "switch", "catch", "do", "else", "try"}
SCOPE = re.compile(r"\b(class|struct|namespace|union|enum)\b")


def strip(text):
    """The text with comments and string and char literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000, 0xFF'FF), not a char literal's prefix (u'{', L'x', u8'a').
            prefix = re.search(r"\w*$", text[max(0, i - 32):i]).group(0)
            if c == "'" and prefix and prefix not in ("u", "U", "L", "u8"):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    raw = path.read_text(encoding="utf-8", errors="replace")
    text = strip(raw)
    raw_lines = raw.split("\n")
    found = []
    stack = []  # per open brace: "scope", "function" or "other"
    header_start = 0  # where the text before the next brace begins
    in_function = None  # (start offset of header, brace depth)
    for i, c in enumerate(text):
        if c == "{":
            if in_function is not None:
                stack.append("other")
                continue
            header = text[header_start:i]
            head = header.strip()
            paren = head.find("(")
            before_paren = head if paren < 0 else head[:paren]
            kind = "other"
            if SCOPE.search(before_paren) and not head.endswith(")"):
                kind = "scope"
            elif ")" in head and not re.search(r"=\s*$", head):
                words = re.findall(r"[A-Za-z_]\w*", before_paren)
                if not (words and words[-1] in CONTROL) and not re.search(r"(^|[^=!<>])=[^=]", before_paren):
                    kind = "function"
            elif not head or head.startswith(("extern", "namespace")):
                kind = "scope" if head else "other"
            stack.append(kind)
            if kind == "function":
                lead = len(header) - len(header.lstrip())
                in_function = (header_start + lead, len(stack))
            header_start = i + 1
        elif c == "}":
            if in_function is not None and len(stack) == in_function[1]:
                start_line = text.count("\n", 0, in_function[0]) + 1
                end_line = text.count("\n", 0, i) + 1
                name_line = raw_lines[start_line - 1].strip()
                above = raw_lines[start_line - 2] if start_line >= 2 else ""
                whole = "stays whole" in above
                found.append((end_line - start_line + 1, start_line, name_line, whole))
                in_function = None
            if stack:
                stack.pop()
            header_start = i + 1
        elif c == ";" and in_function is None:
            header_start = i + 1
        elif c == "#" and in_function is None:
            # a preprocessor line is no header
            j = text.find("\n", i)
            header_start = (len(text) if j < 0 else j) + 1 if text[header_start:i].strip() == "" else header_start
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("--exclude", action="append", default=[], help="a path to leave out")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    rows = []
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h", ".cc", ".hpp") or any(str(path).startswith(e) for e in args.exclude):
                continue
            for length, line, name, whole in functions(path):
                if length > args.limit:
                    rows.append((length, f"{path}:{line}", name, whole))
    rows.sort(key=lambda r: -r[0])
    for length, where, name, whole in rows:
        print(f"{length:5}  {where:40}  {'(stays whole) ' if whole else ''}{name[:70]}")
    return 1 if any(not r[3] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
