#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numbering/pass_journal.h"
#include "platform/ui_services.h"

namespace pn {

struct PutBackResult {
  // Files that were moved back to their old names.
  int restored = 0;
  // Recorded files found in the folder under one of their names.
  int found = 0;
  // One line per file left as it is, naming it and why.
  std::vector<std::string> left;
  // Of those, the files whose rename the system refused (a read-only or failing disk): a later
  // try may succeed, where a file gone or a name taken stays so.
  int refused = 0;
  // A stop was asked for between two files: the files not yet moved were left as they are.
  bool stopped = false;
};

// Called before each recorded file is looked at: its position from 1, the number of recorded
// files, and its path now.
using PutBackProgress =
    std::function<void(std::size_t position, std::size_t total, const std::string& path)>;

// Gives every file of record its old name in folder, the last stage first, through a pass's
// renamer (so two files that swapped names swap back). Each file is found by its identity at
// its new, old or a temporary name: its inode, size and date; where inodes do not last, its
// size and date, which may all be moved by one whole number of quarter hours (within a day, a
// card read in another time zone) when every file found has that shift. A file found nowhere, or
// whose old name another file holds, is left where it is and named in the result, and so is one
// that another file of its size and date (and contents, as far as its content hash tells) could be.
// A file under two names (a rename by link cut short) keeps the old one, unless the stage recorded
// it under both: hard links the user made all stay. Works through platform::Files(), so an overlay
// plans it. Never throws: a refused rename leaves that file and is named. stopRequested, when
// given, is asked before each rename: when it answers true, the files already moved stay moved, no
// other is, and the result says so.
PutBackResult PutBack(const PassRecord& record, const std::string& folder,
                      const PutBackProgress& progress = {},
                      const std::function<bool()>& stopRequested = {});

// What tells apart two files of one size and date: the CRC-32 of the file's first 64 KiB and
// that of its last 64 KiB, in one number; never 0. 0 when the file cannot be read.
std::uint64_t ContentHash(const std::string& path);

// How many files of record PutBack would move: each file once (a strip-first pass records it in
// both stages), when it is found in folder under a name the pass gave it (or a temporary one)
// and not under its name from before the pass. Reads identities only; renames and logs nothing.
int FilesPutBackWouldMove(const PassRecord& record, const std::string& folder);

// Whether any file of record is in folder under one of its recorded names: a record none of
// whose files is found belongs to another folder.
bool AnyRecordedFileIn(const PassRecord& record, const std::string& folder);

// The names in folder, sorted, under which a file of record can be: its name from before the
// pass, the one the pass gave it, a temporary one. When some are there but AnyRecordedFileIn
// finds no file, the identities in the record are not the ones this system sees (another system
// wrote it, or the folder is a copy), and which file is which cannot be told.
std::vector<std::string> RecordedNamesIn(const PassRecord& record, const std::string& folder);

}  // namespace pn
