# SPDX-License-Identifier: MIT
# Reads the line of TESSPAL_TARGET in packaging/targets, the list of the
# Linux machines with static packages, into TESSPAL_TRIPLE, TESSPAL_QEMU,
# TESSPAL_CPU and TESSPAL_LINK (static-pie or static).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../packaging/targets" lines REGEX "^[^#]")
set(TESSPAL_TRIPLE "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+)" fields
               "${line}")
  if(CMAKE_MATCH_1 STREQUAL TESSPAL_TARGET)
    set(TESSPAL_TRIPLE "${CMAKE_MATCH_2}")
    set(TESSPAL_QEMU "${CMAKE_MATCH_4}")
    set(TESSPAL_CPU "${CMAKE_MATCH_5}")
    set(TESSPAL_LINK "${CMAKE_MATCH_6}")
  endif()
endforeach()
if(TESSPAL_TRIPLE STREQUAL "")
  message(FATAL_ERROR "TESSPAL_TARGET ${TESSPAL_TARGET} is not in packaging/targets")
endif()
