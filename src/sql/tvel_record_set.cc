#include "sql/tvel_record_set.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/error.h"
#include "util/file_utils.h"
#include "util/mapped_file.h"
#include "util/memory_advice.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {
constexpr size_t kArenaBlock = 64 * 1024;

// Puts row source[i] of `cells` (rows of `width` values) at row i, for every i, in place;
// `source` is a permutation and `seen` holds a zero per row. Each cycle of the permutation is
// walked, every row taking the row it comes from; as the rows lie anywhere in memory, a single
// walk waits for memory at every step. So sixteen walks start at rows spread over the table
// and take turns, each asking for its next row one turn ahead: the waits overlap. A walk ends
// where another one started, taking that start's row from where it was put aside; cycles that no
// walk touched are walked one by one at the end.
void PermuteRows(uint64_t* cells, size_t width, const std::vector<uint32_t>& source,
                 std::vector<char>& seen) {
  constexpr char kDone = 1;   // the row holds its final values
  constexpr char kStart = 2;  // a walk started here: the row's own values are in `held`
  constexpr size_t kWalks = 16;
  const size_t rows = source.size();
  auto row = [&](size_t r) { return cells + r * width; };
  auto fetch = [&](size_t r) {
    __builtin_prefetch(row(r));
    __builtin_prefetch(row(r) + width - 1);
    __builtin_prefetch(&source[r]);
  };
  struct Walk {
    size_t at;    // the row to fill next
    size_t from;  // the row it takes: source[at]
  };
  std::vector<uint64_t> held(kWalks * width);
  size_t starts[kWalks];
  Walk walks[kWalks];
  size_t count = 0;
  if (rows >= 4 * kWalks) {
    for (size_t w = 0; w < kWalks; ++w) {
      const size_t start = w * rows / kWalks;
      if (source[start] == start) continue;
      std::copy_n(row(start), width, held.begin() + static_cast<ptrdiff_t>(count * width));
      seen[start] = kStart;
      starts[count] = start;
      walks[count] = Walk{start, source[start]};
      fetch(source[start]);
      ++count;
    }
  }
  for (size_t active = count; active > 0;) {
    for (size_t w = 0; w < count; ++w) {
      Walk& walk = walks[w];
      if (walk.at == SIZE_MAX) continue;
      uint64_t* to = row(walk.at);
      if (seen[walk.at] != kStart) seen[walk.at] = kDone;
      if (seen[walk.from] == kStart) {
        const size_t other =
            static_cast<size_t>(std::find(starts, starts + count, walk.from) - starts);
        std::copy_n(held.begin() + static_cast<ptrdiff_t>(other * width), width, to);
        walk.at = SIZE_MAX;
        --active;
        continue;
      }
      std::copy_n(row(walk.from), width, to);
      walk.at = walk.from;
      walk.from = source[walk.at];
      fetch(walk.from);
    }
  }
  std::vector<uint64_t> one(width);
  for (size_t i = 0; i < rows; ++i) {
    if (seen[i] != 0 || source[i] == i) continue;
    std::copy_n(row(i), width, one.begin());
    size_t j = i;
    for (;;) {
      seen[j] = kDone;
      const size_t k = source[j];
      if (k == i) {
        std::copy(one.begin(), one.end(), row(j));
        break;
      }
      __builtin_prefetch(&source[k]);
      std::copy_n(row(k), width, row(j));
      j = k;
    }
  }
}

}  // namespace

