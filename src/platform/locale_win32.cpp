/*
 * Answers locale questions through the Windows locale calls, working in UTF-16 and returning
 * UTF-8. One static LocaleState holds the formats and the locale name; its first use fills it, and
 * ReloadUserLocale and PinLocale fill it again. Comparison and sort keys share that name and the
 * same flags, and both settle ties by the text's bytes. Keys made before a change of locale do not
 * belong in one list with keys made after it. FoldCase stands apart from this state.
 */
#include <array>
#include <optional>

#include "platform/ascii_fold.h"
#include "platform/locale.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

// The locale a test pinned in place of the user's; empty for the user's own.
std::wstring& PinnedName() {
  static std::wstring name;
  return name;
}

// Asks for the size first, then for the text. Both counts include the closing NUL, so a decimal
// "," is reported as 2 and kept as 1 character. Empty when the call fails; the callers then fall
// back on a default.
std::wstring LocaleInfo(const wchar_t* locale, LCTYPE type) {
  const int size = ::GetLocaleInfoEx(locale, type, nullptr, 0);
  if (size <= 0) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  const int length = ::GetLocaleInfoEx(locale, type, text.data(), size);
  text.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
  return text;
}

// The text between the hour and the minute fields of a time pattern, e.g. ":" in "HH:mm:ss".
std::string TimeSeparatorOf(const std::wstring& pattern) {
  const auto hour = pattern.find_first_of(L"Hh");
  if (hour == std::wstring::npos) {
    return ":";
  }
  const auto after = pattern.find_first_not_of(L"Hh", hour);
  // A quote, a blank or the minute field right after the hour is no separator: "h'h'mm" and "Hmm"
  // both give ":".
  if (after == std::wstring::npos ||
      std::wstring_view(L"'m ").find(pattern[after]) != std::wstring_view::npos) {
    return ":";
  }
  // All up to the minute field is taken, so "HH.mm" gives "."; without a minute field, just one
  // character.
  const auto minute = pattern.find(L'm', after);
  return win32::Narrow(pattern.substr(after, minute == std::wstring::npos ? 1 : minute - after));
}

struct LocaleState {
  LocaleFormats formats;
  // The name every call passes: the pinned locale, or the user's default.
  std::wstring name;
  // The date formatted last and its text, so that a run of equal dates asks the system once. A
  // reload clears the date, because the text follows the old locale.
  std::optional<std::array<int, 3>> lastDate;
  std::string lastShortDate;

  // An empty name passed on as it stands would select the invariant locale, hence the constant.
  // The pointer holds until a reload changes name.
  const wchar_t* Name() const { return name.empty() ? LOCALE_NAME_USER_DEFAULT : name.c_str(); }
};

// The returned reference stays valid across reloads, but what it refers to is overwritten in
// place.
LocaleState& State(bool reload = false) {
  static LocaleState state;
  static bool loaded = false;
  if (loaded && !reload) {
    return state;
  }
  loaded = true;
  state.lastDate.reset();
  state.name = PinnedName();
  LocaleFormats& f = state.formats;
  // Used only for the names reported in formats; state.name stays empty for the user's own locale.
  std::wstring shown = state.name;
  if (shown.empty()) {
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH) > 0) {
      shown = user;
    }
  }
  f.collationLocale = f.timeLocale = f.numericLocale = win32::Narrow(shown);
  const std::wstring timePattern = LocaleInfo(state.Name(), LOCALE_STIMEFORMAT);
  f.timeSeparator = TimeSeparatorOf(timePattern);
  const std::wstring decimal = LocaleInfo(state.Name(), LOCALE_SDECIMAL);
  f.decimalSeparator = decimal.empty() ? "." : win32::Narrow(decimal);
  const std::wstring shortDate = LocaleInfo(state.Name(), LOCALE_SSHORTDATE);
  f.shortDatePattern = shortDate.empty() ? "M/d/yyyy" : win32::Narrow(shortDate);
  return state;
}

