# Same commit, same bytes: what a shipped binary would otherwise take from
# the build machine (the time, the checkout and build folders) comes from
# the commit instead.
#
# XO_SOURCE_DATE_EPOCH is the time every shipped binary and archive carries:
# SOURCE_DATE_EPOCH when the environment gives one, else the last commit's
# time. ld writes it as the COFF and export directory time stamps, objcopy
# keeps it when stripping, CPack gives it to every archive entry (see
# scripts/make-archives.sh, which reads it from the cache).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(xo_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE xo_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE xo_rc)
  if(NOT xo_rc EQUAL 0)
    message(FATAL_ERROR "no SOURCE_DATE_EPOCH and no git history to take it from: "
      "give the release's time as SOURCE_DATE_EPOCH (seconds since 1970)")
  endif()
  # A new commit or checkout configures again, so the time follows it.
  execute_process(COMMAND git rev-parse --path-format=absolute --git-path logs/HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE xo_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS "${xo_head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xo_head_log})
  endif()
endif()
if(NOT xo_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not \"${xo_epoch}\"")
endif()
set(XO_SOURCE_DATE_EPOCH ${xo_epoch} CACHE INTERNAL "The time the release carries")

# The tools that stamp a file with the time, run with the release's time:
#   add_custom_command(COMMAND ${XO_WITH_RELEASE_TIME} objcopy ...)
set(XO_WITH_RELEASE_TIME ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${XO_SOURCE_DATE_EPOCH})

# Debug information names the sources and objects under fixed folders
# instead of this checkout's; the build folder's map comes last because GCC
# tries the last one first, and the build folder may lie inside the
# checkout. A debugger finds the sources again with
# `set substitute-path /xodvnt <checkout>`. Only the debug information: test
# messages keep __FILE__ as it is.
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=/xodvnt
                    -fdebug-prefix-map=${CMAKE_BINARY_DIR}=/xodvnt/build)

# Links `target` with the release's time (see XO_WITH_RELEASE_TIME),
# keeping whatever linker launcher it has.
function(xo_link_with_release_time target)
  foreach(lang C CXX)
    get_target_property(launcher ${target} ${lang}_LINKER_LAUNCHER)
    if(launcher)
      set(launcher "${XO_WITH_RELEASE_TIME};${launcher}")
    else()
      set(launcher "${XO_WITH_RELEASE_TIME}")
    endif()
    set_target_properties(${target} PROPERTIES ${lang}_LINKER_LAUNCHER "${launcher}")
  endforeach()
endfunction()
