#include "metadata/exif_tags.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/locale.h"
#include "support/strings.h"

namespace pn {
namespace {

constexpr std::string_view kOrientationMap =
    "1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0,8:Clockwise 90\xB0";
constexpr std::string_view kResolutionUnitMap = "1:None Specified,2:Inch,3:Centimeter";
constexpr std::string_view kExposureProgramMap =
    "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,5:Creative(slow),"
    "6:Action(high-speed),7:Portrait mode,8:Landscape mode";
constexpr std::string_view kMeteringModeMap =
    "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial";
constexpr std::string_view kLightSourceMap =
    "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C";
constexpr std::string_view kSensingMethodMap =
    "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,"
    "5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear";
constexpr std::string_view kSceneCaptureTypeMap = "0:Standard,1:Landscape,2:Portrait,3:Night scene";
constexpr std::string_view kGainControlMap =
    "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down";
constexpr std::string_view kSubjectDistanceRangeMap =
    "0:Unknown,1:Macro,2:Close view,3:Distant view";

// Each row maker names the field it fills, so a row says whether its text is a map, a pattern or
// a description.
constexpr TTagRow Tag(std::uint16_t tag, std::string_view name) {
  TTagRow row;
  row.TagId = tag;
  row.TagName = name;
  return row;
}

constexpr TTagRow Mapped(std::uint16_t tag, std::string_view name, std::string_view map) {
  TTagRow row = Tag(tag, name);
  row.ValueMap = map;
  return row;
}

constexpr TTagRow Patterned(std::uint16_t tag, std::string_view name, std::string_view pattern) {
  TTagRow row = Tag(tag, name);
  row.FormatPattern = pattern;
  return row;
}

constexpr TTagRow Formatted(std::uint16_t tag, std::string_view name, TFormatter formatter) {
  TTagRow row = Tag(tag, name);
  row.Formatter = formatter;
  return row;
}

constexpr TTagRow Described(std::uint16_t tag, std::string_view name, std::string_view description,
                            std::string_view pattern = {}) {
  TTagRow row = Patterned(tag, name, pattern);
  row.Description = description;
  return row;
}

}  // namespace

// One row per line in ascending tag order, so that each row is easy to find and review.
// clang-format off
constexpr std::array<TTagRow, 251> ExifTagTable = {{
    Tag(0x0001, "InteroperabilityIndex"),
    Tag(0x0002, "InteroperabilityVersion"),
    Tag(0x000B, "ACDComment"),
    Tag(0x00FE, "NewSubfileType"),
    Tag(0x00FF, "SubfileType"),
    Tag(0x0100, "ImageWidth"),
    Tag(0x0101, "ImageLength"),
    Tag(0x0102, "BitsPerSample"),
    Mapped(0x0103, "Compression", "6:Jpeg,3:Uncompressed,1:TIFF"),
    Mapped(0x0106, "PhotometricInterpretation", "1:Monochrome, 2:RGB, 6:YCbCr"),
    Tag(0x010A, "FillOrder"),
    Tag(0x010D, "DocumentName"),
    Tag(0x010E, "ImageDescription"),
    Tag(0x010F, "Make"),
    Tag(0x0110, "Model"),
    Tag(0x0111, "StripOffsets"),
    Mapped(0x0112, "Orientation", kOrientationMap),
    Tag(0x0115, "SamplesPerPixel"),
    Tag(0x0116, "RowsPerStrip"),
    Tag(0x0117, "StripByteCounts"),
    Tag(0x0118, "MinSampleValue"),
    Tag(0x0119, "MaxSampleValue"),
    Patterned(0x011A, "XResolution", "%5.2f"),
    Patterned(0x011B, "YResolution", "%5.2f"),
    Tag(0x011C, "PlanarConfiguration"),
    Tag(0x011D, "PageName"),
    Tag(0x011E, "XPosition"),
    Tag(0x011F, "YPosition"),
    Tag(0x0120, "FreeOffsets"),
    Tag(0x0121, "FreeByteCounts"),
    Tag(0x0122, "GrayReponseUnit"),
    Tag(0x0123, "GrayReponseCurve"),
    Tag(0x0124, "T4Options"),
    Tag(0x0125, "T6Options"),
    Mapped(0x0128, "ResolutionUnit", kResolutionUnitMap),
    Tag(0x0129, "PageNumber"),
    Tag(0x012D, "TransferFunction"),
    Tag(0x0131, "Software"),
    Tag(0x0132, "DateTime"),
    Tag(0x013B, "Artist"),
    Tag(0x013C, "HostComputer"),
    Tag(0x013D, "Predictor"),
    Tag(0x013E, "WhitePoint"),
    Tag(0x013F, "PrimaryChromaticities"),
    Tag(0x0140, "ColorMap"),
    Tag(0x0141, "HalfToneHints"),
    Tag(0x0142, "TileWidth"),
    Tag(0x0143, "TileLength"),
    Tag(0x0144, "TileOffsets"),
    Tag(0x0145, "TileByteCounts"),
    Tag(0x014A, "SubIFDs"),
    Tag(0x014C, "InkSet"),
    Tag(0x014D, "InkNames"),
    Tag(0x014E, "NumberOfInks"),
    Tag(0x0150, "DotRange"),
    Tag(0x0151, "TargetPrinter"),
    Tag(0x0152, "ExtraSample"),
    Tag(0x0153, "SampleFormat"),
    Tag(0x0154, "SMinSampleValue"),
    Tag(0x0155, "SMaxSampleValue"),
    Tag(0x0156, "TransferRange"),
    Tag(0x0157, "ClipPath"),
    Tag(0x0158, "XClipPathUnits"),
    Tag(0x0159, "YClipPathUnits"),
    Tag(0x015A, "Indexed"),
    Tag(0x015B, "JPEGTables"),
    Tag(0x015F, "OPIProxy"),
    Tag(0x0200, "JPEGProc"),
    Tag(0x0201, "JPEGInterchangeFormat"),
    Tag(0x0202, "JPEGInterchangeFormatLength"),
    Tag(0x0203, "JPEGRestartInterval"),
    Tag(0x0205, "JPEGLosslessPredictors"),
    Tag(0x0206, "JPEGPointTransforms"),
    Tag(0x0207, "JPEGQTables"),
    Tag(0x0208, "JPEGDCTables"),
    Tag(0x0209, "JPEGACTables"),
    Tag(0x0211, "YCbCrCoefficients"),
    Tag(0x0212, "YCbCrSubSampling"),
    Mapped(0x0213, "YCbCrPositioning", "1:Centered,2:Co-sited"),
    Tag(0x0214, "ReferenceBlackWhite"),
    Tag(0x02BC, "ExtensibleMetadataPlatform"),
    Tag(0x0301, "Gamma"),
    Tag(0x0302, "ICCProfileDescriptor"),
    Tag(0x0303, "SRGBRenderingIntent"),
    Tag(0x0304, "ImageTitle"),
    Tag(0x1000, "RelatedImageFileFormat"),
    Tag(0x1001, "RelatedImageWidth"),
    Tag(0x1002, "RelatedImageHeight"),
    Tag(0x5001, "ResolutionXUnit"),
    Tag(0x5002, "ResolutionYUnit"),
    Tag(0x5003, "ResolutionXLengthUnit"),
    Tag(0x5004, "ResolutionYLengthUnit"),
    Tag(0x5005, "PrintFlags"),
    Tag(0x5006, "PrintFlagsVersion"),
    Tag(0x5007, "PrintFlagsCrop"),
    Tag(0x5008, "PrintFlagsBleedWidth"),
    Tag(0x5009, "PrintFlagsBleedWidthScale"),
    Tag(0x500A, "HalftoneLPI"),
    Tag(0x500B, "HalftoneLPIUnit"),
    Tag(0x500C, "HalftoneDegree"),
    Tag(0x500D, "HalftoneShape"),
    Tag(0x500E, "HalftoneMisc"),
    Tag(0x500F, "HalftoneScreen"),
    Tag(0x5010, "JPEGQuality"),
    Tag(0x5011, "GridSize"),
    Tag(0x5012, "ThumbnailFormat"),
    Tag(0x5013, "ThumbnailWidth"),
    Tag(0x5014, "ThumbnailHeight"),
    Tag(0x5015, "ThumbnailColorDepth"),
    Tag(0x5016, "ThumbnailPlanes"),
    Tag(0x5017, "ThumbnailRawBytes"),
    Tag(0x5018, "ThumbnailSize"),
    Tag(0x5019, "ThumbnailCompressedSize"),
    Tag(0x501A, "ColorTransferFunction"),
    Tag(0x501B, "ThumbnailData"),
    Tag(0x5020, "ThumbnailImageWidth"),
    Tag(0x5021, "ThumbnailImageHeight"),
    Tag(0x5022, "ThumbnailBitsPerSample"),
    Tag(0x5023, "ThumbnailCompression"),
    Tag(0x5024, "ThumbnailPhotometricInterp"),
    Tag(0x5025, "ThumbnailImageDescription"),
    Tag(0x5026, "ThumbnailEquipMake"),
    Tag(0x5027, "ThumbnailEquipModel"),
    Tag(0x5028, "ThumbnailStripOffsets"),
    Tag(0x5029, "ThumbnailOrientation"),
    Tag(0x502A, "ThumbnailSamplesPerPixel"),
    Tag(0x502B, "ThumbnailRowsPerStrip"),
    Tag(0x502C, "ThumbnailStripBytesCount"),
    Tag(0x502D, "ThumbnailResolutionX"),
    Tag(0x502E, "ThumbnailResolutionY"),
    Tag(0x502F, "ThumbnailPlanarConfig"),
    Tag(0x5030, "ThumbnailResolutionUnit"),
    Tag(0x5031, "ThumbnailTransferFunction"),
    Tag(0x5032, "ThumbnailSoftwareUsed"),
    Tag(0x5033, "ThumbnailDateTime"),
    Tag(0x5034, "ThumbnailArtist"),
    Tag(0x5035, "ThumbnailWhitePoint"),
    Tag(0x5036, "ThumbnailPrimaryChromaticities"),
    Tag(0x5037, "ThumbnailYCbCrCoefficients"),
    Tag(0x5038, "ThumbnailYCbCrSubsampling"),
    Tag(0x5039, "ThumbnailYCbCrPositioning"),
    Tag(0x503A, "ThumbnailRefBlackWhite"),
    Tag(0x503B, "ThumbnailCopyRight"),
    Tag(0x5090, "LuminanceTable"),
    Tag(0x5091, "ChrominanceTable"),
    Tag(0x5100, "FrameDelay"),
    Tag(0x5101, "LoopCount"),
    Tag(0x5110, "PixelUnit"),
    Tag(0x5111, "PixelPerUnitX"),
    Tag(0x5112, "PixelPerUnitY"),
    Tag(0x5113, "PaletteHistogram"),
    Tag(0x800D, "ImageID"),
    Tag(0x80E3, "Matteing"),
    Tag(0x80E4, "DataType"),
    Tag(0x80E5, "ImageDepth"),
    Tag(0x80E6, "TileDepth"),
    Tag(0x828D, "CFARepeatPatternDim"),
    Tag(0x828E, "CFAPattern"),
    Tag(0x828F, "BatteryLevel"),
    Tag(0x8298, "Copyright"),
    Patterned(0x829A, "ExposureTime", "%s sec"),
    Patterned(0x829D, "FNumber", "F%0.1f"),
    Described(0x83BB, "IPTC/NAA", "IPTC/NAA"),
    Tag(0x84E3, "IT8RasterPadding"),
    Tag(0x84E5, "IT8ColorTable"),
    Tag(0x8649, "ImageResourceInformation"),
    Tag(0x8769, "ExifOffset"),
    Tag(0x8773, "InterColorProfile"),
    Mapped(0x8822, "ExposureProgram", kExposureProgramMap),
    Tag(0x8824, "SpectralSensitivity"),
    Tag(0x8825, "GPSInfo"),
    Tag(0x8827, "ISOSpeedRatings"),
    Tag(0x8828, "OECF"),
    Tag(0x8829, "Interlace"),
    Tag(0x882A, "TimeZoneOffset"),
    Tag(0x882B, "SelfTimerMode"),
    Tag(0x9000, "ExifVersion"),
    Tag(0x9003, "DateTimeOriginal"),
    Tag(0x9004, "DateTimeDigitized"),
    Formatted(0x9101, "ComponentsConfiguration", ComponentsText),
    Tag(0x9102, "CompressedBitsPerPixel"),
    Formatted(0x9201, "ShutterSpeedValue", ShutterText),
    Patterned(0x9202, "ApertureValue", "F%0.1f"),
    Tag(0x9203, "BrightnessValue"),
    Tag(0x9204, "ExposureBiasValue"),
    Patterned(0x9205, "MaxApertureValue", "F%0.1f"),
    Tag(0x9206, "SubjectDistance"),
    Mapped(0x9207, "MeteringMode", kMeteringModeMap),
    Mapped(0x9208, "LightSource", kLightSourceMap),
    Formatted(0x9209, "Flash", FlashText),
    Patterned(0x920A, "FocalLength", "%5.2f mm"),
    Tag(0x920B, "FlashEnergy"),
    Tag(0x920C, "SpatialFrequencyResponse"),
    Tag(0x920D, "Noise"),
    Tag(0x920E, "FocalPlaneXResolution"),
    Tag(0x920F, "FocalPlaneYResolution"),
    Mapped(0x9210, "FocalPlaneResolutionUnit", kResolutionUnitMap),
    Tag(0x9211, "ImageNumber"),
    Tag(0x9212, "SecurityClassification"),
    Tag(0x9213, "ImageHistory"),
    Tag(0x9214, "SubjectLocation"),
    Tag(0x9215, "ExposureIndex"),
    Tag(0x9216, "TIFF/EPStandardID"),
    Tag(0x9217, "SensingMethod"),
    Tag(0x923F, "StoNits"),
    Tag(0x927C, "MakerNote"),
    Formatted(0x9286, "UserComment", SkipCodePrefix),
    Tag(0x9290, "SubSecTime"),
    Tag(0x9291, "SubSecTimeOriginal"),
    Tag(0x9292, "SubSecTimeDigitized"),
    Tag(0x953C, "ImageSourceData"),
    Formatted(0x9C9B, "Title", WideText),
    Formatted(0x9C9C, "Comments", WideText),
    Formatted(0x9C9D, "Author", WideText),
    Formatted(0x9C9E, "Keywords", WideText),
    Formatted(0x9C9F, "Subject", WideText),
    Tag(0xA000, "FlashPixVersion"),
    Mapped(0xA001, "ColorSpace", "0:sBW,1:sRGB"),
    Tag(0xA002, "ExifImageWidth"),
    Tag(0xA003, "ExifImageLength"),
    Tag(0xA004, "RelatedSoundFile"),
    Tag(0xA005, "InteroperabilityOffset"),
    Tag(0xA20B, "FlashEnergy"),
    Tag(0xA20C, "SpatialFrequencyResponse"),
    Tag(0xA20E, "FocalPlaneXResolution"),
    Tag(0xA20F, "FocalPlaneYResolution"),
    Mapped(0xA210, "FocalPlaneResolutionUnit", kResolutionUnitMap),
    Tag(0xA211, "ImageNumber"),
    Tag(0xA212, "SecurityClassification"),
    Tag(0xA213, "ImageHistory"),
    Tag(0xA214, "SubjectLocation"),
    Tag(0xA215, "ExposureIndex"),
    Described(0xA216, "TIFF/EPStandardID", "TIFF/EPStandardID"),
    Mapped(0xA217, "SensingMethod", kSensingMethodMap),
    Mapped(0xA300, "FileSource", "1:Unknown,3:Digital Still Camera"),
    Mapped(0xA301, "SceneType", "0:Unknown,1:Directly Photographed"),
    Tag(0xA302, "CFAPattern"),
    Mapped(0xA401, "CustomRendered", "0:Normal process,1:Custom process"),
    Mapped(0xA402, "ExposureMode", "0:Auto,1:Manual,2:Auto bracket"),
    Mapped(0xA403, "WhiteBalance", "0:Auto,1:Manual"),
    Tag(0xA404, "DigitalZoomRatio"),
    Described(0xA405, "FocalLengthin35mmFilm", "Focal Length in 35mm Film", "%5.2f mm"),
    Mapped(0xA406, "SceneCaptureType", kSceneCaptureTypeMap),
    Mapped(0xA407, "GainControl", kGainControlMap),
    Mapped(0xA408, "Contrast", "0:Normal,1:Soft,2:Hard"),
    Mapped(0xA409, "Saturation", "0:Normal,1:Low,2:High"),
    Mapped(0xA40A, "Sharpness", "0:Normal,1:Soft,2:Hard"),
    Tag(0xA40B, "DeviceSettingDescription"),
    Mapped(0xA40C, "SubjectDistanceRange", kSubjectDistanceRangeMap),
    Mapped(0xA420, "ImageUniqueID", "0:Close view,1:Distant view"),
    Tag(0x0000, "Unknown"),
}};

constexpr std::array<TTagRow, 31> GpsTagTable = {{
    Tag(0x0000, "GPSVersionID"),
    Tag(0x0001, "GPSLatitudeRef"),
    Formatted(0x0002, "GPSLatitude", GpsCoordText),
    Tag(0x0003, "GPSLongitudeRef"),
    Formatted(0x0004, "GPSLongitude", GpsCoordText),
    Mapped(0x0005, "GPSAltitudeRef", "0:Sealevel"),
    Tag(0x0006, "GPSAltitude"),
    Formatted(0x0007, "GPSTimeStamp", GpsTimeText),
    Tag(0x0008, "GPSSatellites"),
    Tag(0x0009, "GPSStatus"),
    Tag(0x000A, "GPSMeasureMode"),
    Tag(0x000B, "GPSDOP"),
    Tag(0x000C, "GPSSpeedRef"),
    Tag(0x000D, "GPSSpeed"),
    Tag(0x000E, "GPSTrackRef"),
    Tag(0x000F, "GPSTrack"),
    Tag(0x0010, "GPSImageDirectionRef"),
    Tag(0x0011, "GPSImageDirection"),
    Tag(0x0012, "GPSMapDatum"),
    Tag(0x0013, "GPSDestLatitudeRef"),
    Formatted(0x0014, "GPSDestLatitude", GpsCoordText),
    Tag(0x0015, "GPSDestLongitudeRef"),
    Formatted(0x0016, "GPSDestLongitude", GpsCoordText),
    Tag(0x0017, "GPSDestBearingkRef"),
    Tag(0x0018, "GPSDestBearing"),
    Tag(0x0019, "GPSDestDistanceRef"),
    Tag(0x001A, "GPSDestDistance"),
    Tag(0x001B, "GPSProcessingMode"),
    Tag(0x001C, "GPSAreaInformation"),
    Tag(0x001D, "GPSDateStamp"),
    Tag(0x001E, "GPSDifferential"),
}};
// clang-format on

namespace {

constexpr std::size_t kTagRowCount = 250;

// value in decimal, written into digits (room for any int32).
std::string_view DecimalText(std::int32_t value, char (&digits)[16]) {
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  return {digits, static_cast<std::size_t>(written.ptr - digits)};
}

// text without the characters of codes 0 to 32 at either end, as TrimText gives it.
std::string_view TrimmedView(std::string_view text) {
  const auto kept = [](char c) { return static_cast<unsigned char>(c) > 32; };
  const auto first = std::find_if(text.begin(), text.end(), kept);
  if (first == text.end()) {
    return {};
  }
  const auto last = std::find_if(text.rbegin(), text.rend(), kept).base();
  return text.substr(static_cast<std::size_t>(first - text.begin()),
                     static_cast<std::size_t>(last - first));
}

// Lookups by number stop before the terminator, so it must sit last and nowhere else; tag numbers
// ascend, which also keeps every number unique.
constexpr bool ExifRowsWellFormed() {
  for (std::size_t i = 0; i < kTagRowCount; ++i) {
    const TTagRow& row = ExifTagTable[i];
    if (row.TagId == 0 || row.TagName.empty()) {
      return false;
    }
    if (i > 0 && ExifTagTable[i - 1].TagId >= row.TagId) {
      return false;
    }
  }
  const TTagRow& last = ExifTagTable[kTagRowCount];
  return last.TagId == 0 && last.TagName == "Unknown";
}
static_assert(ExifTagTable.size() == kTagRowCount + 1);
static_assert(ExifRowsWellFormed(), "250 named tag rows in ascending order, then the terminator");

constexpr bool GpsRowsWellFormed() {
  for (std::size_t i = 0; i < GpsTagTable.size(); ++i) {
    if (GpsTagTable[i].TagId != i || GpsTagTable[i].TagName.empty()) {
      return false;
    }
  }
  return true;
}
static_assert(GpsTagTable.size() == 31);
static_assert(GpsRowsWellFormed(), "one named row for each GPS tag 0x0000 to 0x001E");

constexpr int kMaxComponents = 128;
constexpr std::size_t kCleanTextLength = 50;

struct CompletedDescriptions {
  std::array<std::string, ExifTagTable.size()> exif;
  std::array<std::string, GpsTagTable.size()> gps;
};

template <std::size_t N>
void Complete(const std::array<TTagRow, N>& table, std::array<std::string, N>& descriptions) {
  for (std::size_t i = 0; i < N; ++i) {
    descriptions[i] = table[i].Description.empty() ? SpacedName(table[i].TagName)
                                                   : std::string(table[i].Description);
  }
}

// Built on first use; a function-local static makes that once per process, even if a second
// thread should ever ask at the same moment.
const CompletedDescriptions& Descriptions() {
  static const CompletedDescriptions descriptions = [] {
    CompletedDescriptions d;
    Complete(ExifTagTable, d.exif);
    Complete(GpsTagTable, d.gps);
    return d;
  }();
  return descriptions;
}

TTagEntry EntryFromRow(const TTagRow& row, const std::string& description) {
  TTagEntry entry;
  entry.TagId = row.TagId;
  entry.TagName = row.TagName;
  entry.Description = description;
  entry.ValueMap = row.ValueMap;
  entry.FormatPattern = row.FormatPattern;
  entry.Formatter = row.Formatter;
  return entry;
}

TTagEntry UnknownTagRow() {
  TTagEntry entry;
  entry.TagName = "Unknown";
  return entry;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

std::int32_t DecimalOrThrow(std::string_view text) {
  std::int32_t value = 0;
  if (!ParseDecimal(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

std::string_view Piece(std::string_view text, std::size_t from, std::size_t count) {
  return from >= text.size() ? std::string_view() : text.substr(from, count);
}

struct Conversion {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the conversion character
};

// The first "%[flags][width][.precision][l]f" (or e, g, a in either case) of pattern; "%%" is
// skipped as literal text.
bool FindFloatConversion(std::string_view pattern, Conversion& found) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < pattern.size() &&
           std::string_view("-+ #0").find(pattern[j]) != std::string_view::npos) {
      ++j;
    }
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
      ++j;
    }
    if (j < pattern.size() && pattern[j] == '.') {
      ++j;
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
        ++j;
      }
    }
    if (j < pattern.size() && pattern[j] == 'l') {
      ++j;
    }
    if (j < pattern.size() &&
        std::string_view("fFeEgGaA").find(pattern[j]) != std::string_view::npos) {
      found = {i, j + 1};
      return true;
    }
  }
  return false;
}

// The tables' own number patterns ("%5.2f", "%0.1f": a width and a precision, no flags) written
// as printf writes them in the "C" locale, without the cost of printf; false, with number
// untouched, for any other conversion.
bool FixedNumber(std::string_view conversion, double value, std::string& number) {
  constexpr int kMaxDigits = 40;
  std::size_t i = 1;
  // "%0.1f": the zero flag pads with zeros, which a number no wider than its width never needs.
  const bool zeroFlag = i < conversion.size() && conversion[i] == '0';
  if (zeroFlag) {
    ++i;
  }
  int width = 0;
  int precision = 6;
  if (i < conversion.size() && conversion[i] >= '1' && conversion[i] <= '9') {
    for (; i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9'; ++i) {
      width = width * 10 + (conversion[i] - '0');
      if (width > kMaxDigits) {
        return false;
      }
    }
  }
  if (i < conversion.size() && conversion[i] == '.') {
    precision = 0;
    for (++i; i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9'; ++i) {
      precision = precision * 10 + (conversion[i] - '0');
      if (precision > kMaxDigits) {
        return false;
      }
    }
  }
  if (i + 1 != conversion.size() || conversion[i] != 'f') {
    return false;
  }
  char digits[400];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
  if (written.ec != std::errc()) {
    return false;
  }
  const auto length = static_cast<int>(written.ptr - digits);
  if (zeroFlag && width > length) {
    return false;
  }
  number.assign(static_cast<std::size_t>(std::max(width - length, 0)), ' ');
  number.append(digits, written.ptr);
  return true;
}

// Literal pattern text as printf would write it: "%%" becomes "%".
void AppendLiteral(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
    }
  }
}

