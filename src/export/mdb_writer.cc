// The ".mdb" export: an Access database in the Jet 4 format, holding the data table as the
// table "Table" with one text column per data table column. No library writes this format;
// the layout is the one the Jet 4 engine reads (pages of 4096 bytes):
//
//   page 0       the database header
//   page 1       the rows that map which pages belong to each table
//   page 2       the definition of the catalog table MSysObjects
//   page 3       the catalog's rows: the "Tables" container, MSysObjects and "Table"
//   page 4...    the definition of "Table", then its data pages and the long value pages of
//                its memo columns, then (for a large table) the page usage bitmaps.
//
// Columns whose values all fit in 255 characters are Text columns; a longer value makes its
// column a Memo column, stored out of the row, and so do the widest columns when the longest
// possible record would not fit in the 4,000 bytes a record may take.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "export/compound_file.h"
#include "export/office_writers.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kRowsAt = 0x0E;     // row offsets follow the data page header
constexpr size_t kMaxRecord = 4000;  // the most bytes a record may take in a data page
constexpr size_t kMaxTextCharacters = 255;
constexpr size_t kMaxCompressedMemo = 1024;
constexpr size_t kMaxNameCharacters = 64;
constexpr uint32_t kTag = 1625;                   // the structure tag of a table definition
constexpr uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"
constexpr uint32_t kTablesContainer = 0x0F000001;

enum : uint8_t { kLong = 0x04, kShort = 0x03, kText = 0x0A, kOle = 0x0B, kMemo = 0x0C };

// Text in the Jet 4 form: UTF-16LE, or, when every character is below U+0100 and none is NUL,
// the "compressed" form: the marker FF FE and one byte per character.
std::string JetText(std::string_view windows_1252, bool may_compress) {
  bool compress = may_compress;
  for (unsigned char c : windows_1252) {
    if (c == 0 || Windows1252ToUnicode(c) >= 0x100) {
      compress = false;
      break;
    }
  }
  std::string out;
  if (compress) {
    out.reserve(windows_1252.size() + 2);
    out += "\xFF\xFE";
    out += windows_1252;
    return out;
  }
  out.reserve(windows_1252.size() * 2);
  for (unsigned char c : windows_1252) Put16(out, static_cast<unsigned>(Windows1252ToUnicode(c)));
  return out;
}

std::string Utf16(std::string_view ascii_or_1252) {
  std::string out;
  for (unsigned char c : ascii_or_1252) Put16(out, static_cast<unsigned>(Windows1252ToUnicode(c)));
  return out;
}

struct ColumnDef {
  std::string name;
  uint8_t type;
  uint16_t length;  // bytes; 0 for memo
  bool fixed;
  uint16_t fixed_offset = 0;
  uint16_t var_index = 0;
};

// The database file, written page by page at the pages' places. It lives in the temporary
// file of an AtomicFileWriter (a real file, as the pages are written at their places), so it
// replaces the target only when complete.
class PageFile {
 public:
  explicit PageFile(const std::string& path) : path_(path), file_(path, RealFileOptions()) {}
  void Write(uint32_t page, const std::string& bytes) {
    size_t done = 0;
    const off_t at = static_cast<off_t>(page) * static_cast<off_t>(kPage);
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(file_.fd(), bytes.data() + done, bytes.size() - done,
                           at + static_cast<off_t>(done));
      if (n <= 0) throw VexlodeError("Error writing to " + path_);
      done += static_cast<size_t>(n);
    }
  }
  uint32_t Allocate() { return next_++; }
  void Reserve(uint32_t pages) { next_ = std::max(next_, pages); }
  const std::string& path() const { return path_; }
  void Commit() { file_.Commit(); }

 private:
  std::string path_;
  AtomicFileWriter file_;
  uint32_t next_ = 0;
};

