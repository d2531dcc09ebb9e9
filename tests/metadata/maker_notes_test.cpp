/*
 * Builds small pictures in memory around hand-made maker notes and checks what the walk makes of
 * them: the shown lines, the tag list, the recorded maker and the note's own error. A note built
 * by TiffBuilder goes through MakerNoteTiff or a picture laid out by hand, then through Load,
 * which reads it as a JPEG section or a bare TIFF file; many tests run both ways and expect the
 * same text. Some tests then clear the messages and walk the loaded picture again with TmsInfo,
 * because a successful load covers the walk's own message. The last tests call the field helpers
 * and record decoders directly on value texts. Locale and process state are shared, so each test
 * holds a guard and most pin the C locale.
 */
#include "metadata/maker_notes.h"

#include <gtest/gtest.h>

#include <memory>

#include "metadata/exif.h"
#include "metadata/picture_builder.h"
#include "support/process_state.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

using test::kMakerNoteOffset;
using test::MakerNoteFacts;
using test::TiffBuilder;
using test::TiffEntry;

// The headers in front of each layout's directory.
// The TIFF header in it names the byte order of the builders' notes, little-endian.
const std::string kNikonOwnHeader("Nikon\0\2\x10\0\0II\x2A\0\x08\0\0\0", 18);
// The explicit lengths of these headers are needed: built from the literal alone, a std::string
// would end at the first zero byte. A wrong length also shifts the directory that follows.
const std::string kNikonOldHeader("Nikon\0\1\0", 8);
const std::string kEightByteHeader("MAKER\0\1\0", 8);
const std::string kQvcHeader("QVC\0\0\0", 6);

// Twelve bytes: eight of text and a four-byte little-endian number. That number, 12, is the
// directory's offset from the start of the note, so the directory follows the header directly. It
// stays little-endian whatever order the picture has.
std::string FujiHeader() {
  return "FUJIFILM" + TiffBuilder().U32(12);
}

// Both ways a picture reaches the walk: a JPEG's EXIF section and a bare TIFF file, whose
// offsets count from a different base.
enum class Container { Jpeg, Tiff };
// Loops over this run a case in both containers. A test whose expectation holds for one container
// names that one instead.
constexpr Container kContainers[] = {Container::Jpeg, Container::Tiff};

const char* NameOf(Container container) {
  return container == Container::Jpeg ? "JPEG" : "TIFF";
}

// Wraps the TIFF bytes in an APP1 section (0xE1) for a JPEG, or passes them as they are. The
// checks are EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns one. After a failed load a caller that dereferences Exif
// may still crash.
std::unique_ptr<TimgData> Load(const std::string& tiff, Container container,
                               std::int32_t buildCode = 255) {
  auto reader = std::make_unique<TimgData>(buildCode);
  const bool ok =
      container == Container::Jpeg
          ? reader->LoadBytes(test::Jpeg({{0xE1, test::ExifPayload(tiff)}}), TPictureKind::Jpeg)
          : reader->LoadBytes(tiff, TPictureKind::Tiff);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(reader->Exif != nullptr);
  return reader;
}

// Takes the build code's default of 255, under which the note's lines and tags are made; a test
// that needs another code calls the overload above with finished TIFF bytes.
std::unique_ptr<TimgData> Load(const MakerNoteFacts& facts, Container container) {
  return Load(test::MakerNoteTiff(facts), container);
}

// The entries the maker-note walk added to the tag list, by name.
std::vector<std::string> MakerTagNames(const TImageInfo& info) {
  // TableId 1 marks the entries that came from a maker note. Order and duplicates are kept, so
  // callers can compare the list with the order of the directory or use its size as a count of
  // entries.
  std::vector<std::string> names;
  for (const TTagEntry& entry : info.Tags) {
    if (entry.TableId == 1) {
      names.emplace_back(entry.TagName);
    }
  }
  return names;
}

// The name of the tag list's entry right after the maker note's entries.
std::string EntryAfterTheNote(const TImageInfo& info) {
  // Keeps the index one past the last maker entry, so 0 means there was none. With maker entries
  // at 3 and 4 the result is the name at 5. The result is empty both without maker entries and
  // when they end the list, so a comparison with "MakerNote" fails in either case.
  std::size_t after = 0;
  for (std::size_t i = 0; i < info.Tags.size(); ++i) {
    if (info.Tags[i].TableId == 1) {
      after = i + 1;
    }
  }
  return after > 0 && after < info.Tags.size() ? std::string(info.Tags[after].TagName) : "";
}

// Gives the first match. The pointer leads into info.Tags, so it holds only while the reader lives
// and the list is not changed.
const TTagEntry* MakerTag(const TImageInfo& info, std::string_view name) {
  for (const TTagEntry& entry : info.Tags) {
    if (entry.TableId == 1 && entry.TagName == name) {
      return &entry;
    }
  }
  return nullptr;
}

// The expected texts are written with the C locale's decimal point. Members are destroyed in
// reverse order, so locale_ ends before guard_; keep guard_ declared first.
class MakerNoteTest : public ::testing::Test {
 protected:
  test::ProcessStateGuard guard_;
  test::ScopedLocale locale_{"C"};
};

