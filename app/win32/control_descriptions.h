#pragma once
// The main window's controls described beyond what they show: names for
// assistive technology and tooltips.

#include <windows.h>

#include <initializer_list>

#include "app/command/control_texts.h"

namespace remplacer::window {

// Names an edit field for assistive technology. A button needs nothing: its
// caption is its name.
void NameField(HWND field, const ControlTexts& texts);

struct DescribedControl {
  HWND control;
  const ControlTexts& texts;
};

// Gives each control of `window` its tooltip.
void AddTooltips(HWND window, std::initializer_list<DescribedControl> controls);

}  // namespace remplacer::window
