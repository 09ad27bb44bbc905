# Cross toolchain for Windows with Debian's mingw-w64 (posix thread model).
# XO_TARGET_ARCH selects the architecture: i686 (the product) or x86_64.
if(NOT DEFINED XO_TARGET_ARCH)
  set(XO_TARGET_ARCH i686)
endif()
set(XO_TARGET_ARCH "${XO_TARGET_ARCH}" CACHE STRING "Target architecture: i686 or x86_64")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${XO_TARGET_ARCH})

set(_triple ${XO_TARGET_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER   ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_triple}-windres)
set(CMAKE_OBJDUMP      ${_triple}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under Wine through scripts/wine-run.sh, which starts a
# program again when Wine's own launch of it failed before it ran. Debian's
# wine launcher also runs 64-bit programs once the wine64 package is
# installed (not needed for the 32-bit product).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
