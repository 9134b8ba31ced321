#pragma once
// What remplacer-cli does differently on each system.

#include <string>
#include <vector>

#include "replace/encoding/code_page.h"

namespace remplacer::cli {

// The arguments after the program's name, as text in ArgumentCodePage(): on
// Windows they are taken as the UTF-16 the system holds them in, so that any
// character and any file name comes through.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The character set of the arguments and of what is printed: the locale's on
// Unix, but UTF-8 under the C and POSIX locales; UTF-8 on Windows.
const CodePage& ArgumentCodePage();

// Whether FIND and REPLACEMENT are bytes of the files' code page as they stand:
// under the C and POSIX locales, which name no character set, as sed and grep
// take them there (a script run by cron has no LANG). Never on Windows, whose
// arguments are UTF-16.
bool ArgumentsAreCodePageBytes();

// Lets the console show that character set (accents included) until the program
// ends; the console is left as it was found.
void PrepareConsole();

// Makes room for `count` more open files up front, while the program has one
// thread: the system grows its table of open files by doubling it, and each
// time other threads run it waits for every core to let go of the old one.
// Raises the program's own limit on open files towards what the system allows
// where it is lower. Returns how many more files the program may open, besides
// those it holds already (at most `count`).
unsigned ReserveOpenFiles(unsigned count);

// The system's error for the write to standard output that just failed (errno,
// or Windows' own error), as SystemErrorText reads it.
int LastOutputError();
// Whether that error says the reader went away.
bool ReaderGone(int error);

}  // namespace remplacer::cli
