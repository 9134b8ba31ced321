# `cpack -G DEB` in the build folder makes a Debian package of everything the
# install rules put in place. Its library dependencies come from dpkg-shlibdeps.
# In the Windows build, `cpack` makes a zip and an installer (NSIS) instead.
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
# bash-completion loads remplacer-cli's completion, which bash alone ignores.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, qt6-translations-l10n, bash-completion")

if(WIN32)
  # The zip and the installer hold the two programs, a README and the
  # copyright, as plain text with Windows' CR LF breaks: the project's README is
  # Markdown, written for its developers.
  set(CPACK_GENERATOR ZIP NSIS)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/COPYRIGHT.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/COPYRIGHT.txt DESTINATION .)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Remplacer)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Remplacer)
  set(CPACK_NSIS_PACKAGE_NAME Remplacer)
  set(CPACK_NSIS_DISPLAY_NAME Remplacer)
  # Our own installer script (NSIS.template.in): per user, without
  # administrator rights.
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/windows/stage.cmake)
else()
  # The copyright file and the changelog every Debian package carries; manual
  # pages and the changelog are compressed once staged.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/stage.cmake)
endif()

# The folder CPackConfig.cmake is read from, known only when it is read.
set(CPACK_REMPLACER_CONFIG_FOLDER "\${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_REMPLACER_BUILD_FOLDER "${CMAKE_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/same_build_folder.cmake)
include(CPack)
