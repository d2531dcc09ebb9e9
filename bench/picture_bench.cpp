/*
 * Measures how long capture dates take to read, one file at a time through GetPicData and
 * ReadCaptureTime, and across a whole "Picture" numbering pass. Each benchmark builds its input in
 * a fresh temporary folder from the fixture files or a synthetic movie, and removes it at the end.
 * GetPicDataPerFile and PicturePass also depend on the process-wide pn::State(), which holds the
 * log settings and the picture cache, so they reset it before setting their own values and again
 * when done.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "metadata/capture_readers.h"
#include "metadata/capture_time.h"
#include "metadata/picture_cache.h"
#include "numbering/numbering_pass.h"
#include "support/process_state.h"

namespace {

const std::string kTemplate = std::string(PN_FIXTURES_DIR) + "/jpeg/Canon_40D.jpg";
// Must match the date text inside the template byte for byte, since MakePictureFolder finds the
// places to patch by searching for it.
constexpr const char* kTemplateDate = "2008:05:30 15:56:01";

class NullLabel final : public pn::platform::StatusLabel {
 public:
  void SetText(const std::string&) override {}
};

// A file that cannot be opened yields an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string TempFolder() {
  // mkdtemp overwrites the six X's in place, so the string has to be writable; the caller removes
  // the folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "pn-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  return pattern;
}

// count copies of the template picture, each with its own capture date; names, capture dates
// and dates modified all in different orders.
std::string MakePictureFolder(long count) {
  const std::string folder = TempFolder();
  std::string bytes = ReadFile(kTemplate);
  for (long i = 0; i < count; ++i) {
    // 7919 is prime, so the ranks are a permutation of 0 to count - 1 unless count is a multiple
    // of it. With count 10000, files 0, 1 and 2 get ranks 0, 7919 and 5838.
    const long rank = (i * 7919) % count;
    // One hour per rank, starting at 2001:09:09 01:46:40 UTC.
    const std::time_t taken = 1000000000 + static_cast<std::time_t>(rank) * 3600;
    std::tm utc{};
    ::gmtime_r(&taken, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &utc);
    std::string copy = bytes;
    // The search resumes at the date just written. It still moves on, because whole-hour steps
    // make every new date end in 46:40, which never equals the template's 56:01.
    for (auto at = copy.find(kTemplateDate); at != std::string::npos;
         at = copy.find(kTemplateDate, at)) {
      // Old and new dates are both 19 characters, so the file keeps its length and the offsets in
      // its metadata stay valid.
      copy.replace(at, 19, date);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/picture %06ld.jpg", i);
    // The temporary stream closes at the end of this statement; a later flush would overwrite the
    // modification time set below.
    std::ofstream(folder + name, std::ios::binary) << copy;
    // A higher rank means a later capture but an earlier modification, one minute per rank.
    const std::time_t modified = 2000000000 - static_cast<std::time_t>(rank) * 60;
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ::utimensat(AT_FDCWD, (folder + name).c_str(), times, 0);
  }
  return folder;
}

// One GetPicData per iteration on a real camera file, as a "Picture" pass asks it per picture.
void GetPicDataPerFile(benchmark::State& state, bool debugLog) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/picture.jpg";
  std::filesystem::copy_file(kTemplate, path);
  pn::ResetProcessState();
  pn::State().DebugLogEnabled = debugLog;
  pn::State().LogFileName = folder + "/bench.log";
  long calls = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pn::GetPicData(path));
    // Each call appends a cache line; start afresh now and then so memory stays flat.
    if (++calls % 10000 == 0) {
      state.PauseTiming();
      pn::State().PictureInfoCache.reset();
      ::unlink(pn::State().LogFileName.c_str());
      state.ResumeTiming();
    }
  }
  pn::ResetProcessState();
  std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(GetPicDataPerFile, no_log, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GetPicDataPerFile, debug_log, true)->Unit(benchmark::kMicrosecond);

// Most significant byte first: BigEndian(20, 4) gives 00 00 00 14. At most 8 bytes, or the shift
// would exceed the value's width.
std::string BigEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

// A sparse video of megabytes MB as cameras write it: ftyp, a 64-bit mdat, then moov last.
std::string MakeSparseMovie(const std::string& folder, std::uint64_t megabytes) {
  const std::string ftyp = BigEndian(20, 4) + "ftypqt  " + BigEndian(0, 4) + "qt  ";
  // The creation time counts seconds from 1904, so 3786912000 is 2024-01-01 00:00:00 UTC.
  const std::string mvhd = BigEndian(108, 4) + "mvhd" + std::string(4, '\0') +
                           BigEndian(3786912000U, 4) + std::string(96, '\0');
  const std::string moov = BigEndian(8 + mvhd.size(), 4) + "moov" + mvhd;
  const std::uint64_t size = megabytes << 20;
  const std::string path = folder + "/clip" + std::to_string(megabytes) + ".mov";
  // A 32-bit size of 1 says that the real size follows the type as 64 bits; that size includes
  // mdat's own 16-byte header.
  std::ofstream(path, std::ios::binary)
      << ftyp + BigEndian(1, 4) + "mdat" + BigEndian(size - ftyp.size() - moov.size(), 8);
  // Extends the file with a hole up to the end of mdat, so the moov appended next starts exactly
  // where a reader skipping mdat lands.
  std::filesystem::resize_file(path, size - moov.size());
  std::ofstream(path, std::ios::binary | std::ios::app) << moov;
  return path;
}

// One ReadCaptureTime per iteration: a camera JPEG (beside GetPicDataPerFile above), a CR2, and
// sparse videos of 25 and 250 MB whose moov comes last. bytes_read is what one call reads.
void CaptureTimePerFile(benchmark::State& state, const std::string& kind) {
  const std::string folder = TempFolder();
  std::string path;
  if (kind == "jpeg") {
    path = folder + "/picture.jpg";
    std::filesystem::copy_file(kTemplate, path);
  } else if (kind == "cr2") {
    path = folder + "/picture.cr2";
    std::filesystem::copy_file(std::string(PN_FIXTURES_DIR) + "/raw/CanonRaw.cr2", path);
  } else {
    path = MakeSparseMovie(folder, kind == "mov_25MB" ? 25 : 250);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(pn::ReadCaptureTime(path));
  }
  // Reads once more outside the timed loop, through a source that counts its bytes, and also
  // checks that a capture time is really found.
  std::unique_ptr<pn::platform::ReadableFile> file;
  if (pn::platform::Files().OpenForReading(path, file) == 0) {
    pn::capture::TFileBytes source(std::move(file));
    if (!pn::capture::ReadCaptureTimeFrom(source, pn::TVideoClock::Utc)) {
      state.SkipWithError("no capture time read");
    }
    state.counters["bytes_read"] = static_cast<double>(source.BytesRead());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(CaptureTimePerFile, jpeg, std::string("jpeg"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CaptureTimePerFile, cr2, std::string("cr2"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CaptureTimePerFile, mov_25MB, std::string("mov_25MB"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CaptureTimePerFile, mov_250MB, std::string("mov_250MB"))
    ->Unit(benchmark::kMicrosecond);

// A whole "Picture" pass with the debug log on, over a fresh folder made outside the timing.
void PicturePass(benchmark::State& state) {
  const long count = state.range(0);
  const std::string logFolder = TempFolder();
  NullLabel label;
  for (auto _ : state) {
    state.PauseTiming();
    pn::ResetProcessState();
    pn::State().DebugLogEnabled = true;
    pn::State().LogFileName = logFolder + "/bench.log";
    // An empty cache for every iteration, so no pass profits from what an earlier one read.
    pn::State().PictureInfoCache.emplace();
    ::unlink(pn::State().LogFileName.c_str());
    const std::string folder = MakePictureFolder(count);
    state.ResumeTiming();
    pn::RunNumberingPass(folder, "Picture", label, true);
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  std::filesystem::remove_all(logFolder);
  pn::ResetProcessState();
}
BENCHMARK(PicturePass)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
