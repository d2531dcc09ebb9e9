#include "metadata/picture_cache.h"

namespace pn {

// Until the EXIF reader is built, no picture has a readable description, so pictures keep
// their date-modified key.
std::string GetPicData(const std::string&) { return "-"; }

}  // namespace pn
