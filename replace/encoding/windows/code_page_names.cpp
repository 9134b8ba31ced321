/*
 * Translates between code-page names and Windows' numbers through one constant table. A name is
 * first read as a number and only then looked up, while a number is turned into the first name
 * listed for it. The order of the entries therefore matters: a new alias goes after the usual name
 * of its number. Zero means "no such page" throughout, so no entry may use it.
 */
#include "replace/encoding/windows/code_page_names.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace remplacer {
namespace {

struct NamedPage {
  const char* name;
  unsigned number;
};

// The names Windows gives its code pages; the first name of a number is its usual one.
constexpr NamedPage kPages[] = {
    {"IBM037", 37},
    {"IBM437", 437},
    {"IBM500", 500},
    {"ASMO-708", 708},
    {"DOS-720", 720},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm850", 850},
    {"ibm852", 852},
    {"IBM855", 855},
    {"ibm857", 857},
    {"IBM00858", 858},
    {"IBM860", 860},
    {"ibm861", 861},
    {"DOS-862", 862},
    {"IBM863", 863},
    {"IBM864", 864},
    {"IBM865", 865},
    {"cp866", 866},
    {"ibm869", 869},
    {"IBM870", 870},
    {"windows-874", 874},
    {"cp875", 875},
    {"shift_jis", 932},
    {"csShiftJIS", 932},
    {"sjis", 932},
    {"x-sjis", 932},
    {"ms_kanji", 932},
    {"windows-31j", 932},  // Java's and ICU's name
    {"gb2312", 936},
    {"ks_c_5601-1987", 949},
    {"big5", 950},
    {"IBM1026", 1026},
    {"IBM01047", 1047},
    {"utf-16", 1200},
    {"unicodeFFFE", 1201},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"Johab", 1361},
    {"macintosh", 10000},
    {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003},
    {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},
    {"x-mac-cyrillic", 10007},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017},
    {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},
    {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082},
    {"utf-32", 12000},
    {"utf-32BE", 12001},
    {"us-ascii", 20127},
    {"koi8-r", 20866},
    {"koi8-u", 21866},
    {"iso-8859-1", 28591},
    {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"iso-2022-jp", 50220},
    {"euc-jp", 51932},
    {"euc-kr", 51949},
    {"hz-gb-2312", 52936},
    {"GB18030", 54936},
    {"utf-7", 65000},
    {"utf-8", 65001},
};

// Names compare as ICU compares them, ignoring case and whatever is not a letter
// or a digit: "UTF8", "utf-8" and "Shift_JIS" name what they name on Unix.
bool SameName(std::string_view a, std::string_view b) {
  // Reduces a name to its lower-case letters and digits: "Shift_JIS" and "shift-jis" both become
  // "shiftjis", while "csShiftJIS" keeps its prefix and needs its own entry.
  auto letters_and_digits = [](std::string_view name) {
    std::string kept;
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') kept += static_cast<char>(c - 'A' + 'a');
      // This looks at the unchanged c, so a capital letter, already added in lower case above, is
      // not added twice.
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
    }
    return kept;
  };
  return letters_and_digits(a) == letters_and_digits(b);
}

// The number of "1252" or "cp1252", in any case; 0 for another name.
unsigned NumberIn(std::string_view name) {
  if (name.size() > 2 && (name[0] == 'c' || name[0] == 'C') && (name[1] == 'p' || name[1] == 'P'))
    name.remove_prefix(2);
  unsigned number = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // The whole text must be digits: "1252x" stops before the end and gives 0, and a number too
  // large for unsigned reports an error and gives 0 as well.
  return error == std::errc() && end == name.data() + name.size() ? number : 0;
}

}  // namespace

unsigned CodePageNumber(std::string_view name) {
  // A number is returned without being looked up, so "cp12345" gives 12345 whether or not such a
  // page exists; the caller has to ask the system. "ibm850" is not a number in this sense and is
  // found in the table as 850.
  if (unsigned number = NumberIn(name); number != 0) return number;
  auto found = std::find_if(std::begin(kPages), std::end(kPages),
                            [name](const NamedPage& page) { return SameName(page.name, name); });
  return found == std::end(kPages) ? 0 : found->number;
}

std::string CodePageName(unsigned number) {
  // The first match wins: 932 has several names and gives "shift_jis". A number without an entry
  // becomes its decimal text, which CodePageNumber reads back as the same number.
  auto found = std::find_if(std::begin(kPages), std::end(kPages),
                            [number](const NamedPage& page) { return page.number == number; });
  return found == std::end(kPages) ? std::to_string(number) : found->name;
}

}  // namespace remplacer
