#include "input/pdf_document.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <vector>

namespace vexlode {

namespace {

// What MuPDF keeps of fonts and decoded streams between pages: enough for a long report in a few
// fonts, small next to the memory the whole report's lines take.
constexpr size_t kStoreBytes = size_t{64} << 20;

// MuPDF writes its warnings and errors to the terminal by default; a batch run must show only
// its own messages, and the reason of a failure is taken from fz_caught_message.
void Quiet(void*, const char*) {}

bool IsBlank(int c) {
  return c <= 0x20 || c == 0x7F || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The context and document of one read, released whatever way the read ends.
class Session {
 public:
  Session() {
    ctx_ = fz_new_context(nullptr, nullptr, kStoreBytes);
    if (ctx_ != nullptr) {
      fz_set_warning_callback(ctx_, Quiet, nullptr);
      fz_set_error_callback(ctx_, Quiet, nullptr);
    }
  }
  ~Session() {
    if (ctx_ == nullptr) return;
    if (doc_ != nullptr) fz_drop_document(ctx_, doc_);
    fz_drop_context(ctx_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  fz_context* ctx() const { return ctx_; }
  fz_document* doc() const { return doc_; }

  // Opens `path`; false with `reason` set when MuPDF cannot.
  bool Open(const char* path, int& pages, bool& repaired, std::string& reason) {
    // Only plain C locals between fz_try and fz_catch: MuPDF leaves a failed call by longjmp.
    pdf_document* doc = nullptr;
    int count = 0;
    bool ok = true;
    fz_var(doc);
    fz_var(count);
    fz_try(ctx_) {
      doc = pdf_open_document(ctx_, path);
      count = fz_count_pages(ctx_, &doc->super);
      repaired = pdf_was_repaired(ctx_, doc) != 0;
    }
    fz_catch(ctx_) { ok = false; }
    if (doc != nullptr) doc_ = &doc->super;
    if (!ok) reason = fz_caught_message(ctx_);
    pages = count;
    return ok;
  }

  // The structured text of page `index` (0-based), or null with `reason` set.
  fz_stext_page* PageText(int index, std::string& reason) {
    fz_page* page = nullptr;
    fz_stext_page* text = nullptr;
    fz_var(page);
    fz_var(text);
    fz_try(ctx_) {
      page = fz_load_page(ctx_, doc_, index);
      fz_stext_options options{};  // ligatures expanded, every blank a plain space
      text = fz_new_stext_page_from_page(ctx_, page, &options);
    }
    fz_always(ctx_) { fz_drop_page(ctx_, page); }
    fz_catch(ctx_) {
      reason = fz_caught_message(ctx_);
      return nullptr;
    }
    return text;
  }

 private:
  fz_context* ctx_ = nullptr;
  fz_document* doc_ = nullptr;
};

// The words of one page in the order of its content. MuPDF starts a new line wherever the
// baseline or the direction changes, so a word never spans two lines.
void CollectWords(const fz_stext_page* text, std::vector<PdfWord>& words) {
  PdfWord word;
  auto end_word = [&] {
    if (!word.text.empty()) words.push_back(std::move(word));
    word = PdfWord();
  };
  for (const fz_stext_block* block = text->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (const fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        if (IsBlank(ch->c)) {
          end_word();
          continue;
        }
        if (word.text.empty()) {
          word.x = ch->origin.x;
          word.baseline = ch->origin.y;
          word.size = ch->size;
        }
        word.text.push_back(static_cast<char32_t>(ch->c));
      }
      end_word();
    }
  }
}

}  // namespace

PdfReadResult ReadPdfWords(const std::string& path, const std::function<void(int)>& page_start,
                           const std::function<void(const PdfWord&)>& take) {
  PdfReadResult result;
  Session session;
  if (session.ctx() == nullptr) {
    result.status = PdfStatus::kNotAPdf;
    result.reason = "the PDF library cannot start (out of memory)";
    return result;
  }
  if (!session.Open(path.c_str(), result.pages, result.repaired, result.reason)) {
    result.status = PdfStatus::kNotAPdf;
    return result;
  }
  if (result.pages <= 0) {
    result.status = PdfStatus::kNotAPdf;
    result.reason = "it has no pages";
    return result;
  }
  if (fz_needs_password(session.ctx(), session.doc()) &&
      !fz_authenticate_password(session.ctx(), session.doc(), "")) {
    result.status = PdfStatus::kNeedsPassword;
    return result;
  }
  std::vector<PdfWord> words;
  for (int index = 0; index < result.pages; ++index) {
    fz_stext_page* text = session.PageText(index, result.reason);
    if (text == nullptr) {
      result.status = PdfStatus::kDamagedPage;
      result.damaged_page = index + 1;
      return result;
    }
    words.clear();
    try {
      CollectWords(text, words);
    } catch (...) {
      fz_drop_stext_page(session.ctx(), text);
      throw;
    }
    fz_drop_stext_page(session.ctx(), text);
    // The callbacks run outside MuPDF's error handling, so that they may throw.
    page_start(index + 1);
    for (const PdfWord& word : words) take(word);
  }
  return result;
}

}  // namespace vexlode

// The program loads this library as a module (see app/module_loader.cc).
#include <cstring>

#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_PDF_FUNCTIONS)
