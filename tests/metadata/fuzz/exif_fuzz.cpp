// libFuzzer target: the JPEG section reader, the EXIF walk and the summary text on arbitrary
// bytes, each input read both as a JPEG and as a bare TIFF file; then the capture-time readers
// (the first bytes pick one) with both video clocks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/capture_readers.h"
#include "metadata/exif.h"
#include "metadata/picture_cache.h"
#include "metadata/picture_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const pn::TPictureKind kind : {pn::TPictureKind::Jpeg, pn::TPictureKind::Tiff}) {
    pn::TimgData reader(255);
    const bool ok = reader.LoadBytes(bytes, kind);
    // The summary of a failed load is asked for too: it must not read what the load left half done.
    if (reader.Exif) {
      (void)reader.Exif->SummaryText();
      (void)pn::TypedFactsOf(*reader.Exif);
    }
    (void)pn::PicSummaryOf(reader, ok);
    (void)reader.CommentText();
  }
  pn::capture::TMemoryBytes source(bytes);
  for (const pn::TVideoClock clock : {pn::TVideoClock::Utc, pn::TVideoClock::Local}) {
    if (const auto time = pn::capture::ReadCaptureTimeFrom(source, clock)) {
      (void)pn::CaptureSortKey(time->when);
    }
  }
  return 0;
}
