#pragma once
// What each control of the main window says about itself, beyond what it
// shows: its name for assistive technology (a screen reader says it as the
// control takes the focus) and its tooltip. The fields show only their text:
// left to itself, Windows' accessibility names both after the arrow "-->".
// UTF-8.

namespace remplacer::window {

struct ControlTexts {
  const char* accessible_name;
  const char* tooltip;
};

inline constexpr ControlTexts kEditFromTexts{"Mot à rechercher",
                                             "Mot à rechercher, en majuscules ou en minuscules"};
inline constexpr ControlTexts kEditToTexts{"Mot de remplacement",
                                           "Mot qui le remplace, tel qu'il est tapé"};
// The button's name is its caption, as a reader says what is written on it.
inline constexpr ControlTexts kButton1Texts{"Executer", "Choisir le fichier et remplacer"};

}  // namespace remplacer::window
