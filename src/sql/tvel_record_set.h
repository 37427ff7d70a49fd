// Record sets: the SQL engine's in-memory tables and query results, and their table files.
//
// A record set is a list of column names and a list of records whose values are texts. Records
// need not match the header: a record read from a short line holds fewer values, and reading a
// value it does not hold raises the "fieldcount:" error. Values are kept in a text arena owned by
// the set (a file's text is kept whole and values refer into it), so loading, filtering and
// sorting a large table moves no strings around. A value inside the set's base text (the file's
// text, the one it shares with the set it was selected from, or a text the caller names) is a
// cell of 8 bytes, offset << 24 | length, the layout of the program's data table; any other
// value is kept as a view in a side list. A table file whose every line holds one value per
// column keeps no cells until something changes it: only where each line starts, a value being
// read from its line when asked for.
//
// A table file is one line of column names and one line per record, values separated by ";",
// lines ended by CR LF; there is no quoting, so a value holding ";" or a line break cannot be
// stored in a file. A set filled from code holds such values intact.
//
// Filling a set from code (the program handing its data table to the engine):
//
//   set.SetColumns({"name", "amount"});
//   set.Reserve(rows, approximate_text_bytes);
//   set.AppendRecord({"Smith; Jones", "12.50"});
//
// Reading a result: ColumnCount(), ColumnName(c), RecordCount(), Value(r, c).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexlode {

class MappedFile;

// The text of a table file that a set's values lie in: read into memory, or mapped where the
// system's file cache holds it, which costs neither a copy nor fresh memory to read.
class TableText {
 public:
  explicit TableText(std::string text);
  // The mapped file's text up to its first NUL byte.
  explicit TableText(std::unique_ptr<MappedFile> file);
  ~TableText();
  TableText(const TableText&) = delete;
  TableText& operator=(const TableText&) = delete;

  const char* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  std::string_view view() const { return view_; }
  // Whether the mapped file was cut short while mapped (its missing part then reads as zeros).
  bool Changed() const;
  // Makes a mapped text a string of its own, the places in it unchanged (its data() changes):
  // the file's pages are given back as they are copied, and read from the file cache again if
  // something still asks for them. A text read all over (a sorted table's lines) is read faster
  // from memory of its own, on huge pages, than from the file cache's small ones.
  void Own();
  // Gives the text away as a string of its own (Own, then moved), the places in it unchanged.
  // Called once, last.
  std::string Take();

 private:
  bool copied_ = false;
  std::string owned_;
  std::unique_ptr<MappedFile> mapped_;
  std::string_view view_;
};

enum class TvelAggregate : uint8_t { kNone, kCount, kSum, kAvg, kMax, kMin, kStdDev };

