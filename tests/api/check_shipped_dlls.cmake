cmake_minimum_required(VERSION 3.25)
# Checks every DLL found in a folder (the build's bin/, all that ships): each
# imports Windows system DLLs alone and holds no winpthreads, whose static
# copy loses a TLS slot of the host on every load and free. A DLL added to
# bin/ without the win32-thread-model drivers fails here, whatever its name.
#   cmake -DFOLDER=<bin> -DOBJDUMP=<objdump> -P this-file
file(GLOB dlls LIST_DIRECTORIES false "${FOLDER}/*.dll" "${FOLDER}/*.DLL")
list(REMOVE_DUPLICATES dlls)
list(LENGTH dlls count)
if(count EQUAL 0)
  message(FATAL_ERROR "no DLL in ${FOLDER}")
endif()

# CRYPT32.dll: DeZaZURA.dll opens its DPAPI-protected SNMPv3 passphrases.
set(allowed KERNEL32.dll WS2_32.dll IPHLPAPI.DLL ADVAPI32.dll msvcrt.dll USER32.dll bcrypt.dll CRYPT32.dll)
string(TOUPPER "${allowed}" allowed)
set(faults "")
foreach(dll IN LISTS dlls)
  get_filename_component(name ${dll} NAME)
  execute_process(COMMAND ${OBJDUMP} -p ${dll} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND faults "${name}: ${OBJDUMP} failed")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" import "${line}")
    string(STRIP "${import}" import)
    string(TOUPPER "${import}" upper)
    if(NOT upper IN_LIST allowed)
      list(APPEND faults "${name}: imports ${import}, which is not a Windows system DLL")
    endif()
  endforeach()
  # winpthreads' own texts and symbol names; the win32 model has neither.
  file(STRINGS ${dll} pthread_texts REGEX "pthread" LIMIT_COUNT 1)
  if(pthread_texts)
    list(APPEND faults "${name}: holds winpthreads (built without the win32-thread-model drivers)")
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "shipped DLLs:\n  ${faults}")
endif()
message(STATUS "${count} DLLs in ${FOLDER}: system imports only, no winpthreads")