std::string_view TvelRecordSet::Arena::Store(std::string_view text) {
  if (text.empty()) return std::string_view();
  if (text.size() > left_) {
    size_t size = std::max(kArenaBlock, text.size());
    std::shared_ptr<char[]> block(new char[size]);
    next_ = block.get();
    left_ = size;
    blocks_.push_back(std::move(block));
  }
  std::memcpy(next_, text.data(), text.size());
  std::string_view stored(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return stored;
}

void TvelRecordSet::Arena::Adopt(std::shared_ptr<const void> text) {
  blocks_.push_back(std::move(text));
}

void TvelRecordSet::Arena::Reserve(size_t bytes) {
  if (bytes <= left_) return;
  std::shared_ptr<char[]> block(new char[bytes]);
  next_ = block.get();
  left_ = bytes;
  blocks_.push_back(std::move(block));
}

void TvelRecordSet::Arena::Clear() {
  blocks_.clear();
  shared_.clear();
  next_ = nullptr;
  left_ = 0;
}

void TvelRecordSet::Arena::ShareWith(Arena& other) const {
  other.shared_.insert(other.shared_.end(), blocks_.begin(), blocks_.end());
  other.shared_.insert(other.shared_.end(), shared_.begin(), shared_.end());
}

TableText::TableText(std::string text) : owned_(std::move(text)), view_(owned_) {}

TableText::TableText(std::unique_ptr<MappedFile> file) : mapped_(std::move(file)) {
  view_ = mapped_->text();
  // The text ends at a NUL byte, if any. Looking for one is the first reading of the file's
  // pages: a big file is read on both cores, the back half on the other one.
  const void* nul = nullptr;
  constexpr size_t kBothCores = size_t{4} << 20;
  if (view_.size() >= kBothCores && std::thread::hardware_concurrency() > 1) {
    const size_t half = view_.size() / 2;
    const void* back_nul = nullptr;
    std::thread other(
        [&] { back_nul = std::memchr(view_.data() + half, '\0', view_.size() - half); });
    nul = std::memchr(view_.data(), '\0', half);
    other.join();
    if (nul == nullptr) nul = back_nul;
  } else {
    nul = std::memchr(view_.data(), '\0', view_.size());
  }
  if (nul != nullptr) {
    view_ = view_.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - view_.data()));
  }
}

TableText::~TableText() = default;

bool TableText::Changed() const { return mapped_ != nullptr && mapped_->Changed(); }

void TableText::Own() {
  if (mapped_ == nullptr || copied_) return;
  std::string text;
  text.reserve(view_.size());
  AdviseHugePages(text.data(), text.capacity());
  // Page by page as it is copied, so that the copy and the file's pages never both exist
  // whole: the copy's pages are not made ready ahead, which would hold them beside the file's.
  constexpr size_t kPiece = size_t{4} << 20;
  for (size_t done = 0; done < view_.size(); done += kPiece) {
    const size_t length = std::min(kPiece, view_.size() - done);
    text.append(view_.data() + done, length);
    ReleasePages(const_cast<char*>(view_.data()) + done, length);
  }
  owned_ = std::move(text);
  view_ = owned_;
  copied_ = true;
}

std::string TableText::Take() {
  Own();
  return std::move(owned_);
}

TvelRecordSet::TvelRecordSet(std::string name) : name_(std::move(name)) {}

void TvelRecordSet::ShareTextsOf(const TvelRecordSet& other) {
  other.arena_.ShareWith(arena_);
  if (base_ == nullptr && store_->cells.empty() && other.base_ != nullptr) {
    base_ = other.base_;
    base_size_ = other.base_size_;
    base_file_ = other.base_file_;
  }
}

void TvelRecordSet::ShareValuesOf(const TvelRecordSet& source) {
  if (RecordCount() > 0 || !store_->cells.empty()) return;
  source.arena_.ShareWith(arena_);
  store_ = source.store_;
  cached_line_ = SIZE_MAX;
  base_ = source.base_;
  base_size_ = source.base_size_;
  base_file_ = source.base_file_;
}

void TvelRecordSet::AppendSharedRecord(const TvelRecordSet& source, int record, uint32_t count) {
  const Record r = source.At(record);
  modified_ = true;
  if (!regular_ && records_.empty() && count > 0) {
    regular_ = true;
    regular_width_ = count;
    regular_count_ = 0;
    rows_.clear();
  }
  if (regular_ && count == regular_width_ && r.first % count == 0 &&
      r.first / count <= UINT32_MAX) {
    const size_t row = r.first / count;
    if (rows_.empty()) {
      if (row == regular_count_) {
        ++regular_count_;
        return;
      }
      // The first record out of order: the rows so far are listed.
      rows_.resize(regular_count_);
      std::iota(rows_.begin(), rows_.end(), uint32_t{0});
    }
    rows_.push_back(static_cast<uint32_t>(row));
    ++regular_count_;
    return;
  }
  ListRecords();
  records_.push_back(Record{r.first, count});
}

bool TvelRecordSet::AdoptRows(std::string taken, std::vector<uint64_t> cells) {
  ClearRecords();
  const size_t width = columns_.size();
  if (width == 0 || cells.size() % width != 0) return false;
  for (uint64_t cell : cells) {
    if ((cell & kFar) != 0 || (cell >> 24) + (cell & kLengthMask) > taken.size()) return false;
  }
  auto text = std::make_shared<TableText>(std::move(taken));
  base_ = text->data();
  base_size_ = text->size();
  base_file_ = text;
  arena_.Adopt(std::move(text));
  Own().cells = std::move(cells);
  regular_ = true;
  regular_width_ = static_cast<uint32_t>(width);
  regular_count_ = store_->cells.size() / width;
  return true;
}