TEST_F(MakerNoteTest, SeikoAndEarlyNikonNotesInJpegAndTiff) {
  const struct {
    MakerNoteFacts facts;
    const char* lines;
    std::vector<std::string> tags;
  } cases[] = {
      {test::SeikoNote(),
       "\r\nSpecial Mode = 0, 1, 2\r\nJpegQuality = 2\r\nDigiZoom = 150/100"
       "\r\nCameraID = \"SEIKO EPSON CAMERA\"\r\n?? = 1, 2\r\nUnknown = 5",
       {"Special Mode", "JpegQuality", "DigiZoom", "CameraID", "??"}},
      {test::NikonTableBNote(),
       "\r\nQuality = 2 Mpixel Fine\r\nColorMode = Monochrome\r\nWhiteBalance = Preset"
       "\r\nFocus = 1/10\r\nDigitalZoom = 0/100\r\nConverter = Used\r\nUnknown = \"unlisted\"",
       {"Quality", "ColorMode", "WhiteBalance", "Focus", "DigitalZoom", "Converter"}},
  };
  for (const auto& c : cases) {
    for (const Container container : kContainers) {
      SCOPED_TRACE(c.facts.make + " in " + NameOf(container));
      const auto reader = Load(c.facts, container);
      const TImageInfo& info = *reader->Exif;
      EXPECT_EQ(info.MakerNoteMaker, c.facts.make);
      EXPECT_EQ(info.MakerNoteText, c.lines);
      EXPECT_EQ(MakerTagNames(info), c.tags);
      EXPECT_EQ(reader->ErrorText, "<none>");
      // The note's entries come before the maker-note entry itself.
      EXPECT_EQ(EntryAfterTheNote(info), "MakerNote");
      // Maker entries carry no file position and no byte count, so code that uses the tag list
      // cannot find their bytes in the file through these fields. Their tag number is never 0, as
      // rows with number 0 are not listed.
      for (const TTagEntry& entry : info.Tags) {
        if (entry.TableId == 1) {
          EXPECT_EQ(entry.ValuePosition, 0);
          EXPECT_EQ(entry.ByteCount, 0);
          EXPECT_NE(entry.TagId, 0);
        }
      }
    }
  }
  // The raw bytes keep the closing zero, 18 characters and one more making 19, while the display
  // text drops it and adds quotes. Format 2 is TIFF's ASCII type.
  const auto seiko = Load(test::SeikoNote(), Container::Tiff);
  const TTagEntry* camera = MakerTag(*seiko->Exif, "CameraID");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->RawBytes, std::string("SEIKO EPSON CAMERA\0", 19));
  EXPECT_EQ(camera->ValueFormat, 2);
  EXPECT_EQ(camera->DisplayText, "\"SEIKO EPSON CAMERA\"");
  EXPECT_EQ(camera->Description, "CameraID");
}

// One entry (tag, SHORT 1) behind header, in the picture's byte order.
std::string OneEntryNote(const std::string& header, std::uint16_t tag, bool bigEndian = false) {
  // A single SHORT takes two bytes and fits in the entry's four-byte value field. No offset is
  // therefore involved, and a case built from this tests the choice of table and the start of the
  // directory, not the base that offsets count from.
  const TiffBuilder tiff(bigEndian);
  return tiff.MakerNote(header, {tiff.Short(tag, {1})}, kMakerNoteOffset);
}

