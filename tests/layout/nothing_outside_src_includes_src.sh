#!/bin/sh
# Nothing outside src/ reaches into src/ or tests/: the outside libraries,
# the tools and the benchmarks share code with the library only through
# kit/ (and the contracts of include/).
#   nothing_outside_src_includes_src.sh <top of the tree>
# Checked over every file of companions/, tools/ and bench/:
#  - no #include names a path into src/ or tests/ (by a relative path, or by
#    one of src/'s subsystem folders, as "udp/status_message.h" did), nor a
#    header that only src/ or tests/ hold (found through a target's include
#    directories, named or inherited);
#  - no CMake file names a folder under src/ or tests/, nor links a library
#    that src/ or tests/ define.
# Exit 0 when all hold, 1 with each fault on standard error.
set -eu
root=$1
cd "$root"
outside="companions tools bench"
faults=$(mktemp)
shared_names=$(mktemp)
trap 'rm -f "$faults" "$shared_names"' EXIT

sources=$(find $outside -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.in' \))
cmake_files=$(find $outside -type f \( -name 'CMakeLists.txt' -o -name '*.cmake' \))

# The subsystem folders of src/, as an include path would start with them.
subsystems=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | paste -sd'|' -)
# Headers only src/ or tests/ hold: a bare name that resolves nowhere else.
find $(ls -d kit include 2>/dev/null) $outside -type f \( -name '*.h' -o -name '*.hpp' \) -printf '%f\n' |
  sort -u >"$shared_names"
inner_only=$(find src tests -type f \( -name '*.h' -o -name '*.hpp' \) -printf '%f\n' | sort -u |
  comm -23 - "$shared_names")

for file in $sources; do
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" | while IFS= read -r line; do
    path=$(printf '%s\n' "$line" | sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/')
    base=${path##*/}
    if printf '%s\n' "$path" | grep -qE "(^|/)(src|tests)/|^($subsystems)/"; then
      echo "$file:$line: includes a path into src/ or tests/" >>"$faults"
    elif printf '%s\n' "$inner_only" | grep -qxF "$base"; then
      echo "$file:$line: includes $base, which only src/ or tests/ hold" >>"$faults"
    fi
  done
done

# Library targets that src/ and tests/ define (add_library and the helpers
# that make one: xo_add_shared_code, xo_add_companion_dll, xo_add_double).
inner_targets=$(find src tests -name CMakeLists.txt -exec grep -ohE \
  '(add_library|xo_add_shared_code|xo_add_companion_dll|xo_add_double)\([A-Za-z0-9_.-]+' {} + |
  sed 's/.*(//' | sort -u)
for file in $cmake_files; do
  # Comments aside; add_dependencies only orders the build.
  sed -e 's/#.*//' "$file" | grep -nE '(^|[^A-Za-z0-9_])(src|tests)(/|[[:space:]]|\)|$)' |
    grep -E '(SOURCE_DIR\}|\.\.)/+(src|tests)([/[:space:])]|$)' | while IFS= read -r line; do
      echo "$file:$line: names a folder under src/ or tests/" >>"$faults"
    done
  for target in $inner_targets; do
    sed -e 's/#.*//' "$file" | grep -v 'add_dependencies' |
      grep -nE "(^|[[:space:](])$target([[:space:])]|$)" | while IFS= read -r line; do
        echo "$file:$line: links $target, a library of src/ or tests/" >>"$faults"
      done
  done
done

if [ -s "$faults" ]; then
  cat "$faults" >&2
  echo "$(wc -l <"$faults") reach(es) into src/ or tests/ from companions/, tools/ or bench/" >&2
  exit 1
fi
echo "companions/, tools/ and bench/ reach neither src/ nor tests/"