std::vector<uint64_t> TvelRecordSet::TakeRowsInOrder() {
  const size_t width = columns_.size();
  const size_t rows = static_cast<size_t>(RecordCount());
  if (WholeLines()) return TakeLinesInOrder();
  if (store_.use_count() != 1 || width == 0 || !store_->far.empty() ||
      store_->cells.size() != rows * width) {
    return {};
  }
  // Row k of the store goes to row i when record i starts there; each row exactly once. Records
  // that are the rows in order already need no reordering.
  const bool in_order = regular_ && regular_width_ == width && rows_.empty();
  std::vector<uint32_t> source;
  std::vector<char> seen;
  if (!in_order) {
    seen.assign(rows, 0);
    if (regular_ && regular_width_ == width) {
      for (uint32_t k : rows_) {
        if (k >= rows || seen[k]) return {};
        seen[k] = 1;
      }
      source = std::move(rows_);
    } else {
      ListRecords();
      source.resize(rows);
      for (size_t i = 0; i < rows; ++i) {
        const Record& r = records_[i];
        if (r.count != width || r.first % width != 0) return {};
        const size_t k = r.first / width;
        if (seen[k]) return {};
        seen[k] = 1;
        source[i] = static_cast<uint32_t>(k);
      }
    }
  }
  regular_ = false;
  regular_count_ = 0;
  rows_.clear();
  records_.clear();
  if (!in_order) {
    std::fill(seen.begin(), seen.end(), 0);
    PermuteRows(store_->cells.data(), width, source, seen);
  }
  std::vector<uint64_t> taken = std::move(store_->cells);
  store_->cells.clear();
  return taken;
}

void TvelRecordSet::ListRecords() {
  if (!regular_) return;
  std::vector<Record> records;
  records.reserve(regular_count_);
  AdviseHugePages(records.data(), records.capacity() * sizeof(Record));
  for (size_t i = 0; i < regular_count_; ++i) records.push_back(At(static_cast<int>(i)));
  records_.swap(records);
  std::vector<uint32_t>().swap(rows_);
  regular_ = false;
  regular_count_ = 0;
}

void TvelRecordSet::UseBaseText(std::string_view text) {
  if (!store_->cells.empty()) return;
  base_ = text.data();
  base_size_ = text.size();
  base_file_.reset();
}

int TvelRecordSet::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoreCase(columns_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

void TvelRecordSet::SetColumns(std::vector<std::string> names) {
  columns_ = std::move(names);
  ClearRecords();
  modified_ = true;
}

bool TvelRecordSet::AddColumn(std::string_view name, std::string_view value) {
  if (ColumnIndex(name) >= 0) return false;
  columns_.emplace_back(name);
  ListRecords();
  Store& store = Own();
  const uint64_t stored = Cell(store, arena_.Store(value));
  const std::vector<uint64_t>& old = store.cells;
  std::vector<uint64_t> cells;
  cells.reserve(old.size() + records_.size());
  for (Record& record : records_) {
    size_t first = cells.size();
    cells.insert(cells.end(), old.begin() + static_cast<ptrdiff_t>(record.first),
                 old.begin() + static_cast<ptrdiff_t>(record.first + record.count));
    cells.push_back(stored);
    record.first = first;
    ++record.count;
  }
  store.cells.swap(cells);
  modified_ = true;
  return true;
}

bool TvelRecordSet::DropColumn(std::string_view name) {
  int index = ColumnIndex(name);
  if (index < 0) return false;
  columns_.erase(columns_.begin() + index);
  ListRecords();
  Store& store = Own();
  std::vector<uint64_t> cells;
  cells.reserve(store.cells.size());
  for (Record& record : records_) {
    size_t first = cells.size();
    for (uint32_t i = 0; i < record.count; ++i) {
      if (static_cast<int>(i) != index) cells.push_back(store.cells[record.first + i]);
    }
    record.count = static_cast<uint32_t>(cells.size() - first);
    record.first = first;
  }
  store.cells.swap(cells);
  if (!records_.empty()) modified_ = true;
  return true;
}

std::string TvelRecordSet::ColumnNamesText() const {
  std::string text;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) text += ';';
    text += columns_[i];
  }
  return text;
}

