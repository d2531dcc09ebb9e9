#pragma once

#include <string>

namespace pn {

// The picture's description: capture date and time as EXIF writes them, " ", dimensions, " ",
// camera ("2009:06:04 17:14:35 2048 x 1536 Canon (Canon EOS 40D)"); or "-" when the file holds
// no picture data that can be read.
std::string GetPicData(const std::string& path);

}  // namespace pn
