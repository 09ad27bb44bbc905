# The module-definition file of XODVNT.dll, made at configure time from the
# one list of the exports, XODVNT_EXPORT_LIST in include/xodvnt.h: each line
# X(ordinal, result, name, (parameters)) there becomes "XoDvNet_<name> @ordinal"
# here, in the order of the ordinals. The template gives the rest (the library
# name and DllMain). A list whose ordinals or names repeat, or whose ordinals
# leave a gap, stops the configure.
#   xo_write_module_definition(HEADER <xodvnt.h> TEMPLATE <XODVNT.def.in> OUTPUT <XODVNT.def>)
function(xo_write_module_definition)
  cmake_parse_arguments(ARG "" "HEADER;TEMPLATE;OUTPUT" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_HEADER} ${ARG_TEMPLATE})

  # The list's definition: its #define and every line that continues it.
  # Entries may run over several lines; the ordinal and the name are on the
  # first. (Read whole: a list of lines cannot hold one that ends in "\".)
  file(READ ${ARG_HEADER} text)
  string(REGEX MATCH "\n#define XODVNT_EXPORT_LIST\\(X\\)([^\n]*\\\\\n)*[^\n]*"
         definition "${text}")
  string(REGEX MATCHALL "\n[ \t]*X\\([0-9]+,[ \t]*[^,\n]+,[ \t]*[A-Za-z_][A-Za-z0-9_]*,"
         rows "${definition}")
  set(entries "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "X\\(([0-9]+),[ \t]*[^,\n]+,[ \t]*([A-Za-z_][A-Za-z0-9_]*)," _ "${row}")
    list(APPEND entries "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
  endforeach()
  list(LENGTH entries count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${ARG_HEADER}: no entries in XODVNT_EXPORT_LIST")
  endif()

  set(names "")
  foreach(entry IN LISTS entries)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 ordinal)
    list(GET parts 1 name)
    if(name IN_LIST names)
      message(FATAL_ERROR "${ARG_HEADER}: XODVNT_EXPORT_LIST lists ${name} twice")
    endif()
    if(DEFINED slot_${ordinal})
      message(FATAL_ERROR
        "${ARG_HEADER}: ordinal ${ordinal} is given to ${slot_${ordinal}} and ${name}")
    endif()
    list(APPEND names ${name})
    set(slot_${ordinal} ${name})
  endforeach()

  set(XO_LISTED_EXPORTS "")
  foreach(ordinal RANGE 1 ${count})
    if(NOT DEFINED slot_${ordinal})
      message(FATAL_ERROR "${ARG_HEADER}: XODVNT_EXPORT_LIST gives no export ordinal ${ordinal}")
    endif()
    set(symbol XoDvNet_${slot_${ordinal}})
    string(LENGTH "${symbol}" length)
    math(EXPR pad "34 - ${length}")
    if(pad LESS 1)
      set(pad 1)
    endif()
    string(REPEAT " " ${pad} spaces)
    string(APPEND XO_LISTED_EXPORTS "    ${symbol}${spaces}@${ordinal}\n")
  endforeach()
  configure_file(${ARG_TEMPLATE} ${ARG_OUTPUT} @ONLY)
endfunction()
