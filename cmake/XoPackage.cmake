# The archives, made by CPack from the install rules:
#   xodvnt-<version>-win32.zip        component runtime (win64 for x86_64)
#   xodvnt-<version>-win32-debug.zip  component debug
# each with a .sha256 beside it. Both hold the same top folder, so the debug
# archive unpacked over the release puts each debug file beside its binary.
# scripts/package.sh gathers both architectures' archives and one SHA256SUMS.
set(CPACK_PACKAGE_NAME xodvnt)
set(CPACK_PACKAGE_VENDOR "The XODVNT authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Network transport library for Windows hosts")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${XO_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime debug)
set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ${XO_PACKAGE_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${XO_PACKAGE_NAME}-debug)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The binaries are installed stripped already, each with its debug link.
set(CPACK_STRIP_FILES OFF)
include(CPack)
