# The Debian package, made by CPack from what `cmake --install` writes
# (scripts/package). Its dependencies are what dpkg-shlibdeps finds the
# program and its plug-ins linked against, plus the fonts the text falls back to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion for a GSM phone that speaks AT commands")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantor talks to a GSM phone over a USB or Bluetooth serial line or a TCP\n"
    "link: it shows signal, battery and operator, and rings in incoming calls\n"
    "with the caller's name from a vCard address book, to be answered or\n"
    "rejected from the computer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# A package always installs under /usr, whatever prefix the tree was configured for.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(VANTOR_MAINTAINER "The Vantor developers <devel@vantor.org>" CACHE STRING "The package's maintainer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANTOR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTOR_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vantor)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Faces for the scripts DejaVu Sans lacks: Chinese, Devanagari, Thai, symbols.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session, fonts-wqy-microhei, fonts-lohit-deva, fonts-tlwg-loma-ttf, fonts-symbola")
include(CPack)
