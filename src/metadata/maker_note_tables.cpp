// The tag tables of the maker notes, one row per line in each table's own order (which is not
// always sorted by tag). Maps are kept exactly as the cameras' tables have them, faults and all:
// an item that stands behind no comma is never found.
#include <array>

#include "metadata/maker_notes.h"

namespace pn {
namespace {

// A row under construction: Row(0x0003, "Quality").Map("1:Economy,2:Normal,3:Fine").
class Row {
 public:
  constexpr Row(std::uint16_t tag, std::string_view name) {
    row_.TagId = tag;
    row_.TagName = name;
  }
  // Without one, the caption is the TagName as it stands.
  constexpr Row Caption(std::string_view description) const {
    // Each setter changes a copy and returns it, so calls chain on a temporary in a constant
    // expression. A call whose result is dropped has no effect.
    Row next = *this;
    next.row_.Description = description;
    return next;
  }
  // The walk hands the map to FormatValue for number formats only; a value of format 2 or 7 is
  // shown as quoted text, whatever map the row has.
  constexpr Row Map(std::string_view map) const {
    Row next = *this;
    next.row_.ValueMap = map;
    return next;
  }
  // The decoder receives the value text after FormatValue has had the row's map. One that returns
  // a value instead of lines needs an entry in DecoderOrigin as well, or its text counts as
  // TTextOrigin::Locale.
  constexpr Row Decoder(TFormatter decoder) const {
    Row next = *this;
    next.row_.Formatter = decoder;
    return next;
  }
  // Implicit, so that a table lists its rows as they read.
  constexpr operator TTagRow() const { return row_; }