// Tag 0x0002 with value 1 serves as a probe, because the tables name it differently: "ISO Speed =
// 1", "FamilyID = 1", "Thumbnail Dimensions = 1" or "Quality = Economy". The line shown therefore
// tells which table was taken. For Nikon the EXIF version decides first, with "0220" later and
// "0210" early; without a version, a D model counts as later only in a TIFF file.
TEST_F(MakerNoteTest, TheMakeAndTheNoteChooseTableAndLayout) {
  const struct {
    const char* name;
    std::string make;
    std::string model;
    std::string version;
    Container container;
    std::string note;
    const char* line;  // "" when no maker is recognised
  } cases[] = {
      {"later Nikon: own header, values from byte 10", "NIKON CORPORATION", "NIKON D70", "0220",
       Container::Jpeg, OneEntryNote(kNikonOwnHeader, 0x0002), "ISO Speed = 1"},
      {"a longer version is the later", "NIKON", "E5000", "02100", Container::Jpeg,
       OneEntryNote(kNikonOwnHeader, 0x0002), "ISO Speed = 1"},
      {"early Nikon whose note begins Nikon", "NIKON", "E990", "0210", Container::Jpeg,
       OneEntryNote(kNikonOldHeader, 0x0002), "FamilyID = 1"},
      {"early Nikon, a bare directory", "NIKON", "E700", "0210", Container::Jpeg,
       OneEntryNote("", 0x0002), "ISO Speed = 1"},
      {"no version, a D model in a TIFF file", "NIKON", "NIKON D100", "", Container::Tiff,
       OneEntryNote(kNikonOwnHeader, 0x0002), "ISO Speed = 1"},
      {"no version, a D model without a blank", "NIKON", "D100", "", Container::Tiff,
       OneEntryNote(kNikonOwnHeader, 0x0002), "ISO Speed = 1"},
      {"no version, a D model in a JPEG", "NIKON", "NIKON D100", "", Container::Jpeg,
       OneEntryNote(kNikonOldHeader, 0x0002), "FamilyID = 1"},
      {"no version, another model in a TIFF file", "NIKON", "COOLPIX 5000", "", Container::Tiff,
       OneEntryNote(kNikonOldHeader, 0x0002), "FamilyID = 1"},
      {"Olympus", "OLYMPUS OPTICAL CO.,LTD", "C2Z", "0210", Container::Jpeg,
       OneEntryNote(kEightByteHeader, 0x0201), "JpegQual = SQ"},
      {"Casio note beginning QVC", "CASIO COMPUTER CO.,LTD", "EX-Z3", "0220", Container::Jpeg,
       OneEntryNote(kQvcHeader, 0x0002), "Thumbnail Dimensions = 1"},
      {"other Casio note", "CASIO", "QV-3000EX", "0210", Container::Jpeg, OneEntryNote("", 0x0002),
       "Quality = Economy"},
      {"Fuji", "FUJIFILM", "FinePix", "0220", Container::Jpeg, OneEntryNote(FujiHeader(), 0x1000),
       "Quality = 1"},
      {"Canon", "Canon", "EOS", "0220", Container::Jpeg, OneEntryNote("", 0x0006), "ImageType = 1"},
      {"canon in lower case", "canon", "EOS", "0220", Container::Jpeg, OneEntryNote("", 0x0006),
       "ImageType = 1"},
      {"Seiko", "SEIKO EPSON", "PhotoPC", "0210", Container::Jpeg,
       OneEntryNote(kEightByteHeader, 0x020A), "Comments = 1"},
      {"Sanyo", "SANYO Electric Co.,Ltd.", "SR6", "0210", Container::Jpeg,
       OneEntryNote(kEightByteHeader, 0x0F00), "DataDump = 1"},
      {"Minolta", "Minolta Co., Ltd.", "DiMAGE", "0220", Container::Jpeg, OneEntryNote("", 0x0E00),
       "PIMdata = 1"},
      {"only the first five letters count", "KONICA MINOLTA", "Z3", "0220", Container::Jpeg,
       OneEntryNote("", 0x0E00), ""},
      {"a make shorter than the prefix", "NIK", "E990", "0210", Container::Jpeg,
       OneEntryNote(kNikonOldHeader, 0x0002), ""},
      {"an unknown maker", "PENTAX Corporation", "Optio", "0220", Container::Jpeg,
       OneEntryNote("", 0x0001), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reader = Load({c.make, c.model, c.version, c.note, false}, c.container);
    const TImageInfo& info = *reader->Exif;
    // An empty expected line stands for an unrecognised maker. Then all three results must be
    // empty: no maker name, no text and no listed tag. Otherwise the single entry gives exactly
    // one line and one tag.
    const bool recognised = *c.line != '\0';
    EXPECT_EQ(info.MakerNoteMaker, recognised ? c.make : "");
    EXPECT_EQ(info.MakerNoteText, recognised ? "\r\n" + std::string(c.line) : "");
    EXPECT_EQ(MakerTagNames(info).size(), recognised ? 1u : 0u);
  }
}

TEST_F(MakerNoteTest, EachEntryRecordsWhereItsTextWasMade) {
  const TiffBuilder tiff;
  // Four rationals of two numbers each, 32 bytes in all: 180/10 and 550/10 are the focal lengths
  // 18.0 and 55.0, 35/10 and 56/10 the apertures 3.5 and 5.6.
  const std::string lens = tiff.U32(180) + tiff.U32(10) + tiff.U32(550) + tiff.U32(10) +
                           tiff.U32(35) + tiff.U32(10) + tiff.U32(56) + tiff.U32(10);
  // The base of -10 makes stored offsets count from byte 10 of the note, where the TIFF header
  // inside kNikonOwnHeader begins. A value at byte 80 of the note is stored as 70. With base 0 the
  // texts and the lens numbers would be read from the wrong place.
  const std::string note = tiff.MakerNote(kNikonOwnHeader,
                                          {tiff.Short(0x0002, {100}),
                                           tiff.Ascii(0x0004, "FINE"),
                                           {0x0084, 5, 4, lens},
                                           tiff.Ascii(0x008D, "MODE2")},
                                          -10);
  const auto reader = Load({"NIKON", "NIKON D70", "0220", note, false}, Container::Jpeg);
  // The names here are those of the tag list, which can differ from the label in the shown line:
  // "ISOSpeed" is listed, "ISO Speed" is shown. The lens text depends on the locale because its
  // numbers are printed with the locale's decimal separator.
  const struct {
    const char* tagName;
    const char* display;
    TTextOrigin origin;
  } cases[] = {
      {"ISOSpeed", "100", TTextOrigin::Table},
      {"Quality", "\"FINE\"", TTextOrigin::Picture},
      {"LensInformation", "18.0-55.0(mm)  F3.5-F5.6", TTextOrigin::Locale},
      {"ColorMode", "Mode 2 (Adobe RGB)", TTextOrigin::Picture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tagName);
    const TTagEntry* entry = MakerTag(*reader->Exif, c.tagName);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DisplayText, c.display);
    EXPECT_EQ(entry->TextOrigin, c.origin);
  }
  // One origin per shown line, in the order of the lines. A change that adds or drops a line must
  // do the same to this list, or the later origins belong to the wrong lines.
  EXPECT_EQ(reader->Exif->MakerNoteLineOrigins,
            (std::vector<TTextOrigin>{TTextOrigin::Table, TTextOrigin::Picture, TTextOrigin::Locale,
                                      TTextOrigin::Picture}));

  // A decoder's own lines come before the entry's line; each has its origin.
  const std::string canon =
      tiff.MakerNote("", {tiff.Short(0x0001, {0, 2, 0, 4, 0, 0, 0, 3})}, test::kMakerNoteOffset);
  const auto settings = Load({"Canon", "EOS", "0220", canon, false}, Container::Jpeg);
  const TImageInfo& info = *settings->Exif;
  // Each line begins with CR LF, so counting the separators counts the lines. More than one means
  // that the decoder wrote lines of its own besides the entry's line; without this check the
  // comparison below could pass with no decoder at work.
  ASSERT_GT(CountSeparators(info.MakerNoteText, "\r\n"), 1);
  EXPECT_EQ(info.MakerNoteLineOrigins,
            std::vector<TTextOrigin>(
                static_cast<std::size_t>(CountSeparators(info.MakerNoteText, "\r\n")),
                TTextOrigin::Table));
}

