/*
 * Creates the application object, which must outlive RunProgram's window and event loop.
 */
#include <QApplication>

#include "app/qt/program.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return remplacer::window::RunProgram();
}
