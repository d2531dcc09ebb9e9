#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/ascii_fold.h"
#include "platform/locale.h"

namespace pn::platform {
namespace {

// The locale a test pinned, standing before every variable; empty for none.
std::string& PinnedName() {
  static std::string name;
  return name;
}

// POSIX locale names look like "de_DE.UTF-8@euro"; ICU wants "de_DE". "C", "POSIX" (with or
// without a code set) and no locale at all give posixLocale.
std::string IcuLocaleFromEnvironment(const char* category, const char* posixLocale) {
  const char* chosen = PinnedName().empty() ? nullptr : PinnedName().c_str();
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    if (chosen != nullptr) {
      break;
    }
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  std::string id = chosen != nullptr ? chosen : "";
  id = id.substr(0, id.find_first_of(".@"));
  if (id.empty() || id == "C" || id == "POSIX") {
    return posixLocale;
  }
  return id;
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The character that follows the hour field of a time pattern, e.g. ":" in "HH:mm".
std::string TimeSeparatorOf(const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (simple == nullptr) {
    return ":";
  }
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  const std::string text = ToUtf8(pattern);
  const auto hour = text.find_first_of("HhKk");
  if (hour == std::string::npos) {
    return ":";
  }
  const auto after = text.find_first_not_of("HhKk", hour);
  if (after == std::string::npos || std::strchr("'m ", text[after]) != nullptr) {
    return ":";
  }
  // A separator may be several bytes in UTF-8; take it up to the minute field.
  const auto minute = text.find('m', after);
  return text.substr(after, minute == std::string::npos ? 1 : minute - after);
}

struct LocaleState {
  LocaleFormats formats;
  std::unique_ptr<icu::Collator> collator;
  std::unique_ptr<icu::SimpleDateFormat> shortDate;
  // Turns a date into the instant the formatter needs; kept because every picture summary asks.
  std::unique_ptr<icu::GregorianCalendar> calendar;
  // Dates formatted lately, each in the slot its day falls in: the pictures of one folder
  // mostly share a few dates, but not in the order the folder lists them.
  struct FormattedDate {
    std::optional<std::array<int, 3>> date;
    std::string text;
  };
  std::array<FormattedDate, 64> shortDates;
};

LocaleState& State(bool reload = false) {
  static LocaleState state;
  static bool loaded = false;
  if (loaded && !reload) {
    return state;
  }
  loaded = true;
  state.shortDates = {};
  LocaleFormats& f = state.formats;
  // ICU's en_US_POSIX collation orders by code point, every capital before every small letter;
  // the root collation ignores case like every other locale's.
  f.collationLocale = IcuLocaleFromEnvironment("LC_COLLATE", "root");
  f.timeLocale = IcuLocaleFromEnvironment("LC_TIME", "en_US_POSIX");
  f.numericLocale = IcuLocaleFromEnvironment("LC_NUMERIC", "en_US_POSIX");

  UErrorCode status = U_ZERO_ERROR;
  state.collator.reset(
      icu::Collator::createInstance(icu::Locale(f.collationLocale.c_str()), status));
  if (U_FAILURE(status) || !state.collator) {
    status = U_ZERO_ERROR;
    state.collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  // Secondary strength: accents count, case does not.
  state.collator->setStrength(icu::Collator::SECONDARY);

  const icu::Locale timeLocale(f.timeLocale.c_str());
  f.timeSeparator = TimeSeparatorOf(timeLocale);
  std::unique_ptr<icu::DateFormat> date(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, timeLocale));
  auto* simpleDate = dynamic_cast<icu::SimpleDateFormat*>(date.get());
  icu::UnicodeString pattern("M/d/yy");
  if (simpleDate != nullptr) {
    simpleDate->toPattern(pattern);
  }
  f.shortDatePattern = ToUtf8(pattern);
  status = U_ZERO_ERROR;
  state.shortDate = std::make_unique<icu::SimpleDateFormat>(pattern, timeLocale, status);
  state.shortDate->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
  status = U_ZERO_ERROR;
  state.calendar =
      std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone("Etc/UTC"), status);

  status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(icu::Locale(f.numericLocale.c_str()), status);
  f.decimalSeparator =
      U_SUCCESS(status)
          ? ToUtf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol))
          : ".";
  return state;
}

}  // namespace

const LocaleFormats& UserLocale() {
  return State().formats;
}

void ReloadUserLocale() {
  State(true);
}

void PinLocale(const std::string& name) {
  PinnedName() = name;
  State(true);
}

std::string FormatShortDate(int year, int month, int day) {
  LocaleState& state = State();
  const std::array<int, 3> date = {year, month, day};
  const unsigned slot = (static_cast<unsigned>(year) * 372u + static_cast<unsigned>(month) * 31u +
                         static_cast<unsigned>(day)) %
                        state.shortDates.size();
  LocaleState::FormattedDate& kept = state.shortDates[slot];
  if (kept.date == date) {
    return kept.text;
  }
  icu::GregorianCalendar& calendar = *state.calendar;
  UErrorCode status = U_ZERO_ERROR;
  calendar.clear();
  calendar.set(year, month - 1, day);
  const UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) {
    return {};
  }
  icu::UnicodeString text;
  state.shortDate->format(when, text);
  kept.text = ToUtf8(text);
  kept.date = date;
  return kept.text;
}

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = State().collator->compareUTF8(
      icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_SUCCESS(status) && result != UCOL_EQUAL) {
    return result == UCOL_LESS ? -1 : 1;
  }
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

std::string SortKeyIgnoreCase(std::string_view text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::Collator& collator = *State().collator;
  uint8_t stack[512];
  int32_t length = collator.getSortKey(unicode, stack, sizeof stack);
  std::string key;
  if (length <= static_cast<int32_t>(sizeof stack)) {
    key.assign(reinterpret_cast<const char*>(stack), static_cast<size_t>(length));
  } else {
    key.resize(static_cast<size_t>(length));
    collator.getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  // ICU keys end in their only NUL byte, so appending the text itself breaks ties by bytes
  // without changing the order of keys that differ.
  key.append(text);
  return key;
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  if (detail::FoldAscii(text, folded)) {
    return folded;
  }
  // ICU reads a byte that is not UTF-8 as U+FFFD: such a name keeps its ASCII folding only.
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string roundTrip;
  unicode.toUTF8String(roundTrip);
  if (roundTrip != text) {
    return folded;
  }
  icu::UnicodeString foldedUnicode = unicode;
  foldedUnicode.foldCase();
  std::string result;
  foldedUnicode.toUTF8String(result);
  return result;
}

}  // namespace pn::platform