TEST_F(MakerNoteTest, FujiNotesAreIntelOrderedInAMotorolaPicture) {
  const TiffBuilder intel;
  // Base 0 makes offsets count from the note's first byte. The rational needs eight bytes, so it
  // lies outside its entry and also checks that base.
  const std::string note = intel.MakerNote(FujiHeader(),
                                           {
                                               intel.Undefined(0x0000, "0130"),
                                               intel.Short(0x1001, {3}),
                                               intel.Rational(0x1011, 5, 10),
                                           },
                                           0);
  for (const Container container : kContainers) {
    SCOPED_TRACE(NameOf(container));
    const auto reader = Load({"FUJIFILM", "FinePix E500", "0220", note, true}, container);
    const TImageInfo& info = *reader->Exif;
    EXPECT_EQ(info.MakerNoteText,
              "\r\nVersion = \"0130\"\r\nSharpness = Normal\r\nFlashStrength = 5/10");
    // The version row has TagId 0: shown, never listed.
    EXPECT_EQ(MakerTagNames(info), (std::vector<std::string>{"Sharpness", "FlashStrength"}));
    // The walk turns the order to Intel for the note and must turn it back, since the rest of the
    // picture is still to be read as Motorola.
    EXPECT_TRUE(info.BigEndian);
    EXPECT_EQ(EntryAfterTheNote(info), "MakerNote");
  }
}

// An editor may write the EXIF data in the other byte order and keep the note as the camera wrote
// it; notes with a header of their own say which order they are in.
TEST_F(MakerNoteTest, NotesWithAHeaderOfTheirOwnKeepTheirByteOrder) {
  // Ten bytes of name and version, then an eight-byte TIFF header whose MM or II gives the note's
  // order. The 42 and the directory offset 8 behind it are written in that same order.
  const auto nikonHeader = [](bool bigEndian) {
    return std::string("Nikon\0\2\x10\0\0", 10) + (bigEndian
                                                       ? std::string("MM\0\x2A\0\0\0\x08", 8)
                                                       : std::string("II\x2A\0\x08\0\0\0", 8));
  };
  // Twelve bytes: the padded name, the order mark at byte 8 and two more. Unlike the Nikon header
  // there is no TIFF header in it, so the notes below use base 0, the start of the note.
  const auto olympusHeader = [](bool bigEndian) {
    return std::string("OLYMPUS\0", 8) + (bigEndian ? "MM" : "II") + std::string("\0\3", 2);
  };
  const auto nikonNote = [&](bool bigEndian) {
    const TiffBuilder note(bigEndian);
    return note.MakerNote(nikonHeader(bigEndian),
                          {note.Short(0x0002, {100}), note.Ascii(0x0004, "FINE   ")}, -10);
  };
  const auto olympusNote = [&](bool bigEndian) {
    const TiffBuilder note(bigEndian);
    // Format 13 is an offset to a further directory. The walk shows the entry with a fixed remark
    // and does not follow the offset, which points at nothing built here.
    TiffEntry equipment{0x2010, 13, 1, note.U32(0x60)};
    return note.MakerNote(olympusHeader(bigEndian),
                          {note.Short(0x0201, {2}), note.Ascii(0x0207, "FIRMWARE 1.1"), equipment},
                          0);
  };
  // The same lines are expected for either note order, so a wrong order shows at once: 100 is the
  // bytes 00 64 in Motorola order, and read as Intel it would be 25600.
  const std::string nikonLines = "\r\nISO Speed = 100\r\nQuality = \"FINE   \"";
  const std::string olympusLines =
      "\r\nJpegQual = HQ\r\nFirmware = \"FIRMWARE 1.1\""
      "\r\nEquipment = (a directory of its own, not decoded)";
  const struct {
    const char* name;
    const char* make;
    std::string note;
    bool pictureBigEndian;
    std::string lines;
  } cases[] = {
      {"a Motorola Nikon note in an Intel picture", "NIKON CORPORATION", nikonNote(true), false,
       nikonLines},
      {"an Intel Nikon note in a Motorola picture", "NIKON CORPORATION", nikonNote(false), true,
       nikonLines},
      {"a Nikon note in the picture's order", "NIKON CORPORATION", nikonNote(true), true,
       nikonLines},
      {"a Motorola Olympus note in an Intel picture", "OLYMPUS IMAGING CORP.", olympusNote(true),
       false, olympusLines},
      {"an Intel Olympus note in a Motorola picture", "OLYMPUS IMAGING CORP.", olympusNote(false),
       true, olympusLines},
  };
  for (const auto& c : cases) {
    for (const Container container : kContainers) {
      SCOPED_TRACE(std::string(c.name) + " in " + NameOf(container));
      const auto reader = Load({c.make, "X", "0221", c.note, c.pictureBigEndian}, container);
      const TImageInfo& info = *reader->Exif;
      EXPECT_EQ(info.MakerNoteText, c.lines);
      EXPECT_EQ(info.MakerNoteError, "");
      // The picture's own order is back for what follows the note.
      EXPECT_EQ(info.BigEndian, c.pictureBigEndian);
      EXPECT_EQ(EntryAfterTheNote(info), "MakerNote");
    }
  }
}

