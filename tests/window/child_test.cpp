/*
 * Starts this same executable with a filter that selects one test, then gathers its exit code and
 * merged output.
 */
#include "child_test.h"

#include <QCoreApplication>
#include <QProcess>

ChildTest RunTestInChild(const QString& name, const QProcessEnvironment& added) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(added);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + name});
  ChildTest result;
  result.finished = child.waitForFinished(100'000);
  // Once killed, the child is waited for again, so that its exit code and output are read after it
  // ended.
  if (!result.finished) child.kill();
  child.waitForFinished();
  result.exit_code = child.exitCode();
  result.output = QString::fromLocal8Bit(child.readAll());
  return result;
}
