#include "sql/tvel_sql.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "util/error.h"
#include "util/file_utils.h"
#include "util/memory_advice.h"
#include "util/separators.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

std::string& ErrorVariable() {
  static std::string error_text;
  return error_text;
}

void SetError(std::string text) { ErrorVariable() = std::move(text); }

constexpr char kTooDeep[] = "Expression has more than 101 pending values";
// Sub-selects run inside the tokenizing of their statement; deeper nesting is not answered.
constexpr int kMaxNesting = 64;

// The names of query results, which no table name can take.
constexpr char kResultPrefix[] = "$$$";

std::string NestedTooDeep() {
  return "SELECT: sub-selects nested deeper than " + std::to_string(kMaxNesting) + " levels";
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return parts;
}

bool IsAggregateWord(const std::string& word, bool join, TvelAggregate& kind) {
  if (word == "count")
    kind = TvelAggregate::kCount;
  else if (word == "sum")
    kind = TvelAggregate::kSum;
  else if (word == "avg")
    kind = TvelAggregate::kAvg;
  else if (word == "max")
    kind = TvelAggregate::kMax;
  else if (word == "min")
    kind = TvelAggregate::kMin;
  else if (word == "stddev" && !join)
    kind = TvelAggregate::kStdDev;
  else
    return false;
  return true;
}

// The text a value is stored as in a record: Null stores as an empty text.
std::string_view StoredText(const TvelValue& value, std::string& scratch) {
  std::string_view text;
  if (!ValueText(value, scratch, text)) return std::string_view();
  return text;
}

// A number that is a whole count of hundredths, |number| < 20,000,000: most amounts, counts and
// ids. Such numbers order as their counts of hundredths do, exactly.
bool WholeHundredths(double number, int64_t& hundredths) {
  if (!(std::fabs(number) < 2e7)) return false;
  hundredths = std::llround(number * 100);
  return static_cast<double>(hundredths) / 100 == number;
}

