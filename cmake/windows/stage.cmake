# Run by CPack once the Windows package's files are staged: the manual page and
# the bash completion that the command-line program installs serve no purpose on
# Windows.
file(GLOB staged_shares "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/share"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share")
file(REMOVE_RECURSE ${staged_shares})
