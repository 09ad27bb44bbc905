#!/usr/bin/env python3
"""Follows every relative link of the README and the documents: each must
name a file of the tree, and a #fragment a heading of that file (named as
GitHub names headings). Absolute links (https:, mailto:) are not followed.
    check_doc_links.py <source tree>
Prints one line per broken link and exits 1 when there is any."""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")


def prose(text, inline_code=False):
    """The lines outside fenced code blocks, without their inline code
    unless `inline_code`."""
    kept, fenced = [], False
    for line in text.splitlines():
        if FENCE.match(line.lstrip()):
            fenced = not fenced
            continue
        if not fenced:
            kept.append(line if inline_code else re.sub(r"`[^`]*`", "", line))
    return kept


def anchors(path):
    """The fragments GitHub gives the headings of a Markdown file."""
    seen, result = {}, set()
    for line in prose(path.read_text(encoding="utf-8"), inline_code=True):
        match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    documents = sorted(root.glob("*.md")) + sorted((root / "docs").glob("**/*.md"))
    broken, checked = [], 0
    for document in documents:
        for number, line in enumerate(prose(document.read_text(encoding="utf-8")), 1):
            for target in LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                    continue
                checked += 1
                where = f"{document.relative_to(root)}: ({target})"
                path_part, _, fragment = target.partition("#")
                linked = (document.parent / path_part).resolve() if path_part else document
                if not linked.exists():
                    broken.append(f"{where}: no such file")
                elif fragment and (linked.suffix != ".md" or fragment not in anchors(linked)):
                    broken.append(f"{where}: no heading #{fragment}")
    for line in broken:
        print(line)
    print(f"{checked} relative links in {len(documents)} documents, {len(broken)} broken")
    return 1 if broken or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
