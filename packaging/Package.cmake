# The Debian package, built with `cpack -G DEB` in a build folder (scripts/package-check does it
# with the prefix the package needs). Included from resources/, after every install rule.
# What Debian asks of every package beside the programs: the copyright in the machine-readable
# format and the changelog, compressed as the system's own are (-n: no time or name inside).
set(GP_PACKAGE_DOC ${GP_SOURCE_DIR}/packaging/doc)
set(GP_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${GP_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${GP_PACKAGE_DOC}/changelog > ${GP_CHANGELOG_GZ}
  DEPENDS ${GP_PACKAGE_DOC}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(glimmerpix_changelog ALL DEPENDS ${GP_CHANGELOG_GZ})
install(FILES ${GP_PACKAGE_DOC}/copyright ${GP_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimmerpix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerpix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Glimmerpix developers")
set(GP_MAINTAINER "Glimmerpix developers <glimmerpix@users.noreply.invalid>")
set(CPACK_PACKAGE_CONTACT "${GP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture viewer that steps through the pictures of a folder")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Glimmerpix loads the folder it is given, or the folder of the picture it is\n"
  "given, and shows one picture at a time in a window that sizes itself around\n"
  "the picture. Keys and menus step through the folder, take pictures out of the\n"
  "list (the files stay) and scale the picture. Its settings are kept by a small\n"
  "preference server of its own.")
# A package installs below /usr whatever prefix the build folder was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; what is read at run time without being linked is
# listed by hand: the fonts the kit draws with and the database that names file types.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "librsvg2-common")

include(CPack)
