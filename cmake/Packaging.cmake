# The Debian package, made by CPack (scripts/package): prefix-numbers_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME prefix-numbers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Prefix Numbers developers <prefixnumbers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "number the files of a folder by name, date or date taken")
# Debian shows the description as it stands: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Prefix Numbers puts each file's place in an order at the front of its name,\n"
  "so that a folder of photos or documents lists in that order everywhere:\n"
  "01_beach.jpg, 02_sunset.jpg, and so on. The order is by name, by date\n"
  "modified, by the date the picture was taken (read from the EXIF data inside\n"
  "JPEG files), or by the capture time of a whole camera card (pictures, RAW\n"
  "files and videos, a RAW file and its JPEG under one number), ascending or\n"
  "descending. It strips such numbers off again too, never replaces an existing\n"
  "file, and can undo a folder's last numbering.\n"
  "\n"
  "This package holds the desktop program PrefixNumbers and the command-line tool\n"
  "prefixnum.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its window-system plugins at run time, where dpkg-shlibdeps cannot see them; without
# them the desktop program cannot open a window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The Explorer box and the e-mail action hand their work to xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFolders.cmake)
include(CPack)
