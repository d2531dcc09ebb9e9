/*
 * Turns the comma-separated value text of a maker note entry into readable text. The tag tables
 * point at the Decode functions, and WalkMakerEntry calls them with the text it has formatted. The
 * Olympus and Nikon decoders return one value, which the walk puts behind the row's caption. The
 * Canon decoders return whole lines instead and set State().DecoderWroteLines, which the walk
 * clears before the call and reads after it. The field helpers pick a piece by its position and
 * give no line for a blank one.
 */
#include <array>

#include "metadata/maker_notes.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn {
namespace {

// The walk counts these breaks in a decoder's result to note one text origin for each line, so a
// line's text must hold none of its own.
constexpr std::string_view kLineBreak = "\r\n";
// Canon keeps three-level settings (low, normal, high) as 65535, 0 and 1; the cameras' own table
// uses this map for several settings that are not levels at all.
constexpr std::string_view kLevelMap = "65535:Low,0:Normal,1:High";

// The break goes in front, as in the walk's own lines: label "Macro mode" and text "Macro" give a
// break and then "Macro mode = Macro".
std::string Line(std::string_view label, std::string_view text) {
  std::string line(kLineBreak);
  line.append(label).append(" = ").append(text);
  return line;
}

// One line of a Canon record: the number at a position of its list, shown as it stands or by
// its label in a map.
struct TCanonLine {
  // Counts from 0, while FieldAt counts from 1: position 7 is the eighth piece.
  int position = 0;
  std::string_view label;
  std::string_view map;  // empty: the number itself is shown
};

constexpr TCanonLine Shown(int position, std::string_view label) {
  return {position, label, {}};
}

constexpr TCanonLine Mapped(int position, std::string_view label, std::string_view map) {
  return {position, label, map};
}

// clang-format off
constexpr std::array kCanonSettingsLines = {
    Mapped(1, "Macro mode", "1:Macro,2:Normal"),
    Shown(1, "Self Timer"),
    Mapped(3, "Compression Rate", "0:SuperFine,1:Fine,2:Normal,3:Basic,5:SuperFine"),
    Mapped(4, "Flash Mode", "0:Not fired,1:Auto,2:On,3:Red-eye,4:Slow sync,5:Auto+red-eye,6:On+red eye,16:External flash"),
    Mapped(5, "Drive Mode", "0:Single,1:Continuous"),
    Mapped(7, "Focus Mode", "0:One-Shot,1:AI Servo,2:AI Focus,3:MF,4:Single,5:Continuous,6:MF"),
    Mapped(10, "Image Size", "0:Large,1:Medium,2:Small,4:5MPixel,5:2 MPixel,6:1.5 MPixel"),
    Mapped(11, "Easy Shoot", "0:Full Auto,1:Manual,2:Landscape,3:Fast Shutter,4:Slow Shutter,5:Night,6:B&W,7:Sepia,8:Portrait,9:Sports,10:Macro/Close-Up,11:Pan Focus"),
    Mapped(13, "Contrast", kLevelMap),
    Mapped(14, "Saturation", kLevelMap),
    Mapped(15, "Sharpness", kLevelMap),
    Mapped(16, "CCD ISO", "0:Not used,15:auto,16:50,17:100,18:200,19:400"),
    Mapped(17, "Metering Mode", kLevelMap),
    Mapped(19, "AF Point", kLevelMap),
    Mapped(20, "Exposure Mode", kLevelMap),
    Shown(23, "Long focal"),
    Shown(24, "Short focal"),
    Shown(25, "Focal Units"),
    Shown(28, "Flash Details"),
    Mapped(32, "Focus Mode", kLevelMap),
};
static_assert(kCanonSettingsLines.size() == 20);

// Flash bias counts in 1/32 EV, with negative steps as unsigned 16-bit numbers: 32 is 1 EV, and
// 65504, or 65536 - 32, is -1 EV.
constexpr std::array kCanonShotInfoLines = {
    Mapped(7, "White balance", "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom"),
    Shown(8, "Sequence Number"),
    Shown(10, "OpticalZoom Step"),
    Shown(13, "AF point"),
    Mapped(15, "Flash bias", "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 EV,65520:-0.50 EV,65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,44:1.33 EV,48:1.50 EV,52:1.67 EV,64:2 EV"),
    Shown(18, "Distance"),
};
static_assert(kCanonShotInfoLines.size() == 6);

struct TCustomFunction {
  std::string_view label;
  std::string_view map;
};

// Functions 1 to 15, in order.
constexpr std::array<TCustomFunction, 15> kCanonCustomFunctions = {{
    {"Noise Reduction", "0: Off,1: On"},
    {"Shutter AE Lock Button", "0:AF/AE lock,1:AE lock/AF,2:AF/AF lock,3:AE+release/AE+AF"},
    {"Mirror Lockup", "0:Disable,1:Enable"},
    {"Exposure Level", "0:1/2 stop,1:1/3 stop"},
    {"AF Assist", "0:On (auto),1:Off"},
    {"AV Shutter Speed", "0:Automatic,1: 1/200 (fixed)"},
    {"AEB Sequence", "0:0, -, + / Enabled1: 0, -, + / Disabled,2: -, 0, + / Enabled,3: -, 0, + / Disabled"},
    {"Shutter Sync", "0:1st-curtain sync,1: 2nd-curtain sync"},
    {"Lens AF Button", "0:AF stop,1:Operate AF,2:Lock AE and start timer"},
    {"Fill Flash Reduction", "0:Enable,1:Disable"},
    {"Menu Return", "0:Top,1:Previous (volatile),2:Previous"},
    {"Set Button", "0:Not assigned,1:Change quality,2:Change ISO speed,3:Select parameters"},
    {"Sensor Cleaning", "0:Disable,1:Enable"},
    {"Superimposed Display", "0: On,1: Off"},
    {"Shutter Release w/o CF Card", "0:Enable,1:Disable"},
}};
// clang-format on

template <std::size_t N>
std::string CanonLines(const std::array<TCanonLine, N>& lines, std::string_view valueText) {
  // Set even when no piece yields a line; the walk then adds nothing and still lists the record's
  // numbers.
  State().DecoderWroteLines = true;
  std::string text;
  for (const TCanonLine& line : lines) {
    text += line.map.empty() ? FieldLine(valueText, line.label, line.position)
                             : MappedFieldLine(valueText, line.label, line.position, line.map);
  }
  return text;
}

}  // namespace

