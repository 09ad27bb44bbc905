# What a release ships and how: the table of shipped binaries, their version
# resources and separate debug information, the install layout and the
# archives. Included by the top CMakeLists.txt once every target exists.
# CMake's default prefix would put Windows binaries into the build machine's
# /usr/local: a fresh build folder installs into its own install/ instead;
# --prefix chooses another.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every binary of the archive's bin/: its target and what it is. The version
# resources, the stripped copies and the install rules all come from this one
# table, and the release tests check it against everything bin/ holds.
set(XO_SHIPPED_BINARIES
  "XODVNT|XODVNT network transport library"
  "xodbgout|XODVNT debug output library"
  "dezazura|XODVNT SNMP client library"
  "rirodev|XODVNT crypto library"
  "xodvnt-host|XODVNT host tool"
  "devsim|XODVNT device simulator")

if(XO_TARGET_ARCH STREQUAL "i686")
  set(XO_PACKAGE_SYSTEM win32)
else()
  set(XO_PACKAGE_SYSTEM win64)
endif()
set(XO_PACKAGE_NAME xodvnt-${PROJECT_VERSION}-${XO_PACKAGE_SYSTEM})
set(XO_LEGAL_COPYRIGHT "Copyright (c) The XODVNT authors. MIT License, see LICENSE.")

include(XoVersionResource)
include(XoSplitDebug)

set(XO_SHIPPED_FILES "")
set(XO_SHIPPED_TARGETS "")
set(xo_stripped "")
set(xo_debug "")
foreach(entry IN LISTS XO_SHIPPED_BINARIES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 target)
  list(GET parts 1 description)
  xo_shipped_file_name(${target} file)
  list(APPEND XO_SHIPPED_FILES ${file})
  list(APPEND XO_SHIPPED_TARGETS ${target})
  xo_add_version_resource(${target} "${file}" "${description}")
  xo_link_with_release_time(${target})
  xo_split_debug(${target} ${file} stripped debug)
  list(APPEND xo_stripped ${stripped})
  list(APPEND xo_debug ${debug})
endforeach()
add_custom_target(xodvnt_release_binaries ALL DEPENDS ${xo_stripped} ${xo_debug})
# Everything the install takes from the build: scripts/package.sh builds this
# alone, not the tests.
add_custom_target(xodvnt_release DEPENDS xodvnt_release_binaries xodvnt_import_libraries)

# Every DLL the build puts into bin/ ships: one missing from the table above
# stops the configure, rather than leaving the release without it.
function(xo_check_every_dll_ships dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(type STREQUAL "SHARED_LIBRARY" AND output STREQUAL "${CMAKE_BINARY_DIR}/bin"
       AND NOT target IN_LIST XO_SHIPPED_TARGETS)
      message(FATAL_ERROR "${target} lands in bin/ but is not in XO_SHIPPED_BINARIES (cmake/XoRelease.cmake)")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    xo_check_every_dll_ships(${subdirectory})
  endforeach()
endfunction()
xo_check_every_dll_ships(${CMAKE_SOURCE_DIR})

include(XoInstall)
# After every install rule: signing and the bill of materials.
include(XoSignAndDescribe)
include(XoPackage)
