/*
 * Opens compound files through libgsf, either from memory or from a path. Both entry points
 * silence libgsf's msole warnings once, then hand the GsfInput to OpenOn. OpenOn wraps it and the
 * infile in unique_ptrs that GsfUnref releases, and turns a failure, with the GError's message,
 * into a VexlodeError.
 */
#include "input/compound_input.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>

#include <string>

#include "util/error.h"

namespace vexlode {

void GsfUnref::operator()(void* object) const {
  if (object != nullptr) g_object_unref(object);
}

namespace {

// libgsf complains on standard error about each entry it drops from a damaged file; the reason
// reaches the person in the message instead.
void QuietLibgsf() {
  // The static's initialiser runs only on the first call, so the no-op handler is installed once.
  static const bool quiet = [] {
    g_log_set_handler(
        "libgsf:msole", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return true;
  }();
  (void)quiet;
}

CompoundInput OpenOn(GsfInput* input) {
  CompoundInput compound;
  // The input is owned before the infile is made, so it is still released when the open fails and
  // the error is thrown.
  compound.input.reset(input);
  GError* error = nullptr;
  compound.file.reset(gsf_infile_msole_new(compound.input.get(), &error));
  if (!compound.file) {
    std::string reason = error != nullptr ? error->message : "unknown fault";
    if (error != nullptr) g_error_free(error);
    throw VexlodeError("the compound file is damaged or truncated (" + reason + ")");
  }
  return compound;
}

}  // namespace

CompoundInput OpenCompoundInput(std::string_view data) {
  QuietLibgsf();
  // FALSE leaves freeing the bytes to the caller.
  return OpenOn(gsf_input_memory_new(reinterpret_cast<const guint8*>(data.data()),
                                     static_cast<gsf_off_t>(data.size()), FALSE));
}

CompoundInput OpenCompoundFile(const std::string& path) {
  QuietLibgsf();
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  if (input == nullptr) {
    std::string reason = error != nullptr ? error->message : "unknown fault";
    if (error != nullptr) g_error_free(error);
    throw VexlodeError("the file cannot be read (" + reason + ")");
  }
  return OpenOn(input);
}

}  // namespace vexlode
