# `cpack -G DEB` in the build folder makes a Debian package of everything the
# install rules put in place. Its library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME remplacer)
set(CPACK_PACKAGE_VENDOR "Remplacer")
set(CPACK_PACKAGE_CONTACT "Remplacer <remplacer@localhost>")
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
include(CPack)
