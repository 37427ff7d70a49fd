#include "input/pdf_document.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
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
  Session() : Session(fz_new_context(nullptr, nullptr, kStoreBytes)) {}
  // Takes over `ctx`, which may be null.
  explicit Session(fz_context* ctx) : ctx_(ctx) {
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

// Opens `path` in `session` and checks that its pages can be read: false with `result`'s status
// and reason set for a file that is no PDF, has no pages or is locked by a password.
bool OpenReadable(Session& session, const std::string& path, PdfReadResult& result) {
  if (!session.Open(path.c_str(), result.pages, result.repaired, result.reason)) {
    result.status = PdfStatus::kNotAPdf;
    return false;
  }
  if (result.pages <= 0) {
    result.status = PdfStatus::kNotAPdf;
    result.reason = "it has no pages";
    return false;
  }
  if (fz_needs_password(session.ctx(), session.doc()) &&
      !fz_authenticate_password(session.ctx(), session.doc(), "")) {
    result.status = PdfStatus::kNeedsPassword;
    return false;
  }
  return true;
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
  if (!OpenReadable(session, path, result)) return result;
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


// ---- The layout reading: words in each direction's upright frame, pages read on every core ----

namespace {

// A gap wider than this fraction of the font size between two characters on one baseline ends a
// word even where the page draws no blank: table cells set side by side without one.
constexpr float kWordGap = 0.1f;
// Baselines closer than this fraction of the font size are one baseline within a word.
constexpr float kWordBaseline = 0.2f;
// A blank ends a word only when the next character starts at least this fraction of the font
// size after the word: some producers kern with a blank whose advance they take back at once.
constexpr float kBlankGap = 0.1f;

// The quarter turn of a text direction (dx, dy) in the page's frame, y growing downwards.
int TurnOf(float dx, float dy) {
  if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0 ? 0 : 2;
  return dy > 0 ? 1 : 3;
}

// Turns a point of the page into the upright frame of text turned by `turn` quarter turns.
void Upright(int turn, float px, float py, float& x, float& y) {
  switch (turn) {
    case 0: x = px; y = py; break;
    case 1: x = py; y = -px; break;
    case 2: x = -px; y = -py; break;
    default: x = -py; y = px; break;
  }
}

// A device that MuPDF draws a page onto: it keeps the words of the text and ignores the rest.
struct WordDevice {
  fz_device base;
  std::vector<PdfLayoutWord>* words;
  bool open;         // the last word may still grow
  bool blank;        // a blank followed the last word
  float last_end;    // where the last glyph's advance ends, along the text
  float last_y;
};

void EndWord(WordDevice* device) {
  if (device->open && !device->words->back().text.empty()) {
    device->words->back().end = device->last_end;
  } else if (device->open) {
    device->words->pop_back();
  }
  device->open = false;
  device->blank = false;
}

void TakeTextWords(fz_context* ctx, WordDevice* device, const fz_text* text, fz_matrix ctm) {
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
    fz_matrix trm = span->trm;
    trm.e = 0;
    trm.f = 0;
    const fz_matrix m = fz_concat(trm, ctm);
    const float scale = std::sqrt(m.a * m.a + m.b * m.b);  // one text unit along the text
    if (!(scale > 0)) continue;
    const int turn = span->wmode ? TurnOf(-m.c, -m.d) : TurnOf(m.a, m.b);
    const float size = fz_matrix_expansion(m);
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      const fz_point origin = fz_transform_point(fz_make_point(item.x, item.y), ctm);
      float x = 0, y = 0;
      Upright(turn, origin.x, origin.y, x, y);
      float advance = 0;
      if (item.gid >= 0) advance = fz_advance_glyph(ctx, span->font, item.gid, span->wmode) * scale;
      if (item.ucs >= 0 && IsBlank(item.ucs)) {
        device->blank = device->open;
        continue;
      }
      if (device->open) {
        PdfLayoutWord& word = device->words->back();
        const float gap = x - device->last_end;
        const bool continues = word.turn == turn &&
                               std::fabs(y - device->last_y) <= kWordBaseline * size &&
                               gap <= (device->blank ? kBlankGap : kWordGap) * size &&
                               gap >= -0.5f * size;
        device->blank = false;
        // A glyph that only completes the characters of the one before it (a ligature's later
        // characters) belongs to its word wherever the font placed it.
        if (!continues && item.gid >= 0) EndWord(device);
      }
      if (!device->open) {
        if (item.ucs < 0) continue;  // the later glyphs of one character, with no word to join
        device->words->emplace_back();
        PdfLayoutWord& word = device->words->back();
        word.x = x;
        word.baseline = y;
        word.size = size;
        word.turn = turn;
        device->open = true;
        device->last_y = y;
        device->last_end = x;
      }
      if (item.ucs >= 0) device->words->back().text.push_back(static_cast<char32_t>(item.ucs));
      if (item.gid >= 0) device->last_end = std::max(device->last_end, x + advance);
    }
  }
}

// MuPDF calls the device from C: a failure to make room for a word must come back as MuPDF's own
// error, raised here where nothing of C++ is left to unwind.
void TakeText(fz_context* ctx, fz_device* base, const fz_text* text, fz_matrix ctm) {
  bool out_of_memory = false;
  try {
    TakeTextWords(ctx, reinterpret_cast<WordDevice*>(base), text, ctm);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
              const float*, float, fz_color_params) {
  TakeText(ctx, dev, text, ctm);
}
void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  TakeText(ctx, dev, text, ctm);
}
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  TakeText(ctx, dev, text, ctm);
}
void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                    fz_matrix ctm, fz_rect) {
  TakeText(ctx, dev, text, ctm);
}
// Text drawn invisibly (the text layer over a scanned page) is read like any other.
void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  TakeText(ctx, dev, text, ctm);
}

