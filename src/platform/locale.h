#pragma once

#include <string>
#include <string_view>

namespace pn::platform {

// The user's formats. On POSIX they are read from the environment (LC_ALL, then the category's
// own variable, then LANG) without changing the C library's locale; "C", "POSIX" or nothing mean
// ICU's en_US_POSIX formats (":" between time fields, "." for decimals, short date "M/d/yy") and
// the root collation, which ignores case like the others. On Windows they are the user's
// locale's, as the system's locale calls give them.
struct LocaleFormats {
  // The locale each part comes from: an ICU locale id on POSIX ("de_DE", "root"), a locale name
  // on Windows ("de-DE").
  std::string collationLocale;
  std::string timeLocale;
  std::string numericLocale;
  std::string timeSeparator;     // ":" under most locales
  std::string decimalSeparator;  // "." or ","
  // The short date's pattern: ICU's ("dd.MM.yy") on POSIX, the system's ("dd.MM.yyyy") on
  // Windows.
  std::string shortDatePattern;
};

// Read on first use; ReloadUserLocale reads the user's locale again (tests that change it).
const LocaleFormats& UserLocale();
void ReloadUserLocale();

// Takes every format and the collation from the locale name instead of the user's, and reads
// them again (tests that need a given locale whatever the machine's): a POSIX locale name on
// POSIX ("sv_SE.UTF-8", standing before LC_ALL), a locale name on Windows ("sv-SE"). "" goes
// back to the user's locale.
void PinLocale(const std::string& name);

// The date (not the time) in the user's short date format, e.g. "6/4/09" or "04.06.09" (ICU),
// "6/4/2009" (Windows).
std::string FormatShortDate(int year, int month, int day);

// Locale-aware comparison that ignores case (and only case): <0, 0, >0. Texts that collate
// equal are ordered by their bytes, so sorting is deterministic and 0 means identical.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// A byte string whose plain byte order is the order of CompareTextIgnoreCase, so a list can
// be sorted on precomputed keys.
std::string SortKeyIgnoreCase(std::string_view text);

// text with its letters' case folded, so two names that differ only in case fold to the same
// text ("IMG_0001" and "img_0001", "Été" and "éTÉ"): Unicode's case folding with ICU, the
// invariant locale's lower case on Windows. Bytes that are not UTF-8 keep their value
// and only ASCII letters around them are folded, so two different such names never fold alike.
std::string FoldCase(std::string_view text);

}  // namespace pn::platform
