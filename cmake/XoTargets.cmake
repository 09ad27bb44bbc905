# Helpers shared by every part of the build.

# A DLL whose __stdcall entry points are exported by their plain names, as the
# contracts in include/ give them. OUTPUT_NAME is the contract's file name.
function(xo_add_companion_dll target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
      LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
      ARCHIVE_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# A folder laid out as a host deploys the library: XODVNT.dll and, under
# their contract file names, the outside libraries given as TARGET=FILE pairs.
# Tests load <build>/hosts/<name>/XODVNT.dll so that process attach and
# detach run with exactly these neighbours.
function(xo_add_host_folder name)
  set(dir ${CMAKE_BINARY_DIR}/hosts/${name})
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
               COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:XODVNT> ${dir}/XODVNT.dll)
  set(deps XODVNT)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 tgt)
    list(GET parts 1 file)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${tgt}> ${dir}/${file})
    list(APPEND deps ${tgt})
  endforeach()
  add_custom_target(host_${name} ALL ${commands} DEPENDS ${deps} VERBATIM)
endfunction()
