/*
 * Splits, pads, replaces and checks byte texts without keeping any state. A scan by NextWord
 * carries its place in the caller's position variable, which WordsFrom uses to skip words;
 * IsNumber rests on VerifyChars.
 */
#include "support/strings.h"

#include <algorithm>

namespace pn {
namespace {

bool IsTrimmed(char c) {
  // Where char is signed, bytes from 128 up are negative and would count as blanks without the
  // cast, which would cut UTF-8 letters.
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

// In "ab  cd" with a blank as delimiter, position 1 gives "ab" and leaves 3; the next call skips 3
// and 4, gives "cd" and leaves 0.
std::string NextWord(std::string_view text, char delimiter, int& position) {
  if (position <= 0) {
    position = 0;
    return {};
  }
  const int length = static_cast<int>(text.size());
  if (length == 0) {
    position = 0;
    return {};
  }
  while (position <= length && text[position - 1] == delimiter) {
    ++position;
  }
  if (position > length) {
    position = 0;
    return {};
  }
  int end = position;
  while (end <= length && text[end - 1] != delimiter) {
    ++end;
  }
  std::string word(text.substr(position - 1, end - position));
  position = end > length ? 0 : end;
  return word;
}

std::string WordAt(std::string_view text, int n) {
  if (n <= 0) {
    return {};
  }
  std::size_t at = 0;
  int found = 0;
  while (true) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) {
      return {};
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (++found == n) {
      return std::string(text.substr(at, end - at));
    }
    at = end;
  }
}

// Skips n - 1 words, so an n of 1 or less gives the whole text trimmed. Once the words run out
// position stays 0 through the remaining calls.
std::string WordsFrom(std::string_view text, int n) {
  int position = 1;
  for (int i = 1; i < n; ++i) {
    NextWord(text, ' ', position);
  }
  if (position == 0) {
    return {};
  }
  return TrimText(text.substr(static_cast<std::size_t>(position - 1)));
}

std::string RightJustify(std::string_view text, int width) {
  // A negative width counts as 0; it would otherwise turn into a huge unsigned number. Width 3
  // makes "345" of "12345" and "  7" of "7".
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (w < text.size()) {
    return std::string(text.substr(text.size() - w));
  }
  return std::string(w - text.size(), ' ') + std::string(text);
}

std::string LeftJustify(std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (w < text.size()) {
    return std::string(text.substr(0, w));
  }
  return std::string(text) + std::string(w - text.size(), ' ');
}

std::string ReverseText(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

std::string ReplaceAll(std::string_view text, std::string_view replacement,
                       std::string_view pattern) {
  // An empty pattern would be found at from again and again without moving it on, and the loop
  // would not end.
  if (pattern.empty()) {
    return std::string(text);
  }
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t hit = text.find(pattern, from);
    if (hit == std::string_view::npos) {
      break;
    }
    result.append(text.substr(from, hit - from));
    result.append(replacement);
    from = hit + pattern.size();
  }
  result.append(text.substr(from));
  return result;
}

std::string RepeatText(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) {
    result.append(text);
  }
  return result;
}

int VerifyChars(std::string_view text, std::string_view allowed) {
  const std::size_t bad = text.find_first_not_of(allowed);
  return bad == std::string_view::npos ? 0 : static_cast<int>(bad) + 1;
}

bool IsNumber(std::string_view text) {
  // VerifyChars also returns 0 for an empty text, hence the separate test.
  return VerifyChars(text, "-0123456789") == 0 && text != "-" && !text.empty();
}

std::string TrimText(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmed).base();
  // In a text of blanks only, first is at the end and last at the beginning, and a string must not
  // be built from that reversed range.
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace pn
