/*
 * Writes a compound (structured storage) file through libgsf into an AtomicFileWriter's temporary
 * file, and shows export progress. The constructor sets up a chain of stdio output, then compound
 * storage, then one child stream at a time. OpenStream, Write and WriteAt fill the current stream.
 * Commit closes the chain from the inside out and only then renames the file into place. The
 * destructor releases whatever is still open after a failure.
 */
#include "export/compound_file.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <unistd.h>

#include <cstdio>

#include "project/user_interface.h"
#include "util/error.h"

namespace vexlode {

CompoundFile::CompoundFile(const std::string& path)
    : path_(path), file_(path, RealFileOptions()) {
  // gsf_init runs once per process, on the first CompoundFile, through the initialiser of a
  // function-local static.
  static const bool initialised = [] {
    gsf_init();
    return true;
  }();
  (void)initialised;
  // libgsf gets its own descriptor of the temporary file; the writer keeps the original for
  // Commit's sync and rename.
  int fd = ::dup(file_.fd());
  FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    if (fd >= 0) ::close(fd);
    throw VexlodeError("Error writing to " + path_);
  }
  // With keep_open FALSE the sink takes over the FILE, so from here on the stream is closed
  // through the sink rather than by fclose.
  sink_ = gsf_output_stdio_new_FILE(path_.c_str(), stream, FALSE);
  if (sink_ == nullptr) {
    std::fclose(stream);
    throw VexlodeError("Error writing to " + path_);
  }
  storage_ = gsf_outfile_msole_new(sink_);
  if (storage_ == nullptr) {
    gsf_output_close(sink_);
    g_object_unref(sink_);
    throw VexlodeError("Error writing to " + path_);
  }
}

CompoundFile::~CompoundFile() {
  // After a failure the half-made file is closed and dropped with the temporary file.
  if (stream_ != nullptr) {
    gsf_output_close(stream_);
    g_object_unref(stream_);
  }
  if (storage_ != nullptr) {
    gsf_output_close(GSF_OUTPUT(storage_));
    g_object_unref(storage_);
  }
  if (sink_ != nullptr) {
    if (!gsf_output_is_closed(sink_)) gsf_output_close(sink_);
    g_object_unref(sink_);
  }
}

void CompoundFile::OpenStream(const char* name) {
  CloseStream();
  stream_ = gsf_outfile_new_child(storage_, name, FALSE);
  if (stream_ == nullptr) throw VexlodeError("Error writing to " + path_);
  stream_size_ = 0;
}

void CompoundFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!gsf_output_write(stream_, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()))) {
    throw VexlodeError("Error writing to " + path_);
  }
  stream_size_ += bytes.size();
}

void CompoundFile::WriteAt(size_t offset, std::string_view bytes) {
  // The final seek back to stream_size_ lets the next Write continue at the end, so offset plus
  // bytes must lie within what Write has already written.
  if (!gsf_output_seek(stream_, static_cast<gsf_off_t>(offset), G_SEEK_SET) ||
      !gsf_output_write(stream_, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())) ||
      !gsf_output_seek(stream_, static_cast<gsf_off_t>(stream_size_), G_SEEK_SET)) {
    throw VexlodeError("Error writing to " + path_);
  }
}

void CompoundFile::CloseStream() {
  if (stream_ == nullptr) return;
  bool ok = gsf_output_close(stream_);
  g_object_unref(stream_);
  // stream_ is cleared before a possible throw, so the destructor never closes the stream a second
  // time.
  stream_ = nullptr;
  if (!ok) throw VexlodeError("Error writing to " + path_);
}

void CompoundFile::Commit() {
  CloseStream();
  bool ok = gsf_output_close(GSF_OUTPUT(storage_));
  g_object_unref(storage_);
  storage_ = nullptr;
  // Closing the compound file closes the file under it as well.
  if (!gsf_output_is_closed(sink_)) ok = gsf_output_close(sink_) && ok;
  g_object_unref(sink_);
  sink_ = nullptr;
  if (!ok) throw VexlodeError("Error writing to " + path_);
  // The rename runs only after every libgsf close has succeeded; on a throw the destructor drops
  // the temporary file.
  file_.Commit();
}

void OfficeProgress::Record(size_t current) {
  if (ui_ == nullptr || total_ == 0) return;
  const int percent = static_cast<int>(current * 100 / total_);
  // With total 200, current 3 and 4 give 1 and 2, so each is shown once; current equal to total is
  // always shown, even when the percent is unchanged.
  if (percent == shown_percent_ && current != total_) return;
  shown_percent_ = percent;
  ui_->ShowStatus("Exporting record " + std::to_string(current) + " of " + std::to_string(total_) +
                  ",  " + std::to_string(percent) + "% done...");
}

}  // namespace vexlode
