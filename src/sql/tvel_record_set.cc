#include "sql/tvel_record_set.h"

#include <algorithm>
#include <cstring>

#include "util/error.h"
#include "util/file_utils.h"
#include "util/memory_advice.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {
constexpr size_t kArenaBlock = 64 * 1024;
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

void TvelRecordSet::Arena::Adopt(std::unique_ptr<std::string> text) {
  blocks_.push_back(std::shared_ptr<const std::string>(std::move(text)));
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

TvelRecordSet::TvelRecordSet(std::string name) : name_(std::move(name)) {}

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
  std::string_view stored = arena_.Store(value);
  std::vector<std::string_view> cells;
  cells.reserve(cells_.size() + records_.size());
  for (Record& record : records_) {
    size_t first = cells.size();
    cells.insert(cells.end(), cells_.begin() + static_cast<ptrdiff_t>(record.first),
                 cells_.begin() + static_cast<ptrdiff_t>(record.first + record.count));
    cells.push_back(stored);
    record.first = first;
    ++record.count;
  }
  cells_.swap(cells);
  modified_ = true;
  return true;
}

bool TvelRecordSet::DropColumn(std::string_view name) {
  int index = ColumnIndex(name);
  if (index < 0) return false;
  columns_.erase(columns_.begin() + index);
  std::vector<std::string_view> cells;
  cells.reserve(cells_.size());
  for (Record& record : records_) {
    size_t first = cells.size();
    for (uint32_t i = 0; i < record.count; ++i) {
      if (static_cast<int>(i) != index) cells.push_back(cells_[record.first + i]);
    }
    record.count = static_cast<uint32_t>(cells.size() - first);
    record.first = first;
  }
  cells_.swap(cells);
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
  records_.reserve(records);
  cells_.reserve(records * columns_.size());
  AdviseHugePages(records_.data(), records_.capacity() * sizeof(Record));
  AdviseHugePages(cells_.data(), cells_.capacity() * sizeof(std::string_view));
  // One block big enough for the whole text avoids many small ones.
  if (text_bytes > 0) arena_.Reserve(text_bytes);
}

int TvelRecordSet::AddRecord() {
  records_.push_back(Record{cells_.size(), static_cast<uint32_t>(columns_.size())});
  cells_.resize(cells_.size() + columns_.size());
  modified_ = true;
  return static_cast<int>(records_.size()) - 1;
}

int TvelRecordSet::AppendRecord(std::span<const std::string_view> values,
                                const std::vector<char>* borrowed) {
  records_.push_back(Record{cells_.size(), static_cast<uint32_t>(values.size())});
  for (size_t i = 0; i < values.size(); ++i) {
    bool keep = borrowed != nullptr && i < borrowed->size() && (*borrowed)[i];
    cells_.push_back(keep ? values[i] : arena_.Store(values[i]));
  }
  modified_ = true;
  return static_cast<int>(records_.size()) - 1;
}

void TvelRecordSet::DeleteRecord(int record) {
  if (record < 0 || record >= RecordCount()) return;
  records_.erase(records_.begin() + record);
  modified_ = true;
}

void TvelRecordSet::DeleteRecords(const std::vector<char>& flags) {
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
  cells_.clear();
  arena_.Clear();
  cursor_ = 0;
}

void TvelRecordSet::ThrowFieldCount(int record) const {
  int count = record >= 0 && record < RecordCount() ? ValueCount(record) : 0;
  throw VexlodeError("fieldcount:" + std::to_string(count));
}

std::string_view TvelRecordSet::Value(int record, int column) const {
  if (record < 0 || record >= RecordCount()) ThrowFieldCount(record);
  const Record& r = records_[static_cast<size_t>(record)];
  if (column < 0 || static_cast<uint32_t>(column) >= r.count) ThrowFieldCount(record);
  return cells_[r.first + static_cast<size_t>(column)];
}

void TvelRecordSet::SetValue(int record, int column, std::string_view text) {
  if (record < 0 || record >= RecordCount()) ThrowFieldCount(record);
  const Record& r = records_[static_cast<size_t>(record)];
  if (column < 0 || static_cast<uint32_t>(column) >= r.count) ThrowFieldCount(record);
  cells_[r.first + static_cast<size_t>(column)] = arena_.Store(text);
  modified_ = true;
}

std::string TvelRecordSet::RecordText(int record) const {
  std::string text;
  const Record& r = records_[static_cast<size_t>(record)];
  for (uint32_t i = 0; i < r.count; ++i) {
    if (i > 0) text += ';';
    text += cells_[r.first + i];
  }
  return text;
}

void TvelRecordSet::Permute(const std::vector<int>& order) {
  std::vector<Record> records;
  records.reserve(order.size());
  for (int index : order) records.push_back(records_[static_cast<size_t>(index)]);
  records_.swap(records);
  modified_ = true;
}

std::string_view TvelRecordSet::StoreText(std::string_view text) { return arena_.Store(text); }

bool TvelRecordSet::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) {
    columns_.clear();
    ClearRecords();
    return false;
  }
  return LoadFromText(LoadTextFile(path));
}

bool TvelRecordSet::LoadFromText(std::string text) {
  columns_.clear();
  ClearRecords();
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (text.empty()) return false;
  auto owned = std::make_unique<std::string>(std::move(text));
  const char* p = owned->data();
  const char* const end = p + owned->size();
  size_t lines = static_cast<size_t>(std::count(p, end, '\n')) + 1;

  bool header = true;
  while (p < end) {
    const char* line = p;
    const char* value = p;
    const size_t first = cells_.size();
    while (p < end && *p != '\r' && *p != '\n') {
      if (*p == ';') {
        cells_.emplace_back(value, static_cast<size_t>(p - value));
        value = p + 1;
      }
      ++p;
    }
    // An empty line holds no values at all; any other line one more than it has separators.
    if (p > line) cells_.emplace_back(value, static_cast<size_t>(p - value));
    if (p < end) {
      if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
      ++p;
    }
    if (header) {
      header = false;
      for (size_t i = first; i < cells_.size(); ++i) columns_.emplace_back(cells_[i]);
      cells_.clear();
      records_.reserve(lines);
      cells_.reserve(lines * std::max<size_t>(columns_.size(), 1));
      continue;
    }
    records_.push_back(Record{first, static_cast<uint32_t>(cells_.size() - first)});
  }
  // The values refer into the file's text, which the arena keeps as it is.
  arena_.Adopt(std::move(owned));
  modified_ = false;
  return true;
}

std::string TvelRecordSet::FileText() const {
  std::string text = ColumnNamesText();
  text += "\r\n";
  for (int i = 0; i < RecordCount(); ++i) {
    const Record& r = records_[static_cast<size_t>(i)];
    for (uint32_t v = 0; v < r.count; ++v) {
      if (v > 0) text += ';';
      text += cells_[r.first + v];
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
