#!/bin/sh
# The link check against a small tree with one link of each kind, good and
# broken: its report must be exactly the broken ones.
#   doc_links_cases.sh <check_doc_links.py> <work dir>
set -u
check=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/docs"
cat >"$dir/README.md" <<'MD'
# Top

## Twice
## Twice

[a file](docs/guide.md) [a heading](docs/guide.md#a-heading-with-code) [same file](#top)
[second of two](#twice-1) [third of two](#twice-2)
[missing file](docs/missing.md) [missing heading](docs/guide.md#nowhere)
[heading of a non-Markdown file](LICENSE#top) ![an image](docs/missing.png)
[absolute](https://example.invalid/docs/missing.md) `[in code](missing.md)`

```
[in a fenced block](missing.md)
```
MD
cat >"$dir/docs/guide.md" <<'MD'
# Guide

## A heading, with `code`!

[up](../README.md) [up to a heading](../README.md#twice)
MD
: >"$dir/LICENSE"

expected="README.md: (#twice-2): no heading #twice-2
README.md: (docs/missing.md): no such file
README.md: (docs/guide.md#nowhere): no heading #nowhere
README.md: (LICENSE#top): no heading #top
README.md: (docs/missing.png): no such file
11 relative links in 2 documents, 5 broken"
actual=$(python3 "$check" "$dir")
rc=$?
if [ "$actual" != "$expected" ] || [ $rc -ne 1 ]; then
  echo "FAIL the link check's report (exit code $rc, 1 expected):"
  echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
  exit 1
fi
echo "ok   the link check reports exactly the broken links"
