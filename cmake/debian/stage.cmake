# Run by CPack once the package's files are staged, before the package is made,
# for what Debian asks beyond the install rules: manual pages and the changelog
# compressed with gzip -9n (no name or time inside, so that the same sources
# make the same package), and no compiler notes left in the programs.
file(GLOB_RECURSE staged_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*")
file(GLOB_RECURSE staged_changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog")
foreach(staged IN LISTS staged_pages staged_changelogs)
  if(NOT staged MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${staged}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(GLOB staged_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(staged IN LISTS staged_programs)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${staged}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