std::string Literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendLiteral(out, text);
  return out;
}

// pattern with its conversion (begin to end) replaced by number.
std::string Substituted(std::string_view pattern, std::size_t begin, std::size_t end,
                        std::string_view number) {
  std::string out;
  out.reserve(pattern.size() + number.size());
  AppendLiteral(out, pattern.substr(0, begin));
  out.append(number);
  AppendLiteral(out, pattern.substr(end));
  return out;
}

}  // namespace

bool ParseDecimal(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) {
    return false;
  }
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
      return false;
    }
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(signedValue);
  return true;
}

std::vector<double> SplitFractions(std::string_view text, std::size_t count) {
  constexpr std::size_t kRestLength = 64;
  std::vector<double> numbers(count, 0.0);
  std::string_view rest = text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 == count) {
      numbers[i] = FractionToNumber(rest);
      break;
    }
    const std::size_t comma = rest.find(", ");
    numbers[i] = FractionToNumber(rest.substr(0, comma));
    if (comma == std::string_view::npos) {
      break;
    }
    rest = Piece(rest, comma + 1, kRestLength);
  }
  return numbers;
}

void FillDescriptions() {
  Descriptions();
}

TTagEntry TableRowFor(std::uint16_t tag, int kind) {
  const CompletedDescriptions& descriptions = Descriptions();
  TTagEntry result = UnknownTagRow();
  if (kind == 1 || kind == 4) {
    for (std::size_t i = 0; i < kTagRowCount; ++i) {
      if (ExifTagTable[i].TagId == tag) {
        result = EntryFromRow(ExifTagTable[i], descriptions.exif[i]);
      }
    }
  } else if (kind == 2) {
    for (std::size_t i = 0; i < GpsTagTable.size(); ++i) {
      if (GpsTagTable[i].TagId == tag) {
        result = EntryFromRow(GpsTagTable[i], descriptions.gps[i]);
      }
    }
  }
  return result;
}

