// Opening a Microsoft compound file (the container of Excel 97-2003 workbooks and Word 97-2003
// documents), held in memory or read from its file, through libgsf's reading of such files.
#pragma once

#include <gsf/gsf-infile.h>
#include <gsf/gsf-input.h>

#include <memory>
#include <string>
#include <string_view>

namespace vexlode {

// Drops a reference to a libgsf object.
struct GsfUnref {
  void operator()(void* object) const;
};

// An opened compound file and the input it reads; the input is let go after the file.
struct CompoundInput {
  std::unique_ptr<GsfInput, GsfUnref> input;
  std::unique_ptr<GsfInfile, GsfUnref> file;
};

// Opens the compound file in `data`, which must outlive the result. libgsf's own complaints
// about damaged entries are kept off standard error. Throws VexlodeError "the compound file is
// damaged or truncated (REASON)".
CompoundInput OpenCompoundInput(std::string_view data);
// The same for the file at `path`, read from the file as its streams are read, never held whole.
CompoundInput OpenCompoundFile(const std::string& path);

}  // namespace vexlode