class TvelRecordSet {
 public:
  explicit TvelRecordSet(std::string name = std::string());
  TvelRecordSet(const TvelRecordSet&) = delete;
  TvelRecordSet& operator=(const TvelRecordSet&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // --- Columns ---
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const std::string& ColumnName(int column) const { return columns_[static_cast<size_t>(column)]; }
  const std::vector<std::string>& ColumnNames() const { return columns_; }
  // First column of that name, without regard to case, or -1.
  int ColumnIndex(std::string_view name) const;
  // Replaces the columns and removes every record.
  void SetColumns(std::vector<std::string> names);
  // False when a column of that name exists; otherwise every record gets `value` in it.
  bool AddColumn(std::string_view name, std::string_view value);
  bool DropColumn(std::string_view name);
  // The names joined by ";", plain or as "table.column".
  std::string ColumnNamesText() const;
  std::string QualifiedColumnNamesText() const;

  // --- Records ---
  int RecordCount() const { return static_cast<int>(regular_ ? regular_count_ : records_.size()); }
  void Reserve(size_t records, size_t text_bytes = 0);
  // Appends a record with one empty value per column; returns its index.
  int AddRecord();
  // Appends a record holding exactly `values` (copied), whatever the column count. A value whose
  // flag in `borrowed` is set is a text of a set whose texts this set shares (ShareTextsOf) and
  // is kept without a copy.
  int AppendRecord(std::span<const std::string_view> values,
                   const std::vector<char>* borrowed = nullptr);
  int AppendRecord(std::initializer_list<std::string_view> values) {
    return AppendRecord(std::span<const std::string_view>(values.begin(), values.size()));
  }
  // Out of range is ignored.
  void DeleteRecord(int record);
  // Removes the records whose flag is set, keeping the order of the rest.
  void DeleteRecords(const std::vector<char>& flags);
  void ClearRecords();
  // Number of values the record holds (which may differ from the column count).
  int ValueCount(int record) const { return static_cast<int>(At(record).count); }
  // Throws VexlodeError("fieldcount:" + count) when the record holds no value at `column`. The
  // view stays valid until the set is destroyed or cleared.
  std::string_view Value(int record, int column) const;
  // As Value, for reading the set on several threads at once: the set's memory of the last line
  // it read is neither used nor changed.
  std::string_view ValueConcurrently(int record, int column) const;
  // The record's first `count` values into `out`, as ValueConcurrently reads each.
  void ValuesConcurrently(int record, int count, std::string_view* out) const;
  void SetValue(int record, int column, std::string_view text);
  // The record's values joined by ";".
  std::string RecordText(int record) const;
  // Reorders the records: the new record i is the old record order[i]. A set of whole rows keeps
  // `order` itself as its list of rows, so reordering costs no memory beyond it.
  void Permute(std::vector<uint32_t> order);
  // Keeps the texts of `other`, as they are now, alive for as long as this set lives. A set
  // without records and without a base text takes `other`'s base text as its own.
  void ShareTextsOf(const TvelRecordSet& other);
  // Makes `text` the base text of a set without records: values inside it are kept as places in
  // it. The caller keeps the text alive and unchanged for as long as the set lives.
  void UseBaseText(std::string_view text);
  // The table file's text that is the set's base (its own or shared), or nullptr.
  const std::shared_ptr<TableText>& BaseFileText() const { return base_file_; }
  // The value's cell as offset << 24 | length into BaseFileText(); false when the value lies
  // elsewhere or the record holds no such value.
  bool FileCell(int record, int column, uint64_t& cell) const {
    if (base_file_ == nullptr || record < 0 || record >= RecordCount()) return false;
    const Record r = At(record);
    if (column < 0 || static_cast<uint32_t>(column) >= r.count) return false;
    cell = CellAt(record, r, static_cast<uint32_t>(column));
    return (cell & kFar) == 0;
  }
  // Makes this set, which has no records, share `source`'s values and texts, so that records
  // of `source` can be appended without copying their values (a select of whole records). The
  // two sets share the values until either changes them.
  void ShareValuesOf(const TvelRecordSet& source);
  // Appends `source`'s record `record` with its first `count` values; `source` is the set whose
  // values this one shares and the record holds at least `count` values. Whole rows of the
  // source are listed by row number (4 bytes a record, none at all while they come in order).
  void AppendSharedRecord(const TvelRecordSet& source, int record, uint32_t count);
  // Hands over the values of a set whose records each hold ColumnCount() values and together
  // use every stored value once, as places in BaseFileText(), reordered in place into record
  // order, row after row: the layout of the program's data table. The set is left without
  // records. Empty, with the set unchanged, when the values are not laid out so.
  std::vector<uint64_t> TakeRowsInOrder();
  // The same for a set still kept as the lines of its table file (see above), without cells:
  // where each record's line starts in BaseFileText(), in record order, each line holding
  // ColumnCount() values separated by ";". The set is left without records. Empty, with the set
  // unchanged, when the set is not kept so.
  std::vector<uint32_t> TakeLineStartsInOrder();
  // The other way: makes `cells` (ColumnCount() per record, each offset << 24 | length inside
  // `text`) the set's records and `text` its base text. False, with the set left without
  // records, when the cells do not fit the columns or lie outside the text.
  bool AdoptRows(std::string text, std::vector<uint64_t> cells);
  // Stores text in the set's arena and returns the stored copy.
  std::string_view StoreText(std::string_view text);

  // --- Table files ---
  // Clears the set and reads `path`; false (set left empty) when the file is missing or empty.
  bool LoadFromFile(const std::string& path);
  // Reads a table file's text (as LoadFromFile does after reading the file).
  bool LoadFromText(std::string text);
  bool LoadFromText(std::shared_ptr<TableText> text);
  // Throws VexlodeError("Error writing to " + path) on failure.
  void SaveToFile(const std::string& path) const;
  std::string FileText() const;

  // --- State the engine keeps on a set ---
  bool file_bound() const { return file_bound_; }
  void set_file_bound(bool b) { file_bound_ = b; }
  bool modified() const { return modified_; }
  void set_modified(bool b) { modified_ = b; }
  bool variable() const { return variable_; }
  void set_variable(bool b) { variable_ = b; }
  const std::string& alias() const { return alias_; }
  void set_alias(std::string alias) { alias_ = std::move(alias); }
  int cursor() const { return cursor_; }
  void set_cursor(int record) { cursor_ = record; }
  // The current record's value at `column`; throws as Value does.
  std::string_view CurrentValue(int column) const { return Value(cursor_, column); }
  std::vector<TvelAggregate>& aggregates() { return aggregates_; }
  const std::vector<TvelAggregate>& aggregates() const { return aggregates_; }

 private:
  struct Record {
    size_t first;    // index of the record's first value in the store's cells
    uint32_t count;  // number of values it holds
  };
  class Arena {
   public:
    std::string_view Store(std::string_view text);
    void Adopt(std::shared_ptr<const void> text);
    void Reserve(size_t bytes);
    void Clear();
    void ShareWith(Arena& other) const;

   private:
    std::vector<std::shared_ptr<const void>> blocks_;  // text blocks and adopted file texts
    std::vector<std::shared_ptr<const void>> shared_;  // blocks of other sets this one refers to
    char* next_ = nullptr;
    size_t left_ = 0;
  };

  static constexpr uint64_t kFar = uint64_t{1} << 63;  // the rest indexes Store::far
  static constexpr uint64_t kLengthMask = (uint64_t{1} << 24) - 1;
  static constexpr uint64_t kMaxOffset = uint64_t{1} << 39;

  [[noreturn]] void ThrowFieldCount(int record) const;
  // Record `record`: kept in records_, or a whole row of the store when every record holds one
  // value per column (the usual table file, a select of whole records, a sorted one), which
  // saves 16 bytes a record: the row is the record's number while the rows come in order, and
  // listed in rows_ otherwise.
  Record At(int record) const {
    if (regular_) {
      const size_t width = regular_width_;
      const size_t row =
          rows_.empty() ? static_cast<size_t>(record) : rows_[static_cast<size_t>(record)];
      return Record{row * width, static_cast<uint32_t>(width)};
    }
    return records_[static_cast<size_t>(record)];
  }
  // Writes the implied records out, before the records change.
  void ListRecords();
  struct Store {
    std::vector<uint64_t> cells;
    std::vector<std::string_view> far;  // values outside the base text
    // A table file whose every line holds one value per column keeps no cells until something
    // changes it: only where each line starts in the base text (under 4 GB), `width` values to
    // a line. A value is found by reading its line up to it.
    std::vector<uint32_t> starts;
    uint32_t width = 0;  // values per line while `starts` stands for the cells; 0 otherwise
  };
  // The set's own values, copied first when another set shares them, and written out as cells
  // when they are places of lines.
  Store& Own() {
    if (store_.use_count() > 1) store_ = std::make_shared<Store>(*store_);
    if (store_->width != 0) WriteOutCells();
    return *store_;
  }
  bool Lines() const { return store_->width != 0; }
  void WriteOutCells();
  // The cells of line `line` (store_->width of them) into `out`.
  void LineCells(size_t line, uint64_t* out) const;
  // The same for the line that starts at `start` in the base text.
  void LineCellsAt(size_t start, uint64_t* out) const;
  // Reads the cached line's cells on up to `column`.
  void ReadLineUpTo(uint32_t column) const;
  // The line of record `record` (whose place is `r`) in a store of lines.
  size_t LineOf(int record, const Record& r) const {
    if (regular_ && regular_width_ == store_->width) {
      return rows_.empty() ? static_cast<size_t>(record) : rows_[static_cast<size_t>(record)];
    }
    return r.first / store_->width;
  }
  // Cell `column` of record `record` (whose place is `r`).
  uint64_t CellAt(int record, const Record& r, uint32_t column) const {
    if (!Lines()) return store_->cells[r.first + column];
    const size_t line = LineOf(record, r);
    if (line != cached_line_ || cached_store_ != store_.get()) {
      cached_.resize(store_->width);
      cached_line_ = line;
      cached_store_ = store_.get();
      cached_count_ = 0;
      cached_next_ = base_ + store_->starts[line];
    }
    if (column >= cached_count_) ReadLineUpTo(column);
    return cached_[column];
  }
  // Reads a table file's text, the set's base text, as its header and the places of its lines;
  // false, with the set left without columns and records, when a line holds another number of
  // values than the header or the text is too big for such places.
  bool ReadLinesAfterHeader(const char* begin, const char* end);
  // TakeRowsInOrder for a store of lines.
  std::vector<uint64_t> TakeLinesInOrder();
  // Whether the set is kept as whole lines of one value per column, records and lines alike.
  bool WholeLines() const;
  // Where each record's line starts, in record order, leaving the set without records (the
  // caller ends the store of lines when done reading them): the lines' own list goes first, and
  // the records' list is turned into it in place.
  std::vector<uint32_t> TakeLinePlaces();
  static uint64_t Cell(Store& store, const char* base, size_t base_size, std::string_view text) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(text.data());
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (base != nullptr && at >= start && at - start <= base_size &&
        text.size() <= base_size - (at - start) && text.size() <= kLengthMask &&
        at - start < kMaxOffset) {
      return static_cast<uint64_t>(at - start) << 24 | text.size();
    }
    if (text.empty()) return 0;
    store.far.push_back(text);
    return kFar | (store.far.size() - 1);
  }
  uint64_t Cell(Store& store, std::string_view text) const {
    return Cell(store, base_, base_size_, text);
  }
  std::string_view Text(uint64_t cell) const {
    if (cell & kFar) return store_->far[static_cast<size_t>(cell & ~kFar)];
    return std::string_view(base_ + (cell >> 24), static_cast<size_t>(cell & kLengthMask));
  }