int TableIndexOfName(std::string_view name) {
  for (std::size_t i = 0; i < kTagRowCount; ++i) {
    const std::string_view candidate = ExifTagTable[i].TagName;
    if (std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                   [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TTextOrigin FormatValueOrigin(int format, std::string_view pattern) {
  if (FormatSize(format) == 0 || pattern.empty() || pattern.find("%s") != std::string_view::npos) {
    return TTextOrigin::Table;
  }
  return TTextOrigin::Locale;
}

TTextOrigin FormatterOrigin(TFormatter formatter) {
  static constexpr std::pair<TFormatter, TTextOrigin> kOrigins[] = {
      {FlashText, TTextOrigin::Table},        {ShutterText, TTextOrigin::Locale},
      {SkipCodePrefix, TTextOrigin::Picture}, {WideText, TTextOrigin::Picture},
      {ComponentsText, TTextOrigin::Table},   {GpsCoordText, TTextOrigin::Locale},
      {GpsTimeText, TTextOrigin::Locale},
  };
  for (const auto& [known, origin] : kOrigins) {
    if (known == formatter) {
      return origin;
    }
  }
  return TTextOrigin::Locale;
}

std::string FormatValue(std::string_view raw, int format, std::string_view pattern,
                        std::string_view map, bool bigEndian) {
  const int size = FormatSize(format);
  if (size == 0) {
    return "0";
  }
  const std::size_t slot = pattern.find("%s");
  // A number pattern shows the value alone: the component list would be thrown away.
  if (!pattern.empty() && slot == std::string_view::npos) {
    return FormatNumber(pattern, RawToNumber(raw, format, bigEndian));
  }
  const std::size_t count =
      std::min(raw.size() / static_cast<std::size_t>(size), std::size_t{kMaxComponents});
  // The list is written where the pattern's "%s" stands, in one string.
  std::string text;
  std::size_t start = 0;
  if (!pattern.empty()) {
    text.reserve(pattern.size() + 24);
    text.append(pattern.substr(0, slot));
    start = text.size();
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view component = raw.substr(k * size, size);
    if (text.size() > start) {
      text += ", ";
    }
    switch (format) {
      case 1:
      case 3:
      case 4:
      case 6:
      case 8:
      case 9: {
        char digits[16];
        const std::string_view number = DecimalText(RawToInt(component, bigEndian), digits);
        if (map.empty()) {
          text += number;
        } else {
          text += MapValue(map, number);
        }
        break;
      }
      case 5:
      case 10: {
        char digits[16];
        text += DecimalText(RawToInt(component.substr(0, 4), bigEndian), digits);
        text += '/';
        text += DecimalText(RawToInt(component.substr(4, 4), bigEndian), digits);
        if (!map.empty()) {
          text += MapValue(map, std::string_view(text).substr(start));
        }
        break;
      }
      case 11:
      case 12:
        text += "-9999.99";
        break;
      default:
        text += "?";
        break;
    }
  }
  if (!pattern.empty()) {
    text.append(pattern.substr(slot + 2));
  }
  return text;
}

std::string MapValue(std::string_view map, std::string_view value) {
  // Every mapped component of every picture comes here: the two texts reuse their storage.
  thread_local std::string key;
  thread_local std::string items;
  key.assign(1, ',');
  key.append(TrimmedView(value));
  key.push_back(':');
  items.assign(1, ',');
  items.append(map);
  items.push_back(',');
  const std::size_t at = items.find(key);
  if (at == std::string::npos) {
    return {};
  }
  const std::size_t from = at + key.size();
  return items.substr(from, items.find(',', from) - from);
}

std::string CleanText(std::string_view text) {
  std::string out(text.substr(0, kCleanTextLength));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32) {
      c = '.';
    }
  }
  return out;
}

std::int32_t RawToInt(std::string_view bytes, bool bigEndian) {
  // Only the low 32 bits of the whole value are kept, so folding in 32 bits is exact.
  std::uint32_t value = 0;
  auto fold = [&value](char byte) { value = (value << 8) | static_cast<unsigned char>(byte); };
  if (bigEndian) {
    std::for_each(bytes.begin(), bytes.end(), fold);
  } else {
    std::for_each(bytes.rbegin(), bytes.rend(), fold);
  }
  return static_cast<std::int32_t>(value);
}

double RawToNumber(std::string_view raw, int format, bool bigEndian) {
  switch (format) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
      return RawToInt(raw, bigEndian);
    case 5:
    case 10: {
      const std::int32_t denominator = RawToInt(Piece(raw, 4, 4), bigEndian);
      if (denominator == 0) {
        return 0;
      }
      return static_cast<double>(RawToInt(Piece(raw, 0, 4), bigEndian)) / denominator;
    }
    default:
      return 0;
  }
}

double FractionToNumber(std::string_view text) {
  const std::string trimmed = TrimText(text);
  std::string_view rest = trimmed;
  std::int32_t whole = 0;
  const std::size_t blank = rest.find(' ');
  if (blank != std::string_view::npos) {
    if (!ParseDecimal(rest.substr(0, blank), whole)) {
      return 0;
    }
    rest = rest.substr(blank + 1);
  }
  const std::size_t slash = rest.find('/');
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
  if (slash == std::string_view::npos || !ParseDecimal(rest.substr(0, slash), numerator) ||
      !ParseDecimal(rest.substr(slash + 1), denominator) || denominator == 0) {
    return 0;
  }
  return (static_cast<double>(whole) * denominator + numerator) / denominator;
}

std::string SpacedName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i > 1 && IsCapital(name[i]) && !IsCapital(name[i - 1])) {
      out += ' ';
    }
    out += name[i];
  }
  return out;
}

