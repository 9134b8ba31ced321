#pragma once
// The program speaks French whatever the locale.

namespace remplacer::window {

// Qt's own texts (the open dialog's buttons, headings and captions) in French,
// through Qt's translations, and what Qt writes from its locale data (file
// types) too. The system's locale still gives the files' character set. Call
// after the application object exists; it stays so for the rest of the run.
void UseFrench();

}  // namespace remplacer::window
