#!/usr/bin/env python3
"""Checks that docs/ARCHITECTURE.md's edges are the #include graph of the libraries' sources.

The page holds one table per library whose first column is "Unit" (and one whose first column is
"Private header", for src/internal/), each with a "Public header" or "Files" column and an
"Includes" column: the units and private headers that the unit's own files (its folder's sources
and private headers, without the tests, and its public headers) include directly. This script
reads the includes of every such file and fails on any difference, either way: an edge the page
names that no include makes, or an include the page does not name.

What is not an edge: an include of the unit's own files; the system's and other libraries'
headers; the headers every unit may include (export.h, identifier_export.h, version.h); the
identifier library's test seam (test_system.h, reached only in a test build). An include of an
umbrella header (helpers.h, quillnote.h) from a library source is an error: a unit includes
what it uses; so is a message library source that reaches into another unit's folder
("fields/header_text.h" from printing): its units meet through public headers and src/internal/.
The one exception is SHARED: the identifier library's canonical form, which the message
library's private identifier check includes (an edge to the identifier unit that owns it).

    scripts/check-architecture.py [--print] [root]

--print writes the graph found in the sources, one "unit: includes" line each, and exits 0.
"""
import os
import re
import sys

LEAVES = {"export.h", "identifier_export.h", "version.h"}
UMBRELLAS = {"helpers.h", "quillnote.h"}
# Private headers of the identifier library that the message library's src/internal/ may include.
SHARED = {"text/canonical_text.h"}
SEAM = {"test_system.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
NAME = re.compile(r"`([^`]+)`")


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def read_page(path):
    """The page's tables: {library: {node: (public headers, includes)}}, in page order."""
    tables = []  # (kind, {node: (headers, includes)})
    lines = open(path, encoding="utf-8").read().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("|") and i + 1 < len(lines) and re.match(r"^\|[-| :]+\|$", lines[i + 1]):
            head = cells(line)
            if head[0] in ("Unit", "Private header") and "Includes" in head:
                inc = head.index("Includes")
                hdr = head.index("Public header") if "Public header" in head else None
                rows = {}
                i += 2
                while i < len(lines) and lines[i].startswith("|"):
                    row = cells(lines[i])
                    node = NAME.findall(row[0])
                    node = node[0] if node else row[0]
                    headers = set(NAME.findall(row[hdr])) if hdr is not None else set()
                    includes = set(NAME.findall(row[inc]))
                    rows[node] = (headers, includes)
                    i += 1
                tables.append((head[0], rows))
                continue
        i += 1
    return tables


def own_files(root, folder):
    out = []
    for name in sorted(os.listdir(os.path.join(root, folder))):
        if name.endswith((".cpp", ".h")) and not name.endswith("_test.cpp") \
                and "test_support" not in name:
            out.append(os.path.join(folder, name))
    return out


def includes_of(root, path):
    text = open(os.path.join(root, path), encoding="utf-8").read()
    return INCLUDE.findall(text)


def units(root):
    """{node: the files that are its own}: each unit's folder, each private header of src/internal/."""
    nodes = {}
    for src in ("src", "identifier/src"):
        for unit in sorted(os.listdir(os.path.join(root, src))):
            folder = os.path.join(src, unit)
            if not os.path.isdir(os.path.join(root, folder)):
                continue
            if unit == "internal":
                for f in own_files(root, folder):
                    nodes[os.path.basename(f)] = [f]
            else:
                nodes[unit] = own_files(root, folder)
    return nodes


def resolve(include, kind, node_names, public):
    """The node an include reaches, None when it is no edge."""
    base = os.path.basename(include)
    if kind == "<":
        if not include.startswith("quillnote/"):
            return None
        if base in LEAVES:
            return None
        if base in UMBRELLAS:
            return "!umbrella"
        return public.get(base, "!unknown public header " + include)
    if base in SEAM:
        return None
    if include.startswith("internal/"):
        return base
    first = include.split("/")[0]
    if "/" in include and first in node_names:
        return first
    return "!unresolved " + include


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    page = os.path.join(root, "docs", "ARCHITECTURE.md")
    tables = read_page(page)
    nodes = units(root)
    errors = []
    # Public headers belong to the unit whose row names them.
    public = {}
    documented = {}
    for _, rows in tables:
        for node, (headers, includes) in rows.items():
            for h in headers:
                public[h] = node
            documented[node] = includes
    found = {}
    for node, files in nodes.items():
        owned = list(files)
        owned += [os.path.join(d, h) for h, n in public.items() if n == node
                  for d in ("include/quillnote", "identifier/include/quillnote")
                  if os.path.exists(os.path.join(root, d, h))]
        edges = set()
        for f in owned:
            for kind, include in includes_of(root, f):
                target = resolve(include, kind, nodes, public)
                if target is None or target == node:
                    continue
                if kind == '"' and f.startswith("src/") and target in nodes \
                        and not target.endswith(".h") \
                        and not (f.startswith("src/internal/") and include in SHARED):
                    errors.append("%s: #include \"%s\" reaches into the folder of unit %s; "
                                  "the message library's units meet through public headers and "
                                  "src/internal/" % (f, include, target))
                    continue
                if target.startswith("!"):
                    errors.append("%s: #include %s%s: %s" % (f, kind, include, target[1:]))
                    continue
                edges.add(target)
        found[node] = edges
    if "--print" in argv:
        for node in sorted(found):
            print("%s: %s" % (node, ", ".join(sorted(found[node])) or "-"))
        return 0
    for node in sorted(set(found) | set(documented)):
        if node not in documented:
            errors.append("%s: no row on docs/ARCHITECTURE.md" % node)
            continue
        if node not in found:
            errors.append("%s: a row on docs/ARCHITECTURE.md, but no such unit or private header"
                          % node)
            continue
        for edge in sorted(found[node] - documented[node]):
            errors.append("%s includes %s, which its row does not name" % (node, edge))
        for edge in sorted(documented[node] - found[node]):
            errors.append("%s's row names %s, which none of its files includes" % (node, edge))
    for error in errors:
        print("architecture: " + error, file=sys.stderr)
    if errors:
        print("architecture: docs/ARCHITECTURE.md and the #include graph differ (%d)"
              % len(errors), file=sys.stderr)
        return 1
    print("architecture: docs/ARCHITECTURE.md's edges are the #include graph (%d units and "
          "private headers)" % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