std::string FormatNumber(std::string_view pattern, double value) {
  Conversion conversion;
  if (!FindFloatConversion(pattern, conversion)) {
    return Literal(pattern);
  }
  const std::string_view conversionView =
      pattern.substr(conversion.begin, conversion.end - conversion.begin);
  std::string number;
  if (FixedNumber(conversionView, value, number)) {
    const std::size_t point = number.find('.');
    if (point != std::string::npos) {
      number.replace(point, 1, platform::UserLocale().decimalSeparator);
    }
    return Substituted(pattern, conversion.begin, conversion.end, number);
  }
  const std::string conversionText(conversionView);
  // Most numbers fit the buffer and are formatted once; a wider one is formatted again in full.
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, conversionText.c_str(), value);
  if (length < 0) {
    return Literal(pattern);
  }
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    number.assign(buffer, static_cast<std::size_t>(length));
  } else {
    number.assign(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(number.data(), number.size(), conversionText.c_str(), value);
    number.resize(static_cast<std::size_t>(length));
  }
  // Whatever the C library's locale (a GUI toolkit may have set one), its radix character is
  // what localeconv reports; it is swapped for the user's separator inside the number only.
  const std::string_view radix = std::localeconv()->decimal_point;
  const std::size_t point = radix.empty() ? std::string::npos : number.find(radix);
  if (point != std::string::npos) {
    number.replace(point, radix.size(), platform::UserLocale().decimalSeparator);
  }
  return Substituted(pattern, conversion.begin, conversion.end, number);
}

