cmake_minimum_required(VERSION 3.25)
# Checks the built XODVNT.dll: the 19 exports by name with their ordinals,
# and imports from Windows system DLLs only (the run-time libraries are
# linked in). Run as: cmake -DDLL=<path> -DOBJDUMP=<objdump> -P this-file
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(expected
  1 XoDvNet_AddIpAddressUdpServer  2 XoDvNet_CloseDevice  3 XoDvNet_CloseUdpServer
  4 XoDvNet_Delete  5 XoDvNet_DeleteIpAddressUdpServer  6 XoDvNet_GetAddressByName
  7 XoDvNet_GetLocalAddress  8 XoDvNet_GetLocalAddressEx  9 XoDvNet_GetLocalHost
  10 XoDvNet_New  11 XoDvNet_OpenDevice  12 XoDvNet_OpenUdpServer  13 XoDvNet_ReadDevice
  14 XoDvNet_ReadUdpServer  15 XoDvNet_SnmpStringSend  16 XoDvNet_SnmpVerifyPassword
  17 XoDvNet_WriteDevice  18 XoDvNet_WriteUdpServer  19 DllMain)

string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" _ "${dump}")
set(table "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${table}")
set(found "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${row}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  list(APPEND found "${ordinal}=${CMAKE_MATCH_2}")
endforeach()
set(wanted "")
list(LENGTH expected n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET expected ${i} ordinal)
  list(GET expected ${j} name)
  list(APPEND wanted "${ordinal}=${name}")
endforeach()
list(SORT found)
list(SORT wanted)
if(NOT found STREQUAL wanted)
  message(FATAL_ERROR "exports differ\n  found:  ${found}\n  wanted: ${wanted}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed KERNEL32.dll WS2_32.dll IPHLPAPI.DLL ADVAPI32.dll msvcrt.dll USER32.dll)
string(TOUPPER "${allowed}" allowed)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOUPPER "${name}" upper)
  if(NOT upper IN_LIST allowed)
    message(FATAL_ERROR "XODVNT.dll imports ${name}, which is not a Windows system DLL")
  endif()
endforeach()
message(STATUS "exports: ${found}; imports: ${imports}")
