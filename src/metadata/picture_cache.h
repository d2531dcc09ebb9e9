#pragma once

#include <string>

namespace pn {

class TimgData;

// The picture's description: capture date and time as EXIF writes them, " ", dimensions, " ",
// camera ("2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"); or "-" when the file holds
// no picture data that can be read. A picture without a date gives a description that begins
// with a blank (empty date). Reads the file once, and appends one line to
// State().PictureInfoCache (creating the list when start-up has not); the values come from the
// path's first line there. Never throws.
std::string GetPicData(const std::string& path);

// The file's EXIF summary (lines joined by CR LF) followed, when the file has a comment, by the
// line "Comments: " and the comment from its second word on; "" when the file cannot be read
// or has no EXIF section. Reads the file once; never throws.
std::string GetPicSummary(const std::string& path);

// The same text for a reader that has already loaded a file (loadedOk: what LoadFile returned).
std::string PicSummaryOf(const TimgData& reader, bool loadedOk);

// The camera text "make (model)" of the file's first cache line, reading the file again when
// the cache has none; "" for a file without EXIF data.
std::string GetPicCamera(const std::string& path);

// The value of field ("Camera", "Date" or "Dimensions") in the first cache line of exactly
// this path; computes and appends the summary when that value is missing or empty. "" when
// none can be found.
std::string LookupPicInfo(const std::string& path, const std::string& fieldName);

}  // namespace pn
