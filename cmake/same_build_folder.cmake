# Read by cpack after CPackConfig.cmake. That file names the build folder it was
# made in, in full, and so do the install scripts it runs: cpack in a copy of
# the folder would package the original. It is refused instead.
get_filename_component(configured_in "${CPACK_REMPLACER_BUILD_FOLDER}" REALPATH)
get_filename_component(read_in "${CPACK_REMPLACER_CONFIG_FOLDER}" REALPATH)
if(NOT configured_in STREQUAL read_in)
  message(FATAL_ERROR "Ce dossier de compilation est une copie de ${configured_in} : "
                      "configurez-le avec cmake pour en faire un paquet.")
endif()
