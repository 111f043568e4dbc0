# SPDX-License-Identifier: MIT
# Installs the Debian changelog (host/debian/changelog) to the documentation folder, compressed
# as Debian wants it (gzip -9n), with its entry's trailer naming the maintainer
# (cmake/DebianMaintainer.cmake) in place of "@DEBFULLNAME@ <@DEBEMAIL@>". Run at install time
# (cmake --install, and cpack's staging), with MORVANE_SOURCE_DIR, MORVANE_BINARY_DIR,
# MORVANE_DOCDIR, MORVANE_MAINTAINER and GZIP_PROGRAM set by the install rule before it.
include("${MORVANE_SOURCE_DIR}/cmake/DebianMaintainer.cmake")
morvane_debian_maintainer(maintainer "${MORVANE_MAINTAINER}")
if(maintainer STREQUAL "")
  message(STATUS "Not installed: ${MORVANE_DOCDIR}/changelog.gz (${MORVANE_DEBIAN_MAINTAINER_MISSING})")
  return()
endif()
file(READ "${MORVANE_SOURCE_DIR}/host/debian/changelog" changelog)
string(REPLACE "@DEBFULLNAME@ <@DEBEMAIL@>" "${maintainer}" changelog "${changelog}")
set(staged "${MORVANE_BINARY_DIR}/debian/changelog")
file(WRITE "${staged}" "${changelog}")
execute_process(COMMAND "${GZIP_PROGRAM}" -9nf "${staged}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${staged}")
endif()
file(INSTALL "${staged}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${MORVANE_DOCDIR}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
