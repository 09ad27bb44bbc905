cmake_minimum_required(VERSION 3.25)
# Writes the import libraries a host links against instead of loading
# XODVNT.dll at run time: XODVNT.dll.a (MinGW) and XODVNT.lib (MSVC), both
# from the .def, so they name exactly its exports and ordinals.
#   cmake -DDEF= -DDLL= -DARCH=i686|x86_64 -DNM= -DDLLTOOL= -DLLVM_DLLTOOL= -DOUT_DIR= -DWORK_DIR= -P this-file
# On i686 a host's compiler calls XoDvNet_New as _XoDvNet_New@4, while the DLL
# exports the plain name: the libraries carry the decorated symbols (read from
# the built DLL's symbol table) and import by the undecorated name (-k).
# An export marked PRIVATE (DllMain) stays out of both: a host DLL without a
# DllMain of its own would otherwise take ours as its entry point.
file(STRINGS ${DEF} lines)
set(exports "")
foreach(line IN LISTS lines)
  if(line MATCHES "[ \t]PRIVATE[ \t]*$")
    continue()
  endif()
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
    list(APPEND exports "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
  endif()
endforeach()
list(LENGTH exports count)
if(count EQUAL 0)
  message(FATAL_ERROR "no exports found in ${DEF}")
endif()

if(ARCH STREQUAL "i686")
  execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${DLL}")
  endif()
  set(machine i386)
else()
  set(machine i386:x86-64)
endif()

set(def_text "LIBRARY XODVNT.dll\nEXPORTS\n")
foreach(entry IN LISTS exports)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 ordinal)
  if(ARCH STREQUAL "i686")
    if(NOT symbols MATCHES "[ \t]T _${name}(@[0-9]+)\n")
      message(FATAL_ERROR "${DLL} has no __stdcall symbol for ${name}")
    endif()
    set(name "${name}${CMAKE_MATCH_1}")
  endif()
  string(APPEND def_text "    ${name} @${ordinal}\n")
endforeach()
set(import_def ${WORK_DIR}/XODVNT.import.def)
file(WRITE ${import_def}.new "${def_text}")
file(COPY_FILE ${import_def}.new ${import_def} ONLY_IF_DIFFERENT)
file(REMOVE ${import_def}.new)

set(kill_at "")
if(ARCH STREQUAL "i686")
  set(kill_at -k)
endif()
# dlltool names the archive's members and symbols after the -l path: a
# relative name keeps the build folder's path out of the shipped library.
execute_process(COMMAND ${DLLTOOL} ${kill_at} -d ${import_def} -D XODVNT.dll -l XODVNT.dll.a
  WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not write XODVNT.dll.a")
endif()
execute_process(COMMAND ${LLVM_DLLTOOL} -m ${machine} ${kill_at} -d ${import_def} -D XODVNT.dll
  -l ${OUT_DIR}/XODVNT.lib RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LLVM_DLLTOOL} could not write XODVNT.lib")
endif()
