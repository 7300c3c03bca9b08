# Installing, and the Debian package made from the installed tree (./scripts/package).
# The version comes from project(); the release date, the AppStream id and the project's
# public address are set here once.

set(DCIEDIT_RELEASE_DATE 2026-12-16)
# Where the project is published: the metainfo's homepage, and its screenshot under it.
set(DCIEDIT_HOMEPAGE "https://dciedit.example" CACHE STRING "The project's public address")
set(DCIEDIT_APP_ID "example.dciedit.dciedit")
target_compile_definitions(dciedit PRIVATE DCIEDIT_APP_ID="${DCIEDIT_APP_ID}")
set(DCIEDIT_MAINTAINER "dciedit maintainers <maintainers@users.noreply.c-seed-76a55efe.example>")

# The package is built for the Debian release it is built on, and says so in its version
# (1.0+deb12): the packages of two releases are not the same file.
file(STRINGS /etc/debian_version debian_version LIMIT_COUNT 1)
if(debian_version MATCHES "^([0-9]+)")
  set(DCIEDIT_PACKAGE_VERSION ${PROJECT_VERSION}+deb${CMAKE_MATCH_1})
else()
  set(DCIEDIT_PACKAGE_VERSION ${PROJECT_VERSION})
endif()

set(generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${generated}/${DCIEDIT_APP_ID}.metainfo.xml
               @ONLY)
execute_process(COMMAND date -u -R -d "${DCIEDIT_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE DCIEDIT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${generated}/changelog @ONLY)
# The manual page carries the release's date and version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/dciedit.1.in ${generated}/dciedit.1 @ONLY)
# Debian keeps documentation and manual pages compressed, the same bytes on every build.
foreach(file ${generated}/changelog ${generated}/dciedit.1)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${generated}/${name}.gz
                     COMMAND gzip -9nc ${file} > ${generated}/${name}.gz DEPENDS ${file})
  list(APPEND compressed ${generated}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})

install(TARGETS dciedit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/dciedit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${DCIEDIT_APP_ID}.desktop)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/dciedit.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${generated}/${DCIEDIT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/dciedit.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dciedit)
set(CPACK_PACKAGE_VERSION ${DCIEDIT_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${DCIEDIT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for code-template files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small, fast editor for code-template files (*.dci), the files in which a
development environment keeps its code templates. It reads a file as 8-bit
text in the code page of the user's language, shows every line break as CR LF,
and writes the file back byte for byte, replacing it whole or not at all.")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${DCIEDIT_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
