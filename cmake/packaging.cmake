# `cpack -G DEB` in the build folder makes a Debian package of everything the
# install rules put in place. Its library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME remplacer)
set(CPACK_PACKAGE_VENDOR "Remplacer")
# The project's own address, the one its history is written under. It is a
# no-reply address in the reserved .example domain: it receives no mail, and no
# host we do not own is named. A real mailbox must replace it before the package
# is published anywhere.
set(CPACK_PACKAGE_CONTACT
    "Remplacer maintainers <maintainers@users.noreply.c-seed-cb09c838.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remplace un mot dans un fichier texte")
set(CPACK_PACKAGE_DESCRIPTION
    "Remplacer réécrit un fichier texte sur place, en remplaçant un mot écrit en
majuscules ou en minuscules par un autre, tel qu'il est tapé. Une fenêtre Qt
(remplacer) et une commande (remplacer-cli).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt at run time, so no linker dependency shows them: the SVG image
# plugin draws the icon, and Qt's French texts name the open dialog's buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, qt6-translations-l10n")

# The copyright file and the changelog every Debian package carries; manual pages
# and the changelog are compressed once staged.
if(NOT WIN32)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The folder CPackConfig.cmake is read from, known only when it is read.
set(CPACK_REMPLACER_CONFIG_FOLDER "\${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_REMPLACER_BUILD_FOLDER "${CMAKE_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/same_build_folder.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/stage.cmake)
include(CPack)
