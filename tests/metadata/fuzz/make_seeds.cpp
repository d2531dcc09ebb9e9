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
  // Notes whose own header names their byte order (the picture's is the other), and a Canon
  // note that an editor moved, with the footer that says where it stood.
  const pn::test::TiffBuilder motorola(true);
  const pn::test::TiffBuilder intel;
  const std::string nikonNote =
      motorola.MakerNote(std::string("Nikon\0\2\x10\0\0MM\0\x2A\0\0\0\x08", 18),
                         {motorola.Short(0x0002, {100}), motorola.Ascii(0x0004, "FINE   ")}, -10);
  const std::string olympusNote =
      motorola.MakerNote(std::string("OLYMPUS\0MM\0\3", 12),
                         {motorola.Short(0x0201, {2}), motorola.Ascii(0x0207, "FIRMWARE 1.1"),
                          pn::test::TiffEntry{0x2010, 13, 1, motorola.U32(0x60)}},
                         0);
  const std::uint32_t canonWrittenAt = pn::test::kMakerNoteOffset + 0x400;
  const std::string canonNote =
      intel.MakerNote("", {intel.Short(0x0006, {1}), intel.Ascii(0x0007, "Firmware 1.0.3")},
                      canonWrittenAt) +
      "II" + intel.U16(42) + intel.U32(canonWrittenAt);
  const struct {
    const char* name;
    pn::test::MakerNoteFacts facts;
  } seeds[] = {
      {"seiko", pn::test::SeikoNote()},
      {"nikon_b", pn::test::NikonTableBNote()},
      {"nikon_own_order", {"NIKON CORPORATION", "NIKON D70s", "0221", nikonNote, false}},
      {"olympus_own_order", {"OLYMPUS IMAGING CORP.", "E-M5", "0221", olympusNote, false}},
      {"canon_moved", {"Canon", "Canon EOS 40D", "0221", canonNote, false}},
  };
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
  // A TIFF file whose directories follow its pixels, as image editors write them.
  pn::test::TiffBuilder pixelsFirst;
  const int exif = pixelsFirst.AddDirectory();
  pixelsFirst.Add(0, pixelsFirst.Short(0x0100, {640})).Add(0, pixelsFirst.Short(0x0101, {480}));
  pixelsFirst.Add(0, pixelsFirst.Pointer(0x8769, exif));
  pixelsFirst.Add(exif, pixelsFirst.Ascii(0x9003, "2020:01:02 03:04:05"));
  ok = Write(folder + "/pixels_first.tif", pixelsFirst.DirectoriesAt(4096).Build()) && ok;
  for (const auto& container : containers) {
    ok = Write(folder + "/" + container.name, container.bytes) && ok;
  }
  return ok ? 0 : 1;
}
