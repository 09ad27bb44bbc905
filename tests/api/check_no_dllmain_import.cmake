cmake_minimum_required(VERSION 3.25)
# Checks that neither import library offers DllMain: a host DLL without an
# entry point of its own would otherwise get XODVNT's as its DllMain.
#   cmake -DDLLA=<XODVNT.dll.a> -DLIB=<XODVNT.lib> -DNM=<nm> -DREADOBJ=<llvm-readobj> -P this-file
foreach(tool_and_file "${NM}|${DLLA}" "${READOBJ}|${LIB}")
  string(REPLACE "|" ";" parts "${tool_and_file}")
  list(GET parts 0 tool)
  list(GET parts 1 file)
  execute_process(COMMAND ${tool} ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tool} failed on ${file}")
  endif()
  # The library must be read at all: it names XoDvNet_New.
  if(NOT dump MATCHES "XoDvNet_New")
    message(FATAL_ERROR "${file}: ${tool} shows no XoDvNet_New")
  endif()
  if(dump MATCHES "DllMain")
    string(REGEX MATCHALL "[^\n]*DllMain[^\n]*" lines "${dump}")
    string(REPLACE ";" "\n  " lines "${lines}")
    message(FATAL_ERROR "${file} holds DllMain:\n  ${lines}")
  endif()
endforeach()
message(STATUS "neither import library holds DllMain")