// A data page (or long value page) being filled: row offsets grow from the header, rows from
// the end of the page towards them.
class RowPage {
 public:
  explicit RowPage(uint32_t owner) : owner_(owner) { Clear(); }
  bool Fits(size_t bytes) const { return kRowsAt + 2 * (rows_ + 1) + bytes <= top_; }
  bool Empty() const { return rows_ == 0; }
  // Adds a row and returns its number on the page.
  unsigned Add(std::string_view row) {
    top_ -= row.size();
    std::copy(row.begin(), row.end(), page_.begin() + static_cast<long>(top_));
    Set16(page_, kRowsAt + 2 * rows_, static_cast<unsigned>(top_));
    ++rows_;
    return rows_ - 1;
  }
  const std::string& Bytes() {
    Set16(page_, 0x02, static_cast<unsigned>(top_ - (kRowsAt + 2 * rows_)));
    Set16(page_, 0x0C, rows_);
    return page_;
  }
  void Clear() {
    page_.assign(kPage, '\0');
    page_[0] = 0x01;
    page_[1] = 0x01;
    Set32(page_, 0x04, owner_);
    rows_ = 0;
    top_ = kPage;
  }

 private:
  uint32_t owner_;
  std::string page_;
  unsigned rows_ = 0;
  size_t top_ = kPage;
};

// A record: the column count, the fixed columns, the variable columns, the end of the data,
// the variable columns' offsets last to first, their count, and the null mask: every column is
// present but the trailing `absent` ones.
std::string Record(const std::vector<ColumnDef>& columns, const std::vector<std::string>& fixed,
                   const std::vector<std::string>& variable, size_t absent = 0) {
  std::string row;
  Put16(row, static_cast<unsigned>(columns.size()));
  size_t fixed_bytes = 0;
  for (const ColumnDef& c : columns) {
    if (c.fixed) fixed_bytes = std::max<size_t>(fixed_bytes, c.fixed_offset + c.length);
  }
  row.resize(2 + fixed_bytes, '\0');
  size_t f = 0;
  for (const ColumnDef& c : columns) {
    if (!c.fixed) continue;
    std::copy(fixed[f].begin(), fixed[f].end(), row.begin() + 2 + c.fixed_offset);
    ++f;
  }
  std::vector<unsigned> offsets;
  for (const std::string& value : variable) {
    offsets.push_back(static_cast<unsigned>(row.size()));
    row += value;
  }
  if (!variable.empty()) {
    Put16(row, static_cast<unsigned>(row.size()));  // end of the data
    for (size_t i = offsets.size(); i-- > 0;) Put16(row, offsets[i]);
    Put16(row, static_cast<unsigned>(variable.size()));
  }
  row.append((columns.size() + 7) / 8, '\0');
  for (size_t i = 0; i + absent < columns.size(); ++i) {
    row[row.size() - (columns.size() + 7) / 8 + i / 8] |= static_cast<char>(1 << (i % 8));
  }
  return row;
}

size_t RecordOverhead(size_t columns, size_t variable) {
  return 2 + (variable > 0 ? 2 * (variable + 2) : 0) + (columns + 7) / 8;
}

// A table definition, as the bytes that follow the 8-byte page header, spread over as many
// pages as it needs.
std::string Definition(const std::vector<ColumnDef>& columns, uint32_t rows, bool system,
                       uint32_t used_map, uint32_t free_map) {
  std::string d;
  Put32(d, 0);  // length, set below
  Put32(d, kTag);
  Put32(d, rows);
  Put32(d, 0);  // next autonumber
  Put32(d, 0);
  Put32(d, 0);
  d.append(8, '\0');
  Put8(d, system ? 0x53 : 0x4E);
  size_t variable = 0;
  for (const ColumnDef& c : columns) variable += !c.fixed;
  Put16(d, static_cast<unsigned>(columns.size()));
  Put16(d, static_cast<unsigned>(variable));
  Put16(d, static_cast<unsigned>(columns.size()));
  Put32(d, 0);  // logical indexes
  Put32(d, 0);  // index entries
  Put32(d, used_map);
  Put32(d, free_map);
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnDef& c = columns[i];
    Put8(d, c.type);
    Put32(d, kTag);
    Put16(d, static_cast<unsigned>(i));  // column number
    Put16(d, c.var_index);
    Put16(d, static_cast<unsigned>(i));  // column id
    const bool text = c.type == kText || c.type == kMemo;
    Put16(d, text ? 0x0409 : 0);  // sort order: General
    Put16(d, 0);
    Put8(d, c.fixed ? 0x03 : 0x02);  // fixed length; updatable
    Put8(d, text ? 0x01 : 0x00);     // text kept in the compressed form where it can be
    Put32(d, 0);
    Put16(d, c.fixed_offset);
    Put16(d, c.length);
  }
  for (const ColumnDef& c : columns) {
    std::string name = Utf16(c.name);
    Put16(d, static_cast<unsigned>(name.size()));
    d += name;
  }
  Put16(d, 0xFFFF);  // no usage maps per column
  Set32(d, 0, static_cast<uint32_t>(d.size()));
  return d;
}

