# Cross-builds native 64-bit Windows programs with Debian's MinGW-w64 (the posix
# thread model, for std::thread); Wine runs them for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe each, needing no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(REMPLACER_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(REMPLACER_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT REMPLACER_WINE)
  find_program(REMPLACER_WINE NAMES wine64 wine)
  find_program(REMPLACER_WINESERVER NAMES wineserver)
endif()
if(REMPLACER_WINE AND REMPLACER_WINESERVER)
  # A Wine prefix of the build's own, made on first use; no prompts for Mono or
  # Gecko. Wine's notes on what it leaves unimplemented are kept out of the
  # tests' output, but not its errors: a test that Wine fails to start says why.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=fixme-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh
      ${REMPLACER_WINE} ${REMPLACER_WINESERVER})
endif()
