#include "input/compound_input.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-memory.h>

#include <string>

#include "util/error.h"

namespace vexlode {

void GsfUnref::operator()(void* object) const {
  if (object != nullptr) g_object_unref(object);
}

CompoundInput OpenCompoundInput(std::string_view data) {
  // libgsf complains on standard error about each entry it drops from a damaged file; the
  // reason reaches the person in the message instead.
  static const bool quiet = [] {
    g_log_set_handler("libgsf:msole", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL |
                                                                  G_LOG_LEVEL_WARNING),
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return true;
  }();
  (void)quiet;
  CompoundInput compound;
  compound.input.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(data.data()),
                                            static_cast<gsf_off_t>(data.size()), FALSE));
  GError* error = nullptr;
  compound.file.reset(gsf_infile_msole_new(compound.input.get(), &error));
  if (!compound.file) {
    std::string reason = error != nullptr ? error->message : "unknown fault";
    if (error != nullptr) g_error_free(error);
    throw VexlodeError("the compound file is damaged or truncated (" + reason + ")");
  }
  return compound;
}

}  // namespace vexlode
