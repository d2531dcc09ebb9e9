#pragma once

#include <cstdint>
#include <string>

namespace pn {

class TImageInfo;

// Decodes the maker note of one picture (tag 0x927C) into lines of MakerNoteText and entries of
// the picture's tag list. Created by the directory walk at the maker-note entry, used once and
// freed at once.
class TmsInfo {
 public:
  // readingTiff: the EXIF data came from a bare TIFF file. Reads nothing yet.
  TmsInfo(bool readingTiff, TImageInfo& parent);

  // True when the camera maker was recognised and its note walked. Maker notes are not decoded
  // yet: no maker is recognised, so this returns false and leaves the picture unchanged.
  // Never throws.
  bool DecodeMakerNote();

  // The parent's MakeText once a maker was recognised; empty otherwise.
  std::string Maker;

 private:
  bool readingTiff_;
  TImageInfo& parent_;
  std::int32_t makerNotePosition_;
};

}  // namespace pn
