cmake_minimum_required(VERSION 3.25)
# Checks XODVNT.lib, the import library for MSVC hosts: one import of code for
# each of the 18 XoDvNet_ exports (DllMain is exported but never imported), under the symbols an MSVC compiler emits for the
# header's declarations (on i686 __stdcall: _Name@<argument bytes>), imported
# by the plain name the DLL exports ("undecorate" strips _ and @n).
#   cmake -DLIB=<XODVNT.lib> -DREADOBJ=<llvm-readobj> -DARCH=i686|x86_64 -P this-file
execute_process(COMMAND ${READOBJ} ${LIB} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} failed on ${LIB}")
endif()

# Each export with the bytes of its arguments on i686 (all 4-byte values).
set(expected
  XoDvNet_AddIpAddressUdpServer 8  XoDvNet_CloseDevice 4  XoDvNet_CloseUdpServer 4
  XoDvNet_Delete 4  XoDvNet_DeleteIpAddressUdpServer 8  XoDvNet_GetAddressByName 16
  XoDvNet_GetLocalAddress 12  XoDvNet_GetLocalAddressEx 16  XoDvNet_GetLocalHost 12
  XoDvNet_New 4  XoDvNet_OpenDevice 16  XoDvNet_OpenUdpServer 8  XoDvNet_ReadDevice 12
  XoDvNet_ReadUdpServer 20  XoDvNet_SnmpStringSend 16  XoDvNet_SnmpVerifyPassword 12
  XoDvNet_WriteDevice 12  XoDvNet_WriteUdpServer 20)

# One record per import: "Type: code", the name type, then its two symbols.
string(REGEX MATCHALL "Format: COFF-import-file\nType: [a-z]+\nName type: [a-z]+\nSymbol: [^\n]+\nSymbol: [^\n]+"
       records "${dump}")
set(found "")
foreach(record IN LISTS records)
  string(REGEX MATCH "Type: ([a-z]+)\nName type: ([a-z]+)\nSymbol: ([^\n]+)\nSymbol: ([^\n]+)" _ "${record}")
  list(APPEND found "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}")
endforeach()

list(LENGTH expected n)
math(EXPR last "${n} - 1")
set(missing "")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET expected ${i} name)
  list(GET expected ${j} bytes)
  if(ARCH STREQUAL "i686")
    set(want "code undecorate __imp__${name}@${bytes} _${name}@${bytes}")
  else()
    set(want "code name __imp_${name} ${name}")
  endif()
  if(NOT want IN_LIST found)
    list(APPEND missing "${want}")
  endif()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "XODVNT.lib lacks\n  ${missing}\nit holds\n  ${found}")
endif()
list(LENGTH found imports)
message(STATUS "XODVNT.lib: all 18 XoDvNet_ exports among ${imports} imports")
