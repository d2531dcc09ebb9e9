#pragma once

#include <string>
#include <string_view>

namespace pn::platform::detail {

// text with A-Z made a-z, and whether every byte was ASCII: most names are, and need no more
// than this; a name that is not UTF-8 keeps this folding only.
inline bool FoldAscii(std::string_view text, std::string& folded) {
  folded.assign(text);
  bool ascii = true;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  return ascii;
}

}  // namespace pn::platform::detail
