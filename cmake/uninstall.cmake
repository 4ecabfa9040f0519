# Removes what `cmake --install` put in place, as listed in the build
# folder's install_manifest.txt; run through the uninstall target.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing was installed from this build folder")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    # The documentation folder is the program's own; other folders such as
    # bin/ are shared and stay.
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(dir_name "${dir}" NAME)
    file(GLOB left "${dir}/*")
    if(dir_name STREQUAL "zelbanik" AND NOT left)
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
