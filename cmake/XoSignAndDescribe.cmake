# The last steps of every install (cmake --install, and CPack's for the
# archives), after each install rule of a component: the shipped programs
# and DLLs signed when a key is given (scripts/sign-release.sh), then the
# component's bill of materials over exactly the files it installed
# (scripts/write-sbom.py):
#   share/doc/xodvnt/xodvnt.spdx.json        in the release archive
#   share/doc/xodvnt/xodvnt-debug.spdx.json  in the debug archive
# Included by cmake/XoRelease.cmake once every install rule exists.
find_program(XO_PYTHON NAMES python3 REQUIRED)
find_program(XO_NM ${XO_TARGET_ARCH}-w64-mingw32-nm REQUIRED)
find_program(XO_WINDRES ${XO_TARGET_ARCH}-w64-mingw32-windres)

# Each shipped binary's thread model: the one its compiler launcher picks.
set(xo_models "")
foreach(target file IN ZIP_LISTS XO_SHIPPED_TARGETS XO_SHIPPED_FILES)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "win32_thread_model")
    list(APPEND xo_models "bin/${file}=win32")
  else()
    list(APPEND xo_models "bin/${file}=posix")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-prog-name=ld OUTPUT_VARIABLE xo_ld OUTPUT_STRIP_TRAILING_WHITESPACE)
set(xo_compilers "posix=${CMAKE_C_COMPILER},${CMAKE_CXX_COMPILER}")
set(xo_build_tools ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${xo_ld} ${CMAKE_OBJCOPY} ${XO_DLLTOOL}
  ${XO_LLVM_DLLTOOL} ${CMAKE_COMMAND})
list(APPEND xo_compilers "win32=${XO_SHIPPED_C_COMPILER},${XO_SHIPPED_CXX_COMPILER}")
list(APPEND xo_build_tools ${XO_SHIPPED_C_COMPILER} ${XO_SHIPPED_CXX_COMPILER})
if(XO_WINDRES)
  list(APPEND xo_build_tools ${XO_WINDRES})
endif()

set(xo_settings ${CMAKE_BINARY_DIR}/release/finish_install_settings.cmake)
file(WRITE ${xo_settings}.new "# Written by cmake/XoSignAndDescribe.cmake.
set(XO_EPOCH \"${XO_SOURCE_DATE_EPOCH}\")
set(XO_PACKAGE_NAME \"${XO_PACKAGE_NAME}\")
set(XO_VERSION \"${PROJECT_VERSION}\")
set(XO_ARCH \"${XO_TARGET_ARCH}\")
set(XO_PYTHON \"${XO_PYTHON}\")
set(XO_SIGN_SCRIPT \"${CMAKE_SOURCE_DIR}/scripts/sign-release.sh\")
set(XO_SBOM_SCRIPT \"${CMAKE_SOURCE_DIR}/scripts/write-sbom.py\")
set(XO_SBOM_WORK \"${CMAKE_BINARY_DIR}/release/sbom\")
set(XO_DEBUG_DIR \"${XO_RELEASE_DEBUG}\")
set(XO_OBJDUMP \"${CMAKE_OBJDUMP}\")
set(XO_NM \"${XO_NM}\")
set(XO_MODELS \"${xo_models}\")
set(XO_COMPILERS \"${xo_compilers}\")
set(XO_BUILD_TOOLS \"${xo_build_tools}\")
set(XO_TEST_TOOLS \"wine;googletest;snmpd\")
")
file(COPY_FILE ${xo_settings}.new ${xo_settings} ONLY_IF_DIFFERENT)
file(REMOVE ${xo_settings}.new)

foreach(component IN ITEMS runtime debug)
  install(CODE "set(XO_FINISH_COMPONENT ${component})
include(\"${xo_settings}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/release/finish_install.cmake\")" COMPONENT ${component})
endforeach()