size_t DefinitionPages(size_t bytes) { return (bytes + (kPage - 8) - 1) / (kPage - 8); }

void WriteDefinition(PageFile& file, uint32_t first_page, const std::string& definition) {
  const size_t pages = DefinitionPages(definition.size());
  for (size_t p = 0; p < pages; ++p) {
    std::string page(kPage, '\0');
    page[0] = 0x02;
    page[1] = 0x01;
    const size_t from = p * (kPage - 8);
    const size_t take = std::min(kPage - 8, definition.size() - from);
    std::copy(definition.begin() + static_cast<long>(from),
              definition.begin() + static_cast<long>(from + take), page.begin() + 8);
    Set16(page, 2, static_cast<unsigned>(kPage - 8 - take));
    Set32(page, 4, p + 1 < pages ? first_page + static_cast<uint32_t>(p) + 1 : 0);
    file.Write(first_page + static_cast<uint32_t>(p), page);
  }
}

// The RC4 stream cipher, with which Jet 4 masks part of the database header.
void Rc4(std::string& bytes, size_t from, size_t count, const unsigned char* key, size_t key_size) {
  unsigned char s[256];
  std::iota(s, s + 256, 0);
  for (size_t i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key_size]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  size_t i = 0, j = 0;
  for (size_t n = 0; n < count; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    bytes[from + n] = static_cast<char>(bytes[from + n] ^ s[(s[i] + s[j]) & 0xFF]);
  }
}

std::string Header() {
  std::string page(kPage, '\0');
  page[1] = 0x01;
  const char kEngine[] = "Standard Jet DB";
  std::copy(kEngine, kEngine + sizeof kEngine, page.begin() + 4);
  page[0x14] = 0x01;          // Jet 4
  Set16(page, 0x3C, 1252);    // code page
  Set32(page, 0x3E, 0);       // no encryption
  Set16(page, 0x6E, 0x0409);  // sort order: General
  const unsigned char key[] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4(page, 0x18, 128, key, sizeof key);
  return page;
}

// Column names as Access takes them: at most 64 characters, none of ". ! ` [ ]" or control
// characters, no leading blank, unique without regard to case.
std::vector<std::string> ColumnNames(const DataTable& table) {
  std::vector<std::string> names;
  auto taken = [&names](const std::string& name) {
    for (const std::string& other : names) {
      if (other.size() == name.size() &&
          std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        return true;
      }
    }
    return false;
  };
  for (int c = 0; c < table.ColumnCount(); ++c) {
    std::string name = table.ColumnName(c);
    for (char& ch : name) {
      if (std::string_view(".!`[]").find(ch) != std::string_view::npos ||
          static_cast<unsigned char>(ch) < 0x20) {
        ch = '_';
      }
    }
    name.erase(0, name.find_first_not_of(' '));
    if (name.empty()) name = "Column" + std::to_string(c + 1);
    if (name.size() > kMaxNameCharacters) name.resize(kMaxNameCharacters);
    std::string unique = name;
    for (int n = 2; taken(unique); ++n) {
      std::string suffix = "_" + std::to_string(n);
      unique = name.substr(0, kMaxNameCharacters - suffix.size()) + suffix;
    }
    names.push_back(unique);
  }
  return names;
}

// Writes the long values of memo columns into long value pages.
class LongValues {
 public:
  explicit LongValues(PageFile& file) : file_(file), page_(kLongValueOwner) {}