 private:
  TTagRow row_;
};

// A tag the walk passes over without a trace; its name is never shown.
constexpr Row Skip(std::uint16_t tag, std::string_view description = "SKIP") {
  // The walk compares the caption in upper case, so "skip" works too. A skipped tag differs from
  // one without a row, which is listed as "Unknown"; both still pass through ChargeEntry and
  // ChargeValueBytes.
  return Row(tag, {}).Caption(description);
}

// clang-format off
constexpr auto kNikonTableB = std::to_array<TTagRow>({
    Row(0x0002, "FamilyID"),
    Row(0x0003, "Quality").Map("1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine10:2 Mpixel Basic,11:2 Mpixel Normal,12:2 Mpixel Fine"),
    Row(0x0004, "ColorMode").Map("1:Color,2:Monochrome"),
    Row(0x0005, "ImageAdjustment").Map("0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"),
    Row(0x0006, "ISOSpeed").Map("0:ISO80,2:ISO160,4:ISO320,5:ISO100"),
    Row(0x0007, "WhiteBalance").Map("0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"),
    Row(0x0008, "Focus"),
    Skip(0x0009),
    Row(0x000A, "DigitalZoom"),
    Row(0x000B, "Converter").Map("0:Not used,1:Used"),
    Skip(0x0F00),
});

// Serves two Nikon layouts: notes with a TIFF header of their own, whose directory starts at byte
// 18, and the fallback, whose directory starts at byte 0. The tags do not agree with kNikonTableB:
// 0x0003 is the colour mode here and the quality there, so a note read with the wrong table gets
// plausible but false captions.
constexpr auto kNikonTableA = std::to_array<TTagRow>({
    Row(0x0001, "FamilyID").Caption("Family ID"),
    Row(0x0002, "ISOSpeed").Caption("ISO Speed"),
    Row(0x0003, "ColorMode").Caption("Color Mode"),
    Row(0x0004, "Quality"),
    Row(0x0005, "WhiteBalance").Caption("White Balance"),
    Row(0x0006, "ImageSharpening").Caption("Image Sharpening"),
    Row(0x0007, "FocusMode").Caption("Focus Mode"),
    Row(0x0008, "FlashSetting").Caption("Flash Setting"),
    Row(0x0009, "AutoFlashMode").Caption("Auto Flash Mode"),
    Skip(0x000A),
    Row(0x000B, "WhiteBiasValue").Caption("White Bias Value"),
    Row(0x000F, "DigitalZoom").Caption("Digital Zoom"),
    Skip(0x0010),
    Skip(0x0011),
    Row(0x0080, "ImageAdjustment").Caption("Image Adjustment"),
    Row(0x0081, "ImageAdjustment").Caption("Image Adjustment"),
    Row(0x0082, "Adapter"),
    Row(0x0084, "LensInformation").Caption("Lens information").Decoder(DecodeNikonLens),
    Row(0x0085, "ManualFocusDistance").Caption("Manual Focus Distance"),
    Row(0x0086, "DigitalZoom").Caption("Digital Zoom"),
    Row(0x0088, "FocusArea").Caption("Focus Area"),
    Row(0x0089, "Mode"),
    Row(0x008D, "ColorMode").Caption("Color Mode").Decoder(DecodeNikonColorMode),
    Row(0x008F, "SceneMode").Caption("Scene Mode"),
    Row(0x0092, "HueAdjustment").Caption("Hue Adjustment"),
    Row(0x0094, "Saturation"),
    Row(0x0095, "NoiseReduction").Caption("Noise Reduction"),
    Skip(0x0F00),
});

// These rows serve both Olympus layouts: alone for the older notes, whose directory starts at byte
// 8, and as the first part of kOlympusHeaderTable. A row added here therefore takes effect in
// both.
constexpr auto kOlympusTable = std::to_array<TTagRow>({
    Row(0x0200, "SpecialMode"),
    Row(0x0201, "JpegQual").Map("1:SQ,2:HQ,3:SHQ,4:Raw"),
    Row(0x0202, "Macro").Map("0=Normal,1:Macro;"),
    Skip(0x0203),
    Row(0x0204, "DigiZoom").Caption("Digital Zoom Ratio"),
    Skip(0x0205),
    Skip(0x0206),
    Row(0x0207, "Firmware"),
    Row(0x0208, "PictInfo").Caption("Picture Info"),
    Row(0x0209, "CameraID").Caption("Camera ID"),
    Skip(0x0F00),
    Row(0x1004, "FlashMode").Caption("Flash Mode"),
    Row(0x1006, "Bracket"),
    Row(0x100B, "FocusMode").Caption("Focus Mode"),
    Row(0x100C, "FocusDistance").Caption("Focus Distance"),
    Row(0x100D, "Zoom"),
    Row(0x100E, "MacroFocus").Caption("Macro Focus"),
    Row(0x100F, "Sharpness"),
    Row(0x1011, "ColorMatrix").Caption("Color Matrix"),
    Row(0x1012, "BlackLevel").Caption("Black Level"),
    Row(0x1015, "WhiteBalance").Caption("White Balance"),
    Row(0x1017, "RedBias").Caption("Red Bias"),
    Row(0x1018, "BlueBias").Caption("Blue Bias"),
    Row(0x101A, "SerialNumber"),
    Row(0x1023, "FlashBias").Caption("Flash Bias"),
    Row(0x1029, "Contrast"),
    Row(0x102A, "SharpnessFactor").Caption("Sharpness Factor"),
    Row(0x102B, "ColorControl").Caption("Color Control"),
    Row(0x102C, "ValidBits").Caption("Valid Bits"),
    Row(0x102D, "Coring").Caption("Coring Filter"),
    Row(0x102E, "FinalWidth").Caption("Final Width"),
    Row(0x102F, "FinalHeight").Caption("Final Height"),
    Row(0x1034, "CompressionRatio").Caption("Compression Ratio"),
});

// Later Olympus bodies keep most of their settings in directories of their own, which the note's
// main directory points to; each gets one line, and none is walked.
constexpr auto kOlympusDirectoryRows = std::to_array<TTagRow>({
    Row(0x2010, "Equipment").Decoder(DecodeOlympusDirectory),
    Row(0x2020, "CameraSettings").Caption("Camera Settings").Decoder(DecodeOlympusDirectory),
    Row(0x2030, "RawDevelopment").Caption("Raw Development").Decoder(DecodeOlympusDirectory),
    Row(0x2031, "RawDevelopment2").Caption("Raw Development 2").Decoder(DecodeOlympusDirectory),
    Row(0x2040, "ImageProcessing").Caption("Image Processing").Decoder(DecodeOlympusDirectory),
    Row(0x2050, "FocusInfo").Caption("Focus Info").Decoder(DecodeOlympusDirectory),
    Row(0x3000, "RawInfo").Caption("Raw Info").Decoder(DecodeOlympusDirectory),
    Row(0x4000, "MainInfo").Caption("Main Info").Decoder(DecodeOlympusDirectory),
});

// The walk stops at the first row with a matching tag, so for a tag in both arrays the row of
// first would win.
template <std::size_t A, std::size_t B>
constexpr std::array<TTagRow, A + B> Joined(const std::array<TTagRow, A>& first,
                                            const std::array<TTagRow, B>& second) {
  std::array<TTagRow, A + B> rows{};
  for (std::size_t i = 0; i < A; ++i) {
    rows[i] = first[i];
  }
  for (std::size_t i = 0; i < B; ++i) {
    rows[A + i] = second[i];
  }
  return rows;
}

// 33 and 8 rows give 41, with Equipment at index 33. The older table stays without the directory
// rows, so there a tag such as 0x2010 is listed as "Unknown" with its plain value.
constexpr auto kOlympusHeaderTable = Joined(kOlympusTable, kOlympusDirectoryRows);

// Used for Casio notes that do not begin with "QVC"; the directory starts at byte 0. The digital
// zoom keys 65536 and 65537 lie above the 16-bit range, so a two-byte number cannot match them.
constexpr auto kCasioTableA = std::to_array<TTagRow>({
    Row(0x0001, "RecordingMode").Map("1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"),
    Row(0x0002, "Quality").Map("1:Economy,2:Normal,3:Fine"),
    Row(0x0003, "FocusingMode").Map("2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"),
    Row(0x0004, "FlashMode").Map("1:Auto,2:On,3:Off,4:Red Eye Reduction"),
    Row(0x0005, "FlashIntensity").Map("11:Weak,13:Normal,15:Strong"),
    Row(0x0006, "ObjectDistance"),
    Row(0x0007, "WhiteBalance").Map("1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"),
    Skip(0x0008),
    Skip(0x0009),
    Row(0x000A, "DigitalZoom").Map("65536:Off,65537:2X Digital Zoom"),
    Row(0x000B, "Sharpness").Map("0:Normal,1:Soft,2:Hard"),
    Row(0x000C, "Contrast").Map("0:Normal,1:Low,2:High"),
    Row(0x000D, "Saturation").Map("0:Normal,1:Low,2:High"),
    Skip(0x000E),
    Skip(0x000F),
    Skip(0x0010),
    Skip(0x0011),
    Skip(0x0012),
    Skip(0x0013),
    Row(0x0014, "CCDSensitivity").Map("64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"),
    Skip(0x0015),
    Skip(0x0016),
    Skip(0x0017),
    Skip(0x0018),
    Skip(0x0019),
    Skip(0x001A),
});

// Used for notes that begin with "QVC", with the directory at byte 6. Names repeat here and are no
// key: 1 is "Fine" for the Quality at 0x0008 and "Economy" for the one at 0x3002. The row for
// 0x2013 stands before 0x2012, which suits the walk's scan from the top; a binary search would
// need the rows sorted first.
constexpr auto kCasioTableB = std::to_array<TTagRow>({
    Row(0x0002, "ThumbnailDimensions").Caption("Thumbnail Dimensions"),
    Row(0x0003, "ThumbnailSize").Caption("Thumbnail Size"),
    Row(0x0004, "ThumbnailOffset").Caption("Thumbnail OffSet"),
    Row(0x0008, "Quality").Map("1:Fine,2:Super Fine"),
    Row(0x0009, "ImageSize").Map("0:640 x 480,4:1600 x 1200,5:2048 x 1536,20:2288 x 1712,21:2592 x 1944,22:2304 x 1728,36:3008 x 2008"),
    Row(0x000D, "FocusMode").Map("0:Normal,1:Macro"),
    Row(0x0014, "IsoSensitivity").Map("3:50,4:64,6:100,9:200"),
    Row(0x0019, "WhiteBalance").Map("0:Auto,1:Daylight,2:Shade,3:Tungsten,4:Fluorescent,5:Manual"),
    Row(0x001D, "FocalLength").Caption("Focal Length (.1 mm)"),
    Row(0x001F, "Saturation").Map("0:-1,1:Normal,2:+1"),
    Row(0x0020, "Contrast").Map("0:-1,1:Normal,2:+1"),
    Row(0x0021, "Sharpness").Map("0:-1,1:Normal,2:+1"),
    Row(0x0E00, "PIM").Caption("\tPrint Image Matching Info"),
    Skip(0x2000),
    Skip(0x2001),
    Skip(0x2002),
    Skip(0x2003),
    Row(0x2011, "WhiteBalanceBias").Caption("White Balance Bias"),
    Skip(0x2013),
    Row(0x2012, "WhiteBalance").Caption("White Balance").Map("0:Manual,1:Auto,4:Flash,12:Flash"),
    Skip(0x2021),
    Row(0x2022, "ObjectDistance").Caption("Object Distance (mm)"),
    Skip(0x2023),
    Skip(0x2031),
    Skip(0x2032),
    Skip(0x2033),
    Row(0x2034, "FlashDistance").Caption("Flash Distance"),
    Row(0x3000, "RecordMode").Caption("Record Mode").Map("2:Normal"),
    Row(0x3001, "SelfTimer").Caption("Self Timer").Map("0:Off,1:On"),
    Row(0x3002, "Quality").Map("1:Economy,2:Normal,3:Fine"),
    Row(0x3003, "FocusMode").Caption("Focus Mode").Map("1:Fixed,3:Auto Focus,6:Multi-Area Auto Focus"),
    Skip(0x3005),
    Row(0x3006, "TimeZone").Caption("Time Zone"),
    Row(0x3007, "BestshotMode").Caption("Bestshot Mode").Map("0:Off,1:On"),
    Skip(0x3011),
    Skip(0x3012),
    Skip(0x3013),
    Row(0x3014, "CCDSensitivity").Caption("CCD Sensitivity"),
    Row(0x3015, "ColorMode").Caption("Color Mode").Map("0:Off,1:On"),
    Row(0x3016, "Enhancement").Map("0:Off,1:On"),
    Row(0x3017, "Filter").Map("0:Off,1:On"),
    Skip(0x3018),
    Skip(0x3019),
    Skip(0x301A),
    Skip(0x301B),
});

// The layout reads these notes as little-endian whatever the picture's order, and the maps depend
// on it. PictureMode bytes 00 01 are 256, "Aperture prior AE"; read as big-endian they would be 1,
// "Portrait scene". The directory starts at byte 12, and offsets count from the note's start.
constexpr auto kFujiTable = std::to_array<TTagRow>({
    Row(0x0000, "Version"),
    Row(0x1000, "Quality"),
    Row(0x1001, "Sharpness").Map("1:Soft,2:Soft,3:Normal,4:Hard,5:Hard"),
    Row(0x1002, "WhiteBalance").Map("0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,769:DaywhiteColor-fluorescence,770:White-fluorescence,1024:Incandenscense,3840:Custom white balance."),
    Row(0x1003, "Color").Map("0:Normal,256:High,512:Low"),
    Row(0x1004, "Tone").Map("0:Normal,256:High,512:Low"),
    Row(0x1010, "FlashMode").Map("0:Auto,1:On,2:Off,3:Red-eye reduction"),
    Row(0x1011, "FlashStrength"),
    Row(0x1020, "Macro").Map("0:Off,1:On"),
    Row(0x1021, "Focusmode").Map("0:Auto Focus,1:Manual Focus"),
    Row(0x1030, "SlowSync").Map("0:Off,1:On"),
    Row(0x1031, "PictureMode").Map("0:Auto,1:Portrait scene,2:Landscape scene,4:Sports scene,5:Night scene,6:Program AE,256:Aperture prior AE,512:Shutter prior AE,768:Manual exposure"),
    Skip(0x1032),
    Row(0x1100, "ContTake/Bracket").Map("0:Off,1:On"),
    Skip(0x1200),
    Row(0x1300, "BlurWarning").Map("0:No blur warning,1:Blur warning"),
    Row(0x1301, "FocusWarning").Map("0:Auto Focus good,1:Out of focus"),
    Row(0x1302, "AEWarning").Map("0:AE good,1:Over exposure"),
});

// The three decoders here write lines of their own, which the walk puts ahead of the row's line
// with the raw numbers. Tag 0x0005 has no row, so it is listed as "Unknown". Canon's layout alone
// sets valuesInside: when offsets point outside the note, the walk is not started and no row is
// used.
constexpr auto kCanonTable = std::to_array<TTagRow>({
    Skip(0x0000),
    Row(0x0001, "ExposureInfo1").Decoder(DecodeCanonSettings),
    Skip(0x0002),
    Skip(0x0003),
    Row(0x0004, "ExposureInfo2").Decoder(DecodeCanonShotInfo),
    Row(0x0006, "ImageType"),
    Row(0x0007, "FirmwareVersion"),
    Row(0x0008, "ImageNumber"),
    Row(0x0009, "OwnerName"),
    Skip(0x000A),
    Skip(0x000B),
    Row(0x000C, "CameraSerialNumber"),
    Skip(0x000D),
    Skip(0x000E),
    Row(0x000F, "CustomFunctions").Decoder(DecodeCanonCustomFunctions),
    Skip(0x0010),
});

// Apart from the skips no row has a map or a caption of its own, so names and numbers appear as
// they stand: 0x0201 with value 1 shows 1, where kOlympusTable has "SQ" for it.
constexpr auto kSeikoTable = std::to_array<TTagRow>({
    Row(0x0200, "Special Mode"),
    Row(0x0201, "JpegQuality"),
    Row(0x0202, "Macro"),
    Skip(0x0203),
    Row(0x0204, "DigiZoom"),
    Row(0x0209, "CameraID"),
    Row(0x020A, "Comments"),
    Row(0x020B, "Width"),
    Row(0x020C, "Height"),
    Row(0x020D, "SoftRelease"),
    Row(0x0300, "??"),
    Skip(0x0F00, "skip"),
});

// Has its directory at byte 8 like the Seiko notes and shares their first tags, but 0x0F00 is
// listed here and skipped there, so one table cannot serve both makers.
constexpr auto kSanyoTable = std::to_array<TTagRow>({
    Row(0x0200, "Special Mode"),
    Row(0x0201, "JpegQuality"),
    Row(0x0202, "Macro"),
    Skip(0x0203),
    Row(0x0204, "DigiZoom"),
    Row(0x0F00, "DataDump"),
});

constexpr auto kMinoltaTable = std::to_array<TTagRow>({
    Row(0x0000, "ModelID"),
    Row(0x0E00, "PIMdata"),
});
// clang-format on

static_assert(kNikonTableB.size() == 11);
// to_array takes the length from the rows, so these checks stop the build when a row is lost or
// added unnoticed; change the number together with the table.
static_assert(kNikonTableA.size() == 28);
static_assert(kOlympusTable.size() == 33);
static_assert(kCasioTableA.size() == 26);
static_assert(kCasioTableB.size() == 45);
static_assert(kFujiTable.size() == 18);
static_assert(kCanonTable.size() == 16);
static_assert(kSeikoTable.size() == 12);
static_assert(kSanyoTable.size() == 6);
static_assert(kMinoltaTable.size() == 2);

}  // namespace

// kMakerLayouts in another source file copies these spans while it is initialised, and the order
// of dynamic initialisation between source files is not fixed. constinit makes the compiler insist
// on a constant initialiser, so the spans are ready before such a copy.
constinit const std::span<const TTagRow> NikonTableA = kNikonTableA;
// Tried for notes that begin with "Nikon" once the test for a later note, by Exif version or
// model, has failed.
constinit const std::span<const TTagRow> NikonTableB = kNikonTableB;
constinit const std::span<const TTagRow> OlympusTable = kOlympusTable;
// Its layout stands before the plain one, which has no condition and would otherwise take every
// Olympus note.
constinit const std::span<const TTagRow> OlympusHeaderTable = kOlympusHeaderTable;
constinit const std::span<const TTagRow> CasioTableA = kCasioTableA;
constinit const std::span<const TTagRow> CasioTableB = kCasioTableB;
constinit const std::span<const TTagRow> FujiTable = kFujiTable;
constinit const std::span<const TTagRow> CanonTable = kCanonTable;
constinit const std::span<const TTagRow> SeikoTable = kSeikoTable;
constinit const std::span<const TTagRow> SanyoTable = kSanyoTable;
// A further table needs a span here, a declaration that maker_notes.cpp can see and a row in
// kMakerLayouts, whose length is written out as 12 and whose prefix is five upper-case letters.
constinit const std::span<const TTagRow> MinoltaTable = kMinoltaTable;

}  // namespace pn
