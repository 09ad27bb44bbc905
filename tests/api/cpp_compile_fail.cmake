# One compile-fail case of tests/api/cpp_compile_fail.cpp:
#   cmake -DCOMPILER=... -DINCLUDES="a;b" -DSOURCE=... -DCASE=<name or empty>
#         -DSTD=c++17 -DEXPECT=<regex> [-DONE_ERROR=ON] -P cpp_compile_fail.cmake
# With no CASE the fixture must compile (so a refusal below is the case's
# own); with one the compiler must refuse it, saying EXPECT, and with
# ONE_ERROR say no other error.
set(flags -std=${STD} -fsyntax-only -Wall -Wextra -Wpedantic -Werror)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
if(CASE)
  list(APPEND flags -DXO_CASE_${CASE})
endif()
set(ENV{LC_ALL} C)  # plain quotes in the diagnostics
execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT CASE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the control case does not compile:\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "${CASE} compiled; it must not")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "${CASE} was refused, but not with \"${EXPECT}\":\n${output}")
endif()
if(ONE_ERROR)
  string(REGEX MATCHALL "error:" errors "${output}")
  list(LENGTH errors count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${CASE}: ${count} errors where one was expected:\n${output}")
  endif()
endif()
message(STATUS "${CASE} refused: ${EXPECT}")
