#pragma once

#include <string>
#include <string_view>

// Word-oriented functions over byte texts. Positions count from 1; 0 means none (nothing found,
// or a scan that has finished). Taking a piece of a text clips at its ends instead of failing.
namespace pn {

// Scans the next word delimited by delimiter, starting at position (1 for the first call).
// Runs of delimiters count as one separator. Returns the word and leaves position at the
// delimiter that ended it, or 0 when the word ran to the end of the text or no word was left.
std::string NextWord(std::string_view text, char delimiter, int& position);

// The n-th blank-delimited word (blanks only; tabs are word characters), or "".
std::string WordAt(std::string_view text, int n);

// The rest of the text from its n-th blank-delimited word on, trimmed of codes 0 to 32.
std::string WordsFrom(std::string_view text, int n);

// Exactly width characters: cut on the left or padded with blanks in front.
std::string RightJustify(std::string_view text, int width);

// Exactly width characters: cut on the right or padded with blanks behind.
std::string LeftJustify(std::string_view text, int width);

std::string ReverseText(std::string_view text);

// Every occurrence of pattern replaced by replacement, left to right, never overlapping and
// never searching the inserted text. Note the argument order: replacement before pattern.
std::string ReplaceAll(std::string_view text, std::string_view replacement,
                       std::string_view pattern);

// text repeated count times; "" for a count of 0 or less.
std::string RepeatText(std::string_view text, int count);

// Position of the first character of text that is not among allowed, else 0.
int VerifyChars(std::string_view text, std::string_view allowed);

// True for a non-empty text made only of digits and "-" that is not a lone "-" ('1-2' counts).
bool IsNumber(std::string_view text);

// text without characters of codes 0 to 32 at either end.
std::string TrimText(std::string_view text);

}  // namespace pn
