#pragma once

#include <QProcessEnvironment>
#include <QString>

// What a test of this binary did when run again in a child process.
struct ChildTest {
  bool finished = false;  // false: it did not end in time
  int exit_code = -1;
  QString output;  // standard output and error
  bool passed() const {
    return finished && exit_code == 0 && output.contains("[  PASSED  ] 1 test");
  }
};

// Runs the test `name` ("Suite.Case") of this binary in a child process whose
// environment is this one's with `added` on top.
ChildTest RunTestInChild(const QString& name, const QProcessEnvironment& added);