std::string TvelRecordSet::QualifiedColumnNamesText() const {
  std::string text;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) text += ';';
    text += name_ + "." + columns_[i];
  }
  return text;
}

void TvelRecordSet::Reserve(size_t records, size_t text_bytes) {
  // Records of one value per column stay implied: only their values take room.
  Store& store = Own();
  store.cells.reserve(records * columns_.size());
  AdviseHugePages(store.cells.data(), store.cells.capacity() * sizeof(uint64_t));
  // One block big enough for the whole text avoids many small ones.
  if (text_bytes > 0) arena_.Reserve(text_bytes);
}

int TvelRecordSet::AddRecord() {
  ListRecords();
  Store& store = Own();
  records_.push_back(Record{store.cells.size(), static_cast<uint32_t>(columns_.size())});
  store.cells.resize(store.cells.size() + columns_.size());
  modified_ = true;
  return static_cast<int>(records_.size()) - 1;
}

int TvelRecordSet::AppendRecord(std::span<const std::string_view> values,
                                const std::vector<char>* borrowed) {
  Store& store = Own();
  const size_t width = columns_.size();
  // One value per column, appended after the others: the record stays implied.
  const bool whole = values.size() == width && width > 0 &&
                     (regular_ ? regular_width_ == width && rows_.empty() &&
                                     store.cells.size() == regular_count_ * width
                               : records_.empty() && store.cells.empty());
  if (whole) {
    regular_ = true;
    regular_width_ = static_cast<uint32_t>(width);
    ++regular_count_;
  } else {
    ListRecords();
    records_.push_back(Record{store.cells.size(), static_cast<uint32_t>(values.size())});
  }
  for (size_t i = 0; i < values.size(); ++i) {
    bool keep = borrowed != nullptr && i < borrowed->size() && (*borrowed)[i];
    store.cells.push_back(Cell(store, keep ? values[i] : arena_.Store(values[i])));
  }
  modified_ = true;
  return RecordCount() - 1;
}

void TvelRecordSet::DeleteRecord(int record) {
  if (record < 0 || record >= RecordCount()) return;
  ListRecords();
  records_.erase(records_.begin() + record);
  modified_ = true;
}

void TvelRecordSet::DeleteRecords(const std::vector<char>& flags) {
  ListRecords();
  size_t kept = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (i < flags.size() && flags[i]) continue;
    records_[kept++] = records_[i];
  }
  if (kept != records_.size()) {
    records_.resize(kept);
    modified_ = true;
  }
}

void TvelRecordSet::ClearRecords() {
  records_.clear();
  std::vector<uint32_t>().swap(rows_);
  regular_ = false;
  regular_count_ = 0;
  if (store_.use_count() > 1) {
    store_ = std::make_shared<Store>();
  } else {
    store_->cells.clear();
    store_->far.clear();
    std::vector<uint32_t>().swap(store_->starts);
    store_->width = 0;
  }
  cached_line_ = SIZE_MAX;
  arena_.Clear();
  base_ = nullptr;
  base_size_ = 0;
  base_file_.reset();
  cursor_ = 0;
}

void TvelRecordSet::ThrowFieldCount(int record) const {
  int count = record >= 0 && record < RecordCount() ? ValueCount(record) : 0;
  throw VexlodeError("fieldcount:" + std::to_string(count));
}

std::string_view TvelRecordSet::Value(int record, int column) const {
  if (record < 0 || record >= RecordCount()) ThrowFieldCount(record);
  const Record r = At(record);
  if (column < 0 || static_cast<uint32_t>(column) >= r.count) ThrowFieldCount(record);
  return Text(CellAt(record, r, static_cast<uint32_t>(column)));
}

namespace {

// The first ';' at or after `p` (or `end`): eight bytes at a time while eight
// are left, for the short values of a table line.
const char* FindSemicolon(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t x = word ^ (kOnes * ';');
    const uint64_t found = (x - kOnes) & ~x & kHighs;
    if (found != 0) return p + __builtin_ctzll(found) / 8;
  }
  while (p < end && *p != ';') ++p;
  return p;
}

}  // namespace

