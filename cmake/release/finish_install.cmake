# Run by the install after every install rule of the component
# XO_FINISH_COMPONENT, with the settings cmake/XoSignAndDescribe.cmake wrote:
# signs the component's programs and DLLs when a key is given, then installs
# its bill of materials, listing exactly the files installed before it.
set(xo_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(XO_FINISH_COMPONENT STREQUAL "debug")
  set(xo_sbom_name ${XO_PACKAGE_NAME}-debug)
  set(xo_sbom_file xodvnt-debug.spdx.json)
  # A whole install (no component asked for) has one document, the
  # runtime's, over every file.
  if(NOT CMAKE_INSTALL_COMPONENT)
    return()
  endif()
else()
  set(xo_sbom_name ${XO_PACKAGE_NAME})
  set(xo_sbom_file xodvnt.spdx.json)
endif()

set(xo_files "")
set(xo_binaries "")
foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(RELATIVE_PATH rel "${xo_root}" "${path}")
  if(rel MATCHES "^\\.\\./")
    message(FATAL_ERROR "${path} was installed outside ${xo_root}")
  endif()
  list(APPEND xo_files "${rel}")
  if(rel MATCHES "^bin/[^/]+\\.([dD][lL][lL]|[eE][xX][eE])$")
    list(APPEND xo_binaries "${path}")
  endif()
endforeach()
list(REMOVE_DUPLICATES xo_files)

if(xo_binaries AND XO_FINISH_COMPONENT STREQUAL "runtime")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${XO_EPOCH}
      bash ${XO_SIGN_SCRIPT} binaries ${xo_binaries} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "signing the release failed (scripts/sign-release.sh exit code ${rc})")
  endif()
endif()

set(xo_tools ${XO_BUILD_TOOLS})
if(XO_FINISH_COMPONENT STREQUAL "runtime" AND (DEFINED ENV{XO_SIGN_CERT} OR DEFINED ENV{XO_SIGN_PKCS12}))
  find_program(xo_osslsigncode osslsigncode)
  list(APPEND xo_tools ${xo_osslsigncode})
endif()
set(xo_arguments --out "${XO_SBOM_WORK}/${XO_FINISH_COMPONENT}/${xo_sbom_file}" --root "${xo_root}"
  --name ${xo_sbom_name} --version ${XO_VERSION} --arch ${XO_ARCH} --epoch ${XO_EPOCH}
  --debug-dir "${XO_DEBUG_DIR}" --objdump "${XO_OBJDUMP}" --nm "${XO_NM}")
foreach(entry IN LISTS XO_MODELS)
  list(APPEND xo_arguments --binary "${entry}")
endforeach()
foreach(entry IN LISTS XO_COMPILERS)
  list(APPEND xo_arguments --compiler "${entry}")
endforeach()
foreach(tool IN LISTS xo_tools)
  list(APPEND xo_arguments --build-tool "${tool}")
endforeach()
foreach(tool IN LISTS XO_TEST_TOOLS)
  list(APPEND xo_arguments --test-tool "${tool}")
endforeach()
file(MAKE_DIRECTORY "${XO_SBOM_WORK}/${XO_FINISH_COMPONENT}")
execute_process(COMMAND ${XO_PYTHON} ${XO_SBOM_SCRIPT} ${xo_arguments} ${xo_files} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing the bill of materials failed (scripts/write-sbom.py exit code ${rc})")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/xodvnt" TYPE FILE
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES "${XO_SBOM_WORK}/${XO_FINISH_COMPONENT}/${xo_sbom_file}")