// Canon notes hold their values themselves. An editor that moves the note without mending its
// offsets leaves them pointing elsewhere; newer bodies end the note with a footer that says
// where it stood when they were written.
TEST_F(MakerNoteTest, AMovedCanonNoteIsReadThroughItsFooterOrNotAtAll) {
  const TiffBuilder tiff;
  // The two entries take different paths. The SHORT sits in its entry and would read correctly
  // wherever the note stands; the text is longer than four bytes and is reached through an offset,
  // so it depends on where the note was written.
  const std::vector<TiffEntry> entries = {tiff.Short(0x0006, {1}),
                                          tiff.Ascii(0x0007, "Firmware Version 1.0.3")};
  // Offsets written for this place are 0x400, or 1024, too high for where the note really stands.
  // The footer holds the written place, and the difference from the real one is the correction.
  constexpr std::uint32_t kWrittenAt = kMakerNoteOffset + 0x400;
  // Eight bytes at the very end of the note, shaped like a TIFF header: the order mark, 42 and the
  // offset at which the note was written.
  const auto footer = [&tiff](std::uint32_t writtenAt) {
    return "II" + tiff.U16(42) + tiff.U32(writtenAt);
  };
  const std::string lines = "\r\nImageType = 1\r\nFirmwareVersion = \"Firmware Version 1.0.3\"";
  const struct {
    const char* name;
    std::string note;
    std::string lines;
    const char* error;
  } cases[] = {
      {"in place", tiff.MakerNote("", entries, kMakerNoteOffset), lines, ""},
      {"in place, with its footer",
       tiff.MakerNote("", entries, kMakerNoteOffset) + footer(kMakerNoteOffset), lines, ""},
      {"moved, with its footer", tiff.MakerNote("", entries, kWrittenAt) + footer(kWrittenAt),
       lines, ""},
      {"moved, without a footer", tiff.MakerNote("", entries, kWrittenAt), "",
       "moved: its offsets point outside the note"},
  };
  for (const auto& c : cases) {
    for (const Container container : kContainers) {
      SCOPED_TRACE(std::string(c.name) + " in " + NameOf(container));
      const auto reader = Load({"Canon", "Canon EOS 40D", "0221", c.note, false}, container);
      const TImageInfo& info = *reader->Exif;
      // The maker is recorded even for the note that is refused. That note shows no line at all,
      // not even the ImageType that sits inside its entry, and the reason goes to MakerNoteError
      // while the load itself still reports success.
      EXPECT_EQ(info.MakerNoteMaker, "Canon");
      EXPECT_EQ(info.MakerNoteText, c.lines);
      EXPECT_EQ(info.MakerNoteError, c.error);
      EXPECT_EQ(reader->ErrorText, "<none>");
    }
  }
}

TEST_F(MakerNoteTest, CasioFocalLengthFillsTheSummaryWhenTheExifHasNone) {
  const TiffBuilder tiff;
  const std::string note = tiff.MakerNote(kQvcHeader, {tiff.Short(0x001D, {72})}, 0);
  const auto reader =
      Load({"CASIO COMPUTER CO.,LTD", "EX-Z3", "0220", note, false}, Container::Jpeg);
  EXPECT_EQ(reader->Exif->MakerNoteText, "\r\nFocal Length (.1 mm) = 72");
  // The line breaks on both sides make the match cover the whole line, so a unit or a further
  // digit behind 72 would fail the test.
  EXPECT_NE(reader->Exif->SummaryText().find("\r\nFocal Length: 72\r\n"), std::string::npos)
      << reader->Exif->SummaryText();
}

