// Prints the window's designed places for window_test.sh, one per line:
// the name, then left,top,width,height.
#include <cstdio>

#include "app/command/form_layout.h"

int main() {
  using namespace remplacer::window;
  const struct {
    const char* name;
    Place place;
  } places[] = {{"Form1", kForm1Place},
                {"Label1", kLabel1Place},
                {"Button1", kButton1Place},
                {"EditFrom", kEditFromPlace},
                {"EditTo", kEditToPlace}};
  for (const auto& [name, place] : places) {
    std::printf("%s %d,%d,%d,%d\n", name, place.left, place.top, place.width, place.height);
  }
  return 0;
}