  // The 12 bytes a memo column keeps in the record.
  std::string Store(std::string_view value) {
    std::string text = JetText(value, value.size() <= kMaxCompressedMemo);
    std::string field;
    if (text.size() <= 2 && value.empty()) {
      Put32(field, 0x80000000u);  // empty, in the record
      Put32(field, 0);
      Put32(field, 0);
      return field;
    }
    constexpr size_t kWhole = kPage - kRowsAt - 2;
    if (text.size() <= kWhole) {
      // One row of a long value page holds it.
      Put32(field, static_cast<uint32_t>(text.size()) | 0x40000000u);
      Put32(field, Place(text));
      Put32(field, 0);
      return field;
    }
    // A chain of rows, each with the place of the next first, written last to first.
    constexpr size_t kChunk = kWhole - 4;
    uint32_t next = 0;
    size_t chunks = (text.size() + kChunk - 1) / kChunk;
    for (size_t i = chunks; i-- > 0;) {
      std::string row;
      Put32(row, next);
      row.append(text, i * kChunk, kChunk);
      next = Place(row);
    }
    Put32(field, static_cast<uint32_t>(text.size()));
    Put32(field, next);
    Put32(field, 0);
    return field;
  }

  void Finish() {
    if (!page_.Empty()) file_.Write(page_number_, page_.Bytes());
  }

 private:
  uint32_t Place(std::string_view row) {
    if (page_.Empty() && page_number_ == 0) page_number_ = file_.Allocate();
    if (!page_.Fits(row.size())) {
      file_.Write(page_number_, page_.Bytes());
      page_.Clear();
      page_number_ = file_.Allocate();
    }
    unsigned row_number = page_.Add(row);
    return page_number_ << 8 | row_number;
  }

  PageFile& file_;
  RowPage page_;
  uint32_t page_number_ = 0;
};

// The row of a table's page usage map: a bitmap starting at the first page when the pages fit
// in one 64-byte row, else a list of bitmap pages (written here), each covering 32,736 pages.
std::string UsageMap(PageFile& file, const std::vector<uint32_t>& pages) {
  std::string map;
  constexpr size_t kMapRow = 64;
  if (pages.empty() || pages.back() - pages.front() < (kMapRow - 5) * 8) {
    const uint32_t start = pages.empty() ? 0 : pages.front();
    Put8(map, 0);
    Put32(map, start);
    map.resize(kMapRow, '\0');
    for (uint32_t p : pages) map[5 + (p - start) / 8] |= static_cast<char>(1 << ((p - start) % 8));
    return map;
  }
  constexpr size_t kPerPage = (kPage - 4) * 8;
  const size_t bitmaps = pages.back() / kPerPage + 1;
  if (bitmaps > (kMapRow - 1) / 4) {
    throw VexlodeError("Cannot export to " + file.path() +
                       ": the table is too large for an Access database (2 GB)");
  }
  Put8(map, 1);
  for (size_t b = 0; b < bitmaps; ++b) {
    std::string page(kPage, '\0');
    page[0] = 0x05;
    page[1] = 0x01;
    bool any = false;
    for (uint32_t p : pages) {
      if (p / kPerPage != b) continue;
      size_t bit = p % kPerPage;
      page[4 + bit / 8] |= static_cast<char>(1 << (bit % 8));
      any = true;
    }
    uint32_t at = 0;
    if (any) {
      at = file.Allocate();
      file.Write(at, page);
    }
    Put32(map, at);
  }
  map.resize(kMapRow, '\0');
  return map;
}

}  // namespace

