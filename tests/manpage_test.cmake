# SPDX-License-Identifier: MIT
# Formats the man page and fails on any warning groff prints.  Without
# groff it says SKIP, which ctest reports as a skipped test.
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIP: groff is not installed (Debian: groff-base)")
  return()
endif()
execute_process(
  COMMAND "${GROFF}" -man -ww -z "${PAGE}"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff (status ${status}):\n${out}")
endif()
