# Sourced by the interrupt tests: which loader to start a program with so
# that a signal reaches the program itself. Debian's wine launcher runs a
# 64-bit program as a second process under the 32-bit loader, so a 64-bit
# program is started by the 64-bit loader directly.
loader_of() {  # <exe>: the loader whose process becomes the program
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')
  if [ "$machine" = 8664 ] && [ -x /usr/lib/wine/wine64 ]; then
    echo /usr/lib/wine/wine64
  else
    echo wine
  fi
}
