# The Debian package kova-xscreensaver: the hack and its files (component "xscreensaver" of
# x11/) and kova-wayland with its manual (wayland/), the copyright and changelog Debian asks of
# every package, dependencies by dpkg-shlibdeps.
include(GNUInstallDirs)
set(KOVA_DEB_DOC ${CMAKE_INSTALL_DATADIR}/doc/kova-xscreensaver)
string(TIMESTAMP KOVA_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(KOVA_DEB_MAINTAINER "KOVA developers <kova@example.org>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/deb/changelog.gz
                   COMMAND sh -c "gzip -9n -c changelog > changelog.gz"
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/deb
                   DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog VERBATIM)
add_custom_target(kova_deb_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/deb/changelog.gz
        DESTINATION ${KOVA_DEB_DOC} COMPONENT xscreensaver)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kova-xscreensaver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KOVA_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "star-field screen saver for XScreenSaver")
set(CPACK_PACKAGE_DESCRIPTION "KOVA shows two hundred stars drifting towards you out of the
dark, each a soft blue glow with a spray of faint rays and a black core,
turning slowly about the line of sight.

This package holds the hack kova, its settings description and its manual
page. Typed in a shell, kova shows the stars in a window; kova
--add-to-xscreensaver adds it to the user's list of XScreenSaver, and kova
--remove-from-xscreensaver takes it out again before the package goes.

It holds kova-wayland too, which shows the stars on every output of a
Wayland desktop, above every window, until a key or the mouse moves.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The address the about box of the Windows saver opens.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped as dh_strip does, the compiler's notes too; the build keeps the unstripped hack.
set(CPACK_STRIP_FILES OFF)
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver/kova\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kova-wayland\"
                COMMAND_ERROR_IS_FATAL ANY)" COMPONENT xscreensaver)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Its removal says how each user takes KOVA out of their XScreenSaver list.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/prerm)
# Only the hack's component, without building everything else first.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};xscreensaver;/")
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
