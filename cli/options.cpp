#include "cli/options.h"

#include "cli/platform.h"
#include "replace/failure.h"

namespace remplacer::cli {
namespace {

// The arguments' bytes as the code page's. Under the C locale the bytes are taken
// as Windows-1252, as they are.
std::string ToCodePage(const std::string& text, const CodePage& code_page) {
  const CodePage& locale_page = ArgumentCodePage();
  if (&locale_page == &code_page) return text;
  try {
    return code_page.Encode(locale_page.Decode(text));
  } catch (const Failure& failure) {
    throw UsageError{failure.what() + std::string(" : ") + text};
  }
}

}  // namespace

const char kHelpText[] =
    "Usage : remplacer-cli [OPTIONS] [--] CHERCHER REMPLACER FICHIER...\n"
    "Remplace, dans chaque FICHIER, toutes les occurrences de CHERCHER, quelle que\n"
    "soit la casse, par REMPLACER tel qu'il est écrit. Chaque ligne est traitée\n"
    "séparément et se termine ensuite par CR LF. Le fichier garde son ancien contenu\n"
    "tant que le nouveau n'est pas entièrement écrit.\n"
    "\n"
    "Options :\n"
    "  --code-page NOM   jeu de caractères des fichiers (nom ICU : windows-1252,\n"
    "                    UTF-8, Shift_JIS...) ; par défaut celui de la locale\n"
    "  -n, --dry-run     compte les remplacements sans rien écrire\n"
    "  -v, --verbose     affiche le nombre de remplacements de chaque fichier\n"
    "  -h, --help        affiche cette aide\n"
    "      --version     affiche la version\n"
    "  --                termine les options\n"
    "\n"
    "Code de sortie : 0 si tous les fichiers ont été traités, 1 si l'un d'eux a\n"
    "échoué, 2 pour une erreur d'utilisation.\n";

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::string code_page_name;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-n" || argument == "--dry-run") {
      options.dry_run = true;
    } else if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--code-page") {
      if (++i == arguments.size()) throw UsageError{"l'option --code-page attend un nom"};
      code_page_name = arguments[i];
    } else if (argument.starts_with("--code-page=")) {
      code_page_name = argument.substr(12);
    } else {
      throw UsageError{"option inconnue : " + argument};
    }
  }
  if (options.help || options.version) return options;
  if (operands.size() < 3) throw UsageError{"il faut CHERCHER, REMPLACER et au moins un FICHIER"};
  try {
    options.code_page =
        code_page_name.empty() ? &CodePage::System() : &CodePage::Named(code_page_name);
  } catch (const Failure& failure) {
    throw UsageError{failure.what()};
  }
  options.find = ToCodePage(operands[0], *options.code_page);
  options.replacement = ToCodePage(operands[1], *options.code_page);
  options.files.assign(operands.begin() + 2, operands.end());
  return options;
}

}  // namespace remplacer::cli