std::string_view TvelRecordSet::ValueConcurrently(int record, int column) const {
  if (record < 0 || record >= RecordCount()) ThrowFieldCount(record);
  const Record r = At(record);
  if (column < 0 || static_cast<uint32_t>(column) >= r.count) ThrowFieldCount(record);
  if (!Lines()) return Text(store_->cells[r.first + static_cast<size_t>(column)]);
  const char* const end = base_ + base_size_;
  const char* p = base_ + store_->starts[LineOf(record, r)];
  // Every line holds `width` values: the separators before the value are there.
  for (int c = 0; c < column; ++c)
    p = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p))) + 1;
  const char* value = p;
  while (p < end && *p != ';' && *p != '\r' && *p != '\n') ++p;
  return std::string_view(value, static_cast<size_t>(p - value));
}

void TvelRecordSet::ValuesConcurrently(int record, int count, std::string_view* out) const {
  if (record < 0 || record >= RecordCount()) ThrowFieldCount(record);
  const Record r = At(record);
  if (count < 0 || static_cast<uint32_t>(count) > r.count) ThrowFieldCount(record);
  if (!Lines()) {
    for (int c = 0; c < count; ++c) out[c] = Text(store_->cells[r.first + static_cast<size_t>(c)]);
    return;
  }
  const char* const end = base_ + base_size_;
  const char* p = base_ + store_->starts[LineOf(record, r)];
  // Every line holds `width` values: each but the last ends at a separator of its line.
  const int separated = std::min(count, static_cast<int>(store_->width) - 1);
  for (int c = 0; c < separated; ++c) {
    const char* const value = p;
    p = FindSemicolon(p, end);
    out[c] = std::string_view(value, static_cast<size_t>(p - value));
    ++p;
  }
  for (int c = separated; c < count; ++c) {
    const char* value = p;
    while (p < end && *p != ';' && *p != '\r' && *p != '\n') ++p;
    out[c] = std::string_view(value, static_cast<size_t>(p - value));
    ++p;
  }
}

void TvelRecordSet::SetValue(int record, int column, std::string_view text) {
  if (record < 0 || record >= RecordCount()) ThrowFieldCount(record);
  const Record r = At(record);
  if (column < 0 || static_cast<uint32_t>(column) >= r.count) ThrowFieldCount(record);
  Store& store = Own();
  store.cells[r.first + static_cast<size_t>(column)] = Cell(store, arena_.Store(text));
  modified_ = true;
}

std::string TvelRecordSet::RecordText(int record) const {
  std::string text;
  const Record r = At(record);
  for (uint32_t i = 0; i < r.count; ++i) {
    if (i > 0) text += ';';
    text += Text(CellAt(record, r, i));
  }
  return text;
}

void TvelRecordSet::Permute(std::vector<uint32_t> order) {
  modified_ = true;
  if (regular_) {
    if (!rows_.empty()) {
      for (uint32_t& record : order) record = rows_[record];
    }
    rows_ = std::move(order);
    regular_count_ = rows_.size();
    return;
  }
  std::vector<Record> records;
  records.reserve(order.size());
  for (uint32_t index : order) records.push_back(At(static_cast<int>(index)));
  records_.swap(records);
}

std::string_view TvelRecordSet::StoreText(std::string_view text) { return arena_.Store(text); }

bool TvelRecordSet::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) {
    columns_.clear();
    ClearRecords();
    return false;
  }
  // The values refer into the file where the system's file cache holds it, or else into the
  // buffer the file is read straight into.
  std::unique_ptr<MappedFile> mapped;
  std::string text = LoadTextFile(path, nullptr, &mapped);
  if (mapped != nullptr) {
    auto file = std::make_shared<TableText>(std::move(mapped));
    if (!file->Changed()) {
      const bool read = LoadFromText(file);
      // A file cut short while it was read is read again, as it is now.
      if (!file->Changed()) return read;
    }
    text = LoadTextFile(path);
  }
  return LoadFromText(std::move(text));
}

namespace {

// Where the line starting at `p` stops (its first CR or LF, or `end`) and where the next one
// starts: a line ends at CR LF, a lone CR or a lone LF, as a table file is read. `newline` is the
// first LF at or after the previous line's start (or nullptr), kept between calls.
const char* LineStop(const char* p, const char* end, const char*& newline, const char*& next) {
  if (newline == nullptr || newline < p) {
    newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (newline == nullptr) newline = end;
  }
  const char* stop = newline;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
  if (cr != nullptr) stop = cr;
  next = stop;
  if (next < end) {
    if (*next == '\r' && next + 1 < end && next[1] == '\n') ++next;
    ++next;
  }
  return stop;
}

// The first CR or LF at or after `p` (or `end`), with the number of ";" before it in `semis`:
// where a line stops and how many values it holds, sixteen bytes at a time.
const char* ScanLine(const char* p, const char* end, size_t& semis) {
  size_t count = 0;
#if defined(__SSE2__)
  const __m128i semi = _mm_set1_epi8(';');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    const unsigned semis_here =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semi)));
    // A line holds few separators: they are counted one by one (the processor's own count of
    // bits is not one every x86-64 has).
    unsigned before_stop = semis_here;
    if (stops != 0) before_stop &= (1u << __builtin_ctz(stops)) - 1;
    for (; before_stop != 0; before_stop &= before_stop - 1) ++count;
    if (stops != 0) {
      semis = count;
      return p + __builtin_ctz(stops);
    }
  }
