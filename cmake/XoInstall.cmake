# The install layout, which the archives are made from:
#   bin/      the stripped DLLs and programs
#   lib/      XODVNT.dll.a, XODVNT.lib, cmake/XODVNT/, pkgconfig/xodvnt.pc
#   include/  xodvnt.h with its version header, xodvnt.hpp, and the outside libraries'
#             contracts
#   share/doc/xodvnt/  the archive's README, LICENSE, CHANGELOG, the documents
#             a host's programmer reads, and the examples with a CMake project
#             and a sample toolchain file that build them
# Component "runtime" is the release; "debug" is the separate debug
# information, laid out to land beside the binaries when unpacked over it.
foreach(file IN LISTS XO_SHIPPED_FILES)
  install(PROGRAMS ${XO_RELEASE_BIN}/${file} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${XO_RELEASE_DEBUG}/${file}.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
endforeach()

install(FILES ${CMAKE_BINARY_DIR}/bin/XODVNT.dll.a ${CMAKE_BINARY_DIR}/bin/XODVNT.lib
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)

install(FILES
    ${CMAKE_SOURCE_DIR}/include/xodvnt.h
    ${CMAKE_SOURCE_DIR}/include/xodvnt_dynamic.h
    ${CMAKE_SOURCE_DIR}/include/xodvnt.hpp
    ${CMAKE_SOURCE_DIR}/include/xodvnt_version.h
    ${CMAKE_SOURCE_DIR}/include/xodbgout.h
    ${CMAKE_SOURCE_DIR}/include/dezazura.h
    ${CMAKE_SOURCE_DIR}/include/rirodev.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT runtime)

set(xo_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/xodvnt)
# The archive's reader has the archive, not the tree: the README written for
# it, and of docs/ the documents about using the library (the design, the
# tests and the benchmarks are about the tree, whose paths they name).
set(XO_SHIPPED_DOCS reference.md tools.md examples.md trace-timeline.md
  trace-timeline-tour.png trace-timeline-million.png)  # the timeline's screenshots
install(FILES ${CMAKE_SOURCE_DIR}/cmake/release/archive-README.md DESTINATION ${xo_doc_dir}
  RENAME README.md COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${xo_doc_dir} COMPONENT runtime)
list(TRANSFORM XO_SHIPPED_DOCS PREPEND ${CMAKE_SOURCE_DIR}/docs/ OUTPUT_VARIABLE xo_doc_files)
install(FILES ${xo_doc_files} DESTINATION ${xo_doc_dir}/docs COMPONENT runtime)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/examples/ DESTINATION ${xo_doc_dir}/examples
  COMPONENT runtime FILES_MATCHING PATTERN "*.c" PATTERN "*.cpp")
set(XO_TRIPLE ${XO_TARGET_ARCH}-w64-mingw32)
configure_file(${CMAKE_SOURCE_DIR}/cmake/release/toolchain-mingw-w64.cmake.in
  ${CMAKE_BINARY_DIR}/release/toolchain-${XO_TRIPLE}.cmake @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/release/examples/CMakeLists.txt
              ${CMAKE_BINARY_DIR}/release/toolchain-${XO_TRIPLE}.cmake
  DESTINATION ${xo_doc_dir}/examples COMPONENT runtime)

# The CMake package: find_package(XODVNT 1.0) gives XODVNT::XODVNT. Any 1.x
# answers a request for 1.y with y at most x; a package of the other
# architecture answers none (the version file compares pointer sizes).
set(xo_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/XODVNT)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/release/XODVNTConfig.cmake.in
  ${CMAKE_BINARY_DIR}/release/XODVNTConfig.cmake
  INSTALL_DESTINATION ${xo_cmake_dir}
  PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/release/XODVNTConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/release/XODVNTConfig.cmake
              ${CMAKE_BINARY_DIR}/release/XODVNTConfigVersion.cmake
  DESTINATION ${xo_cmake_dir} COMPONENT runtime)

# pkg-config: found relative to the .pc file itself, so the package works
# wherever it is unpacked.
configure_file(${CMAKE_SOURCE_DIR}/cmake/release/xodvnt.pc.in ${CMAKE_BINARY_DIR}/release/xodvnt.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/release/xodvnt.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT runtime)
