# Install rules and the Debian packages (CPack):
#   tarn-server   the gateway, tarn-qbsim, the stand-in's schema, man pages, the
#                 example settings, the systemd unit and the logrotate file;
#   tarn-desktop  the desktop program with its menu entry and icons, packaged
#                 only when the tarn-desktop target exists (a server needs no Qt).
# Build them with:  cmake --build DIR --target package   (or cpack in DIR).
# The installed tree has share/tarn beside bin, which tells an installed
# program from one in a build folder (src/util/AppHome.h).

include(GNUInstallDirs)

set(TARN_PACKAGE_VERSION "${PROJECT_VERSION}" CACHE STRING "Version of the Debian packages")
# The packages' maintainer: -DTARN_PACKAGE_MAINTAINER="Name <address>", else
# whoever builds them, as Debian's tools find them: $DEBFULLNAME and
# $DEBEMAIL, else $EMAIL, else the name and address git commits with in this
# tree, else the author of the tree's last commit, else the user at this host.
function(tarn_git_identity key out)
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} config ${key} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT value)
    set(format "%ae")
    if(key STREQUAL "user.name")
      set(format "%an")
    endif()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=${format} OUTPUT_VARIABLE value
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
if("$ENV{DEBEMAIL}" MATCHES "<")
  set(tarn_builder "$ENV{DEBEMAIL}")
else()
  set(tarn_builder_address "$ENV{DEBEMAIL}")
  if(NOT tarn_builder_address)
    set(tarn_builder_address "$ENV{EMAIL}")
  endif()
  if(NOT tarn_builder_address)
    tarn_git_identity(user.email tarn_builder_address)
  endif()
  if(NOT tarn_builder_address)
    cmake_host_system_information(RESULT tarn_builder_host QUERY FQDN)
    set(tarn_builder_address "$ENV{USER}@${tarn_builder_host}")
  endif()
  set(tarn_builder_name "$ENV{DEBFULLNAME}")
  if(NOT tarn_builder_name)
    tarn_git_identity(user.name tarn_builder_name)
  endif()
  if(NOT tarn_builder_name)
    set(tarn_builder_name "Tarn Server builder")
  endif()
  set(tarn_builder "${tarn_builder_name} <${tarn_builder_address}>")
