# SPDX-License-Identifier: MIT
# Who makes the Debian package, as "Name <address>": the Maintainer field and the changelog
# entry's trailer. The packager's MORVANE_PACKAGE_MAINTAINER when set; otherwise Debian's
# convention for a packager, DEBFULLNAME and DEBEMAIL in the environment, read when the package
# is made (cpack) or installed. Included by the install script of the changelog and by CPack's
# project configuration.

# morvane_debian_maintainer(OUT CONFIGURED): OUT is the maintainer, or empty when neither is
# set; a value that is not "Name <address>" is an error.
function(morvane_debian_maintainer out configured)
  set(maintainer "${configured}")
  if(maintainer STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
  if(NOT maintainer STREQUAL "" AND NOT maintainer MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "the Debian package's maintainer \"${maintainer}\" is not \"Name <address>\" "
                        "(MORVANE_PACKAGE_MAINTAINER, or DEBFULLNAME and DEBEMAIL)")
  endif()
  set(${out} "${maintainer}" PARENT_SCOPE)
endfunction()

set(MORVANE_DEBIAN_MAINTAINER_MISSING
    "the Debian package needs its maintainer, who makes it: configure with -DMORVANE_PACKAGE_MAINTAINER=\"Name <address>\", or set DEBFULLNAME and DEBEMAIL in the environment (Debian's convention for a packager)")