TEST_F(MakerNoteTest, DirectoryCountsOfNothingAndOfTooMuch) {
  const TiffBuilder tiff;
  std::string pastEnd = tiff.MakerNote("", {tiff.Short(0x0001, {1}), tiff.Short(0x0002, {3})}, 0);
  // This note has no header, so its first two bytes are the directory's count. It claims 40
  // entries where two are present; the two are read and the walk stops at the note's end without
  // an error.
  pastEnd.replace(0, 2, tiff.U16(40));
  const struct {
    const char* name;
    std::string note;
    const char* lines;
  } cases[] = {
      {"count 0", tiff.MakerNote("", {}, 0), ""},
      {"count past the note's end: its whole entries only", pastEnd,
       "\r\nRecordingMode = Single Shutter\r\nQuality = Fine"},
      {"entries of no size are shown",
       tiff.MakerNote("", {{0x0001, 3, 0, ""}, {0x0006, 0, 5, ""}}, 0),
       "\r\nRecordingMode = \r\nObjectDistance = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reader = Load({"CASIO", "QV", "0210", c.note, false}, Container::Jpeg);
    TImageInfo& info = *reader->Exif;
    EXPECT_EQ(info.MakerNoteText, c.lines);
    EXPECT_EQ(info.MakerNoteMaker, "CASIO");
    // Walked again without the load's "<none>" over it: the walk itself reports nothing.
    reader->ErrorText.clear();
    // A walk does not empty the text it finds, as the test of the spent bound shows. Without this
    // line the comparison below could pass on the text of the load alone.
    info.MakerNoteText.clear();
    EXPECT_TRUE(TmsInfo(false, info, 9).DecodeMakerNote());
    EXPECT_EQ(info.MakerNoteText, c.lines);
    EXPECT_EQ(reader->ErrorText, "");
  }
}

TEST_F(MakerNoteTest, AnErrorEndsTheWalkAndPutsBufferAndByteOrderBack) {
  // The Nikon note ends right after its order mark, inside the header. The Fuji note is its
  // 12-byte header alone, whose offset 12 is already the note's end, so even the directory's count
  // lies outside.
  const struct {
    const char* name;
    std::string make;
    std::string version;
    std::string note;
  } cases[] = {
      {"a '0221' Nikon note of 12 bytes", "NIKON", "0221", std::string("Nikon\0\2\x10\0\0MM", 12)},
      {"a Fuji note too short for its count", "FUJIFILM", "0220", FujiHeader()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture is Motorola-ordered so that the Fuji walk has to change the order before it
    // fails; with an Intel picture the last check would hold even if nothing were put back.
    const auto reader = Load({c.make, "X", c.version, c.note, true}, Container::Jpeg);
    TImageInfo& info = *reader->Exif;
    // The load succeeds, and its "<none>" covers the walk's message; the note keeps its own.
    EXPECT_EQ(reader->ErrorText, "<none>");
    EXPECT_EQ(info.MakerNoteError, "read outside the buffer");
    const std::string buffer = info.Buffer;
    reader->ErrorText.clear();
    // DecodeMakerNote returns true here although the walk failed. Callers learn of the failure
    // from the error texts, not from the return value.
    EXPECT_TRUE(TmsInfo(false, info, 9).DecodeMakerNote());
    EXPECT_EQ(reader->ErrorText, "Error Detected = read outside the buffer");
    EXPECT_EQ(info.MakerNoteText, "");
    EXPECT_EQ(info.Buffer, buffer);
    EXPECT_TRUE(info.BigEndian);
  }
}

TEST_F(MakerNoteTest, WhatWasMadeBeforeAnErrorStays) {
  // A bare TIFF file may hold a note of more entries than the walk of one picture may cost.
  const TiffBuilder tiff;
  // Texts, so that the bound on entries is reached before the one on decoded numbers.
  const std::vector<TiffEntry> entries(21000, tiff.Undefined(0x0001, "1"));
  // At 12 bytes an entry, 21000 entries take 252000 bytes, far more than the 65535 that a JPEG
  // section can state as its length. So this case exists only as a bare TIFF file.
  const auto reader =
      Load({"CASIO", "QV", "0210", tiff.MakerNote("", entries, 0), false}, Container::Tiff);
  TImageInfo& info = *reader->Exif;
  const std::string line = "\r\nRecordingMode = \"1\"";
  const std::size_t made = MakerTagNames(info).size();
  // A window rather than an exact count: the bound covers the walk of the whole picture, so the
  // picture's other entries leave slightly fewer than 20000 for the note.
  EXPECT_GT(made, 19900u);
  EXPECT_LT(made, 20000u);
  // Every entry made gives one line of 21 bytes, so the text's size must be the count times 21. A
  // half-written last line or an entry without its line would break this.
  EXPECT_EQ(info.MakerNoteText.size(), made * line.size());
  EXPECT_EQ(info.MakerNoteText.substr(0, line.size()), line);
  // The load's "<none>" covers the walk's message; walked again, the spent bound shows it.
  reader->ErrorText.clear();
  // The count of entries already spent stays with the picture, so the second walk stops without
  // adding a line, and the text of the first walk is left as it was.
  EXPECT_TRUE(TmsInfo(true, info, -7).DecodeMakerNote());
  EXPECT_EQ(reader->ErrorText, "Error Detected = too many directory entries");
  EXPECT_EQ(info.MakerNoteText.size(), made * line.size());
}

// With build code 2 the maker is still recognised, but neither lines nor tag entries are made.
// Code that needs the note's text must not take a filled MakerNoteMaker as a sign that there is
// any.
TEST_F(MakerNoteTest, OnlyTheBuildCodesThatListTagsShowTheNote) {
  const std::string tiff = test::MakerNoteTiff(test::SeikoNote());
  const auto decodeOnly = Load(tiff, Container::Jpeg, 2);
  EXPECT_EQ(decodeOnly->Exif->MakerNoteMaker, "SEIKO EPSON CORP.");
  EXPECT_EQ(decodeOnly->Exif->MakerNoteText, "");
  EXPECT_TRUE(decodeOnly->Exif->Tags.empty());
}

// Values that do not lie in the note come from the EXIF data where the note's byte would stand.
TEST_F(MakerNoteTest, ValuesOutsideTheNote) {
  const TiffBuilder tiff;
  constexpr std::uint32_t kEarlier = 0x180;  // a TIFF offset before the note
  const std::string earlier("EARLIER TEXT\0", 13);
  // Gives an entry with no data of its own and a fixed offset, so that a case can point it outside
  // the note.
  auto at = [&tiff](std::uint16_t tag, std::uint16_t format, std::uint32_t count,
                    std::int64_t offset) {
    TiffEntry entry{tag, format, count, ""};
    entry.offset = offset;
    return entry;
  };
  // Lays the picture out by hand because the surroundings of the note matter here: known text at
  // kEarlier in front of it, and known bytes directly behind its last byte. The note's offset is
  // fixed too, so that both places are certain.
  auto picture = [&](const std::string& make, const std::string& note, const std::string& behind) {
    TiffBuilder builder;
    const int exif = builder.AddDirectory();
    builder.Add(0, builder.Ascii(0x010F, make)).Add(0, builder.Pointer(0x8769, exif));
    builder.Add(exif, builder.Undefined(0x9000, "0220"));
    TiffEntry entry = builder.Undefined(0x927C, note);
    entry.offset = kMakerNoteOffset;
    builder.Add(exif, entry).Place(kEarlier, earlier).Place(kMakerNoteOffset, note);
    builder.Place(kMakerNoteOffset + static_cast<std::uint32_t>(note.size()), behind);
    return builder.Build();
  };
  // The 50 characters include the opening quote: 1 for the quote, 12 for the text and 37 dots for
  // the zero and the bytes that follow. The cut falls before a closing quote, so there is none.
  const std::string rest = "Unknown = \"EARLIER TEXT" + std::string(37, '.');
  // The offsets of the last two cases follow from the note's size: header, 2 bytes of count, 12
  // for the entry and 4 for the link to a next directory. For Nikon that is 18 + 18 = 36, less the
  // 10 where its offsets start; for Fuji 12 + 18 = 30. A longer header or a second entry would
  // need new numbers.
  const struct {
    const char* name;
    std::string make;
    std::string note;
    std::string jpegLines;
    std::string tiffLines;
  } cases[] = {
      {"an offset before the note is that TIFF offset", "CASIO",
       tiff.MakerNote("", {at(0x00F0, 2, 13, kEarlier)}, 0), "\r\nUnknown = \"EARLIER TEXT\"",
       "\r\nUnknown = \"EARLIER TEXT\""},
      // The whole rest of the EXIF data from there on, shown in its first 50 characters.
      {"a count above 2^31 is no negative size", "CASIO",
       tiff.MakerNote("", {at(0x00F0, 7, 0xFFFFFFFF, kEarlier)}, 0), "\r\n" + rest, "\r\n" + rest},
      // TIFF offsets 0 to 7 hold the header: a JPEG's EXIF data has it, a bare TIFF's does not.
      {"nothing before the data's start", "CASIO",
       tiff.MakerNote("", {at(0x00F0, 7, 5, 7), at(0x00F1, 7, 5, 8)}, 0),
       "\r\nUnknown = \".....\"\r\nUnknown = \".....\"",
       "\r\nUnknown = \"\"\r\nUnknown = \".....\""},
      {"bytes after a Nikon note counted from byte 10", "NIKON",
       tiff.MakerNote(kNikonOwnHeader, {at(0x00F0, 2, 11, 36 - 10)}, 0),
       "\r\nUnknown = \"AFTER NOTE\"", "\r\nUnknown = \"AFTER NOTE\""},
      {"bytes after a Fuji note", "FUJIFILM",
       tiff.MakerNote(FujiHeader(), {at(0x00F0, 2, 11, 30)}, 0), "\r\nUnknown = \"AFTER NOTE\"",
       "\r\nUnknown = \"AFTER NOTE\""},
  };
  for (const auto& c : cases) {
    for (const Container container : kContainers) {
      SCOPED_TRACE(std::string(c.name) + " in " + NameOf(container));
      const auto reader = Load(picture(c.make, c.note, std::string("AFTER NOTE\0", 11)), container);
      EXPECT_EQ(reader->Exif->MakerNoteText,
                container == Container::Jpeg ? c.jpegLines : c.tiffLines);
    }
  }
}

TEST_F(MakerNoteTest, FileTextCannotForgeLines) {
  const TiffBuilder tiff;
  // Readers of the text tell its lines apart by CR LF, so a line break inside a value could pass
  // for a new "Label = value" line. Each control character is shown as a dot, both in the entry's
  // own line and in the pieces that a decoder cuts out of the value.
  const std::string note = tiff.MakerNote(
      "",
      {tiff.Ascii(0x0001, "0,\r\nForged = 1,2"), tiff.Undefined(0x0005, "x\r\nForged = 2"),
       tiff.Ascii(0x000F, "\r\nForged = 3")},
      kMakerNoteOffset);
  for (const Container container : kContainers) {
    SCOPED_TRACE(NameOf(container));
    const auto reader = Load({"Canon", "EOS", "0220", note, false}, container);
    EXPECT_EQ(reader->Exif->MakerNoteText,
              "\r\nSelf Timer = ..Forged = 1\r\nExposureInfo1 = \"0,..Forged = 1,2\""
              "\r\nUnknown = \"x..Forged = 2\"\r\nCustomFunctions = \"..Forged = 3\"");
  }
}

TEST_F(MakerNoteTest, ALongCustomFunctionsRecordIsReadInOnePass) {
  // Found piece by piece from the start, these pieces would cost many seconds per picture.
  // The value text stands between quotes: the number is kept away from both ends.
  const std::string record = std::string(30000, ',') + "1025" + std::string(30000, ',');
  const TiffBuilder tiff;
  const std::string note = tiff.MakerNote("", {tiff.Undefined(0x000F, record)}, kMakerNoteOffset);
  for (const Container container : kContainers) {
    SCOPED_TRACE(NameOf(container));
    const auto reader = Load({"Canon", "EOS", "0220", note, false}, container);
    // Compared whole, not printed whole: a failure would show 60000 commas.
    EXPECT_TRUE(reader->Exif->MakerNoteText ==
                "\r\nExposure Level = 1/3 stop\r\nCustomFunctions = \"" + record + "\"")
        << reader->Exif->MakerNoteText.substr(0, 80);
  }
}

TEST(MakerNoteDecoders, FieldsOfAValueList) {
  // Fields count from 1, and 0 also gives the first. The blank after a comma belongs to the field
  // unless the separator includes it, and a position past the last field gives an empty text.
  EXPECT_EQ(FieldAt("92, 2, 0", ",", 1), "92");
  EXPECT_EQ(FieldAt("92, 2, 0", ",", 0), "92");
  EXPECT_EQ(FieldAt("92, 2, 0", ",", 2), " 2");
  EXPECT_EQ(FieldAt("92, 2, 0", ",", 3), " 0");
  EXPECT_EQ(FieldAt("92, 2, 0", ",", 4), "");
  EXPECT_EQ(FieldAt("92", ",", 2), "");
  EXPECT_EQ(FieldAt("a, b", ", ", 2), "b");
  // Separators are counted without overlap, so three commas hold one pair. The count is one less
  // than the number of fields.
  EXPECT_EQ(CountSeparators("92, 2, 0", ","), 2);
  EXPECT_EQ(CountSeparators(",,,", ",,"), 1);
  EXPECT_EQ(CountSeparators("none", ","), 0);
  // The line helpers count fields from 0, unlike FieldAt: index 1 here is FieldAt's position 2. A
  // field that is blank or has no match in the map gives no line at all, not a label without a
  // value.
  EXPECT_EQ(FieldLine("92, 2, 0", "Self Timer", 1), "\r\nSelf Timer =  2");
  EXPECT_EQ(FieldLine("92, , 0", "Self Timer", 1), "");
  EXPECT_EQ(MappedFieldLine("92, 2, 0", "Macro mode", 1, "1:Macro,2:Normal"),
            "\r\nMacro mode = Normal");
  EXPECT_EQ(MappedFieldLine("92, 3, 0", "Macro mode", 1, "1:Macro,2:Normal"), "");
  // The map is itself split at commas, so a text that contains one is cut there: for key 2 only "
  // -" remains of " -, 0, + / Enabled".
  EXPECT_EQ(MappedValueLine("AEB Sequence", 2,
                            "0:0, -, + / Enabled1: 0, -, + / Disabled,2: -, 0, + / Enabled"),
            "\r\nAEB Sequence =  -");
}

TEST(MakerNoteDecoders, TheRecordDecoders) {
  test::ProcessStateGuard guard;
  test::ScopedLocale pinned("C");
  // A custom function is its number times 256 plus its setting: 1281 is function 5, setting 1. In
  // the last case 4097 would be function 16, which is not known, and 4294968321 is 2^32 + 1025,
  // which would pass for 1025 if cut to 32 bits; 3840, function 15 with setting 0, gives the one
  // line. In the shot information 65504 is -32 as a signed 16-bit number and is shown as -1 EV.
  const struct {
    const char* name;
    TFormatter decoder;
    std::string value;
    std::string shown;
    bool lines;
  } cases[] = {
      {"colour mode 1", DecodeNikonColorMode, "\"MODE1 \"", "Mode1 (sRGB)", false},
      {"colour mode 2", DecodeNikonColorMode, "\"MODE2\"", "Mode 2 (Adobe RGB)", false},
      {"colour mode 3", DecodeNikonColorMode, "\"MODE3\"", "Mode 3 (sRGB): higher saturation",
       false},
      {"a four-letter colour mode keeps the quote", DecodeNikonColorMode, "\"sRGB\"", "sRGB\"",
       false},
      {"control codes in a colour mode", DecodeNikonColorMode, "\"A\r\nB\"", "A..B\"", false},
      {"lens", DecodeNikonLens, "180/10, 550/10, 35/10, 56/10", "18.0-55.0(mm)  F3.5-F5.6", false},
      {"lens with missing and unreadable numbers", DecodeNikonLens, "180/10, x/1, 35/0",
       "18.0-0.0(mm)  F0.0-F0.0", false},
      {"camera settings", DecodeCanonSettings, "92, 2, 0",
       "\r\nMacro mode = Normal\r\nSelf Timer =  2", true},
      {"shot information", DecodeCanonShotInfo,
       "66, 0, 160, 65336, 244, 32768, 0, 4, 3, 0, 8, 8, 0, 0, 0, 65504",
       "\r\nWhite balance = Flourescent\r\nSequence Number =  3\r\nOpticalZoom Step =  8"
       "\r\nAF point =  0\r\nFlash bias = -1 EV",
       true},
      {"custom functions", DecodeCanonCustomFunctions, "32, 1025, 1281",
       "\r\nExposure Level = 1/3 stop\r\nAF Assist = Off", true},
      {"function 7, setting 1 stands behind no comma", DecodeCanonCustomFunctions, "1793", "",
       true},
      {"function 7, setting 2 ends at the next comma", DecodeCanonCustomFunctions, "1794",
       "\r\nAEB Sequence =  -", true},
      {"pieces that are no function", DecodeCanonCustomFunctions,
       "x, 4097, -1025, 4294968321,  1025 , 3840", "\r\nShutter Release w/o CF Card = Enable",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is process-wide and decoders that return a plain value need not clear it, so it is
    // reset before each call. It tells whether the result is ready-made lines, and it is set even
    // when the decoder found nothing to write.
    State().DecoderWroteLines = false;
    EXPECT_EQ(c.decoder(c.value), c.shown);
    EXPECT_EQ(State().DecoderWroteLines, c.lines);
  }
  // Set on top of the pinned C locale and ended before it. The decimal commas show that the lens
  // text follows the locale at the time of the call.
  test::ScopedLocale german("de_DE.UTF-8");
  EXPECT_EQ(DecodeNikonLens("180/10, 550/10, 35/10, 56/10"), "18,0-55,0(mm)  F3,5-F5,6");
}

TEST(MakerNoteDecoders, CustomFunctionsReadLongListsInOnePass) {
  test::ProcessStateGuard guard;
  // Found piece by piece from the start, a list this long would take hours.
  const std::string list = std::string(2'000'000, ',') + "1025";
  // The list is passed without quotes, so the number may stand last and is found only after two
  // million empty pieces. It must still be read there, with no comma behind it.
  EXPECT_EQ(DecodeCanonCustomFunctions(list), "\r\nExposure Level = 1/3 stop");
}

}  // namespace
}  // namespace pn
