# The installer: the project's Debian package, built by CPack from the install rules above (cpack -G DEB in the
# build folder). Its maintainer script makes the system group (ZEL_GRUPO_SISTEMA, the programs' kGrupoSistema),
# which a staged install cannot.
configure_file(${CMAKE_SOURCE_DIR}/cmake/postinst.in ${CMAKE_BINARY_DIR}/pacote/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelbackup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZelBackup 3.0 - backups of one computer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zel Backup <suporte@zelbackup.com.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs load, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# groupadd for the group; the offscreen platform for the updater run without a display.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, qt6-qpa-plugins")
# The configuration program starts the next installer through pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/pacote/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