  std::string name_;
  std::vector<std::string> columns_;
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
  const char* base_ = nullptr;
  size_t base_size_ = 0;
  std::shared_ptr<TableText> base_file_;
  std::vector<Record> records_;
  // Records are whole rows: record i holds the cells of row r, [r * width, (r + 1) * width), where
  // r is rows_[i], or i itself while rows_ is empty.
  bool regular_ = false;
  size_t regular_count_ = 0;
  uint32_t regular_width_ = 0;
  std::vector<uint32_t> rows_;
  // The last line whose cells were read, of a store of lines: a row's values are read together.
  mutable size_t cached_line_ = SIZE_MAX;
  mutable const Store* cached_store_ = nullptr;
  mutable std::vector<uint64_t> cached_;
  mutable uint32_t cached_count_ = 0;          // cells of it read so far
  mutable const char* cached_next_ = nullptr;  // where the next one starts
  Arena arena_;
  bool file_bound_ = false;
  bool modified_ = false;
  bool variable_ = false;
  std::string alias_;
  int cursor_ = 0;
  std::vector<TvelAggregate> aggregates_;
};

// The engine's ordered list of named record sets, numbered from 1; it owns them.
class TvelRecordSetList {
 public:
  int Add(std::unique_ptr<TvelRecordSet> set);  // returns the 1-based position
  // 1-based position of the set of that name (any case), or 0.
  int Find(std::string_view name) const;
  TvelRecordSet* Get(int position) const;  // nullptr when out of range
  int PositionOf(const TvelRecordSet* set) const;
  // Removes the set and hands it over (nullptr when out of range).
  std::unique_ptr<TvelRecordSet> Take(int position);
  bool Delete(int position) { return Take(position) != nullptr; }
  int Count() const { return static_cast<int>(sets_.size()); }
  void Clear() { sets_.clear(); }

 private:
  std::vector<std::unique_ptr<TvelRecordSet>> sets_;
};

// A dictionary from a text key, matched exactly, to a pair of integers.
class StringHashList {
 public:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  void Clear() { map_.clear(); }
  void Set(std::string_view key, int first, int second);
  // Pointer to the pair, or nullptr.
  const std::pair<int, int>* Find(std::string_view key) const;
  int Count() const { return static_cast<int>(map_.size()); }

 private:
  std::unordered_map<std::string, std::pair<int, int>, Hash, std::equal_to<>> map_;
};

}  // namespace vexlode
