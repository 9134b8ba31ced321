/*
 * Creates the application object first, because RunProgram's widgets need it.
 */
#include <QApplication>

#include "app/program.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return remplacer::window::RunProgram();
}
