#pragma once

#include <optional>
#include <string>

namespace pn {

class TImageInfo;

// A picture's values as numbers and plain texts, decoded from the stored bytes of its EXIF and
// GPS entries (never from display texts, never from maker-note entries). Each is empty when the
// picture lacks it or its bytes cannot be decoded (a zero denominator included); a stored 0
// stays 0. Texts are the picture's Windows-1252 bytes.
struct TPictureFacts {
  std::optional<std::string> make;   // up to the first NUL, trimmed of codes 0 to 32
  std::optional<std::string> model;  // the same
  // "YYYY-MM-DDTHH:MM:SS", camera time: the capture key a numbering pass takes from the
  // summary's date, when that is a valid date and time.
  std::optional<std::string> dateTaken;
  // The three dates of the EXIF data ("YYYY-MM-DDTHH:MM:SS" as written, when valid), each
  // sub-second field's digits as stored, and the offset the original time was taken at
  // ("+HH:MM", when it is one).
  std::optional<std::string> dateTimeOriginal;
  std::optional<std::string> createDate;
  std::optional<std::string> dateTime;
  std::optional<std::string> subSecTimeOriginal;
  std::optional<std::string> subSecTimeDigitized;
  std::optional<std::string> subSecTime;
  std::optional<std::string> offsetTimeOriginal;
  std::optional<long long> width;  // as the summary's Dimensions line gives them
  std::optional<long long> height;
  std::optional<double> exposureTime;  // seconds
  std::optional<double> fNumber;
  std::optional<double> focalLength;      // mm
  std::optional<double> focalLength35mm;  // mm; empty when stored as 0
  std::optional<double> focalLength35mmEstimate;
  std::optional<double> iso;  // the first value
  std::optional<bool> flash;
  std::optional<int> orientation;  // 1 to 8
  bool hasGps = false;
  std::optional<double> latitude;   // degrees, negative south; empty without its reference
  std::optional<double> longitude;  // degrees, negative west; empty without its reference
  std::optional<double> altitude;   // metres, negative below sea level
};

// The facts of exif's entries, where the same tag is met more than once, the entry the summary
// shows wins (the last for make, model, date and dimensions, the first for the others). Never
// throws.
TPictureFacts TypedFactsOf(const TImageInfo& exif);

}  // namespace pn
