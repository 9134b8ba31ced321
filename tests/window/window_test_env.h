#pragma once

// Set to a user name: the test binary runs as that user.
inline constexpr char kRunAsVariable[] = "REMPLACER_TEST_RUN_AS";
// Set to a path: the read-only test works on that file instead of making one.
inline constexpr char kReadOnlyFileVariable[] = "REMPLACER_TEST_READONLY_FILE";
inline constexpr int kCannotDropExitCode = 77;