std::string FlashText(const std::string& text) {
  const std::int32_t x = DecimalOrThrow(text);
  std::string out = (x & 1) != 0 ? "On" : "Off";
  switch (x & 6) {
    case 2:
      out += ", UNKNOWN";
      break;
    case 4:
      out += ", no strobe return";
      break;
    case 6:
      out += ", strobe return";
      break;
    default:
      break;
  }
  switch (x & 24) {
    case 8:
      out += ", forced";
      break;
    case 16:
      out += ", surpressed";
      break;
    case 24:
      out += ", auto mode";
      break;
    default:
      break;
  }
  if ((x & 32) != 0) {
    out += ", no flash function";
  }
  if ((x & 64) != 0) {
    out += ", red-eye reduction";
  }
  return out;
}

std::string ShutterText(const std::string& text) {
  const double apex = FractionToNumber(text);
  const double seconds = 1.0 / std::exp(apex * std::log(2.0));
  std::string out = FormatNumber("%4.4f sec", seconds);
  if (seconds <= 0.5) {
    // A crafted APEX value can make the reciprocal too large for a whole number; the fraction
    // is then left out rather than converted with an undefined result.
    const double reciprocal = std::nearbyint(1.0 / seconds);
    if (reciprocal <= std::numeric_limits<std::int32_t>::max()) {
      out += " (1/" + std::to_string(static_cast<std::int32_t>(reciprocal)) + ")";
    }
  }
  return out;
}