// Sorts keys of rank << 32 | record, the records in ascending order, every rank within
// [lowest, highest]. Many keys sort by their ranks a byte at a time, each pass keeping the order
// of equal bytes, so that equal ranks keep their records' order: what sorting the whole keys
// gives.
void SortRanks(uint64_t* keys, size_t n, uint64_t lowest, uint64_t highest) {
  constexpr size_t kFewest = size_t{1} << 16;
  if (n < kFewest) {
    std::sort(keys, keys + n);
    return;
  }
  const uint64_t span = highest - lowest;
  int passes = 0;
  while (passes < 4 && (span >> (8 * passes)) != 0) ++passes;
  // The other buffer's pages are only touched when written.
  std::unique_ptr<uint64_t[]> other(new uint64_t[n]);
  uint64_t* from = keys;
  uint64_t* to = other.get();
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = 8 * pass;
    auto byte = [&](uint64_t key) {
      return static_cast<size_t>((((key >> 32) - lowest) >> shift) & 0xff);
    };
    size_t start[256] = {};
    for (size_t i = 0; i < n; ++i) ++start[byte(from[i])];
    size_t at = 0;
    for (size_t& b : start) {
      const size_t count = b;
      b = at;
      at += count;
    }
    for (size_t i = 0; i < n; ++i) to[start[byte(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

// The records of `set` ordered by the number in `column` (a text that is no number counts as
// 0); equal numbers keep the records' order, as a stable sort would. The record order is made
// in the buffer the sort keys were in, so ordering costs 8 bytes a record while the keys are
// whole hundredths and 12 otherwise, and 4 once done.
std::vector<uint32_t> NumericOrder(const TvelRecordSet& set, int column, bool descending) {
  const size_t n = static_cast<size_t>(set.RecordCount());
  auto number = [&](size_t r) { return PointNumberOrZero(set.Value(static_cast<int>(r), column)); };
  std::vector<uint32_t> order;
  // Writes the records in sorted order to the front of the buffer and gives the rest back:
  // record r ends before key r + 1 starts, so no key is written over before it is read.
  auto keep_order = [&](auto record_of) {
    for (size_t r = 0; r < n; ++r) {
      const uint32_t record = record_of(r);
      std::construct_at(order.data() + r, record);
    }
    const size_t spare = order.size() - n;
    order.resize(n);
    ReleasePages(order.data() + n, spare * sizeof(uint32_t));
  };
  // Keys of whole hundredths: the count of hundredths in the high half, the record in the low.
  order.resize(2 * n);
  uint64_t* const keys = reinterpret_cast<uint64_t*>(order.data());
  bool whole = true;
  uint64_t lowest = UINT32_MAX;
  uint64_t highest = 0;
  for (size_t r = 0; r < n && whole; ++r) {
    int64_t hundredths = 0;
    whole = WholeHundredths(number(r), hundredths);
    uint64_t rank = static_cast<uint64_t>(hundredths + (int64_t{1} << 31));
    if (descending) rank = uint64_t{0xffffffff} - rank;
    lowest = std::min(lowest, rank);
    highest = std::max(highest, rank);
    std::construct_at(keys + r, rank << 32 | r);
  }
  if (whole) {
    SortRanks(keys, n, lowest, highest);
    keep_order([keys](size_t r) { return static_cast<uint32_t>(keys[r]); });
    return order;
  }
  // Any other numbers sort as (number, record) pairs of 12 bytes, three of the buffer's
  // entries to a pair.
  struct __attribute__((packed, aligned(4))) Keyed {
    double number;
    uint32_t record;
  };
  static_assert(sizeof(Keyed) == 3 * sizeof(uint32_t) && alignof(Keyed) == alignof(uint32_t));
  std::vector<uint32_t>().swap(order);
  order.resize(3 * n);
  Keyed* const keyed = reinterpret_cast<Keyed*>(order.data());
  // Brace-initialised in place: std::construct_at of an aggregate needs C++20's parenthesised
  // aggregate initialisation, which older compilers (clang before 16) lack.
  for (size_t r = 0; r < n; ++r) ::new (keyed + r) Keyed{number(r), static_cast<uint32_t>(r)};
  // The record breaks the tie, which sorts in place as a stable sort would, without its buffer
  // of another copy of the pairs.
  if (descending) {
    std::sort(keyed, keyed + n, [](const Keyed& a, const Keyed& b) {
      return a.number > b.number || (a.number == b.number && a.record < b.record);
    });
  } else {
    std::sort(keyed, keyed + n, [](const Keyed& a, const Keyed& b) {
      return a.number < b.number || (a.number == b.number && a.record < b.record);
    });
  }
  keep_order([keyed](size_t r) -> uint32_t { return keyed[r].record; });
  return order;
}

}  // namespace

struct TvelSQL::Output {
  std::unique_ptr<TvelSQLExpression2> expression;
  std::string name;
  TvelAggregate aggregate = TvelAggregate::kNone;
  // Set for the columns of a * list, which copy the value without an expression.
  TvelRecordSet* direct_set = nullptr;
  int direct_column = -1;
  std::string text;  // the stored text of computed values
};

struct TvelSQL::Query {
  TvelTokenList tokens;
  TvelSQLExpression2 expression;  // WHERE and HAVING
  int Count() const { return static_cast<int>(tokens.size()); }
  const TToken& T(int i) const { return tokens[static_cast<size_t>(i)]; }
  bool Is(int i, TvelOperator op) const { return i >= 0 && i < Count() && T(i).op == op; }
  std::string Name(int i) const { return i >= 0 && i < Count() ? T(i).name : std::string(); }
  // Index of the first token at or after `from` that is `op`, or -1.
  int Find(TvelOperator op, int from) const {
    for (int i = std::max(from, 0); i < Count(); ++i) {
      if (T(i).op == op) return i;
    }
    return -1;
  }
};

// Folds the rows of a select into groups as they are produced. The first row of a group holds it;
// later rows are folded into its aggregate columns and are never stored. Groups keep the order of
// their first rows.
class TvelSQL::Grouper {
 public:
  Grouper(TvelRecordSet& result, std::vector<int> key_columns)
      : result_(result), key_columns_(std::move(key_columns)) {
    const auto& kinds = result.aggregates();
    for (size_t c = 0; c < kinds.size(); ++c) {
      if (kinds[c] != TvelAggregate::kNone) aggregate_columns_.push_back(static_cast<int>(c));
    }
  }

  // The text that names the row's group: its key columns' values, each followed by "|".
  void MakeKey(std::span<const std::string_view> row, std::string& key) const {
    key.clear();
    for (int c : key_columns_) {
      key.append(row[static_cast<size_t>(c)]);
      key += '|';
    }
  }

  // The group of that key (as MakeKey makes it), or -1.
  int Find(std::string_view key) const {
    if (key_columns_.empty()) return groups_.empty() ? -1 : 0;
    auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
  }

  // True when every aggregate folds a row by its number alone (all but max and min, which keep
  // the winning row's text).
  bool FoldsNumbers() const {
    for (int c : aggregate_columns_) {
      const TvelAggregate kind = result_.aggregates()[static_cast<size_t>(c)];
      if (kind == TvelAggregate::kMax || kind == TvelAggregate::kMin) return false;
    }
    return true;
  }
  // The columns whose numbers FoldNumbers takes, in its order.
  std::vector<int> NumberColumns() const {
    std::vector<int> columns;
    for (int c : aggregate_columns_) {
      const TvelAggregate kind = result_.aggregates()[static_cast<size_t>(c)];
      if (kind != TvelAggregate::kCount && kind != TvelAggregate::kNone) columns.push_back(c);
    }
    return columns;
  }
  // Folds a row into group `g`, an existing one, as Add does, given the numbers of its
  // NumberColumns() (as PointNumberOrZero reads them) in that order.
  void FoldNumbers(int g, const double* numbers) {
    Group& group = groups_[static_cast<size_t>(g)];
    const auto& kinds = result_.aggregates();
    const double n = static_cast<double>(group.rows);
    for (size_t a = 0; a < aggregate_columns_.size(); ++a) {
      const int c = aggregate_columns_[a];
      double* state = &state_[(static_cast<size_t>(g) * aggregate_columns_.size() + a) * 2];
      switch (kinds[static_cast<size_t>(c)]) {
        case TvelAggregate::kSum:
          state[0] += *numbers++;
          break;
        case TvelAggregate::kAvg:
          state[0] = (n * state[0] + *numbers++) / (n + 1);
          break;
        case TvelAggregate::kStdDev: {
          const double v = *numbers++;
          state[0] += v;
          state[1] += v * v;
          break;
        }
        default:
          break;
      }
    }
    ++group.rows;
  }

  void Add(std::span<const std::string_view> row) {
    int group;
    if (key_columns_.empty()) {
      group = groups_.empty() ? -1 : 0;
    } else {
      MakeKey(row, key_);
      auto it = index_.find(std::string_view(key_));
      group = it == index_.end() ? -1 : it->second;
      if (group < 0) index_.emplace(key_, static_cast<int>(groups_.size()));
    }
    if (group < 0) {
      Start(row);
    } else {
      Fold(group, row);
    }
  }

  void Finish() {
    const auto& kinds = result_.aggregates();
    std::string text;
    for (size_t g = 0; g < groups_.size(); ++g) {
      const Group& group = groups_[g];
      if (group.rows <= 1) continue;  // a one-row group keeps its values as selected
      for (size_t a = 0; a < aggregate_columns_.size(); ++a) {
        int c = aggregate_columns_[a];
        const double* state = &state_[(g * aggregate_columns_.size() + a) * 2];
        text.clear();
        switch (kinds[static_cast<size_t>(c)]) {
          case TvelAggregate::kCount:
            AppendDoublePoint(static_cast<double>(group.rows), text);
            break;
          case TvelAggregate::kSum:
          case TvelAggregate::kAvg:
            AppendDoublePoint(state[0], text);
            break;
          case TvelAggregate::kStdDev: {
            double n = static_cast<double>(group.rows);
            double mean = state[0] / n;
            double variance = state[1] / n - mean * mean;
            AppendDoublePoint(variance > 0 ? std::sqrt(variance) : 0.0, text);
            break;
          }
          default:
            continue;  // max and min hold the winning record's own text
        }
        result_.SetValue(group.record, c, text);
      }
    }
  }

 private:
  struct Group {
    int record;
    int64_t rows;
  };

  void Start(std::span<const std::string_view> row) {
    Group group{result_.AppendRecord(row), 1};
    const auto& kinds = result_.aggregates();
    for (int c : aggregate_columns_) {
      double v = PointNumberOrZero(row[static_cast<size_t>(c)]);
      TvelAggregate kind = kinds[static_cast<size_t>(c)];
      if (kind == TvelAggregate::kCount) result_.SetValue(group.record, c, "1");
      if (kind == TvelAggregate::kStdDev) result_.SetValue(group.record, c, "0");
      state_.push_back(v);
      state_.push_back(v * v);
    }
    groups_.push_back(group);
  }

  void Fold(int g, std::span<const std::string_view> row) {
    Group& group = groups_[static_cast<size_t>(g)];
    const auto& kinds = result_.aggregates();
    const double n = static_cast<double>(group.rows);
    for (size_t a = 0; a < aggregate_columns_.size(); ++a) {
      int c = aggregate_columns_[a];
      double* state = &state_[(static_cast<size_t>(g) * aggregate_columns_.size() + a) * 2];
      std::string_view text = row[static_cast<size_t>(c)];
      switch (kinds[static_cast<size_t>(c)]) {
        case TvelAggregate::kCount:
          break;
        case TvelAggregate::kSum:
          state[0] += PointNumberOrZero(text);
          break;
        case TvelAggregate::kAvg:
          state[0] = (n * state[0] + PointNumberOrZero(text)) / (n + 1);
          break;
        case TvelAggregate::kMax:
        case TvelAggregate::kMin: {
          double v = PointNumberOrZero(text);
          bool wins =
              kinds[static_cast<size_t>(c)] == TvelAggregate::kMax ? v > state[0] : v < state[0];
          if (wins) {
            state[0] = v;
            result_.SetValue(group.record, c, text);
          }
          break;
        }
        case TvelAggregate::kStdDev: {
          double v = PointNumberOrZero(text);
          state[0] += v;
          state[1] += v * v;
          break;
        }
        case TvelAggregate::kNone:
          break;
      }
    }
    ++group.rows;
  }

  TvelRecordSet& result_;
  std::vector<int> key_columns_;
  std::vector<int> aggregate_columns_;
  std::vector<Group> groups_;
  std::vector<double> state_;  // two numbers per group and aggregate column
  std::unordered_map<std::string, int, StringHashList::Hash, std::equal_to<>> index_;
  std::string key_;
};

TvelSQL::TvelSQL() {
  SetDecimalSeparator('.');
  expression_.SetFieldHandler(this);
}

TvelSQL::~TvelSQL() = default;

std::string TvelSQL::ErrorText() { return ErrorVariable(); }

void TvelSQL::SupplyTable(const std::string& name, std::function<bool(TvelRecordSet&)> fill) {
  for (Supplier& supplier : suppliers_) {
    if (EqualsIgnoreCase(supplier.name, name)) {
      supplier.fill = std::move(fill);
      return;
    }
  }
  suppliers_.push_back(Supplier{name, std::move(fill)});
}

int TvelSQL::Execute(std::string_view script) {
  SetError("");
  SetError("Empty SQL statement");
  std::string_view trimmed = TrimView(script);
  if (trimmed.empty()) return 0;
  std::vector<std::string> pieces;
  for (std::string& piece : Split(trimmed, ';')) {
    if (!TrimView(piece).empty()) pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) return 0;
  int result = 0;
  try {
    for (std::string& piece : pieces) {
      names_.Clear();
      result = RunStatement(std::move(piece));
      retired_.clear();
      if (result == 0) break;
    }
  } catch (const VexlodeError& error) {
    SetError(error.what());
    result = 0;
  } catch (const std::bad_alloc&) {
    SetError("Out of memory");
    result = 0;
  } catch (const std::exception&) {
    result = 0;  // the message that stood when the statement broke off is the error
  }
  retired_.clear();
  join_.clear();
  current_ = nullptr;
  output_phase_ = false;
  ContextChanged();
  return result;
}

int TvelSQL::RunStatement(std::string text) {
  // Line breaks of any convention separate words like a space.
  ReplaceAll(text, "\r\n", " ");
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  text = std::string(TrimView(text));
  SetError("Empty SQL statement");
  if (text.empty()) return 0;
  SetError("Could not tokenize: " + MessageExcerpt(text));
  if (nesting_ == 0) {
    sub_answers_.clear();
    too_deep_ = false;
  }
  Query q;
  TvelSQLTokenizer tokenizer;
  tokenizer.SetSubQueryHandler(
      [this](const std::string& sub, std::string& list) { return SubSelect(sub, list); });
  bool tokenized = tokenizer.Tokenize(text, q.tokens);
  SetError("Could not tokenize: " + MessageExcerpt(text));
  if (!tokenized) return 0;
  SetError("No tokens");
  if (q.tokens.empty()) return 0;
  q.expression.SetFieldHandler(this);
  join_.clear();
  names_.Clear();
  current_ = nullptr;
  output_phase_ = false;
  ContextChanged();

  const TToken& first = q.T(0);
  if (first.kind == TvelTokenKind::kKeyword) {
    switch (first.op) {
      case TvelOperator::kConnectTo:
        return Connect(q);
      case TvelOperator::kCreate:
        return Create(q);
      case TvelOperator::kDrop:
        return Drop(q);
      case TvelOperator::kAlter:
        return Alter(q);
      case TvelOperator::kInsert:
        return Insert(q);
      case TvelOperator::kSelect:
        return Select(q, 0, std::string());
      case TvelOperator::kAssignTo: {
        SetError("SELECT: Need at least 4 token");
        if (q.Count() < 4) return 0;
        SetError("SELECT: missing SELECT");
        if (!q.Is(2, TvelOperator::kSelect)) return 0;
        return Select(q, 2, q.Name(1)) > 0 ? -1 : 0;
      }
      case TvelOperator::kUpdate:
        return Update(q);
      case TvelOperator::kDelete:
        return Delete(q);
      case TvelOperator::kCommit:
        return Commit(q);
      case TvelOperator::kSaveTable:
        return SaveTable(q);
      case TvelOperator::kReleaseTable:
        return ReleaseTable(q);
      default:
        break;
    }
  }
  SetError("Unknown SQL command");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Tables

std::string TvelSQL::TablePath(const std::string& name) const {
  // A table name names a file of the connected folder and nothing else.
  if (folder_.empty() || name.empty() || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::string();
  }
  std::string path = folder_;
  if (path.back() != '/') path += '/';
  path += name;
  path += ".txt";
  std::string resolved = ResolveFileName(path);
  return resolved.empty() ? path : resolved;
}

bool TvelSQL::IsSupplied(const std::string& name) const {
  for (const Supplier& supplier : suppliers_) {
    if (EqualsIgnoreCase(supplier.name, name)) return true;
  }
  return false;
}

bool TvelSQL::TableFileExists(const std::string& name) const {
  if (IsSupplied(name)) return true;
  std::string path = TablePath(name);
  return !path.empty() && FileExists(path);
}

TvelRecordSet* TvelSQL::OpenTable(const std::string& name) {
  if (int position = sets_.Find(name); position > 0) return sets_.Get(position);
  for (Supplier& supplier : suppliers_) {
    if (!EqualsIgnoreCase(supplier.name, name)) continue;
    auto set = std::make_unique<TvelRecordSet>(name);
    TvelRecordSet* raw = set.get();
    sets_.Add(std::move(set));
    bool filled = supplier.fill && supplier.fill(*raw);
    raw->set_file_bound(false);
    raw->set_modified(false);
    raw->set_cursor(0);
    return filled ? raw : nullptr;
  }
  std::string path = TablePath(name);
  if (path.empty() || !FileExists(path)) return nullptr;
  auto set = std::make_unique<TvelRecordSet>(name);
  TvelRecordSet* raw = set.get();
  raw->set_file_bound(true);
  sets_.Add(std::move(set));
  return raw->LoadFromFile(path) ? raw : nullptr;
}

TvelRecordSet* TvelSQL::MakeResultSet(const std::string& assign_name,
                                      const std::vector<std::string>& names, int& position) {
  std::string name;
  bool variable = false;
  if (!assign_name.empty()) {
    SetError("SELECT INTO: table " + assign_name + " allready exists.");
    if (TableFileExists(assign_name)) return nullptr;
    if (int existing = sets_.Find(assign_name); existing > 0) {
      SetError("ASSIGN: table " + assign_name + " is not a variable");
      if (!sets_.Get(existing)->variable()) return nullptr;
      // The statement may be reading the old set (ASSIGN TO v SELECT ... FROM v): keep it alive
      // until the statement ends.
      retired_.push_back(sets_.Take(existing));
    }
    name = assign_name;
    variable = true;
  } else {
    name = kResultPrefix + std::to_string(result_counter_++);
  }
  auto set = std::make_unique<TvelRecordSet>(name);
  TvelRecordSet* raw = set.get();
  raw->SetColumns(names);
  raw->set_variable(variable);
  raw->set_modified(false);
  position = sets_.Add(std::move(set));
  return raw;
}

// ---------------------------------------------------------------------------------------------
// Field handler

void TvelSQL::ContextChanged() {
  ++epoch_;
  bindings_.clear();
}

void TvelSQL::SetCurrent(TvelRecordSet* set) {
  current_ = set;
  ContextChanged();
}

TvelRecordSet* TvelSQL::ResolveField(std::string_view name, int& column) const {
  column = -1;
  if (!output_phase_ && !join_.empty()) {
    size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
      if (const auto* entry = names_.Find(name.substr(0, dot))) {
        TvelRecordSet* set = join_[static_cast<size_t>(entry->first)];
        column = set->ColumnIndex(name.substr(dot + 1));
        return column >= 0 ? set : nullptr;
      }
    }
  }
  if (current_ != nullptr) {
    column = current_->ColumnIndex(name);
    return column >= 0 ? current_ : nullptr;
  }
  // In a join an unqualified name reads the first joined table that has such a column.
  for (TvelRecordSet* set : join_) {
    column = set->ColumnIndex(name);
    if (column >= 0) return set;
  }
  return nullptr;
}

int TvelSQL::BindField(std::string_view name) {
  int column;
  TvelRecordSet* set = ResolveField(name, column);
  if (set == nullptr) return -1;
  bindings_.push_back(Binding{set, column});
  return static_cast<int>(bindings_.size()) - 1;
}

void TvelSQL::FetchField(int handle, TvelValue& value) {
  const Binding& binding = bindings_[static_cast<size_t>(handle)];
  value.SetTextRef(binding.set->CurrentValue(binding.column));
}

bool TvelSQL::ConditionTrue(TvelSQLExpression2& condition) {
  bool truth;
  // A condition that is no truth value ends the run; the message that stands is the error.
  if (!ValueTruth(condition.Evaluate(), truth)) throw VexlodeError(ErrorText());
  return truth;
}

bool TvelSQL::SubSelect(const std::string& text, std::string& list) {
  auto known = sub_answers_.find(text);
  if (known != sub_answers_.end()) {
    if (!known->second) return false;
    list = *known->second;
    return true;
  }
  if (nesting_ >= kMaxNesting) {
    too_deep_ = true;
    throw VexlodeError(NestedTooDeep());
  }
  const int sets_before = sets_.Count();
  ++nesting_;
  int position;
  try {
    position = Execute(text);
  } catch (...) {
    --nesting_;
    throw;
  }
  --nesting_;
  // Too deep a nesting fails the statement at every level, not only the innermost.
  if (too_deep_) throw VexlodeError(NestedTooDeep());
  // A sub-select that failed is not answered: its "in" is read as a word and the statement goes on.
  if (position <= 0) {
    // Only the tables it opened stay: a result it made before failing would stand in the list
    // where the statement's own result is looked for.
    for (int p = sets_.Count(); p > sets_before; --p) {
      if (sets_.Get(p)->Name().starts_with(kResultPrefix)) sets_.Delete(p);
    }
    sub_answers_.emplace(text, std::nullopt);
    return false;
  }
  TvelRecordSet* set = sets_.Get(position);
  list.clear();
  if (set != nullptr && set->RecordCount() > 0 && set->ColumnCount() > 0) {
    list = "[";
    for (int r = 0; r < set->RecordCount(); ++r) {
      if (r > 0) list += "][";
      list.append(set->Value(r, 0));
    }
    list += "]";
  }
  sets_.Delete(position);
  sub_answers_.emplace(text, list);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Statements

int TvelSQL::Connect(Query& q) {
  SetError("Expected 2 statement parts");
  if (q.Count() < 2) return 0;
  std::string folder = q.Name(1);
  SetError("Catalog " + folder + " does not exist");
  if (!FolderExists(folder)) return 0;
  folder_ = folder;
  return -1;
}

int TvelSQL::Create(Query& q) {
  const int n = q.Count();
  if (n < 6 || !q.Is(1, TvelOperator::kTable) || q.T(3).kind != TvelTokenKind::kOpen ||
      q.T(n - 1).kind != TvelTokenKind::kClose) {
    return 0;
  }
  std::string name = q.Name(2);
  std::string columns;
  for (int i = 4; i < n - 1; ++i) {
    columns += q.T(i).kind == TvelTokenKind::kComma ? std::string(";") : q.T(i).name;
  }
  if (name.empty() || columns.empty() || TableFileExists(name)) return 0;
  std::string path = TablePath(name);
  if (path.empty()) return 0;
  SaveTextFile(columns, path);
  return -1;
}

int TvelSQL::Drop(Query& q) {
  std::string name = q.Name(2);
  SetError("DROP TABLE: table name missing");
  if (name.empty()) return 0;
  int position = sets_.Find(name);
  TvelRecordSet* open = sets_.Get(position);
  // A table the program supplied has no file of ours until it is saved: dropping it only
  // forgets it, and never deletes a file of the same name that the user keeps in the folder.
  auto supplier = std::find_if(suppliers_.begin(), suppliers_.end(),
                               [&](const Supplier& s) { return EqualsIgnoreCase(s.name, name); });
  if (supplier != suppliers_.end() && (open == nullptr || !open->file_bound())) {
    suppliers_.erase(supplier);
    if (open != nullptr) retired_.push_back(sets_.Take(position));
    return -1;
  }
  std::string path = TablePath(name);
  SetError("DROP TABLE: can not find file " + path);
  if (path.empty() || !FileExists(path)) return 0;
  std::error_code error;
  if (!std::filesystem::remove(path, error)) return 0;
  if (open != nullptr) retired_.push_back(sets_.Take(position));
  return -1;
}

int TvelSQL::Alter(Query& q) {
  if (q.Count() < 6 || !q.Is(1, TvelOperator::kTable) || !q.Is(4, TvelOperator::kColumn)) return 0;
  TvelRecordSet* table = OpenTable(q.Name(2));
  if (table == nullptr) return 0;
  const std::string column = q.Name(5);
  if (q.Is(3, TvelOperator::kAdd_)) return table->AddColumn(column, q.Name(6)) ? -1 : 0;
  if (q.Is(3, TvelOperator::kDrop)) return table->DropColumn(column) ? -1 : 0;
  return 0;
}

int TvelSQL::Insert(Query& q) {
  if (q.Count() >= 4 && q.Is(3, TvelOperator::kSelect)) return InsertSelect(q);
  return InsertValues(q);
}

int TvelSQL::InsertValues(Query& q) {
  const int n = q.Count();
  if (n < 5 || !q.Is(0, TvelOperator::kInsert) || !q.Is(1, TvelOperator::kInto)) return 0;
  const std::string name = q.Name(2);
  int i = 3;
  std::string column_list;
  bool has_columns = false;
  if (q.T(3).kind == TvelTokenKind::kOpen) {
    int close = q.Find(TvelOperator::kClose, 4);
    if (close < 0) return 0;
    for (int k = 4; k < close; ++k) {
      column_list += q.T(k).kind == TvelTokenKind::kComma ? std::string(";") : q.T(k).name;
    }
    if (column_list.empty()) return 0;
    has_columns = true;
    i = close + 1;
  }
  SetError("SQLInsert: missing VALUES");
  if (!q.Is(i, TvelOperator::kValues) || n - i - 1 < 2) return 0;
  SetError("SQLInsert: missing ( after VALUES");
  if (q.T(i + 1).kind != TvelTokenKind::kOpen) return 0;
  SetError("SQLInsert: missing ) after VALUES");
  int close = q.Find(TvelOperator::kClose, i + 2);
  if (close < 0) return 0;
  SetError("SQLInsert: no values after VALUES");
  if (close == i + 2) return 0;
  std::string value_text;
  for (int k = i + 2; k < close; ++k) {
    const TToken& token = q.T(k);
    if (token.op == TvelOperator::kString) {
      value_text += "'" + token.name + "'";
    } else {
      value_text += token.name;
    }
  }
  SetError("Missing table name in INSERT INTO component");
  if (name.empty()) return 0;
  SetError("Missing values in VALUES component");
  if (value_text.empty()) return 0;
  SetError("Table " + name + " not open");
  TvelRecordSet* table = OpenTable(name);
  if (table == nullptr) return 0;

  SetError("INSERT INTO parsing values:empty");
  std::string_view rest = TrimView(value_text);
  if (rest.empty()) return 0;
  std::vector<std::string> values;
  for (;;) {
    rest = TrimView(rest);
    if (!rest.empty() && rest.front() == '\'') {
      SetError("INSERT INTO parsing values: missing ' delimiter");
      size_t quote = rest.find('\'', 1);
      if (quote == std::string_view::npos) return 0;
      values.emplace_back(rest.substr(1, quote - 1));
      rest = TrimView(rest.substr(quote + 1));
      SetError("INSERT INTO parsing values:missing ,");
      if (!rest.empty() && rest.front() != ',') return 0;
      if (rest.empty()) break;
      rest.remove_prefix(1);  // a comma after the last value leaves one more, empty value
    } else {
      size_t comma = rest.find(',');
      SetError("Missing , in " + MessageExcerpt(rest));
      values.emplace_back(TrimView(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }

  std::vector<int> targets;
  if (has_columns) {
    SetError("INSERT INTO: number of columns and values is different");
    std::vector<std::string> columns = Split(column_list, ';');
    if (columns.size() != values.size()) return 0;
    for (const std::string& column : columns) {
      int index = table->ColumnIndex(column);
      if (index < 0) return 0;
      targets.push_back(index);
    }
  } else {
    for (size_t k = 0; k < values.size(); ++k) targets.push_back(static_cast<int>(k));
  }
  int record = table->AddRecord();
  for (size_t k = 0; k < values.size(); ++k) table->SetValue(record, targets[k], values[k]);
  table->set_modified(true);
  return -1;
}

int TvelSQL::InsertSelect(Query& q) {
  const std::string name = q.Name(2);
  SetError("INSERT INTO: can not find table " + name);
  TvelRecordSet* table = OpenTable(name);
  if (table == nullptr) return 0;
  int position = Select(q, 3, std::string());
  if (position <= 0) return 0;
  TvelRecordSet* result = sets_.Get(position);
  SetError("No result records");
  if (result->RecordCount() == 0) return 0;
  SetError("No result fields");
  if (result->ColumnCount() == 0) return 0;
  SetError("INSERT INTO..SELECT: no mathing fields");
  std::vector<std::pair<int, int>> mapping;  // result column -> table column
  for (int c = 0; c < result->ColumnCount(); ++c) {
    int target = table->ColumnIndex(result->ColumnName(c));
    if (target >= 0) mapping.emplace_back(c, target);
  }
  if (mapping.empty()) return 0;
  for (int r = 0; r < result->RecordCount(); ++r) {
    int record = table->AddRecord();
    for (const auto& [from, to] : mapping) table->SetValue(record, to, result->Value(r, from));
  }
  table->set_modified(true);
  retired_.push_back(sets_.Take(position));
  return -1;
}

int TvelSQL::Update(Query& q) {
  const int n = q.Count();
  if (n < 6 || !q.Is(0, TvelOperator::kUpdate) || !q.Is(2, TvelOperator::kSet)) return 0;
  const std::string name = q.Name(1);
  int where = q.Find(TvelOperator::kWhere, 3);
  if (where < 0) where = n;
  // Assignments are the runs of tokens between commas outside parentheses.
  std::vector<std::pair<int, int>> assignments;
  int depth = 0;
  int start = 3;
  for (int i = 3; i < where; ++i) {
    TvelTokenKind kind = q.T(i).kind;
    if (kind == TvelTokenKind::kOpen) ++depth;
    if (kind == TvelTokenKind::kClose) --depth;
    if (kind == TvelTokenKind::kComma && depth == 0) {
      assignments.emplace_back(start, i - 1);
      start = i + 1;
    }
  }
  if (where > 3) assignments.emplace_back(start, where - 1);
  SetError("UPDATE: missing tablename");
  if (name.empty()) return 0;
  SetError("UPDATE: missing update fields");
  if (where <= 3) return 0;
  SetError("UPDATE: cannot find table " + name);
  TvelRecordSet* table = OpenTable(name);
  if (table == nullptr) return 0;

  SetError("UPDATE: can not parse updatelist");
  std::vector<std::unique_ptr<TvelSQLExpression2>> expressions;
  std::vector<int> columns;
  for (const auto& [first, last] : assignments) {
    int equal = -1;
    for (int i = first; i <= last; ++i) {
      if (q.T(i).op == TvelOperator::kEqual) {
        equal = i;
        break;
      }
    }
    if (equal < 0) return 0;
  }
  SetError("SELECT dev: can not set output fields");
  for (const auto& [first, last] : assignments) {
    int equal = first;
    while (q.T(equal).op != TvelOperator::kEqual) ++equal;
    std::string column;
    for (int i = first; i < equal; ++i) {
      if (!column.empty()) column += ' ';
      column += q.T(i).name;
    }
    int index = table->ColumnIndex(TrimView(column));
    if (index < 0) return 0;
    auto expression = std::make_unique<TvelSQLExpression2>();
    expression->SetFieldHandler(this);
    if (!expression->SetTokens(q.tokens, equal + 1, last)) {
      if (expression->TooDeep()) SetError(kTooDeep);
      return 0;
    }
    expressions.push_back(std::move(expression));
    columns.push_back(index);
  }
  if (table->RecordCount() == 0) return -1;
  const bool conditional = where < n;
  if (conditional) {
    q.expression.SetTokens(q.tokens, where + 1, n - 1);
    if (q.expression.TooDeep()) {
      SetError(kTooDeep);
      return 0;
    }
  }
  SetCurrent(table);
  std::string text;
  for (int r = 0; r < table->RecordCount(); ++r) {
    table->set_cursor(r);
    if (conditional && !ConditionTrue(q.expression)) continue;
    for (size_t a = 0; a < expressions.size(); ++a) {
      table->SetValue(r, columns[a], StoredText(expressions[a]->Evaluate(), text));
    }
  }
  table->set_modified(true);
  return -1;
}

int TvelSQL::Delete(Query& q) {
  const int n = q.Count();
  // The shortest condition is one token: an "in" test with its list counts as few tokens.
  SetError("DELETE: the statement must read DELETE FROM table WHERE condition");
  if (n < 5 || !q.Is(0, TvelOperator::kDelete) || !q.Is(1, TvelOperator::kFrom) ||
      !q.Is(3, TvelOperator::kWhere)) {
    return 0;
  }
  const std::string name = q.Name(2);
  SetError("DELETE: cannot find table " + MessageExcerpt(name));
  TvelRecordSet* table = OpenTable(name);
  if (table == nullptr) return 0;
  SetError("DELETE: table " + MessageExcerpt(name) + " has no records");
  if (table->RecordCount() == 0) return 0;
  expression_.SetTokens(q.tokens, 4, n - 1);
  if (expression_.TooDeep()) {
    SetError(kTooDeep);
    return 0;
  }
  SetCurrent(table);
  std::vector<char> doomed(static_cast<size_t>(table->RecordCount()), 0);
  for (int r = table->RecordCount() - 1; r >= 0; --r) {
    table->set_cursor(r);
    if (ConditionTrue(expression_)) doomed[static_cast<size_t>(r)] = 1;
  }
  table->DeleteRecords(doomed);
  table->set_modified(true);
  return -1;
}

int TvelSQL::Commit(Query& q) {
  if (q.Count() > 1) return -1;
  for (int p = 1; p <= sets_.Count(); ++p) {
    TvelRecordSet* set = sets_.Get(p);
    if (!set->file_bound() || !set->modified()) continue;
    std::string path = TablePath(set->Name());
    if (path.empty() || !FileExists(path)) return 0;
    set->SaveToFile(path);
    set->set_modified(false);
  }
  return -1;
}

int TvelSQL::SaveTable(Query& q) {
  const std::string name = q.Name(1);
  SetError("SAVE TABLE: missing tablename");
  if (name.empty()) return 0;
  SetError("SAVE TABLE: unknown table name " + name);
  int position = sets_.Find(name);
  if (position == 0) return 0;
  TvelRecordSet* set = sets_.Get(position);
  std::string path = TablePath(set->Name());
  if (path.empty()) {
    SetError("SAVE TABLE: no catalog connected to save " + name);
    return 0;
  }
  set->SaveToFile(path);
  set->set_file_bound(true);
  set->set_variable(false);
  set->set_modified(false);
  // From now on the file stands for the table, also for a table the program supplied.
  std::erase_if(suppliers_, [&](const Supplier& s) { return EqualsIgnoreCase(s.name, name); });
  return -1;
}

int TvelSQL::ReleaseTable(Query& q) {
  const std::string name = q.Name(1);
  SetError("RELEASE TABLE: table name missing");
  if (name.empty()) return 0;
  SetError("RELEASE TABLE: unknown table name " + name);
  int position = sets_.Find(name);
  if (position == 0) return 0;
  retired_.push_back(sets_.Take(position));
  return -1;
}

// ---------------------------------------------------------------------------------------------
// SELECT

int TvelSQL::Select(Query& q, int s, const std::string& assign_name) {
  const int n = q.Count();
  SetError("SELECT: Need at least 4 token");
  if (n - s < 4) return 0;
  SetError("SELECT: missing SELECT");
  if (!q.Is(s, TvelOperator::kSelect)) return 0;
  SetError("SELECT: missing FROM");
  const int from = q.Find(TvelOperator::kFrom, s + 1);
  if (from < 0) return 0;
  SetError("SELECT: missing selected field list");
  if (from == s + 1) return 0;

  // The select list, written back without spaces: items separated by ";", aliases after "|".
  std::string list;
  int depth = 0;
  for (int i = s + 1; i < from; ++i) {
    const TToken& token = q.T(i);
    switch (token.kind) {
      case TvelTokenKind::kOpen:
        ++depth;
        list += '(';
        break;
      case TvelTokenKind::kClose:
        --depth;
        list += ')';
        break;
      case TvelTokenKind::kComma:
        list += depth == 0 ? ';' : ',';
        break;
      default:
        list += token.op == TvelOperator::kAs ? std::string("|") : token.name;
        break;
    }
  }

  // The FROM list: table names, each with an optional alias.
  std::vector<std::pair<std::string, std::string>> items;
  std::string from_text;
  int i = from + 1;
  int operands = 0;
  for (; i < n; ++i) {
    const TToken& token = q.T(i);
    if (token.kind == TvelTokenKind::kComma) {
      from_text += ';';
      operands = 0;
    } else if (token.kind == TvelTokenKind::kOperand) {
      if (operands == 0) {
        items.emplace_back(token.name, std::string());
        from_text += token.name;
      } else if (operands == 1) {
        items.back().second = token.name;
        from_text += "|" + token.name;
      }
      ++operands;
    } else {
      break;
    }
  }

  const int where = q.Find(TvelOperator::kWhere, from + 1);
  const int group = q.Find(TvelOperator::kGroupBy, from + 1);
  const int having = q.Find(TvelOperator::kHaving, from + 1);
  const int order = q.Find(TvelOperator::kOrderBy, from + 1);
  auto end_of = [&](int start, std::initializer_list<int> stops) {
    int end = n;
    for (int stop : stops) {
      if (stop > start && stop < end) end = stop;
    }
    return end;
  };

  const int where_last = where >= 0 ? end_of(where, {order, group}) - 1 : -1;
  if (where >= 0) {
    SetError("SELECT: missing expression after WHERE");
    if (n - where - 1 < 2) return 0;
    q.expression.SetTokens(q.tokens, where + 1, where_last);
    if (q.expression.TooDeep()) {
      SetError(kTooDeep);
      return 0;
    }
  }
  std::string group_list;
  if (group >= 0 && group != n - 1) {
    for (int k = group + 1; k < end_of(group, {order, having}); ++k) {
      group_list += q.T(k).kind == TvelTokenKind::kComma ? std::string(";") : q.T(k).name;
    }
  }
  int having_first = -1, having_last = -1;
  if (having >= 0 && having != n - 1) {
    having_first = having + 1;
    having_last = end_of(having, {order}) - 1;
  }
  std::string order_keys;
  if (order >= 0 && order != n - 1) {
    for (int k = order + 1; k < n; ++k) {
      const TToken& token = q.T(k);
      if (token.op == TvelOperator::kAsc)
        order_keys += '+';
      else if (token.op == TvelOperator::kDesc)
        order_keys += '-';
      else if (token.kind == TvelTokenKind::kComma)
        order_keys += ';';
      else
        order_keys += token.name;
    }
  }

  const bool join = from_text.find(';') != std::string::npos;
  std::vector<TvelRecordSet*> tables;
  if (!join) {
    SetError("SELECT: can not find table " + from_text);
    TvelRecordSet* table = OpenTable(from_text);
    if (table == nullptr) return 0;
    tables.push_back(table);
    SetError("SELECT: no selected fields");
    if (list.empty()) return 0;
    SetError("SELECT: can not find selected fields");
  } else {
    SetError("SELECT: join table missing");
    if (items.size() < 2) return 0;
    for (const auto& [name, alias] : items) {
      SetError("SELECT: can not find table " + name);
      TvelRecordSet* table = OpenTable(name);
      if (table == nullptr) return 0;
      SetError("SELECT: table " + name + " has no records");
      if (table->RecordCount() == 0) return 0;
      table->set_alias(alias);
      int index = static_cast<int>(tables.size());
      tables.push_back(table);
      names_.Set(name, index, 0);
      if (!alias.empty()) names_.Set(alias, index, 0);
    }
    SetError("SELECT: missing field list");
    if (list.empty()) return 0;
  }
  SetError("SELECT dev: can not set output fields");
  std::vector<Output> outputs;
  if (!BuildOutput(list, join, tables, outputs)) return 0;
  std::vector<std::string> column_names;
  std::vector<TvelAggregate> kinds;
  bool has_aggregate = false;
  for (const Output& output : outputs) {
    column_names.push_back(output.name);
    kinds.push_back(output.aggregate);
    has_aggregate |= output.aggregate != TvelAggregate::kNone;
  }
  int position = 0;
  TvelRecordSet* result = MakeResultSet(assign_name, column_names, position);
  if (result == nullptr) return 0;
  result->aggregates() = kinds;

  // Grouping folds rows as they come; a GROUP BY column that is no result column cancels it.
  std::unique_ptr<Grouper> grouper;
  if (has_aggregate) {
    std::vector<int> keys;
    bool cancelled = false;
    if (!group_list.empty()) {
      for (const std::string& key : Split(group_list, ';')) {
        int column = result->ColumnIndex(key);
        if (column < 0) cancelled = true;
        keys.push_back(column);
      }
    }
    if (!cancelled) grouper = std::make_unique<Grouper>(*result, std::move(keys));
  }

  // A * list of one table selects its records whole: the result shares their values.
  const uint32_t whole_width = static_cast<uint32_t>(outputs.size());
  bool whole_records = !join && !grouper && !outputs.empty() &&
                       outputs.size() == static_cast<size_t>(tables[0]->ColumnCount());
  for (size_t k = 0; k < outputs.size() && whole_records; ++k) {
    whole_records =
        outputs[k].direct_set == tables[0] && outputs[k].direct_column == static_cast<int>(k);
  }
  // The columns of a * list are the source's own texts: the result shares them instead of
  // copying every value.
  borrowed_.assign(outputs.size(), 0);
  if (whole_records) {
    result->ShareValuesOf(*tables[0]);
  } else {
    for (size_t k = 0; k < outputs.size(); ++k) {
      if (outputs[k].direct_set == nullptr) continue;
      borrowed_[k] = 1;
      if (k == 0 || outputs[k - 1].direct_set != outputs[k].direct_set)
        result->ShareTextsOf(*outputs[k].direct_set);
    }
    if (!grouper && where < 0 && !join)
      result->Reserve(static_cast<size_t>(tables[0]->RecordCount()));
  }

  if (!join) {
    TvelRecordSet* table = tables[0];
    SetError("SELECT FROM: no records");
    if (table->RecordCount() == 0) return 0;
    SetCurrent(table);
    auto select_rows = [&](int from, int to) {
      for (int r = from; r < to; ++r) {
        table->set_cursor(r);
        if (where >= 0 && !ConditionTrue(q.expression)) continue;
        if (whole_records) {
          // A short record fails as reading its first missing value does.
          if (static_cast<uint32_t>(table->ValueCount(r)) < whole_width)
            table->CurrentValue(table->ValueCount(r));
          result->AppendSharedRecord(*table, r, whole_width);
        } else {
          AppendOutputRow(outputs, *result, grouper.get());
        }
      }
    };
    if (!grouper || !GroupOnBothCores(q, where >= 0 ? where + 1 : -1, where_last, outputs, *table,
                                      *result, *grouper, select_rows)) {
      select_rows(0, table->RecordCount());
    }
  } else {
    join_ = tables;
    SetCurrent(nullptr);
    bool hashed =
        where >= 0 && hash_join_ && HashJoin(q.expression, outputs, *result, grouper.get());
    // Every combination, the first table outermost.
    std::vector<int> cursor(tables.size(), 0);
    for (TvelRecordSet* table : tables) table->set_cursor(0);
    while (!hashed) {
      if (where < 0 || ConditionTrue(q.expression))
        AppendOutputRow(outputs, *result, grouper.get());
      size_t k = tables.size();
      while (k > 0) {
        --k;
        if (++cursor[k] < tables[k]->RecordCount()) {
          tables[k]->set_cursor(cursor[k]);
          break;
        }
        cursor[k] = 0;
        tables[k]->set_cursor(0);
        if (k == 0) {
          k = tables.size() + 1;
          break;
        }
      }
      if (k > tables.size()) break;
    }
  }
  if (grouper) grouper->Finish();

  output_phase_ = true;
  SetCurrent(result);
  if (having_first >= 0) {
    q.expression.SetTokens(q.tokens, having_first, having_last);
    if (q.expression.TooDeep()) {
      SetError(kTooDeep);
      return 0;
    }
    std::vector<char> failed(static_cast<size_t>(result->RecordCount()), 0);
    for (int r = 0; r < result->RecordCount(); ++r) {
      result->set_cursor(r);
      failed[static_cast<size_t>(r)] = !ConditionTrue(q.expression);
    }
    result->DeleteRecords(failed);
  }
  if (!order_keys.empty() && result->RecordCount() > 1) OrderResult(*result, order_keys);
  result->set_cursor(0);
  result->set_modified(false);
  return sets_.PositionOf(result);
}

namespace {

// Reads the columns of one table at a row of its own, for evaluating expressions on another
// thread while the engine reads the table too.
class RowFields : public TvelFieldHandler {
 public:
  explicit RowFields(const TvelRecordSet& table) : table_(table) {}
  uint64_t BindingEpoch() const override { return 1; }
  // A name binds as the engine binds it in a select of one table.
  int BindField(std::string_view name) override {
    const int column = table_.ColumnIndex(name);
    if (column < 0) return -1;
    columns_.push_back(column);
    return static_cast<int>(columns_.size()) - 1;
  }
  // The row's values are read once, up to the furthest column asked for yet.
  void FetchField(int handle, TvelValue& value) override {
    const int column = columns_[static_cast<size_t>(handle)];
    if (row != read_row_) {
      read_row_ = row;
      read_ = 0;
    }
    if (column >= read_) {
      if (static_cast<size_t>(column) >= values_.size())
        values_.resize(static_cast<size_t>(column) + 1);
      table_.ValuesConcurrently(row, column + 1, values_.data());
      read_ = column + 1;
    }
    value.SetTextRef(values_[static_cast<size_t>(column)]);
  }
  int row = 0;

 private:
  const TvelRecordSet& table_;
  std::vector<int> columns_;
  int read_row_ = -1;
  int read_ = 0;
  std::vector<std::string_view> values_;
};

// The groups one thread has met, by key (as the grouper makes keys): open addressing over a
// table of twice as many slots as keys at least, for the few groups of a usual group-by, looked up
// once a row.
class KeyIndex {
 public:
  // The group of `key`, or -1.
  int32_t Find(std::string_view key) const {
    if (slots_.empty()) return -1;
    const uint64_t hash = HashOf(key);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.group < 0) return -1;
      if (slot.hash == hash && keys_[static_cast<size_t>(slot.key)] == key) return slot.group;
    }
  }
  size_t size() const { return keys_.size(); }
  // Notes `key` (not yet noted) as the key of `group`.
  void Add(std::string_view key, int32_t group) {
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    keys_.emplace_back(key);
    Place(Slot{HashOf(key), group, static_cast<int32_t>(keys_.size() - 1)});
  }

 private:
  struct Slot {
    uint64_t hash;
    int32_t group;  // -1: free
    int32_t key;    // its place in keys_
  };
  static uint64_t HashOf(std::string_view key) {
    uint64_t hash = key.size() * 0x9E3779B97F4A7C15u;
    size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, key.data() + i, 8);
      hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
      hash ^= hash >> 31;
    }
    uint64_t word = 0;
    std::memcpy(&word, key.data() + i, key.size() - i);
    hash = (hash ^ word) * 0x94D049BB133111EBu;
    return hash ^ (hash >> 29);
  }
  void Place(const Slot& slot) {
    size_t i = slot.hash & mask_;
    while (slots_[i].group >= 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{0, -1, 0});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.group >= 0) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::vector<std::string> keys_;
};

// What a group-by reads of a row of one table, apart from the engine so that two threads can read
// rows at once: whether the row passes the condition, its output texts and the numbers its
// aggregates fold. A condition that compares one column with a number, and outputs that are plain
// columns, are read straight from the row's values, the column's number read once for both the
// condition and the aggregates; anything else runs the expressions.
class RowSelector {
 public:
  // `columns`: per output, the table column it is alone, or -1 for the expression in
  // `expressions` (same place). `number_outputs`: the outputs whose numbers are folded, in order.
  RowSelector(const TvelRecordSet& table, const TvelTokenList& tokens, int where_first,
              int where_last, const std::vector<int>& columns,
              const std::vector<std::string>& expressions, const std::vector<int>& number_outputs)
      : table_(table),
        fields_(table),
        has_condition_(where_first >= 0),
        columns_(columns),
        number_outputs_(number_outputs),
        row_(columns.size()),
        texts_(columns.size()),
        numbers_(number_outputs.size()),
        expressions_(columns.size()) {
    condition_.SetFieldHandler(&fields_);
    if (has_condition_) condition_.SetTokens(tokens, where_first, where_last);
    bool direct = true;
    for (size_t k = 0; k < columns.size(); ++k) {
      if (columns[k] >= 0) {
        read_count_ = std::max(read_count_, columns[k] + 1);
        continue;
      }
      direct = false;
      expressions_[k] = std::make_unique<TvelSQLExpression2>();
      expressions_[k]->SetFieldHandler(&fields_);
      expressions_[k]->SetExpression(expressions[k]);
    }
    std::string_view name;
    if (has_condition_) {
      direct = direct && condition_.NameAgainstNumber(name, compare_, constant_) &&
               (compared_ = table.ColumnIndex(name)) >= 0;
      read_count_ = std::max(read_count_, compared_ + 1);
    }
    direct_ = direct;
    point_decimal_ = DecimalSeparator() == '.';
    values_.resize(static_cast<size_t>(read_count_));
  }

  // Reads row `r`: false when evaluating it fails (which the plain pass finds and reports);
  // otherwise `passes` says whether the condition holds, and when it does, row() and numbers()
  // are the row's. Throws what reading a short record throws.
  bool Select(int r, bool& passes) {
    if (!direct_) return SelectByExpressions(r, passes);
    table_.ValuesConcurrently(r, read_count_, values_.data());
    double compared = 0;
    bool shared = false;  // `compared` is also the column's number for the aggregates
    if (has_condition_) {
      const std::string_view text = values_[static_cast<size_t>(compared_)];
      shared = point_decimal_ && ParseShortPointNumber(text, compared);
      if (!shared && !ParseRegionalNumber(text, compared)) return false;
      const int order = compared < constant_ ? -1 : (compared > constant_ ? 1 : 0);
      passes = Holds(order);
      if (!passes) return true;
    }
    passes = true;
    for (size_t k = 0; k < columns_.size(); ++k)
      row_[k] = values_[static_cast<size_t>(columns_[k])];
    for (size_t i = 0; i < number_outputs_.size(); ++i) {
      const size_t k = static_cast<size_t>(number_outputs_[i]);
      numbers_[i] = shared && columns_[k] == compared_ ? compared : PointNumberOrZero(row_[k]);
    }
    return true;
  }

  std::span<const std::string_view> row() const { return row_; }
  const double* numbers() const { return numbers_.data(); }

 private:
  bool Holds(int order) const {
    switch (compare_) {
      case TvelOperator::kEqual:
        return order == 0;
      case TvelOperator::kNotEqual:
        return order != 0;
      case TvelOperator::kGreater:
        return order > 0;
      case TvelOperator::kGreaterEqual:
        return order >= 0;
      case TvelOperator::kLess:
        return order < 0;
      default:
        return order <= 0;
    }
  }

  bool SelectByExpressions(int r, bool& passes) {
    fields_.row = r;
    passes = true;
    if (has_condition_ && !ValueTruth(condition_.Evaluate(), passes)) return false;
    if (!passes) return true;
    for (size_t k = 0; k < columns_.size(); ++k) {
      std::string_view text;
      if (expressions_[k] == nullptr) {
        row_[k] = table_.ValueConcurrently(r, columns_[k]);
      } else if (expressions_[k]->ColumnText(text)) {
        row_[k] = text;
      } else {
        row_[k] = StoredText(expressions_[k]->Evaluate(), texts_[k]);
      }
    }
    for (size_t i = 0; i < number_outputs_.size(); ++i)
      numbers_[i] = PointNumberOrZero(row_[static_cast<size_t>(number_outputs_[i])]);
    return true;
  }

  const TvelRecordSet& table_;
  RowFields fields_;
  TvelSQLExpression2 condition_;
  const bool has_condition_;
  const std::vector<int> columns_;
  const std::vector<int> number_outputs_;
  std::vector<std::string_view> row_;
  std::vector<std::string> texts_;
  std::vector<double> numbers_;
  std::vector<std::unique_ptr<TvelSQLExpression2>> expressions_;
  // The direct way: every output a column, and the condition none or a column against a number.
  bool direct_ = false;
  bool point_decimal_ = false;
  int read_count_ = 0;  // values read of each row
  int compared_ = -1;   // the condition's column
  TvelOperator compare_ = TvelOperator::kEqual;
  double constant_ = 0;
  std::vector<std::string_view> values_;
};

}  // namespace

bool TvelSQL::GroupOnBothCores(const Query& q, int where_first, int where_last,
                               std::vector<Output>& outputs, TvelRecordSet& table,
                               TvelRecordSet& result, Grouper& grouper,
                               const std::function<void(int, int)>& select_rows) {
  // Fewer rows are not worth a thread; many groups would cost a second index of them.
  constexpr int kFewestRows = 1 << 16;
  constexpr size_t kMostGroups = size_t{1} << 16;
  const int count = table.RecordCount();
  if (!both_cores_ || count < kFewestRows || std::thread::hardware_concurrency() < 2 ||
      !grouper.FoldsNumbers()) {
    return false;
  }
  // Each thread selects half of the rows: which pass the condition, the group each one falls in
  // and the numbers it folds. This thread folds its half as it goes; the other one notes its
  // rows' groups (numbered in the order first met there) and numbers, which this thread folds
  // after its own, in row order, so that every sum adds up exactly as one pass over the rows
  // would. This thread has that folding to do on top (about a fifth of selecting a row, by
  // `perf`): the other one takes 56 in 100 rows.
  const int split = static_cast<int>(static_cast<int64_t>(count) * 11 / 25);

  // Per output, the table column it reads alone (-1: an expression that runs).
  std::vector<int> columns(outputs.size(), -1);
  std::vector<std::string> expression_texts(outputs.size());
  for (size_t k = 0; k < outputs.size(); ++k) {
    std::string_view name;
    if (outputs[k].direct_set != nullptr) {
      columns[k] = outputs[k].direct_column;
    } else if (outputs[k].expression->OneName(name) && table.ColumnIndex(name) >= 0) {
      columns[k] = table.ColumnIndex(name);
    } else {
      expression_texts[k] = outputs[k].expression->Text();
    }
  }
  const std::vector<int> number_columns = grouper.NumberColumns();
  auto make_selector = [&] {
    return std::make_unique<RowSelector>(table, q.tokens, where_first, where_last, columns,
                                         expression_texts, number_columns);
  };
  std::unique_ptr<RowSelector> front = make_selector();
  std::unique_ptr<RowSelector> back = make_selector();
  std::vector<int32_t> groups;    // per row that passes: its group
  std::vector<double> numbers;    // per row that passes: number_columns.size() numbers
  std::vector<int> first_rows;    // per group: the row that started it
  std::vector<std::string> keys;  // per group: its key
  // Room for every row of the other half, on huge pages: only what the passing rows fill is
  // touched, without copies as the lists grow.
  groups.reserve(static_cast<size_t>(count - split));
  AdviseHugePages(groups.data(), groups.capacity() * sizeof(int32_t));
  numbers.reserve(static_cast<size_t>(count - split) * number_columns.size());
  AdviseHugePages(numbers.data(), numbers.capacity() * sizeof(double));
  std::atomic<bool> stop{false};
  bool failed = false;
  std::thread other([&] {
    try {
      KeyIndex index;
      std::string key;
      RowSelector& selector = *back;
      for (int r = split; r < count; ++r) {
        if ((r & 1023) == 0 && stop.load(std::memory_order_relaxed)) {
          failed = true;
          return;
        }
        bool passes;
        // What stops the query is found again, and reported, by the plain pass.
        if (!selector.Select(r, passes)) {
          failed = true;
          return;
        }
        if (!passes) continue;
        grouper.MakeKey(selector.row(), key);
        int32_t group = index.Find(key);
        if (group < 0) {
          if (keys.size() == kMostGroups) {
            failed = true;
            return;
          }
          group = static_cast<int32_t>(keys.size());
          index.Add(key, group);
          keys.push_back(key);
          first_rows.push_back(r);
        }
        groups.push_back(group);
        numbers.insert(numbers.end(), selector.numbers(),
                       selector.numbers() + number_columns.size());
      }
    } catch (...) {
      failed = true;
    }
  });
  // Whatever way this thread leaves, the other one stops first.
  struct Joiner {
    std::thread& thread;
    std::atomic<bool>& stop;
    ~Joiner() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } joiner{other, stop};
  // A row this thread cannot select (a failure, a short record) is selected the plain way, which
  // reports what stops the query, and so are the rest of its half.
  {
    std::string key;
    // The grouper's groups this thread has met, the first ones only: many groups would cost a
    // second index of them, and the grouper finds the others.
    KeyIndex index;
    auto note = [&](int32_t g) {
      if (index.size() < kMostGroups) index.Add(key, g);
    };
    RowSelector& selector = *front;
    for (int r = 0; r < split; ++r) {
      bool passes;
      bool selected;
      try {
        selected = selector.Select(r, passes);
      } catch (const VexlodeError&) {
        selected = false;
      }
      if (!selected) {
        select_rows(r, split);
        break;
      }
      if (!passes) continue;
      grouper.MakeKey(selector.row(), key);
      int32_t g = index.Find(key);
      if (g < 0) {
        g = grouper.Find(key);
        if (g < 0) {
          table.set_cursor(r);
          AppendOutputRow(outputs, result, &grouper);
          note(grouper.Find(key));
          continue;
        }
        note(g);
      }
      grouper.FoldNumbers(g, selector.numbers());
    }
  }
  other.join();
  if (failed) {
    select_rows(split, count);
    return true;
  }
  ++both_cores_groupings_;
  // The back part's groups become the result's: the first row of each is selected as the plain
  // pass selects it (starting the group, or folding into one the front part started), the
  // others fold their numbers.
  std::vector<int> group_of(keys.size(), -1);
  const size_t per_row = number_columns.size();
  for (size_t i = 0; i < groups.size(); ++i) {
    const size_t local = static_cast<size_t>(groups[i]);
    if (group_of[local] < 0) {
      table.set_cursor(first_rows[local]);
      AppendOutputRow(outputs, result, &grouper);
      group_of[local] = grouper.Find(keys[local]);
    } else {
      grouper.FoldNumbers(group_of[local], numbers.data() + i * per_row);
    }
  }
  return true;
}

bool TvelSQL::BuildOutput(const std::string& list, bool join,
                          const std::vector<TvelRecordSet*>& tables, std::vector<Output>& outputs) {
  for (const std::string& item : Split(list, ';')) {
    if (item.empty()) return false;
    if (item == "*") {
      for (TvelRecordSet* table : tables) {
        for (int c = 0; c < table->ColumnCount(); ++c) {
          Output output;
          output.name = join ? table->Name() + "." + table->ColumnName(c) : table->ColumnName(c);
          output.direct_set = table;
          output.direct_column = c;
          outputs.push_back(std::move(output));
        }
      }
      continue;
    }
    Output output;
    size_t bar = item.find('|');
    std::string expression = item.substr(0, bar);
    std::string alias = bar == std::string::npos ? std::string() : item.substr(bar + 1);
    size_t open = expression.find('(');
    if (open != std::string::npos &&
        IsAggregateWord(LowerCase(expression.substr(0, open)), join, output.aggregate)) {
      // The per-row value is what the aggregate's own parentheses enclose.
      int level = 0;
      size_t close = std::string::npos;
      for (size_t k = open; k < expression.size(); ++k) {
        if (expression[k] == '(') ++level;
        if (expression[k] == ')' && --level == 0) {
          close = k;
          break;
        }
      }
      expression = expression.substr(
          open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      if (alias.empty()) alias = expression;
    }
    output.name =
        bar == std::string::npos && output.aggregate == TvelAggregate::kNone ? item : alias;
    output.expression = std::make_unique<TvelSQLExpression2>();
    output.expression->SetFieldHandler(this);
    output.expression->SetExpression(expression);
    if (output.expression->TooDeep()) {
      SetError(kTooDeep);
      return false;
    }
    outputs.push_back(std::move(output));
  }
  return true;
}

void TvelSQL::AppendOutputRow(std::vector<Output>& outputs, TvelRecordSet& result,
                              Grouper* grouper) {
  std::vector<std::string_view>& row = row_;
  row.resize(outputs.size());
  for (size_t k = 0; k < outputs.size(); ++k) {
    Output& output = outputs[k];
    std::string_view text;
    if (output.direct_set != nullptr) {
      row[k] = output.direct_set->CurrentValue(output.direct_column);
    } else if (output.expression->ColumnText(text)) {
      row[k] = text;
    } else {
      row[k] = StoredText(output.expression->Evaluate(), output.text);
    }
  }
  if (grouper != nullptr) {
    grouper->Add(row);
  } else {
    result.AppendRecord(row, &borrowed_);
  }
}

bool TvelSQL::HashJoin(TvelSQLExpression2& condition, std::vector<Output>& outputs,
                       TvelRecordSet& result, Grouper* grouper) {
  if (join_.size() != 2 || join_[0] == join_[1]) return false;
  TvelRecordSet* const outer = join_[0];
  TvelRecordSet* const inner = join_[1];
  const std::vector<TvelSQLExpression2::Part> parts = condition.AndParts();
  if (parts.empty()) return false;
  auto table_of = [&](const TvelRecordSet* set) { return set == outer ? 0 : 1; };

  // The key: the first part that compares a column of each table with "=". Two column texts
  // compare byte for byte, so equal keys are exactly the pairs for which that part is true.
  int key_column[2] = {-1, -1};
  int highest[2] = {-1, -1};  // the highest column the condition reads of each table
  struct Check {
    TvelSQLExpression2::Part part;
    int table;  // -1: reads no column
  };
  std::vector<Check> checks;
  for (const TvelSQLExpression2::Part& part : parts) {
    int reads = 0;
    for (std::string_view name : condition.PartNames(part)) {
      int column;
      const TvelRecordSet* set = ResolveField(name, column);
      if (set == nullptr) continue;
      highest[table_of(set)] = std::max(highest[table_of(set)], column);
      reads |= 1 << table_of(set);
    }
    std::string_view left, right;
    if (condition.NameEquality(part, left, right)) {
      // Two names compared: texts against texts, which never fails.
      if (reads == 3 && key_column[0] < 0) {
        int left_column, right_column;
        const TvelRecordSet* left_set = ResolveField(left, left_column);
        ResolveField(right, right_column);
        key_column[0] = left_set == outer ? left_column : right_column;
        key_column[1] = left_set == outer ? right_column : left_column;
      }
      continue;
    }
    // Another part that reads both tables would have to be tried on every combination.
    if (reads == 3) return false;
    checks.push_back(Check{part, reads == 0 ? -1 : (reads == 1 ? 0 : 1)});
  }
  if (key_column[0] < 0) return false;

  // Every combination the index leaves out must be one for which the condition is false without
  // failing, as trying it would find: no record may be short of a column the condition reads,
  // and every other part must give a value "and" takes, on every row of the table it reads.
  // Otherwise the combinations are tried one by one, which also reports the failure as before.
  for (int t = 0; t < 2; ++t) {
    const TvelRecordSet* set = join_[static_cast<size_t>(t)];
    for (int r = 0; r < set->RecordCount(); ++r) {
      if (set->ValueCount(r) <= highest[t]) return false;
    }
  }
  bool clean = true;
  for (const Check& check : checks) {
    if (check.table < 0) {
      clean = condition.PartAndsCleanly(check.part);
    } else {
      TvelRecordSet* set = join_[static_cast<size_t>(check.table)];
      for (int r = 0; r < set->RecordCount() && clean; ++r) {
        set->set_cursor(r);
        clean = condition.PartAndsCleanly(check.part);
      }
      set->set_cursor(0);
    }
    if (!clean) return false;
  }

  // The inner table's rows by key, each chain in ascending order, so that the pairs come out in
  // the order of the nested loops: outer rows in order, and for each its inner rows in order.
  const int inner_count = inner->RecordCount();
  std::unordered_map<std::string_view, int, StringHashList::Hash> heads;
  heads.reserve(static_cast<size_t>(inner_count));
  std::vector<int> next(static_cast<size_t>(inner_count), -1);
  for (int r = inner_count - 1; r >= 0; --r) {
    auto [it, inserted] = heads.try_emplace(inner->Value(r, key_column[1]), r);
    if (!inserted) {
      next[static_cast<size_t>(r)] = it->second;
      it->second = r;
    }
  }
  for (int o = 0; o < outer->RecordCount(); ++o) {
    auto it = heads.find(outer->Value(o, key_column[0]));
    if (it == heads.end()) continue;
    outer->set_cursor(o);
    for (int r = it->second; r >= 0; r = next[static_cast<size_t>(r)]) {
      inner->set_cursor(r);
      if (ConditionTrue(condition)) AppendOutputRow(outputs, result, grouper);
    }
  }
  outer->set_cursor(0);
  inner->set_cursor(0);
  ++hash_joins_;
  return true;
}

void TvelSQL::OrderResult(TvelRecordSet& result, const std::string& keys) {
  struct Key {
    int column;
    bool numeric;
    bool descending;
  };
  std::vector<Key> sort_keys;
  for (const std::string& text : Split(keys, ';')) {
    std::string_view name = text;
    Key key{-1, false, false};
    while (!name.empty() && name.front() == '#') {
      key.numeric = true;
      name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == '-' || name.back() == '+')) {
      if (name.back() == '-') key.descending = true;
      name.remove_suffix(1);
    }
    key.column = result.ColumnIndex(name);
    if (key.column < 0) return;  // a key that names no column leaves the result unsorted
    sort_keys.push_back(key);
  }
  const int count = result.RecordCount();
  if (sort_keys.size() == 1 && sort_keys[0].numeric) {
    result.Permute(NumericOrder(result, sort_keys[0].column, sort_keys[0].descending));
    return;
  }
  const char* collation = std::setlocale(LC_COLLATE, nullptr);
  const bool bytewise = collation == nullptr || std::strcmp(collation, "C") == 0 ||
                        std::strcmp(collation, "POSIX") == 0;
  // Keys are read once per record: numbers parsed, texts transformed for the locale's collation.
  std::vector<std::vector<double>> numbers(sort_keys.size());
  std::vector<std::vector<std::string_view>> texts(sort_keys.size());
  std::vector<std::vector<std::string>> collated(sort_keys.size());
  for (size_t k = 0; k < sort_keys.size(); ++k) {
    const int column = sort_keys[k].column;
    if (sort_keys[k].numeric) {
      numbers[k].resize(static_cast<size_t>(count));
      for (int r = 0; r < count; ++r) numbers[k][r] = PointNumberOrZero(result.Value(r, column));
    } else if (bytewise) {
      texts[k].resize(static_cast<size_t>(count));
      for (int r = 0; r < count; ++r) texts[k][r] = result.Value(r, column);
    } else {
      collated[k].resize(static_cast<size_t>(count));
      for (int r = 0; r < count; ++r) {
        std::string value(result.Value(r, column));
        value.erase(std::find(value.begin(), value.end(), '\0'), value.end());
        size_t size = std::strxfrm(nullptr, value.c_str(), 0);
        std::string& transformed = collated[k][static_cast<size_t>(r)];
        transformed.resize(size + 1);
        std::strxfrm(transformed.data(), value.c_str(), size + 1);
        transformed.resize(size);
      }
    }
  }
  auto before = [&](uint32_t a, uint32_t b) {
    for (size_t k = 0; k < sort_keys.size(); ++k) {
      int c;
      if (sort_keys[k].numeric) {
        double x = numbers[k][a], y = numbers[k][b];
        c = x < y ? -1 : (x > y ? 1 : 0);
      } else if (bytewise) {
        c = texts[k][a].compare(texts[k][b]);
      } else {
        c = collated[k][a].compare(collated[k][b]);
      }
      if (c != 0) return sort_keys[k].descending ? c > 0 : c < 0;
    }
    return false;
  };
  // Reports are often ordered by the very columns their lines came grouped by: a result that is
  // in order already stays as it is, after one walk instead of a sort.
  bool ordered = true;
  for (int r = 1; r < count && ordered; ++r) {
    ordered = !before(static_cast<uint32_t>(r), static_cast<uint32_t>(r - 1));
  }
  if (ordered) return;
  std::vector<uint32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::stable_sort(order.begin(), order.end(), before);
  result.Permute(std::move(order));
}

}  // namespace vexlode
