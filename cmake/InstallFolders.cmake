# Run by cmake --install before anything is copied: makes each folder the install needs and does
# not find, mode 0755. file(INSTALL) would make them itself, but with what the umask leaves of
# that mode (0700 under umask 077), and a package holding such folders locks out everyone but
# root. Folders that exist already are left as they are.
# PN_INSTALL_FOLDERS: the folders, relative to the install prefix.
foreach(folder IN LISTS PN_INSTALL_FOLDERS)
  get_filename_component(full "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}" ABSOLUTE)
  string(REPLACE "/" ";" levels "${full}")
  set(path "")
  foreach(level IN LISTS levels)
    if(level STREQUAL "")
      continue()
    endif()
    string(APPEND path "/${level}")
    if(NOT IS_DIRECTORY "${path}")
      file(MAKE_DIRECTORY "${path}")
      file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endforeach()
