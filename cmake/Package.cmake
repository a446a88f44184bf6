# The Debian package: `cpack` in the build folder (./setup.sh package) writes
# orva-soft_<version>_amd64.deb. dpkg-shlibdeps names the libraries the programs link
# (Qt 6, SQLite, FFTW, ...); the plugins Qt loads at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orva-soft)
set(CPACK_PACKAGE_VENDOR Varne)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "engineering tool for ORVA servo drives")
set(CPACK_PACKAGE_DESCRIPTION
    "Varne ORVA-Soft connects a PC to one ORVA servo drive over a serial line (Modbus ASCII or
RTU): identify it, read, edit, compare, convert, save and write its parameters, capture and
analyse its signals, tune it and watch its status. With orva-cli, the command-line twin, and
orva-vdrive, a virtual drive for work without hardware.")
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
include(CPack)
