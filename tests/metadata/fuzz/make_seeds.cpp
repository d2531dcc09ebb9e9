// Writes the fuzz seeds that no real camera file provides: maker notes of the makers without a
// fixture, as JPEG and as bare TIFF files, into the folder named by the only argument.
#include <cstdio>
#include <fstream>
#include <string>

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
  return ok ? 0 : 1;
}
