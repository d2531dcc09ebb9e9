#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "metadata/exif_tags.h"

namespace pn {

class TImageInfo;

// Decodes the maker note of one picture (tag 0x927C) into lines of MakerNoteText and entries of
// the picture's tag list. Created by the directory walk at the maker-note entry, used once and
// freed at once.
class TmsInfo {
 public:
  // readingTiff: the EXIF data came from a bare TIFF file. base: the walk's offset base, where
  // TIFF offset t stands at position t + base of the EXIF data. Reads nothing yet.
  TmsInfo(bool readingTiff, TImageInfo& parent, std::int64_t base);

  // Recognises the camera maker from the first five letters of the parent's MakeText (and, for
  // Nikon and Casio, from the note's layout) and walks the note with that maker's table. True
  // when a maker was recognised; false, with the picture unchanged, when none was. A note that
  // cannot be read to its end sets the reader's ErrorText (see WalkMakerDirectory) and the
  // parent's MakerNoteError. A Canon note whose offsets point outside it (an editor moved it and
  // left no footer that says from where) is not walked, and MakerNoteError says so. Never throws.
  bool DecodeMakerNote();

  // The parent's MakeText once a maker was recognised; empty otherwise.
  std::string Maker;

 private:
  bool readingTiff_;
  TImageInfo& parent_;
  std::int32_t makerNotePosition_;
  std::int64_t base_;
};

// The maker tables. Each row names one tag of the maker's note; a row whose Description is
// "SKIP" (in any case) hides its tag, and a row without a Description shows its TagName as is.
extern const std::span<const TTagRow> NikonTableA;
extern const std::span<const TTagRow> NikonTableB;
extern const std::span<const TTagRow> OlympusTable;
// The notes of later Olympus bodies ("OLYMPUS\0" and a byte order): the Olympus rows, then one
// row for each directory of their own that the note points to.
extern const std::span<const TTagRow> OlympusHeaderTable;
extern const std::span<const TTagRow> CasioTableA;
extern const std::span<const TTagRow> CasioTableB;
extern const std::span<const TTagRow> FujiTable;
extern const std::span<const TTagRow> CanonTable;
extern const std::span<const TTagRow> SeikoTable;
extern const std::span<const TTagRow> SanyoTable;
extern const std::span<const TTagRow> MinoltaTable;

// The decoders of maker-table rows: each turns the value text of one entry into the text shown
// for it. The Canon decoders give finished lines, each behind a CR LF, and set the process
// state's DecoderWroteLines to say so. None of them fails.

// The line of a directory that the note points to and the walk does not enter, whatever its
// value.
std::string DecodeOlympusDirectory(const std::string& valueText);
// '"MODE2"' gives "Mode 2 (Adobe RGB)"; other colour modes come back as stored.
std::string DecodeNikonColorMode(const std::string& valueText);
// '180/10, 550/10, 35/10, 56/10' gives '18.0-55.0(mm)  F3.5-F5.6' (the locale's decimal
// separator); a fraction that cannot be read, or is missing, counts as 0.
std::string DecodeNikonLens(const std::string& valueText);
// Camera settings (Canon tag 0x0001): a list of 16-bit numbers.
std::string DecodeCanonSettings(const std::string& valueText);
// Shot information (Canon tag 0x0004).
std::string DecodeCanonShotInfo(const std::string& valueText);
// Custom functions (Canon tag 0x000F): each number holds a function (high byte) and its setting.
std::string DecodeCanonCustomFunctions(const std::string& valueText);

// The n-th piece (from 1; n of 1 or less gives the first) of text cut at each separator; "" past
// the last piece. Pieces keep their blanks.
std::string_view FieldAt(std::string_view text, std::string_view separator, int n);
// Non-overlapping occurrences of separator in text, from the left; 0 for an empty separator.
int CountSeparators(std::string_view text, std::string_view separator);
// CR LF, label, " = " and the piece at position (from 0) of valueText cut at ","; "" when the
// piece is blank.
std::string FieldLine(std::string_view valueText, std::string_view label, int position);
// As FieldLine, with the label the piece has in map instead of the piece; "" when the map has
// none for it.
std::string MappedFieldLine(std::string_view valueText, std::string_view label, int position,
                            std::string_view map);
// CR LF, label, " = " and the label number has in map; "" when the map has none for it.
std::string MappedValueLine(std::string_view label, std::int32_t number, std::string_view map);
// text with every code below 32 replaced by ".", so that a value read from a file cannot start a
// line of its own.
std::string DotControlCodes(std::string_view text);

}  // namespace pn