endif()
set(TARN_PACKAGE_MAINTAINER "${tarn_builder}" CACHE STRING "Maintainer of the Debian packages: Name <address>")
set(TARN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(TARN_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(TARN_DOC_SERVER ${CMAKE_INSTALL_DATADIR}/doc/tarn-server)
set(TARN_DOC_DESKTOP ${CMAKE_INSTALL_DATADIR}/doc/tarn-desktop)

# Stripped as Debian's dh_strip strips programs (symbols, debug
# information, the .comment and .note sections) by install/strip and CPack.
find_program(TARN_STRIP_PROGRAM NAMES strip REQUIRED)
configure_file(${TARN_PACKAGING_DIR}/debian/strip.in ${TARN_PACKAGING_OUT}/strip @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_STRIP ${TARN_PACKAGING_OUT}/strip)

# Documentation files are installed compressed, as Debian wants them.
function(tarn_gzip_file source output)
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" tarn-gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TARN_GZIPPED ${output})
endfunction()

foreach(package IN ITEMS tarn-server tarn-desktop)
  set(TARN_PACKAGE_NAME ${package})
  configure_file(${TARN_PACKAGING_DIR}/debian/changelog.in ${TARN_PACKAGING_OUT}/${package}/changelog @ONLY)
  tarn_gzip_file(${TARN_PACKAGING_OUT}/${package}/changelog ${TARN_PACKAGING_OUT}/${package}/changelog.gz)
endforeach()
foreach(page IN ITEMS tarn-server tarn-qbsim tarn-desktop)
  tarn_gzip_file(${TARN_PACKAGING_DIR}/man/${page}.1 ${TARN_PACKAGING_OUT}/man/${page}.1.gz)
endforeach()
get_property(gzipped GLOBAL PROPERTY TARN_GZIPPED)
add_custom_target(tarn_packaging_docs ALL DEPENDS ${gzipped})

# tarn-server
install(TARGETS tarn-server tarn-qbsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/src/qbsim/QbxmlMessages.xsd DESTINATION ${CMAKE_INSTALL_DATADIR}/tarn COMPONENT server)
install(FILES ${TARN_PACKAGING_OUT}/man/tarn-server.1.gz ${TARN_PACKAGING_OUT}/man/tarn-qbsim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
install(FILES ${TARN_PACKAGING_OUT}/tarn-server/changelog.gz DESTINATION ${TARN_DOC_SERVER} COMPONENT server)
install(FILES ${TARN_PACKAGING_DIR}/debian/tarn-server.copyright DESTINATION ${TARN_DOC_SERVER} RENAME copyright
        COMPONENT server)
# The README with the documents it links to, at the same places beside it:
# the desktop program's about box points at it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${TARN_DOC_SERVER} COMPONENT server)
file(GLOB doc_pages ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${doc_pages} DESTINATION ${TARN_DOC_SERVER}/docs COMPONENT server)
file(GLOB doc_examples ${CMAKE_SOURCE_DIR}/docs/examples/*)
install(FILES ${doc_examples} DESTINATION ${TARN_DOC_SERVER}/docs/examples COMPONENT server)
install(FILES ${TARN_PACKAGING_DIR}/etc/example.ini DESTINATION ${TARN_DOC_SERVER}/examples RENAME trn.ini
        COMPONENT server)
install(FILES ${TARN_PACKAGING_DIR}/etc/example.ini DESTINATION /etc/tarn COMPONENT server)
install(FILES ${TARN_PACKAGING_DIR}/etc/tarn-server.logrotate DESTINATION /etc/logrotate.d RENAME tarn-server
        COMPONENT server)
install(FILES ${TARN_PACKAGING_DIR}/systemd/tarn-server@.service DESTINATION /lib/systemd/system COMPONENT server)

set(CPACK_COMPONENTS_ALL server)

# tarn-desktop, when the desktop program is built (cmake/Desktop.cmake): its
# menu entry and icons come from src/desktop/resources (tarn-desktop.desktop,
# tarn-desktop-<size>.png, tarn-desktop.svg).
if(TARGET tarn-desktop)
  set(desktop_resources ${CMAKE_SOURCE_DIR}/src/desktop/resources)
  install(TARGETS tarn-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  install(FILES ${TARN_PACKAGING_OUT}/man/tarn-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
  install(FILES ${TARN_PACKAGING_OUT}/tarn-desktop/changelog.gz DESTINATION ${TARN_DOC_DESKTOP} COMPONENT desktop)
  install(FILES ${TARN_PACKAGING_DIR}/debian/tarn-desktop.copyright DESTINATION ${TARN_DOC_DESKTOP} RENAME copyright
          COMPONENT desktop)
  install(FILES ${desktop_resources}/tarn-desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT desktop)
  file(GLOB desktop_icons ${desktop_resources}/tarn-desktop-*.png)
  foreach(icon IN LISTS desktop_icons)
    string(REGEX REPLACE ".*tarn-desktop-([0-9]+)\\.png$" "\\1" size ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tarn-desktop.png COMPONENT desktop)
  endforeach()
  if(EXISTS ${desktop_resources}/tarn-desktop.svg)
    install(FILES ${desktop_resources}/tarn-desktop.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            COMPONENT desktop)
  endif()
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarn-server)
set(CPACK_PACKAGE_VENDOR "Tarn Server developers")
set(CPACK_PACKAGE_CONTACT "${TARN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${TARN_PACKAGE_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${TARN_PACKAGE_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tarn-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, procps")
# The journal holds the status lines; logrotate only bounds Comm.log.
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "logrotate")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
   "gateway from MultiValue databases to QuickBooks
Tarn Server lets MultiValue databases (D3, Universe, OpenInsight) update
QuickBooks: qbXML requests arrive over TCP (port 4999, ended by byte 31) or
as .trn files in a watched folder, and the gateway hands back QuickBooks'
answers. It carries a built-in QuickBooks stand-in over a SQLite company
file, and runs as one systemd service per company file
(tarn-server@NAME reads /etc/tarn/NAME.ini).")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${TARN_PACKAGING_DIR}/debian/postinst ${TARN_PACKAGING_DIR}/debian/prerm
    ${TARN_PACKAGING_DIR}/debian/postrm ${TARN_PACKAGING_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tarn-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
# tarn-server brings tarn-qbsim (to make a company file) and /usr/share/tarn,
# which tells an installed program from one in a build folder.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "tarn-server (= ${TARN_PACKAGE_VERSION})")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
   "desktop window of the MultiValue to QuickBooks gateway
tarn-desktop runs the Tarn Server gateway with its main window, menus and
notification-area icon, for an office user who keeps it running while
the MultiValue database updates QuickBooks.")

include(CPack)
