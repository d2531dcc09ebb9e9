#include "metadata/maker_notes.h"

#include "metadata/exif.h"

namespace pn {

TmsInfo::TmsInfo(bool readingTiff, TImageInfo& parent)
    : readingTiff_(readingTiff), parent_(parent), makerNotePosition_(parent.MakerNotePosition) {}

bool TmsInfo::DecodeMakerNote() {
  // No maker's note layout is known to this reader yet. The fields are kept so a decoder can be
  // added here without changing the walk that calls it.
  (void)readingTiff_;
  (void)parent_;
  (void)makerNotePosition_;
  Maker.clear();
  return false;
}

}  // namespace pn
