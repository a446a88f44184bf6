# The Debian package: `cpack` in the build folder (./setup.sh package) writes
# orva-soft_<version>_amd64.deb. dpkg-shlibdeps names the libraries the programs link
# (Qt 6, SQLite, FFTW, ...); the plugins Qt loads at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orva-soft)
set(CPACK_PACKAGE_VENDOR Varne)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "engineering tool for ORVA servo drives")
# Lines of at most 79 characters: the control file indents each by one blank and Debian's
# checks want 80 at most.
set(CPACK_PACKAGE_DESCRIPTION
    "Varne ORVA-Soft connects a PC to one ORVA servo drive over a serial line
(Modbus ASCII or RTU): identify it, read, edit, compare, convert, save and
write its parameters, capture and analyse its signals, tune it and watch its
status. With orva-cli, the command-line twin, and orva-vdrive, a virtual drive
for work without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ORVA-Soft developers <orva-soft@varne.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SVG icon engine, the platform plugins (X11, Wayland) and Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk")

# The documents Debian wants in /usr/share/doc/orva-soft: the machine-readable copyright file
# and, this being a native package, changelog.gz (gzip -9n: no name, no time stamp).
set(_deb ${PROJECT_SOURCE_DIR}/resources/debian)
file(STRINGS ${_deb}/changelog _top LIMIT_COUNT 1)
if(NOT _top MATCHES "^orva-soft \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "resources/debian/changelog does not begin with version "
                        "${PROJECT_VERSION}: add an entry for it (first line: ${_top})")
endif()
set(_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${_deb}/changelog ${_changelog}
    DEPENDS ${_deb}/changelog
    VERBATIM)
add_custom_target(orva_changelog ALL DEPENDS ${_changelog})
install(FILES ${_deb}/copyright ${_changelog} DESTINATION share/doc/orva-soft)

include(CPack)