void WriteMdb(const DataTable& table, UserInterface* ui, const std::string& path) {
  const int columns = table.ColumnCount();
  const size_t rows = table.RowCount();

  // Which columns are Text and which Memo.
  std::vector<size_t> longest(columns, 0), widest(columns, 0);
  for (size_t row = 0; row < rows; ++row) {
    for (int c = 0; c < columns; ++c) {
      std::string_view value = table.Value(row, c);
      longest[c] = std::max(longest[c], value.size());
      // A value at most half as long as the widest cannot be wider in any form.
      if (value.size() > widest[c] / 2) {
        widest[c] = std::max(widest[c], JetText(value, true).size());
      }
    }
  }
  std::vector<bool> memo(columns, false);
  for (int c = 0; c < columns; ++c) memo[c] = longest[c] > kMaxTextCharacters;
  auto record_size = [&]() {
    size_t size = RecordOverhead(columns, columns);
    for (int c = 0; c < columns; ++c) size += memo[c] ? 12 : widest[c];
    return size;
  };
  while (record_size() > kMaxRecord) {
    int wide = -1;
    for (int c = 0; c < columns; ++c) {
      if (!memo[c] && (wide < 0 || widest[c] > widest[wide])) wide = c;
    }
    memo[wide] = true;
  }
  std::vector<ColumnDef> defs;
  const std::vector<std::string> names = ColumnNames(table);
  for (int c = 0; c < columns; ++c) {
    ColumnDef def{names[c], memo[c] ? kMemo : kText,
                  static_cast<uint16_t>(memo[c] ? 0 : 2 * kMaxTextCharacters), false};
    def.var_index = static_cast<uint16_t>(c);
    defs.push_back(def);
  }
  const std::vector<ColumnDef> catalog_defs = {{"Id", kLong, 4, true, 0, 0},
                                               {"ParentId", kLong, 4, true, 4, 0},
                                               {"Name", kText, 2 * kMaxTextCharacters, false, 0, 0},
                                               {"Type", kShort, 2, true, 8, 0},
                                               {"Flags", kLong, 4, true, 10, 0},
                                               {"LvProp", kOle, 0, false, 0, 1}};

  PageFile file(path);
  const uint32_t table_page = 4;
  const std::string empty_definition = Definition(defs, 0, false, 0, 0);
  file.Reserve(table_page + static_cast<uint32_t>(DefinitionPages(empty_definition.size())));

  // The records, page after page.
  LongValues long_values(file);
  RowPage data(table_page);
  std::vector<uint32_t> data_pages;
  OfficeProgress progress(ui, rows);
  std::vector<std::string> values(columns);
  for (size_t row = 0; row < rows; ++row) {
    for (int c = 0; c < columns; ++c) {
      values[c] =
          memo[c] ? long_values.Store(table.Value(row, c)) : JetText(table.Value(row, c), true);
      if (!memo[c] && table.Value(row, c).empty()) values[c].clear();
    }
    const std::string record = Record(defs, {}, values);
    if (data_pages.empty() || !data.Fits(record.size())) {
      if (!data_pages.empty()) file.Write(data_pages.back(), data.Bytes());
      data.Clear();
      data_pages.push_back(file.Allocate());
    }
    data.Add(record);
    progress.Record(row + 1);
  }
  if (!data_pages.empty()) file.Write(data_pages.back(), data.Bytes());
  long_values.Finish();

  // The usage maps, the definitions, the catalog and the header.
  RowPage maps(0);
  const std::string table_map = UsageMap(file, data_pages);
  const std::string no_pages = UsageMap(file, {});
  const uint32_t catalog_used = 1u << 8 | maps.Add(UsageMap(file, {3}));
  const uint32_t catalog_free = 1u << 8 | maps.Add(no_pages);
  const uint32_t table_used = 1u << 8 | maps.Add(table_map);
  const uint32_t table_free = 1u << 8 | maps.Add(no_pages);
  file.Write(1, maps.Bytes());

  WriteDefinition(file, table_page,
                  Definition(defs, static_cast<uint32_t>(rows), false, table_used, table_free));
  WriteDefinition(file, 2, Definition(catalog_defs, 3, true, catalog_used, catalog_free));

  RowPage catalog(2);
  auto entry = [&](uint32_t id, uint32_t parent, const std::string& name, unsigned type,
                   uint32_t flags) {
    std::string id_bytes, parent_bytes, type_bytes, flag_bytes;
    Put32(id_bytes, id);
    Put32(parent_bytes, parent);
    Put16(type_bytes, type);
    Put32(flag_bytes, flags);
    catalog.Add(Record(catalog_defs, {id_bytes, parent_bytes, type_bytes, flag_bytes},
                       {JetText(name, true), ""}, 1));
  };
  entry(kTablesContainer, 0x0F000000, "Tables", 3, 0);
  entry(2, kTablesContainer, "MSysObjects", 1, 0x80000002u);
  entry(table_page, kTablesContainer, "Table", 1, 0);
  file.Write(3, catalog.Bytes());
  file.Write(0, Header());
  file.Commit();
}

}  // namespace vexlode
