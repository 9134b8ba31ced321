#include "app/qt/display_opening.h"
#include "app/qt/program.h"

int main(int argc, char* argv[]) {
  const auto application = remplacer::window::OpenApplication(argc, argv);
  return remplacer::window::RunProgram();
}