#endif
  for (; p < end && *p != '\r' && *p != '\n'; ++p) count += *p == ';';
  semis = count;
  return p;
}

// Appends the start of every line in [p, end) (p starting a line), as an offset from `begin`, to
// `starts`; false at the first line that does not hold exactly `width` values or is longer than
// a value may be.
bool ScanLines(const char* begin, const char* p, const char* end, size_t width, size_t longest,
               std::vector<uint32_t>& starts) {
  while (p < end) {
    size_t semis;
    const char* stop = ScanLine(p, end, semis);
    const size_t length = static_cast<size_t>(stop - p);
    if (length == 0 || length > longest || semis + 1 != width) return false;
    starts.push_back(static_cast<uint32_t>(p - begin));
    // The next line starts after CR LF, a lone CR or a lone LF.
    p = stop;
    if (p < end) {
      if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
      ++p;
    }
  }
  return true;
}

}  // namespace

bool TvelRecordSet::ReadLinesAfterHeader(const char* begin, const char* end) {
  if (static_cast<size_t>(end - begin) > UINT32_MAX) return false;
  const char* newline = nullptr;
  const char* p;
  const char* stop = LineStop(begin, end, newline, p);
  if (stop == begin) return false;
  for (const char* value = begin;;) {
    const char* semi =
        static_cast<const char*>(std::memchr(value, ';', static_cast<size_t>(stop - value)));
    columns_.emplace_back(value, semi == nullptr ? stop : semi);
    if (semi == nullptr) break;
    value = semi + 1;
  }
  const size_t width = columns_.size();
  std::vector<uint32_t> starts;
  // A guess at the number of lines from the header's length; the vector grows past it if need be.
  starts.reserve(static_cast<size_t>(end - p) / (static_cast<size_t>(p - begin) + 1) + 16);
  bool regular;
  // A big text is read on both cores, the back half (from a line start) on the other one.
  constexpr size_t kBothCores = size_t{4} << 20;
  const char* split = end;
  if (static_cast<size_t>(end - p) >= kBothCores && std::thread::hardware_concurrency() > 1) {
    const char* lf = static_cast<const char*>(
        std::memchr(p + (end - p) / 2, '\n', static_cast<size_t>(end - (p + (end - p) / 2))));
    if (lf != nullptr) split = lf + 1;
  }
  if (split < end) {
    std::vector<uint32_t> back;
    back.reserve(starts.capacity() / 2 + 16);
    bool back_regular = false;
    std::thread other(
        [&] { back_regular = ScanLines(begin, split, end, width, kLengthMask, back); });
    regular = ScanLines(begin, p, split, width, kLengthMask, starts);
    other.join();
    regular = regular && back_regular;
    if (regular) starts.insert(starts.end(), back.begin(), back.end());
  } else {
    regular = ScanLines(begin, p, end, width, kLengthMask, starts);
  }
  if (!regular) {
    columns_.clear();
    return false;
  }
  regular_ = true;
  regular_width_ = static_cast<uint32_t>(width);
  regular_count_ = starts.size();
  if (!starts.empty()) {
    store_->starts = std::move(starts);
    store_->width = static_cast<uint32_t>(width);
  }
  cached_line_ = SIZE_MAX;
  modified_ = false;
  return true;
}

void TvelRecordSet::LineCells(size_t line, uint64_t* out) const {
  LineCellsAt(store_->starts[line], out);
}

void TvelRecordSet::LineCellsAt(size_t start, uint64_t* out) const {
  const char* const base = base_;
  const char* const end = base_ + base_size_;
  const char* p = base + start;
  for (uint32_t c = 0; c < store_->width; ++c) {
    const char* value = p;
    while (p < end && *p != ';' && *p != '\r' && *p != '\n') ++p;
    out[c] = static_cast<uint64_t>(value - base) << 24 | static_cast<uint64_t>(p - value);
    ++p;
  }
}

