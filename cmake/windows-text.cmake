# SPDX-License-Identifier: MIT
# Writes a text file for Windows readers, with CR LF line ends: IN as it
# stands, or, given GROFF, the man page IN formatted as plain ASCII (no
# bold, underline or other overstrikes).
#
# usage: cmake [-DGROFF=groff] -DIN=file -DOUT=file -P windows-text.cmake
if(DEFINED GROFF)
  execute_process(
    COMMAND "${GROFF}" -man -Tascii -P-cbou "${IN}"
    OUTPUT_VARIABLE text
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff (status ${status}) on ${IN}:\n${errors}")
  endif()
else()
  file(READ "${IN}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
