# Helpers shared by every part of the build.

# The DLLs we ship are built by the win32-thread-model drivers. The default
# (posix) drivers link winpthreads statically, and each load-and-free of a
# DLL holding its own copy loses one TLS slot of the host process for good:
# a host that loads and frees us about a thousand times dies. The win32
# model's libstdc++ has no std::thread or std::mutex, so shipped code uses
# Win32 primitives; test programs and tools keep the default drivers.
set(_xo_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
find_program(XO_SHIPPED_CXX_COMPILER ${_xo_triple}-g++-win32)
find_program(XO_SHIPPED_C_COMPILER ${_xo_triple}-gcc-win32)
# Every build makes the release binaries, for each architecture alike: one
# made by the default drivers would ship the fault, so a missing driver (or
# one named by a path that is not there) stops the configure.
string(REPLACE "_" "-" _xo_package_arch ${CMAKE_SYSTEM_PROCESSOR})
foreach(_xo_driver IN ITEMS "CXX;g++" "C;gcc")
  list(GET _xo_driver 0 _xo_language)
  list(GET _xo_driver 1 _xo_program)
  set(_xo_found "${XO_SHIPPED_${_xo_language}_COMPILER}")
  if(NOT _xo_found OR NOT EXISTS "${_xo_found}")
    message(FATAL_ERROR "${_xo_triple}-${_xo_program}-win32 is missing (Debian: "
      "g++-mingw-w64-${_xo_package_arch}-win32): the shipped DLLs need the win32 thread model; "
      "built by the default drivers they would lose a TLS slot of the host per load-and-free")
  endif()
endforeach()

# Compiles and links `target` (a shipped DLL, or code that goes into one)
# with the win32-thread-model drivers.
function(xo_use_shipped_toolchain target)
  set(launcher ${CMAKE_SOURCE_DIR}/cmake/win32_thread_model.sh)
  # A DLL also gets back, on every FreeLibrary, what the static runtime
  # takes on each load (see kit/runtime_unload.cpp).
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/kit/runtime_unload.cpp)
  endif()
  set_target_properties(${target} PROPERTIES
    C_COMPILER_LAUNCHER "sh;${launcher};${XO_SHIPPED_C_COMPILER}"
    CXX_COMPILER_LAUNCHER "sh;${launcher};${XO_SHIPPED_CXX_COMPILER}"
    C_LINKER_LAUNCHER "sh;${launcher};${XO_SHIPPED_C_COMPILER}"
    CXX_LINKER_LAUNCHER "sh;${launcher};${XO_SHIPPED_CXX_COMPILER}")
endfunction()

# A static library of pure code that goes both into shipped DLLs and into
# test programs or tools: `name` is built by the default drivers, and
# `name_shipped` by the shipped ones, from the same sources.
function(xo_add_shared_code name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${name}_shipped STATIC ${ARG_SOURCES})
  xo_use_shipped_toolchain(${name}_shipped)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name}_shipped PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# A DLL whose __stdcall entry points are exported by their plain names, as the
# contracts in include/ give them. OUTPUT_NAME is the contract's file name.
# SHIPPED: a DLL we ship (see xo_use_shipped_toolchain); its LIBS of our own
# code are then the *_shipped halves of xo_add_shared_code.
function(xo_add_companion_dll target)
  cmake_parse_arguments(ARG "SHIPPED" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  if(ARG_SHIPPED)
    xo_use_shipped_toolchain(${target})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
      LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
      ARCHIVE_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# A folder laid out as a host deploys the library: XODVNT.dll and, under
# their contract file names, the outside libraries given as TARGET=FILE pairs.
# Tests load <build>/hosts/<name>/XODVNT.dll so that process attach and
# detach run with exactly these neighbours.
function(xo_add_host_folder name)
  set(dir ${CMAKE_BINARY_DIR}/hosts/${name})
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
               COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:XODVNT> ${dir}/XODVNT.dll)
  set(deps XODVNT)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 tgt)
    list(GET parts 1 file)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${tgt}> ${dir}/${file})
    list(APPEND deps ${tgt})
  endforeach()
  add_custom_target(host_${name} ALL ${commands} DEPENDS ${deps} VERBATIM)
endfunction()