void TvelRecordSet::ReadLineUpTo(uint32_t column) const {
  const char* const base = base_;
  const char* const end = base_ + base_size_;
  const char* p = cached_next_;
  for (; cached_count_ <= column; ++cached_count_) {
    const char* value = p;
    while (p < end && *p != ';' && *p != '\r' && *p != '\n') ++p;
    cached_[cached_count_] =
        static_cast<uint64_t>(value - base) << 24 | static_cast<uint64_t>(p - value);
    ++p;
  }
  cached_next_ = p;
}

void TvelRecordSet::WriteOutCells() {
  Store& store = *store_;
  const size_t width = store.width;
  std::vector<uint64_t> cells;
  cells.reserve(store.starts.size() * width);
  AdviseHugePages(cells.data(), cells.capacity() * sizeof(uint64_t));
  std::vector<uint64_t> line(width);
  for (size_t i = 0; i < store.starts.size(); ++i) {
    LineCells(i, line.data());
    cells.insert(cells.end(), line.begin(), line.end());
  }
  store.cells = std::move(cells);
  std::vector<uint32_t>().swap(store.starts);
  store.width = 0;
  cached_line_ = SIZE_MAX;
}

std::vector<uint64_t> TvelRecordSet::TakeLinesInOrder() {
  const size_t width = store_->width;
  const size_t rows = regular_count_;
  // The lines are read in record order, anywhere in the text.
  if (base_file_ != nullptr && base_file_->data() == base_) {
    base_file_->Own();
    base_ = base_file_->data();
  }
  // The cells (8 bytes a value) come on top of the text and nothing else but what is left of the
  // lines' places, which are given back as they are read.
  std::vector<uint32_t> places = TakeLinePlaces();
  std::vector<uint64_t> cells;
  cells.reserve(rows * width);
  AdviseHugePages(cells.data(), cells.capacity() * sizeof(uint64_t));
  {
    // The back half of the cells is made ready on the other core while the front half fills.
    PagesReadied back_cells =
        ReadyPagesMeanwhile(cells.data() + cells.capacity() / 2,
                            (cells.capacity() - cells.capacity() / 2) * sizeof(uint64_t));
    // The lines of a sorted set lie anywhere in the text: a line's text is asked for some
    // records ahead.
    constexpr size_t kAhead = 16;
    constexpr size_t kGiveBack = size_t{1} << 18;  // places read between givings back
    std::vector<uint64_t> line(width);
    for (size_t i = 0; i < rows; ++i) {
      if (i + kAhead < rows) __builtin_prefetch(base_ + places[i + kAhead]);
      LineCellsAt(places[i], line.data());
      cells.insert(cells.end(), line.begin(), line.end());
      if ((i + 1) % kGiveBack == 0) ReleasePages(places.data(), (i + 1) * sizeof(uint32_t));
    }
  }
  store_->width = 0;
  return cells;
}

bool TvelRecordSet::WholeLines() const {
  const size_t width = columns_.size();
  return Lines() && store_.use_count() == 1 && regular_ && regular_width_ == width &&
         store_->width == width;
}

std::vector<uint32_t> TvelRecordSet::TakeLinePlaces() {
  const size_t rows = regular_count_;
  std::vector<uint32_t> places;
  if (rows_.empty()) {
    places = std::move(store_->starts);
  } else {
    const std::vector<uint32_t>& starts = store_->starts;
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < rows; ++i) {
      if (i + kAhead < rows) __builtin_prefetch(&starts[rows_[i + kAhead]]);
      rows_[i] = starts[rows_[i]];
    }
    places = std::move(rows_);
  }
  std::vector<uint32_t>().swap(store_->starts);
  std::vector<uint32_t>().swap(rows_);
  regular_ = false;
  regular_count_ = 0;
  records_.clear();
  cached_line_ = SIZE_MAX;
  return places;
}

std::vector<uint32_t> TvelRecordSet::TakeLineStartsInOrder() {
  if (!WholeLines()) return {};
  std::vector<uint32_t> places = TakeLinePlaces();
  store_->width = 0;
  return places;
}

bool TvelRecordSet::LoadFromText(std::string text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return LoadFromText(std::make_shared<TableText>(std::move(text)));
}

