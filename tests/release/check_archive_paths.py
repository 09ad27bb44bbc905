#!/usr/bin/env python3
"""The README and docs/ of an unpacked release archive name only what the
archive holds: every relative path they mention (in a link, in code, in a
command) under a folder of the archive or of the source tree must lead to a
file or folder of the archive, taken from the archive's top, from the
document's own folder, or from share/doc/xodvnt/, or be a file the
document's own commands make (`-o PATH`). A <placeholder> stands for any one
name, a last part "..." for any; $PWD/ is the top, where the commands run.
    check_archive_paths.py <unpacked archive top> [<arch>]
<arch> x86_64 reads the documents as they tell the reader of the x86_64
archive to (x86_64-w64-mingw32 for i686-w64-mingw32, win64 for win32).
Prints one line per path the archive lacks and exits 1 when there is any."""
import pathlib
import re
import sys

# The first names of the paths checked: the archive's folders and the source
# tree's, which a reader of the archive does not have.
FOLDERS = ("bin", "lib", "include", "share", "docs", "examples", "scripts", "tools", "build",
           "dist", "src", "tests", "bench", "companions", "cmake", ".ci")
PATH = re.compile(r"(?<![\w./~$<>-])((?:%s)/(?:[\w.*-]+|<[\w|-]+>)?(?:/(?:[\w.*-]+|<[\w|-]+>))*/?)"
                  % "|".join(re.escape(f) for f in FOLDERS))


def mentioned(text):
    """(line number, path) of every path the text names, outside HTML
    comments and absolute addresses."""
    text = re.sub(r"<!--.*?-->", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    for number, line in enumerate(text.splitlines(), 1):
        line = re.sub(r"[a-z][a-z0-9+.-]*://\S+", "", line).replace("$PWD/", " ")
        for match in PATH.finditer(line):
            yield number, match.group(1)


def exists(path, bases):
    pattern = re.sub(r"<[^>]*>", "*", path.rstrip("/"))
    for base in bases:
        if "*" in pattern:
            if any(base.glob(pattern)):
                return True
        elif (base / pattern).exists():
            return True
    return False


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    arch = sys.argv[2] if len(sys.argv) > 2 else "i686"
    doc = top / "share" / "doc" / "xodvnt"
    documents = [doc / "README.md"] + sorted((doc / "docs").glob("*.md"))
    missing, checked = [], 0
    for document in documents:
        if not document.exists():
            missing.append(f"{document.relative_to(top)}: the document itself is missing")
            continue
        text = document.read_text(encoding="utf-8")
        if arch == "x86_64":
            text = text.replace("i686-w64-mingw32", "x86_64-w64-mingw32").replace("win32", "win64")
        made = set(re.findall(r"\s-o\s+(\S+)", text))
        for number, path in mentioned(text):
            checked += 1
            if path.endswith("/...") or path in made:
                continue
            if not exists(path, (top, document.parent, doc)):
                missing.append(f"{document.relative_to(top)}:{number}: {path}")
    for line in missing:
        print(line)
    print(f"{checked} paths in {len(documents)} documents, {len(missing)} not in the archive")
    return 1 if missing or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