std::string SkipCodePrefix(const std::string& text) {
  return std::string(Piece(text, 8, std::string::npos));
}

std::string WideText(const std::string& text) {
  std::string out;
  std::size_t fieldStart = 0;
  int field = 1;
  for (std::size_t comma = text.find(','); comma != std::string::npos;
       comma = text.find(',', fieldStart), ++field) {
    if (field % 2 == 1) {
      const auto code =
          static_cast<unsigned char>(DecimalOrThrow(text.substr(fieldStart, comma - fieldStart)));
      if (code != 0) {
        out += static_cast<char>(code);
      }
    }
    fieldStart = comma + 1;
  }
  return out;
}

std::string ComponentsText(const std::string& text) {
  static constexpr std::array<std::string_view, 7> kComponents = {"",  "Y", "Cb", "Cr",
                                                                  "R", "G", "B"};
  std::string out;
  for (std::size_t i = 1; i < 5 && i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < kComponents.size()) {
      out += kComponents[code];
    }
  }
  return out;
}

std::string GpsCoordText(const std::string& text) {
  std::vector<double> parts = SplitFractions(text, 3);
  if (parts[2] == 0) {
    const double wholeMinutes = std::trunc(parts[1]);
    parts[2] = (parts[1] - wholeMinutes) * 100 * 0.6;
    parts[1] = wholeMinutes;
  }
  return FormatNumber("%0.0f Degrees ", parts[0]) + FormatNumber("%0.0f Minutes ", parts[1]) +
         FormatNumber("%0.0f Seconds", parts[2]);
}

std::string GpsTimeText(const std::string& text) {
  const std::vector<double> parts = SplitFractions(text, 3);
  return FormatNumber("%0.0f:", parts[0]) + FormatNumber("%0.0f:", parts[1]) +
         FormatNumber("%0.0f", parts[2]);
}

}  // namespace pn
