/*
 * Turns the command line into an Options, or throws a UsageError whose text is ready to be shown.
 * ParseOptions scans with getopt_long, has the small helpers check each value as it is met, and
 * only then judges how the options and operands fit together. The searched text and its
 * replacement go through ToCodePage last, since the code page must be settled first. The scan
 * leaves its position in getopt's globals (optind, optopt, optarg), so two parses must not run at
 * once. A Failure raised by the encoding calls made here is rethrown as a UsageError, so bad text
 * or an unknown code page reads as a usage mistake.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <clocale>

#include "cli/platform.h"
#include "replace/encoding/text_validity.h"
#include "replace/messages/failure.h"
#include "replace/messages/shown_name.h"

namespace remplacer::cli {
namespace {

// An argument in a message: as names are shown, so that no byte of it can
// steer the terminal.
std::string Quoted(const std::string& argument) { return "« " + ShownName(argument) + " »"; }

// The arguments' text in the code page. Bytes the arguments' character set
// cannot read are refused: passed on, they would stand for other characters.
// Where the locale names no character set, the bytes are the code page's
// already, as sed and grep take them there, and are refused only where they are
// not text in it.
std::string ToCodePage(const std::string& text, const CodePage& code_page) {
  // For example, "é" typed under a UTF-8 locale arrives as C3 A9, decodes to U+00E9, and for
  // windows-1252 files is encoded as the single byte E9. Searched for as C3 A9, it would match
  // "Ã©" there instead.
  const bool taken_as_bytes = ArgumentsAreCodePageBytes();
  const CodePage& argument_page = taken_as_bytes ? code_page : ArgumentCodePage();
  std::u16string characters;
  try {
    // Decoded even when the bytes will be returned as they are: this is what finds text that is
    // not valid in the page.
    characters = argument_page.Decode(text);
  } catch (const Failure&) {
    // A null second argument only asks for the locale in force; an empty string would change it.
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    throw UsageError(Quoted(text) + " n'est pas du texte valide en " + argument_page.name() +
                     (taken_as_bytes ? ", le jeu de caractères des fichiers"
                                     : ", le jeu de caractères des arguments") +
                     " sous la locale « " + (locale != nullptr ? locale : "?") +
                     " » (LC_ALL, LC_CTYPE, LANG)");
  }
  // Compares addresses, not names: when both are the same object, the decoding served as a check
  // and the argument's own bytes are kept, with no round trip that might alter them.
  if (&argument_page == &code_page) return text;
  try {
    return code_page.Encode(characters);
  } catch (const Failure& failure) {
    // Here the argument was readable, but its characters could not be written in the files' code
    // page. The failure's reason comes first, then the argument.
    throw UsageError(failure.what() + std::string(" : ") + Quoted(text));
  }
}

// getopt_long returns these values where a short option returns its letter, so they start above
// any char. The two lists must not overlap either: this one ends at 261, the next starts at 300.
// ParseOptions also relies on values of 256 and up to tell a long option from a letter in optopt.
enum LongOnly { kBackup = 256, kCodePage, kDiff, kFiles0From, kVersion, kWait };
enum WalkFilterOption { kInclude = 300, kExclude, kExcludeDir, kHidden };

// A pattern of --include, --exclude or --exclude-dir: an empty one, as a
// variable left unset gives, would match no name at all.
std::string GlobOf(const char* option, const std::string& text) {
  // Thrown during the scan, so the message can name the option the empty pattern came with.
  if (text.empty()) throw UsageError(std::string(option) + " attend un motif non vide");
  return text;
}

// --wait's value: whole seconds, and fewer digits than make a wait of decades.
std::chrono::seconds WaitOf(const std::string& text) {
  // The digit test refuses what std::stol would let through: "-5", " 5", or "10s", read as 10. The
  // length counts leading zeros too, so "0000000060" is refused.
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("--wait attend un nombre entier de secondes (0 : ne pas attendre) : " +
                     Quoted(text));
  }
  // Cannot throw after the checks above: the largest value, 999999999, fits even a 32-bit long, as
  // on Windows.
  return std::chrono::seconds(std::stol(text));
}

// --backup's suffix: a name's end, never a path elsewhere (nor, on Windows,
// a stream of the file).
#ifdef _WIN32
constexpr char kNameSeparators[] = "/\\:";
#else
constexpr char kNameSeparators[] = "/";
#endif
std::string BackupSuffixOf(const char* text) {
  // Null means --backup came without "=". An optional value is only taken when attached, so in
  // "--backup .old" the suffix is "~" and ".old" becomes an operand.
  const std::string suffix = text == nullptr ? "~" : text;
  // "--backup=" has to be refused: an empty backup_suffix in Options means that no backup is kept,
  // and the request would be dropped in silence.
  if (suffix.empty() || suffix.find_first_of(kNameSeparators) != std::string::npos) {
    throw UsageError("--backup attend un suffixe de nom de fichier, sans séparateur de dossier : " +
                     Quoted(suffix));
  }
  return suffix;
}

// Rows giving a letter share the short option's case in ParseOptions; the others need a case of
// their own. getopt_long accepts any unambiguous beginning of a name, so a new row can break an
// abbreviation in use: "--verb" works, while "--ver" already fits both verbose and version. The
// row of zeros ends the table and must stay last.
const option kLongOptions[] = {
    {"backup", optional_argument, nullptr, kBackup},
    {"code-page", required_argument, nullptr, kCodePage},
    {"diff", no_argument, nullptr, kDiff},
    {"exclude", required_argument, nullptr, kExclude},
    {"exclude-dir", required_argument, nullptr, kExcludeDir},
    {"dry-run", no_argument, nullptr, 'n'},
    {"files0-from", required_argument, nullptr, kFiles0From},
    {"help", no_argument, nullptr, 'h'},
    {"hidden", no_argument, nullptr, kHidden},
    {"include", required_argument, nullptr, kInclude},
    {"keep-line-breaks", no_argument, nullptr, 'k'},
    {"recursive", no_argument, nullptr, 'r'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, kVersion},
    {"wait", required_argument, nullptr, kWait},
    {"word", no_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// The defaults told here are set elsewhere and must be changed together: 60 seconds in
// Options::lock_wait, "~" in BackupSuffixOf.
const char kHelpText[] =
    "Usage : remplacer-cli [OPTIONS] [--] CHERCHER REMPLACER FICHIER...\n"
    "  ou :  remplacer-cli [OPTIONS] --files0-from=F CHERCHER REMPLACER\n"
    "  ou :  remplacer-cli [OPTIONS] CHERCHER REMPLACER - (filtre)\n"
    "Remplace, dans chaque FICHIER, toutes les occurrences de CHERCHER, quelle que\n"
    "soit la casse, par REMPLACER tel qu'il est écrit.\n"
    "\n"
    "Attention : par défaut, chaque ligne se termine ensuite par CR LF, comme sous\n"
    "Windows, même dans un fichier qui n'utilisait que LF. Avec -k, chaque ligne\n"
    "garde son propre saut de ligne.\n"
    "\n"
    "Un seul FICHIER « - » lit l'entrée standard et écrit le résultat sur la sortie\n"
    "standard, au fil du texte (« ./- » pour un fichier de ce nom).\n"
    "\n"
    "Chaque ligne est traitée séparément. Le fichier garde son ancien contenu tant\n"
    "que le nouveau n'est pas entièrement écrit sur le disque, et un fichier dont le\n"
    "contenu ne changerait pas n'est pas réécrit.\n"
    "\n"
    "Options :\n"
    "  -k, --keep-line-breaks  garde le saut de ligne de chaque ligne (CR LF, LF ou\n"
    "                          CR) ; une dernière ligne sans saut reste sans\n"
    "  -w, --word              ne remplace CHERCHER que là où il n'est ni précédé\n"
    "                          ni suivi d'une lettre, d'un chiffre ou de « _ »\n"
    "                          de la page de code : un mot entier\n"
    "  -r, --recursive         parcourt les dossiers parmi les FICHIERs ; les noms\n"
    "                          commençant par « . » sont ignorés (sauf avec\n"
    "                          --hidden), les liens\n"
    "                          symboliques trouvés en chemin ne sont pas suivis\n"
    "                          mais ignorés, et un fichier contenant\n"
    "                          un octet nul ou une marque UTF-16 ou UTF-32\n"
    "                          trouvé dans un dossier est ignoré sans erreur\n"
    "      --include=MOTIF     avec -r, ne prend dans les dossiers que les fichiers\n"
    "                          dont le nom correspond au MOTIF (* ? [...]), ou\n"
    "                          le chemin sous le dossier donné si le MOTIF\n"
    "                          contient « / » ; répétable\n"
    "      --exclude=MOTIF     avec -r, laisse de côté les fichiers de ce MOTIF\n"
    "      --exclude-dir=MOTIF avec -r, n'entre pas dans les dossiers de ce MOTIF\n"
    "      --hidden            avec -r, prend aussi les noms commençant par « . »\n"
    "                          (les fichiers laissés de côté par ces options ne\n"
    "                          sont pas nommés par -v ; les FICHIERs donnés sont\n"
    "                          toujours pris)\n"
    "      --files0-from=F     lit les noms des fichiers dans F, séparés par des\n"
    "                          octets nuls ; F vaut - pour l'entrée standard ;\n"
    "                          une marque d'ordre des octets UTF-16 ou UTF-8 au\n"
    "                          début en donne le codage\n"
#ifdef _WIN32
    "      --code-page=NOM     page de code des fichiers : nom Windows (windows-1252,\n"
    "                          shift_jis, utf-8...) ou numéro (1252, cp932,\n"
    "                          65001...) ; par défaut la page de code ANSI du\n"
    "                          système\n"
#else
    "      --code-page=NOM     jeu de caractères des fichiers : nom ICU\n"
    "                          (windows-1252, Shift_JIS, UTF-8...) ou numéro de\n"
    "                          page de code Windows (1252, cp932, 65001...) ; par\n"
    "                          défaut celui de la locale\n"
#endif
    "      --backup[=SUFFIXE]  garde l'ancien contenu de chaque fichier réécrit sous\n"
    "                          son nom suivi de SUFFIXE (« ~ » par défaut), avec\n"
    "                          son propriétaire, ses droits et ses dates ; une\n"
    "                          sauvegarde plus ancienne de ce nom est remplacée\n"
    "      --wait=SECONDES     attend au plus SECONDES un fichier qu'un autre\n"
    "                          programme verrouille (60 par défaut, 0 : pas\n"
    "                          d'attente) ; le fichier est ensuite en échec\n"
    "  -n, --dry-run           compte les remplacements sans rien écrire ; avec -v,\n"
    "                          dit ce que deviendrait chaque fichier\n"
    "      --diff              avec -n, affiche ce qui changerait en diff unifié\n"
    "                          (diff -u, applicable par patch -p1) ; les nombres\n"
    "                          de remplacements passent sur la sortie d'erreur\n"
    "  -v, --verbose           affiche, pour chaque fichier, le nombre de\n"
    "                          remplacements et ce qu'il est devenu (réécrit,\n"
    "                          inchangé, ignoré et pourquoi), puis le total\n"
    "  -h, --help              affiche cette aide\n"
    "      --version           affiche la version\n"
    "  --                      termine les options\n"
    "\n"
    "Code de sortie : 0 si tous les fichiers ont été traités, 1 si l'un d'eux a\n"
    "échoué, 2 pour une erreur d'utilisation, 128+N après le signal N (Ctrl-C : 130).\n";

Options ParseOptions(int argc, char** argv) {
  Options options;
  // Only the name is kept during the scan; the page is looked up once, after it, so the last
  // --code-page given wins.
  std::string code_page_name;
  // getopt_long moves operands behind the options as it goes; it does so in this copy, and the
  // caller's argv keeps its order.
  std::vector<char*> arguments(argv, argv + argc);
  arguments.push_back(nullptr);  // getopt may look at argv[argc]
  optind = 0;                    // a fresh scan, GNU style
  // getopt would print the option as it was typed, and MinGW's names the
  // program by its full path, in English: the message is ours.
  opterr = 0;
  for (;;) {
    // No letter is followed by a colon: no short option takes a value, so "-nv" is always two
    // options. A lone "-" is an operand to getopt, which lets it stand for the filter.
    int option = getopt_long(argc, arguments.data(), "hknrvw", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'h':
        options.help = true;
        break;
      case 'k':
        options.keep_line_breaks = true;
        break;
      case 'n':
        options.dry_run = true;
        break;
      case 'r':
        options.recursive = true;
        break;
      case 'v':
        options.verbose = true;
        break;
      case 'w':
        options.whole_words = true;
        break;
      case kBackup:
        options.backup_suffix = BackupSuffixOf(optarg);
        break;
      case kCodePage:
        code_page_name = optarg;
        break;
      case kDiff:
        options.diff = true;
        break;
      case kFiles0From:
        options.files0_from = optarg;
        break;
      case kVersion:
        options.version = true;
        break;
      case kWait:
        options.lock_wait = WaitOf(optarg);
        break;
      case kInclude:
        // Patterns add up over repeated options, in the order given, whereas a repeated --wait or
        // --backup replaces the value before it.
        options.include.push_back(GlobOf("--include", optarg));
        break;
      case kExclude:
        options.exclude.push_back(GlobOf("--exclude", optarg));
        break;
      case kExcludeDir:
        options.exclude_dir.push_back(GlobOf("--exclude-dir", optarg));
        break;
      case kHidden:
        options.hidden = true;
        break;
      default: {
        // A short option is told by its letter: within a bundle ("-nxv") the
        // argument is the whole bundle.
        const bool short_option = optopt > 0 && optopt < 256;
        const std::string given = short_option ? std::string{'-', static_cast<char>(optopt)}
                                               : arguments[std::max(optind - 1, 1)];
        throw UsageError("option inconnue, ou sans sa valeur : " + Quoted(given));
      }
    }
  }
  // Leaves before the operands are looked at, so "--help" works alone. code_page is then still
  // null and the texts empty: a caller must test help and version before using the rest. A
  // malformed value such as "--wait=x" has already thrown, even beside --help.
  if (options.help || options.version) return options;
  if (options.diff && !options.dry_run) throw UsageError("--diff ne s'emploie qu'avec -n");
  // They choose among the files a walk finds, and a file named is taken as named.
  if (!options.recursive && (!options.include.empty() || !options.exclude.empty() ||
                             !options.exclude_dir.empty() || options.hidden)) {
    throw UsageError("--include, --exclude, --exclude-dir et --hidden ne s'emploient qu'avec -r");
  }
  // From "a b -n f" this takes a, b and f, the options having been moved ahead of them. It stops
  // at argc to leave out the null added at the end.
  std::vector<std::string> operands(arguments.begin() + optind, arguments.begin() + argc);
  if (options.files0_from) {
    // Either branch lets through at least two operands, which the uses of operands[0], operands[1]
    // and begin() + 2 below depend on.
    if (operands.size() != 2) {
      throw UsageError(operands.size() < 2
                           ? "il faut CHERCHER et REMPLACER"
                           : "les FICHIERs ne peuvent pas être donnés avec --files0-from");
    }
  } else if (operands.size() < 3) {
    throw UsageError("il faut CHERCHER, REMPLACER et au moins un FICHIER");
  }
  // An empty text is found between every two characters; taken as given, it
  // would rewrite every file for its line breaks alone, as a variable left unset
  // in a script gives it.
  if (operands[0].empty()) {
    throw UsageError(
        "CHERCHER est vide : il faut un texte à chercher (un seul caractère au moins)");
  }
  try {
    // Options keeps the page's address without owning it. An empty name, whether the option is
    // absent or given as "--code-page=", selects the system's page.
    options.code_page =
        code_page_name.empty() ? &CodePage::System() : &CodePage::Named(code_page_name);
  } catch (const Failure& failure) {
    throw UsageError(failure.what());
  }
  options.find = ToCodePage(operands[0], *options.code_page);
  options.replacement = ToCodePage(operands[1], *options.code_page);
  try {
    // Checks the converted bytes, the ones that will be searched for and written, so it has to
    // follow both conversions.
    EnsureValidTexts(options.find, options.replacement, *options.code_page);
  } catch (const Failure& failure) {
    throw UsageError(failure.what());
  }
  // Empty with --files0-from, which allows exactly two operands; "--files0-from=-" therefore never
  // turns the filter on.
  options.files.assign(operands.begin() + 2, operands.end());
  // Only a "-" standing alone is the filter: beside another name it stays in files like any other,
  // and "./-" does not match.
  options.filter = options.files.size() == 1 && options.files[0] == "-";
  if (options.filter && options.diff) throw UsageError("--diff ne s'emploie pas avec le filtre -");
  if (options.filter && !options.backup_suffix.empty()) {
    throw UsageError("--backup ne s'emploie pas avec le filtre -");
  }
  return options;
}

}  // namespace remplacer::cli