// CompareStringEx's flags: case does not count, accents and the word sort's rules do.
constexpr DWORD kCollation = NORM_IGNORECASE;

int BytesOrder(std::string_view a, std::string_view b) {
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

}  // namespace

const LocaleFormats& UserLocale() {
  return State().formats;
}

void ReloadUserLocale() {
  State(true);
}

void PinLocale(const std::string& name) {
  // Must be set before the reload, which copies it into the state.
  PinnedName() = win32::Widen(name);
  State(true);
}

std::string FormatShortDate(int year, int month, int day) {
  LocaleState& state = State();
  const std::array<int, 3> date = {year, month, day};
  if (state.lastDate == date) {
    return state.lastShortDate;
  }
  SYSTEMTIME when{};
  when.wYear = static_cast<WORD>(year);
  when.wMonth = static_cast<WORD>(month);
  when.wDay = static_cast<WORD>(day);
  wchar_t text[128];
  // The length includes the closing NUL. A date the system refuses, such as month 13, gives "" and
  // leaves the kept date and text untouched.
  const int length =
      ::GetDateFormatEx(state.Name(), DATE_SHORTDATE, &when, nullptr, text, 128, nullptr);
  if (length <= 0) {
    return {};
  }
  state.lastShortDate =
      win32::Narrow(std::wstring_view(text, static_cast<std::size_t>(length - 1)));
  state.lastDate = date;
  return state.lastShortDate;
}

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const std::wstring wideA = win32::Widen(a);
  const std::wstring wideB = win32::Widen(b);
  const int result =
      ::CompareStringEx(State().Name(), kCollation, wideA.data(), static_cast<int>(wideA.size()),
                        wideB.data(), static_cast<int>(wideB.size()), nullptr, nullptr, 0);
  if (result == CSTR_LESS_THAN) {
    return -1;
  }
  if (result == CSTR_GREATER_THAN) {
    return 1;
  }
  // Reached when the texts collate equal and also when the call fails. "IMG" and "img" collate
  // equal, and the bytes then put "IMG" first (0x49 before 0x69).
  return BytesOrder(a, b);
}

std::string SortKeyIgnoreCase(std::string_view text) {
  const std::wstring wide = win32::Widen(text);
  const wchar_t* name = State().Name();
  const DWORD flags = LCMAP_SORTKEY | kCollation;
  std::string key;
  // LCMapStringEx refuses a source of length 0, so empty text skips it and gets its NUL below.
  if (!wide.empty()) {
    const int size = ::LCMapStringEx(name, flags, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr, 0);
    if (size > 0) {
      key.resize(static_cast<std::size_t>(size));
      // LCMAP_SORTKEY writes bytes, though the call's buffer is typed as wide characters.
      const int length =
          ::LCMapStringEx(name, flags, wide.data(), static_cast<int>(wide.size()),
                          reinterpret_cast<wchar_t*>(key.data()), size, nullptr, nullptr, 0);
      key.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    }
  }
  // The key ends in its only NUL byte, so appending the text itself breaks ties by bytes
  // without changing the order of keys that differ.
  if (key.empty() || key.back() != '\0') {
    // Empty text and a failed call end up here: the lone NUL keeps the layout of key, NUL, text.
    key.push_back('\0');
  }
  key.append(text);
  return key;
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  // When this returns false, folded still serves as the result for the failures below.
  if (detail::FoldAscii(text, folded)) {
    return folded;
  }
  // A name that is not UTF-8 keeps its ASCII folding only.
  const int size = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here; replaced by U+FFFD instead, different
  // names could fold alike.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    return folded;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  // The invariant locale keeps the result independent of the user's or pinned locale, so names
  // folded before and after a reload still match.
  const int lowerSize =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(),
                      static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
  if (lowerSize <= 0) {
    return folded;
  }
  std::wstring lower(static_cast<std::size_t>(lowerSize), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(),
                  static_cast<int>(wide.size()), lower.data(), lowerSize, nullptr, nullptr, 0);
  return win32::Narrow(lower);
}

}  // namespace pn::platform
