# Separate debug information for a shipped binary. The build tree keeps its
# binaries whole (tests and debuggers use them); the release gets a stripped
# copy that names its debug file through .gnu_debuglink, so a debugger finds
# the debug file when it lies beside the binary. objcopy stamps both with the
# release's time (cmake/XoReproducible.cmake), not the current one.
set(XO_RELEASE_BIN ${CMAKE_BINARY_DIR}/release/bin)
set(XO_RELEASE_DEBUG ${CMAKE_BINARY_DIR}/release/debug)

# Writes release/bin/<file> (stripped, with the debug link) and
# release/debug/<file>.debug from `target`; names them in `stripped_out` and
# `debug_out`.
function(xo_split_debug target file stripped_out debug_out)
  set(stripped ${XO_RELEASE_BIN}/${file})
  set(debug ${XO_RELEASE_DEBUG}/${file}.debug)
  add_custom_command(OUTPUT ${stripped} ${debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${XO_RELEASE_BIN} ${XO_RELEASE_DEBUG}
    COMMAND ${XO_WITH_RELEASE_TIME} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    COMMAND ${XO_WITH_RELEASE_TIME} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug} $<TARGET_FILE:${target}> ${stripped}
    DEPENDS ${target}
    COMMENT "Stripped ${file} and its debug information" VERBATIM)
  set(${stripped_out} ${stripped} PARENT_SCOPE)
  set(${debug_out} ${debug} PARENT_SCOPE)
endfunction()