// The words of page `index` of `doc`, drawn through a WordDevice; false with `reason` set when
// the page cannot be read. Only plain C locals between fz_try and fz_catch.
bool PageWords(fz_context* ctx, fz_document* doc, int index, std::vector<PdfLayoutWord>& words,
               std::string& reason) {
  fz_page* page = nullptr;
  WordDevice* device = nullptr;
  bool ok = true;
  fz_var(page);
  fz_var(device);
  fz_try(ctx) {
    device = fz_new_derived_device(ctx, WordDevice);
    device->base.fill_text = FillText;
    device->base.stroke_text = StrokeText;
    device->base.clip_text = ClipText;
    device->base.clip_stroke_text = ClipStrokeText;
    device->base.ignore_text = IgnoreText;
    device->words = &words;
    device->open = false;
    device->blank = false;
    page = fz_load_page(ctx, doc, index);
    fz_run_page(ctx, page, &device->base, fz_identity, nullptr);
    fz_close_device(ctx, &device->base);
    EndWord(device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, reinterpret_cast<fz_device*>(device));  // null when it was not made
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    reason = fz_caught_message(ctx);
    ok = false;
  }
  return ok;
}

// The locks that MuPDF asks of a program that shares one store between threads.
class Locks {
 public:
  fz_locks_context context() {
    return fz_locks_context{this, [](void* user, int lock) {
                              static_cast<Locks*>(user)->mutexes_[lock].lock();
                            },
                            [](void* user, int lock) {
                              static_cast<Locks*>(user)->mutexes_[lock].unlock();
                            }};
  }

 private:
  std::mutex mutexes_[FZ_LOCK_MAX];
};

// One page's outcome, handed from the thread that read it to the calling thread.
struct PageSlot {
  bool done = false;
  bool ok = true;
  std::string reason;
  std::vector<PdfLayoutWord> words;
};

}  // namespace

PdfReadResult ReadPdfLayoutWords(
    const std::string& path, int threads,
    const std::function<void(int, std::vector<PdfLayoutWord>&)>& take_page) {
  PdfReadResult result;
  Locks locks;
  const fz_locks_context lock_context = locks.context();
  fz_context* ctx = fz_new_context(nullptr, &lock_context, kStoreBytes);
  if (ctx == nullptr) {
    result.status = PdfStatus::kNotAPdf;
    result.reason = "the PDF library cannot start (out of memory)";
    return result;
  }
  Session first(ctx);
  if (!OpenReadable(first, path, result)) return result;

  // Each thread reads the pages it takes from a shared counter with a context cloned from the
  // first and a document of its own: a MuPDF document may be used by one thread at a time only.
  // The first thread uses the document already open.
  const int workers = std::max(1, std::min(threads, result.pages));
  std::vector<PageSlot> slots(static_cast<size_t>(result.pages));
  std::mutex mutex;
  std::condition_variable page_done;
  std::atomic<int> next_page{0};
  std::atomic<bool> stop{false};
  int finished = 0;  // threads that took their last page, under `mutex`
  auto work = [&](int worker) {
    fz_context* own = fz_clone_context(ctx);
    if (own == nullptr) {
      std::lock_guard<std::mutex> lock(mutex);
      ++finished;
      page_done.notify_all();
      return;
    }
    fz_document* doc = nullptr;
    if (worker == 0) {
      doc = first.doc();
    } else {
      fz_var(doc);
      fz_try(own) {
        doc = &pdf_open_document(own, path.c_str())->super;
        if (fz_needs_password(own, doc)) fz_authenticate_password(own, doc, "");
      }
      fz_catch(own) { doc = nullptr; }
    }
    std::vector<PdfLayoutWord> words;
    std::string reason;
    while (doc != nullptr && !stop) {
      const int index = next_page++;
      if (index >= result.pages) break;
      words.clear();
      const bool ok = PageWords(own, doc, index, words, reason);
      std::lock_guard<std::mutex> lock(mutex);
      PageSlot& slot = slots[static_cast<size_t>(index)];
      slot.ok = ok;
      slot.reason = reason;
      slot.words.swap(words);
      slot.done = true;
      page_done.notify_all();
    }
    if (worker != 0 && doc != nullptr) fz_drop_document(own, doc);
    fz_drop_context(own);
    std::lock_guard<std::mutex> lock(mutex);
    ++finished;
    page_done.notify_all();
  };
  std::vector<std::thread> pool;
  for (int w = 1; w < workers; ++w) pool.emplace_back(work, w);
  // The calling thread hands the pages over in order as they become ready.
  std::thread own_reader(work, 0);
  auto join = [&] {
    stop = true;
    own_reader.join();
    for (std::thread& thread : pool) thread.join();
  };
  try {
    for (int index = 0; index < result.pages; ++index) {
      std::vector<PdfLayoutWord> words;
      {
        std::unique_lock<std::mutex> lock(mutex);
        PageSlot& slot = slots[static_cast<size_t>(index)];
        page_done.wait(lock, [&] { return slot.done || finished == workers; });
        if (!slot.done) {
          // Every thread ended without this page: none of them could start its reading.
          slot.ok = false;
          slot.reason = "the PDF library cannot start a reader (out of memory)";
        }
        if (!slot.ok) {
          result.status = PdfStatus::kDamagedPage;
          result.damaged_page = index + 1;
          result.reason = slot.reason;
          break;
        }
        words.swap(slot.words);
      }
      take_page(index + 1, words);
    }
  } catch (...) {
    join();
    throw;
  }
  join();
  return result;
}

}  // namespace vexlode

// The program loads this library as a module (see app/module_loader.cc).
#include <cstring>

#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_PDF_FUNCTIONS)
