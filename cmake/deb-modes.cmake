# SPDX-License-Identifier: MIT
# Run by cpack between its install into the staging folder and the packing
# (CPACK_PRE_BUILD_SCRIPTS): every folder in the package is 0755, whatever
# the umask of whoever builds it, which masks the folders that install
# makes even when their permissions are set.
file(GLOB_RECURSE dirs LIST_DIRECTORIES true
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
