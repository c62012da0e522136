# What the installation and the Debian package hold besides the programs:
#   bin/chart, bin/datafix, bin/boxfolio
#   share/man/man1/<program>.1.gz                  the manual pages, compressed (gzip -9n)
#   share/doc/boxfolio/README.md                   the README of the installed programs
#                                                  (packaging/README.installed.md)
#   share/doc/boxfolio/README.data.md              where the real data come from
#   share/doc/boxfolio/copyright                   the licences (made from LICENSE)
#   share/doc/boxfolio/changelog.gz                packaging/deb/changelog, compressed
#   share/doc/boxfolio/examples/{ascii,random}/    the demo data, made by demogen
#   share/doc/boxfolio/examples/*.csv              the two CSV downloads of data/
#   share/bash-completion/completions/boxfolio     boxfolio's bash completion
# The package itself: bash tools/package.sh (boxfolio_<version>_<arch>.deb).
include(GNUInstallDirs)
find_program(PF_GZIP gzip REQUIRED)
set(PF_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)

# Compressed copies without a name or a time stamp, so the same input gives the same bytes.
function(pf_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PF_PACKAGE_DIR}/man
    COMMAND sh -c "'${PF_GZIP}' -9nc '${input}' > '${output}'"
    DEPENDS ${input} VERBATIM)
endfunction()

set(PF_MAN_PAGES chart datafix boxfolio)
set(PF_PACKAGE_OUTPUTS)
foreach(page ${PF_MAN_PAGES})
  pf_gzip(${CMAKE_SOURCE_DIR}/docs/${page}.1 ${PF_PACKAGE_DIR}/man/${page}.1.gz)
  list(APPEND PF_PACKAGE_OUTPUTS ${PF_PACKAGE_DIR}/man/${page}.1.gz)
  install(FILES ${PF_PACKAGE_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
pf_gzip(${CMAKE_SOURCE_DIR}/packaging/deb/changelog ${PF_PACKAGE_DIR}/changelog.gz)
list(APPEND PF_PACKAGE_OUTPUTS ${PF_PACKAGE_DIR}/changelog.gz)

# The demo data, as tools/demo.sh writes them.
set(PF_EXAMPLES_STAMP ${PF_PACKAGE_DIR}/examples.stamp)
add_custom_command(OUTPUT ${PF_EXAMPLES_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PF_PACKAGE_DIR}/examples
  COMMAND demogen ${CMAKE_SOURCE_DIR}/data/djia_close_1983-1999.csv ${PF_PACKAGE_DIR}/examples > /dev/null
  COMMAND ${CMAKE_COMMAND} -E touch ${PF_EXAMPLES_STAMP}
  DEPENDS demogen ${CMAKE_SOURCE_DIR}/data/djia_close_1983-1999.csv VERBATIM)
list(APPEND PF_PACKAGE_OUTPUTS ${PF_EXAMPLES_STAMP})
add_custom_target(pf_package_files ALL DEPENDS ${PF_PACKAGE_OUTPUTS})

# The copyright file in the machine-readable Debian form: the licence text of LICENSE from
# its "Permission" line on, each line indented by one blank and empty lines written " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE PF_LICENSE)
string(FIND "${PF_LICENSE}" "Permission" PF_LICENSE_START)
string(SUBSTRING "${PF_LICENSE}" ${PF_LICENSE_START} -1 PF_LICENSE)
string(STRIP "${PF_LICENSE}" PF_LICENSE)
string(REPLACE "\n\n" "\n.\n" PF_LICENSE "${PF_LICENSE}")
string(REPLACE "\n" "\n " PF_LICENSE_BODY " ${PF_LICENSE}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/deb/copyright.in ${PF_PACKAGE_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

install(FILES packaging/README.installed.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
install(FILES ${PF_PACKAGE_DIR}/copyright ${PF_PACKAGE_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.data.md)
install(DIRECTORY ${PF_PACKAGE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES data/djia_close_1983-1999.csv data/msft_hlc_2000-2001.csv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES packaging/boxfolio.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME boxfolio)

set(CPACK_PACKAGE_NAME "boxfolio")
set(CPACK_PACKAGE_VENDOR "boxfolio")
set(CPACK_PACKAGE_CONTACT "boxfolio maintainers <maintainers@boxfolio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point-and-figure charts of daily stock prices in the terminal")
# Lines of at most 79 characters (lintian's limit is 80).
set(CPACK_PACKAGE_DESCRIPTION "chart draws point-and-figure charts of a ticker's daily prices in the
terminal (kitty graphics, sixel, braille or half blocks), with scrolling and
trend lines; datafix converts price files between the text and the binary
layout; boxfolio does the same work in batch, from CSV prices to pictures,
columns and text charts. A faithful rendering of a 1980s PC program.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(PF_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PF_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libcairo2, zlib1g")
endif()
# boxfolio plot's labels are in DejaVu Sans Mono (another monospaced font where it is not).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
