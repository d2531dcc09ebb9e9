#pragma once

#include <string>
#include <string_view>

namespace pn::platform {

// The user's formats, read from the environment (LC_ALL, then the category's own variable, then
// LANG) without changing the C library's locale. "C", "POSIX" or nothing mean ICU's
// en_US_POSIX formats (":" between time fields, "." for decimals, short date "M/d/yy") and the
// root collation, which ignores case like the others.
struct LocaleFormats {
  std::string collationLocale;  // ICU locale id used for sorting, e.g. "de_DE" or "root"
  std::string timeLocale;
  std::string numericLocale;
  std::string timeSeparator;     // ":" under most locales
  std::string decimalSeparator;  // "." or ","
  std::string shortDatePattern;  // ICU pattern of the short date, e.g. "dd.MM.yy"
};

// Read on first use; ReloadUserLocale reads the environment again (tests that pin a locale).
const LocaleFormats& UserLocale();
void ReloadUserLocale();

// The date (not the time) in the user's short date format, e.g. "6/4/09" or "04.06.09".
std::string FormatShortDate(int year, int month, int day);

// Locale-aware comparison that ignores case (and only case): <0, 0, >0. Texts that collate
// equal are ordered by their bytes, so sorting is deterministic and 0 means identical.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// A byte string whose plain byte order is the order of CompareTextIgnoreCase, so a list can
// be sorted on precomputed keys.
std::string SortKeyIgnoreCase(std::string_view text);

// text with its letters' case folded, so two names that differ only in case fold to the same
// text ("IMG_0001" and "img_0001", "Été" and "éTÉ"). Bytes that are not UTF-8 keep their value
// and only ASCII letters around them are folded, so two different such names never fold alike.
std::string FoldCase(std::string_view text);

}  // namespace pn::platform
