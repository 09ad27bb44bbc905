#!/bin/bash
# Builds msvc_host.exe as an MSVC project would, from an unpacked release:
# clang in MSVC mode without a C runtime, lld-link against the release's
# lib/XODVNT.lib and a kernel32.lib written by llvm-dlltool.
#   build_msvc_host.sh <release root> <i686|x86_64> <work dir>
# Writes <release root>/bin/msvc_host.exe (beside the DLLs, as a host
# deploys) and <work dir>/build.log; exits 1 when a step fails.
set -u
root=$1
arch=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
exec >"$work/build.log" 2>&1
if [ "$arch" = i686 ]; then machine=i386; kill_at=-k; else machine=i386:x86-64; kill_at=; fi

# The import table check covers every __imp_ symbol the library defines.
{
  echo "/* Written by build_msvc_host.sh from lib/XODVNT.lib's symbols. */"
  echo "struct ImportEntry { const char* name; void* const* slot; };"
  n=0
  while read -r symbol; do
    plain=${symbol#__imp_}
    if [ "$arch" = i686 ]; then plain=${plain#_}; plain=${plain%@*}; fi
    echo "extern void* const xo_slot_$n __asm__(\"$symbol\");"
    entries+="    {\"$plain\", &xo_slot_$n},"$'\n'
    n=$((n + 1))
  done < <(llvm-nm-14 "$root/lib/XODVNT.lib" | awk '$2 == "T" && $3 ~ /^__imp_/ { print $3 }' | LC_ALL=C sort -u)
  echo "const struct ImportEntry xo_imports[] = {"
  printf '%s' "${entries:-}"
  echo "};"
  echo "const int xo_import_count = $n;"
} >"$work/import_table.c"

# The kernel32 functions msvc_host.c calls, with their argument bytes (the
# i686 __stdcall decoration).
{
  echo "LIBRARY kernel32.dll"
  echo "EXPORTS"
  for f in GetStdHandle@4 WriteFile@20 GetModuleHandleA@4 GetProcAddress@8 GetCommandLineA@0 ExitProcess@4; do
    if [ "$arch" = i686 ]; then echo "    $f"; else echo "    ${f%@*}"; fi
  done
} >"$work/kernel32.def"

set -e
llvm-dlltool-14 -m "$machine" $kill_at -d "$work/kernel32.def" -l "$work/kernel32.lib"
for source in "$here/msvc_host.c" "$work/import_table.c"; do
  clang-14 --target="$arch-pc-windows-msvc" -ffreestanding -O1 -Wall -Wextra -Werror \
    -I "$root/include" -c "$source" -o "$work/$(basename "$source" .c).obj"
done
lld-link-14 /nologo /entry:start /subsystem:console /nodefaultlib /out:"$root/bin/msvc_host.exe" \
  "$work/msvc_host.obj" "$work/import_table.obj" "$root/lib/XODVNT.lib" "$work/kernel32.lib"