// Counts n from 1; below 1 it acts as 1. For "5,8,2" and n = 2 the loop drops "5," and the result
// is "8". The result is a view into text and lasts no longer than it.
std::string_view FieldAt(std::string_view text, std::string_view separator, int n) {
  std::string_view rest = text;
  for (int drop = 1; drop < n; ++drop) {
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) {
      return {};
    }
    rest.remove_prefix(at + separator.size());
  }
  // For the last piece find gives npos, and substr then takes all that is left.
  return rest.substr(0, rest.find(separator));
}

int CountSeparators(std::string_view text, std::string_view separator) {
  // An empty separator is found again at the same place each time, so the loop below would not
  // end.
  if (separator.empty()) {
    return 0;
  }
  int count = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, at + separator.size())) {
    ++count;
  }
  return count;
}

std::string FieldLine(std::string_view valueText, std::string_view label, int position) {
  const std::string_view piece = FieldAt(valueText, ",", position + 1);
  if (TrimText(piece).empty()) {
    return {};
  }
  // A control code in the piece, such as a line feed, could otherwise start a line of its own.
  return Line(label, DotControlCodes(piece));
}

std::string MappedFieldLine(std::string_view valueText, std::string_view label, int position,
                            std::string_view map) {
  const std::string mapped = MapValue(map, FieldAt(valueText, ",", position + 1));
  return TrimText(mapped).empty() ? std::string() : Line(label, mapped);
}

std::string MappedValueLine(std::string_view label, std::int32_t number, std::string_view map) {
  const std::string mapped = MapValue(map, std::to_string(number));
  return TrimText(mapped).empty() ? std::string() : Line(label, mapped);
}

std::string DotControlCodes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Plain char may be signed; without the cast, bytes from 128 up would be negative and turn
    // into dots too.
    if (static_cast<unsigned char>(c) < 32) {
      c = '.';
    }
  }
  return out;
}

std::string DecodeOlympusDirectory(const std::string& /*valueText*/) {
  return "(a directory of its own, not decoded)";
}

std::string DecodeNikonColorMode(const std::string& valueText) {
  // The value text is the stored text between double quotes.
  const std::string mode = valueText.size() > 1 ? valueText.substr(1, 5) : std::string();
  if (mode == "MODE1") {
    return "Mode1 (sRGB)";
  }
  if (mode == "MODE2") {
    return "Mode 2 (Adobe RGB)";
  }
  if (mode == "MODE3") {
    return "Mode 3 (sRGB): higher saturation";
  }
  return DotControlCodes(mode);
}

std::string DecodeNikonLens(const std::string& valueText) {
  const std::vector<double> lens = SplitFractions(valueText, 4);
  // Indexes 0 to 3 count on the four numbers asked for above. With a point as the decimal mark,
  // 18, 70, 3.5 and 4.5 give "18.0-70.0(mm)  F3.5-F4.5".
  return FormatNumber("%0.1f-", lens[0]) + FormatNumber("%0.1f(mm)  ", lens[1]) +
         FormatNumber("F%0.1f-", lens[2]) + FormatNumber("F%0.1f", lens[3]);
}

std::string DecodeCanonSettings(const std::string& valueText) {
  return CanonLines(kCanonSettingsLines, valueText);
}

std::string DecodeCanonShotInfo(const std::string& valueText) {
  return CanonLines(kCanonShotInfoLines, valueText);
}

std::string DecodeCanonCustomFunctions(const std::string& valueText) {
  State().DecoderWroteLines = true;
  std::string text;
  // One pass over the pieces: finding each piece from the start again would cost the square of
  // a long list.
  std::string_view rest = valueText;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::int32_t v = 0;
    if (ParseDecimal(rest.substr(0, comma), v)) {
      // The high byte names the function, the low byte its setting; both keep v's sign.
      const std::int32_t function = v / 256;
      // 1025 is 4 * 256 + 1: function 4 with setting 1, "Exposure Level = 1/3 stop".
      const std::int32_t setting = v % 256;
      // Division truncates toward zero, so a negative v gives a function of 0 or below and is
      // dropped here, as are functions above 15.
      if (function >= 1 && function <= 15) {
        const TCustomFunction& f = kCanonCustomFunctions[static_cast<std::size_t>(function - 1)];
        // Lines follow the order of the list, and a function listed twice is looked up twice.
        text += MappedValueLine(f.label, setting, f.map);
      }
    }
    // Tested after the piece is handled, so the last one, which no comma follows, still counts.
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return text;
}

}  // namespace pn