bool TvelRecordSet::LoadFromText(std::shared_ptr<TableText> owned) {
  columns_.clear();
  ClearRecords();
  if (owned->size() == 0) return false;
  const char* const begin = owned->data();
  const char* p = begin;
  const char* const end = p + owned->size();
  base_ = begin;
  base_size_ = owned->size();
  base_file_ = owned;
  // The values refer into the file's text, which the arena keeps as it is.
  arena_.Adopt(owned);
  if (ReadLinesAfterHeader(begin, end)) return true;

  Store& store = Own();
  std::vector<uint64_t>& cells = store.cells;
  PagesReadied back_cells;
  bool header = true;
  size_t lines = 0;
  const char* newline = nullptr;  // the next "\n" at or after p, or end
  while (p < end) {
    const char* line = p;
    const char* value = p;
    const size_t first = cells.size();
    // The line's end; the values are the runs between the ";" before it.
    const char* next;
    const char* stop = LineStop(p, end, newline, next);
    for (const char* semi; (semi = static_cast<const char*>(std::memchr(
                                value, ';', static_cast<size_t>(stop - value)))) != nullptr;
         value = semi + 1) {
      cells.push_back(Cell(store, std::string_view(value, static_cast<size_t>(semi - value))));
    }
    // An empty line holds no values at all; any other line one more than it has separators.
    if (stop > line)
      cells.push_back(Cell(store, std::string_view(value, static_cast<size_t>(stop - value))));
    p = next;
    if (header) {
      header = false;
      for (size_t i = first; i < cells.size(); ++i) columns_.emplace_back(Text(cells[i]));
      cells.clear();
      store.far.clear();
      lines = static_cast<size_t>(std::count(p, end, '\n')) + 1;
      cells.reserve(lines * std::max<size_t>(columns_.size(), 1));
      AdviseHugePages(cells.data(), cells.capacity() * sizeof(uint64_t));
      // The back half of the cells is made ready on the other core while the front half fills.
      back_cells =
          ReadyPagesMeanwhile(cells.data() + cells.capacity() / 2,
                              (cells.capacity() - cells.capacity() / 2) * sizeof(uint64_t));
      // The records stay implied while each holds one value per column.
      regular_ = !columns_.empty();
      regular_width_ = static_cast<uint32_t>(columns_.size());
      regular_count_ = 0;
      continue;
    }
    const uint32_t count = static_cast<uint32_t>(cells.size() - first);
    if (regular_ && count == regular_width_) {
      ++regular_count_;
      continue;
    }
    if (regular_ || records_.capacity() == 0) {
      ListRecords();
      records_.reserve(lines);
      AdviseHugePages(records_.data(), records_.capacity() * sizeof(Record));
    }
    records_.push_back(Record{first, count});
  }
  modified_ = false;
  return true;
}

std::string TvelRecordSet::FileText() const {
  std::string text = ColumnNamesText();
  text += "\r\n";
  for (int i = 0; i < RecordCount(); ++i) {
    const Record r = At(i);
    for (uint32_t v = 0; v < r.count; ++v) {
      if (v > 0) text += ';';
      text += Text(CellAt(i, r, v));
    }
    text += "\r\n";
  }
  return text;
}

void TvelRecordSet::SaveToFile(const std::string& path) const { SaveTextFile(FileText(), path); }

int TvelRecordSetList::Add(std::unique_ptr<TvelRecordSet> set) {
  sets_.push_back(std::move(set));
  return static_cast<int>(sets_.size());
}

int TvelRecordSetList::Find(std::string_view name) const {
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (EqualsIgnoreCase(sets_[i]->Name(), name)) return static_cast<int>(i) + 1;
  }
  return 0;
}

TvelRecordSet* TvelRecordSetList::Get(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  return sets_[static_cast<size_t>(position) - 1].get();
}

int TvelRecordSetList::PositionOf(const TvelRecordSet* set) const {
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (sets_[i].get() == set) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::unique_ptr<TvelRecordSet> TvelRecordSetList::Take(int position) {
  if (position < 1 || position > Count()) return nullptr;
  auto it = sets_.begin() + (position - 1);
  std::unique_ptr<TvelRecordSet> set = std::move(*it);
  sets_.erase(it);
  return set;
}

void StringHashList::Set(std::string_view key, int first, int second) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    map_.emplace(std::string(key), std::make_pair(first, second));
  } else {
    it->second = {first, second};
  }
}

const std::pair<int, int>* StringHashList::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

}  // namespace vexlode
