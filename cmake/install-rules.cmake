# SPDX-License-Identifier: MIT
# What an install, and so each package, holds.
#
# Unix: bin/tesspal, the man page compressed as Debian wants it, and the
# copyright and changelog under share/doc/tesspal.  Windows: tesspal.exe,
# LICENSE.txt and the manual as plain text (tesspal.txt), side by side
# and with CR LF line ends, for a folder unpacked from a .zip.

# Folders that install makes are 0755 at most.  The umask still masks
# them: cmake/deb-modes.cmake sets the .deb's, scripts/archive.py those
# of the .tar.gz and the .zip, and scripts/install and scripts/package
# run under umask 022.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(page "${PROJECT_SOURCE_DIR}/doc/tesspal.1")

if(WIN32)
  find_program(GROFF groff REQUIRED)
  set(text_script "${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake")
  add_custom_command(
    OUTPUT tesspal.txt
    COMMAND "${CMAKE_COMMAND}" "-DGROFF=${GROFF}" "-DIN=${page}"
            -DOUT=tesspal.txt -P "${text_script}"
    DEPENDS "${page}" "${text_script}"
    VERBATIM)
  add_custom_command(
    OUTPUT LICENSE.txt
    COMMAND "${CMAKE_COMMAND}" "-DIN=${PROJECT_SOURCE_DIR}/LICENSE"
            -DOUT=LICENSE.txt -P "${text_script}"
    DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE" "${text_script}"
    VERBATIM)
  add_custom_target(docs ALL DEPENDS tesspal.txt LICENSE.txt)

  install(TARGETS tesspal RUNTIME DESTINATION . COMPONENT tesspal_Runtime)
  install(
    FILES "${PROJECT_BINARY_DIR}/tesspal.txt" "${PROJECT_BINARY_DIR}/LICENSE.txt"
    DESTINATION .
    COMPONENT tesspal_Runtime)
else()
  # gzip -9n: the best compression, and neither name nor time stamp in
  # the header, so that the same page gives the same bytes
  find_program(GZIP gzip REQUIRED)
  set(gzipped "")
  foreach(doc IN ITEMS "${page}" "${PROJECT_SOURCE_DIR}/packaging/changelog")
    get_filename_component(name "${doc}" NAME)
    add_custom_command(
      OUTPUT "${name}.gz"
      COMMAND "${CMAKE_COMMAND}" -E copy "${doc}" "${name}"
      COMMAND "${GZIP}" -9nf "${name}"
      DEPENDS "${doc}"
      VERBATIM)
    list(APPEND gzipped "${PROJECT_BINARY_DIR}/${name}.gz")
  endforeach()
  add_custom_target(docs ALL DEPENDS ${gzipped})

  install(TARGETS tesspal RUNTIME COMPONENT tesspal_Runtime)
  install(
    FILES "${PROJECT_BINARY_DIR}/tesspal.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
    COMPONENT tesspal_Runtime)
  install(
    FILES "${PROJECT_BINARY_DIR}/changelog.gz"
          "${PROJECT_SOURCE_DIR}/packaging/copyright"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}"
    COMPONENT tesspal_Runtime)
endif()
