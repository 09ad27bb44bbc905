#!/bin/sh
# docs/tools.md against the programs' own help: every command of the host
# tool has a section there that names each option of its usage line, and
# every side and program option of the simulator is there too.
#   tools_doc_test.sh <xodvnt-host.exe> <devsim.exe> <docs/tools.md>
set -u
host=$1
devsim=$2
doc=$3

failures=0
missing() { echo "FAILED: $1"; failures=$((failures + 1)); }
help_of() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }

commands=$(help_of "$host" --help | sed -n '/^commands:/,/^[^ ]/s/^  \([a-z-][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || missing "the host tool's help lists no commands"
for command in $commands; do
  grep -Eq "^### (.*[ ,])?$command(,.*)?$" "$doc" || missing "no section for $command"
  usage=$(help_of "$host" "$command" --help | head -1)
  for option in $(printf '%s\n' "$usage" | grep -o -- '--[a-z-]*'); do
    grep -Fq -- "\`$option" "$doc" || missing "$command: $option is not in $doc"
  done
done

sides=$(help_of "$devsim" --help | sed -n '/^sides/,/^exit/s/^  --\([a-z]*\) .*/\1/p')
[ -n "$sides" ] || missing "the simulator's help lists no sides"
for side in $sides; do
  grep -q "^### --$side\$" "$doc" || missing "no section for the simulator's --$side"
done
for option in $(help_of "$devsim" --help | head -1 | grep -o -- '--[a-z]*' | sort -u); do
  case $option in --side) continue ;; esac
  grep -Fq -- "\`$option" "$doc" || missing "devsim: $option is not in $doc"
done

[ $failures -eq 0 ] && echo "docs/tools.md names every command, side and option"
exit $failures
