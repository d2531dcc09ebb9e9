// Writes the fuzz seeds that no real camera file provides: maker notes of the makers without a
// fixture, as JPEG and as bare TIFF files, and the containers the capture-time readers walk in
// the layouts no fixture has, into the folder named by the only argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "metadata/capture_builder.h"
#include "metadata/picture_builder.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    pn::test::MakerNoteFacts facts;
  } seeds[] = {{"seiko", pn::test::SeikoNote()}, {"nikon_b", pn::test::NikonTableBNote()}};
  bool ok = true;
  for (const auto& seed : seeds) {
    const std::string tiff = pn::test::MakerNoteTiff(seed.facts);
    ok = Write(folder + "/" + seed.name + ".tif", tiff) && ok;
    ok = Write(folder + "/" + seed.name + ".jpg",
               pn::test::Jpeg({{0xE1, pn::test::ExifPayload(tiff)}})) &&
         ok;
  }
  const pn::test::ExifDateFields dates{.dateTimeOriginal = "2020:01:02 03:04:05",
                                       .subSecTimeOriginal = "5",
                                       .offsetTimeOriginal = "+01:00"};
  const std::string header = pn::test::MovieHeader(1, 3786912000ULL);
  const std::string tiff = pn::test::DateTiff(dates, {.bigEndian = true});
  const struct {
    const char* name;
    std::string bytes;
  } containers[] = {
      {"iloc1_idat.heic", pn::test::Heif(dates, {.ilocVersion = 1, .inIdat = true})},
      {"iloc2_extents.heic",
       pn::test::Heif(dates, {.ilocVersion = 2, .baseOffsetSize = 8, .extents = 3})},
      {"decoy.heic", pn::test::Heif(dates, {.ilocVersion = 1, .decoyFirst = true})},
      {"orf.orf", pn::test::DateTiff(dates, {.magic = "RO"})},
      {"rw2.rw2", pn::test::DateTiff({.dateTime = "2020:01:02 03:04:05"},
                                     {.magic = std::string("U\0", 2),
                                      .ifd0At = 24,
                                      .exifIfd = false,
                                      .previewJpeg = pn::test::DateJpeg(dates)})},
      {"apple.mov",
       pn::test::Movie(
           {pn::test::LargeBox("mdat", "pixels"),
            pn::test::Box("moov", header + pn::test::AppleKeys("2020-01-02T03:04:05+0100"))})},
      {"exif_after_idat.png", pn::test::Png({pn::test::PngChunk("IDAT", pn::test::Deflate("x")),
                                             pn::test::PngChunk("eXIf", tiff)})},
      {"ztxt.png",
       pn::test::Png({pn::test::PngChunk("zTXt", std::string("Raw profile type exif\0\0", 23) +
                                                     pn::test::Deflate(pn::test::RawProfile(
                                                         std::string("Exif\0\0", 6) + tiff)))})},
      {"apple_udta.mov",
       pn::test::Movie({pn::test::Box(
           "moov", header + pn::test::Box(
                                "udta", pn::test::AppleKeys("2020-01-02T03:04:05+0100", true)))})},
      // Shapes that once cost far more work than their size: extents 0 bytes wide, a tail of
      // eXIf names (4.25 MiB: only a file of 4 MiB or more is read by its tail), empty chunks,
      // many items of empty boxes under Apple's key.
      {"iloc_empty_extents.heic", pn::test::HeifOfEmptyExtents(4096, 65535, 4096)},
      {"exif_names_tail.png", pn::test::PngOfExifNames((4 << 20) + (256 << 10), 256 << 10)},
      {"empty_chunks.png", pn::test::PngOfEmptyChunks(1 << 20)},
      {"apple_empty_values.mov",
       pn::test::Movie({pn::test::Box("moov", header + pn::test::AppleKeysOfEmptyValues(64, 64))})},
  };
  for (const auto& container : containers) {
    ok = Write(folder + "/" + container.name, container.bytes) && ok;
  }
  return ok ? 0 : 1;
}
