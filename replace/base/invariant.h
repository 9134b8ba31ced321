#pragma once
// What code relies on and cannot go on without, checked in every build.

#include <cstdio>
#include <cstdlib>

// Ends the program, saying where, when `condition` is false: going on would
// read or free what is not there. For what no input can cause, only a fault of
// the program's own.
#define REMPLACER_CHECK(condition)                                                                \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: vérification manquée : %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                               \
    }                                                                                             \
  } while (false)
