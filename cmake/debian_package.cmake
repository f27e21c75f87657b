# A Debian package of the desktop program: "cpack -G DEB" in the build folder
# makes vask_VERSION_ARCH.deb with the program, its sound plugin, the files
# it reads (share/vask), and the desktop entry with its icon. The libraries
# it needs are found by dpkg-shlibdeps (Debian's dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vask for Linux developers")
set(CPACK_PACKAGE_CONTACT "The Vask for Linux developers <vask@vask.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "publishes a changing Internet address on a web page, finds friends by theirs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Vask writes a small status page that says whether you are online, since when "
  "and at which address, and uploads it to your web space by FTP. It looks friends "
  "up by fetching their pages, chats with them over TCP, keeps a dial-up line "
  "alive with time-server queries and can set the clock.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vask.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, not linked: the desktop's URL opener for the home page,
# and metric twins of the fonts the window is laid out for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation2")
include(CPack)
