# The Debian package: `cpack -G DEB` in the build folder makes
# cirrolink_1.03_<arch>.deb. Libraries come from dpkg-shlibdeps; what the
# program loads at run time by name is listed here.
set(CPACK_PACKAGE_NAME "cirrolink")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Cirrolink")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Weather of the Nancy, Frescaty and Ochey airfields, in French")
set(CPACK_PACKAGE_DESCRIPTION
    "Cirrolink fetches the latest METAR report and TAF forecast of three airfields\n"
    "in eastern France every hour, decodes them in French, shows a station board\n"
    "with ages, colour states, flight categories, trends, alerts and 48 hours of\n"
    "history, and writes a small HTML bulletin for other tools.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "L'équipe Cirrolink <equipe@cirrolink.fr>")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://cirrolink.fr/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name at run time: the platform plugins, the TLS backend and the
# system's authorities, the SQLite driver, the window's font, Qt's French and
# the list of the world's reporting stations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libssl3, ca-certificates, libqt6sql6-sqlite, fonts-liberation, qt6-translations-l10n, weather-util-data")
set(CPACK_STRIP_FILES ON)
include(CPack)
