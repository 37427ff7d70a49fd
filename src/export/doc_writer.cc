// The ".doc" export: a Word 97-2003 binary document in a compound file, holding the data table
// as a Word table with the column titles in its first row.
//
// The WordDocument stream holds the file information block, the text (one byte per character,
// Windows-1252, which is what Word calls "compressed" text) and the formatting pages that mark
// every cell and row of the table; the 1Table stream holds the piece table, the indexes of the
// formatting pages, the section, the style sheet and the font table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/compound_file.h"
#include "export/office_writers.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {

namespace {

constexpr size_t kTextStart = 0x400;  // the text follows the file information block
constexpr size_t kPage = 512;         // formatting pages are 512-byte pages of the stream
constexpr int kMaxTableColumns = 31;  // the most columns antiword takes (Word takes 63)
constexpr int kTextWidth = 8640;      // twips between the margins of a Letter page

constexpr char kCellMark = 0x07;
constexpr char kParagraphMark = 0x0D;
constexpr char kLineBreak = 0x0B;

// Paragraph kinds: a paragraph outside tables, a cell, and the end of a row of column group g
// (kRowEnd + g), which carries the row's cell layout.
enum : uint8_t { kPlain = 0, kCell = 1, kRowEnd = 2 };

// The text of a value as Word text: a line break inside a value becomes a line break inside the
// cell, and the other control characters, which mark cells, fields and pictures in Word text,
// become spaces.
void AppendCellText(std::string& out, std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += kLineBreak;
    } else if (c < 0x20 && c != '\t') {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The properties of a paragraph: style 0 ("Normal") and the table marks.
std::string ParagraphProperties(uint8_t kind, int columns) {
  std::string grpprl;
  Put16(grpprl, 0);  // style
  if (kind == kPlain) return grpprl;
  Put16(grpprl, 0x2416);  // in a table
  Put8(grpprl, 1);
  if (kind == kCell) return grpprl;
  Put16(grpprl, 0x2417);  // ends a table row
  Put8(grpprl, 1);
  // The row's cells: their boundaries, evenly over the text width.
  Put16(grpprl, 0xD608);
  Put16(grpprl, static_cast<unsigned>(1 + 2 * (columns + 1) + 1));
  Put8(grpprl, static_cast<unsigned>(columns));
  for (int c = 0; c <= columns; ++c) Put16(grpprl, static_cast<unsigned>(kTextWidth * c / columns));
  // Single black lines around every cell: the grid of the table.
  Put16(grpprl, 0xD620);
  Put8(grpprl, 7);
  Put8(grpprl, 0);
  Put8(grpprl, static_cast<unsigned>(columns));
  Put8(grpprl, 0x0F);  // top, left, bottom, right
  Put8(grpprl, 4);     // half a point wide
  Put8(grpprl, 1);     // single line
  Put8(grpprl, 1);     // black
  Put8(grpprl, 0);
  return grpprl;
}

// A paragraph properties page: the file positions where its paragraphs start, one entry per
// paragraph pointing at its properties, the properties themselves from the end of the page, and
// the paragraph count in the last byte.
class ParagraphPages {
 public:
  // Finished pages go to an unnamed temporary file until the text is written: a large table
  // makes tens of megabytes of them, which need not stay in memory.
  ParagraphPages(std::vector<int> group_columns, const std::string& path)
      : group_columns_(std::move(group_columns)), path_(path), spill_(std::tmpfile()) {
    if (spill_ == nullptr) throw VexlodeError("Error writing to " + path_);
  }
  ~ParagraphPages() { std::fclose(spill_); }
  ParagraphPages(const ParagraphPages&) = delete;
  ParagraphPages& operator=(const ParagraphPages&) = delete;

  void Add(uint32_t start, uint32_t end, uint8_t kind) {
    if (!TryAdd(start, end, kind)) {
      FinishPage();
      TryAdd(start, end, kind);
    }
  }
  // Ends the last page; returns all pages and, per page, its first file position.
  void Finish() {
    if (!fcs_.empty()) FinishPage();
  }
  size_t size() const { return page_starts_.size() * kPage; }
  // Hands the finished pages to `write` in pieces.
  template <typename Write>
  void CopyPages(Write write) {
    std::rewind(spill_);
    std::string buffer(64 * kPage, '\0');
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), spill_)) > 0) {
      write(std::string_view(buffer.data(), n));
    }
    if (std::ferror(spill_)) throw VexlodeError("Error writing to " + path_);
  }
  const std::vector<uint32_t>& page_starts() const { return page_starts_; }
  uint32_t end() const { return end_; }

 private:
  bool TryAdd(uint32_t start, uint32_t end, uint8_t kind) {
    if (fcs_.empty()) fcs_.push_back(start);
    size_t at = 0;
    for (size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i] == kind) at = offsets_[i];
    }
    size_t extra = 0;
    std::string entry;
    if (at == 0) {
      std::string grpprl =
          ParagraphProperties(kind, kind >= kRowEnd ? group_columns_[kind - kRowEnd] : 0);
      if (grpprl.size() % 2 == 1) {
        Put8(entry, static_cast<unsigned>((grpprl.size() + 1) / 2));
      } else {
        Put8(entry, 0);
        Put8(entry, static_cast<unsigned>(grpprl.size() / 2));
      }
      entry += grpprl;
      extra = entry.size() + (entry.size() % 2);
    }
    // The start table, one more entry, the property entries and the count byte must fit.
    const size_t front = (fcs_.size() + 1) * 4 + (bx_.size() + 1) * 13;
    // Entries sit on even offsets below the count byte, so one byte may go to alignment.
    if (front + properties_used_ + extra + 2 > kPage) {
      if (fcs_.size() == 1) fcs_.clear();
      return false;
    }
    if (at == 0) {
      properties_used_ += extra;
      at = kPage - 1 - properties_used_;
      at -= at % 2;
      properties_.resize(kPage, '\0');
      std::copy(entry.begin(), entry.end(), properties_.begin() + static_cast<long>(at));
      kinds_.push_back(kind);
      offsets_.push_back(at);
    }
    fcs_.push_back(end);
    bx_.push_back(static_cast<uint8_t>(at / 2));
    end_ = end;
    return true;
  }

  void FinishPage() {
    std::string page = properties_;
    page.resize(kPage, '\0');
    for (size_t i = 0; i < fcs_.size(); ++i) Set32(page, i * 4, fcs_[i]);
    const size_t bx_at = fcs_.size() * 4;
    for (size_t i = 0; i < bx_.size(); ++i) page[bx_at + i * 13] = static_cast<char>(bx_[i]);
    page[kPage - 1] = static_cast<char>(bx_.size());
    page_starts_.push_back(fcs_.front());
    if (std::fwrite(page.data(), 1, page.size(), spill_) != page.size()) {
      throw VexlodeError("Error writing to " + path_);
    }
    fcs_.clear();
    bx_.clear();
    kinds_.clear();
    offsets_.clear();
    properties_.clear();
    properties_used_ = 0;
  }

  std::vector<int> group_columns_;
  std::string path_;
  std::FILE* spill_;
  std::vector<uint32_t> page_starts_;
  uint32_t end_ = 0;
  // The page being filled.
  std::vector<uint32_t> fcs_;
  std::vector<uint8_t> bx_;
  std::vector<uint8_t> kinds_;
  std::vector<size_t> offsets_;
  std::string properties_;
  size_t properties_used_ = 0;
};

// The style sheet: one paragraph style, "Normal", on which everything is formatted.
std::string StyleSheet() {
  std::string stshi;
  Put16(stshi, 1);     // styles
  Put16(stshi, 10);    // bytes of a style's fixed part
  Put16(stshi, 1);     // built-in names are standard
  Put16(stshi, 0x5B);  // highest built-in style identifier known
  Put16(stshi, 0x0F);  // fixed styles
  Put16(stshi, 0);     // built-in name version
  Put16(stshi, 0);     // default fonts: font 0
  Put16(stshi, 0);
  Put16(stshi, 0);
  std::string style;
  Put16(style, 0x0000);           // built-in style 0
  Put16(style, 0x0FFF << 4 | 1);  // paragraph style, no base style
  Put16(style, 0 << 4 | 2);       // next paragraph: itself; two property groups
  const size_t size_at = style.size();
  Put16(style, 0);  // the style's size, set below
  Put16(style, 0);
  const std::string name = "Normal";
  Put16(style, static_cast<unsigned>(name.size()));
  for (char c : name) Put16(style, static_cast<unsigned char>(c));
  Put16(style, 0);
  Put16(style, 2);  // paragraph properties: the style number and nothing else
  Put16(style, 0);
  Put16(style, 0);  // character properties: none
  Set16(style, size_at, static_cast<unsigned>(style.size()));
  std::string out;
  Put16(out, static_cast<unsigned>(stshi.size()));
  out += stshi;
  Put16(out, static_cast<unsigned>(style.size()));
  out += style;
  return out;
}

// The font table: "Times New Roman", the font style 0 names.
std::string FontTable() {
  const std::string name = "Times New Roman";
  std::string font;
  Put8(font, 0x16);  // variable pitch, TrueType, roman family
  Put16(font, 400);  // normal weight
  Put8(font, 0);     // ANSI character set
  Put8(font, 0);     // no alternative name
  font.append(10, '\0');
  font.append(24, '\0');
  for (char c : name) Put16(font, static_cast<unsigned char>(c));
  Put16(font, 0);
  std::string out;
  Put16(out, 1);
  Put16(out, 0);
  Put8(out, static_cast<unsigned>(font.size()));
  out += font;
  return out;
}

}  // namespace

void WriteDoc(const DataTable& table, UserInterface* ui, const std::string& path) {
  const int columns = table.ColumnCount();
  const size_t rows = table.RowCount();
  std::vector<int> group_first;
  std::vector<int> group_columns;
  for (int first = 0; first < columns; first += kMaxTableColumns) {
    group_first.push_back(first);
    group_columns.push_back(std::min(kMaxTableColumns, columns - first));
  }

  CompoundFile file(path);
  file.OpenStream("WordDocument");
  file.Write(std::string(kTextStart, '\0'));

  // The text, with the paragraph structure noted as it goes; the pages are built afterwards.
  ParagraphPages paragraphs(group_columns, path);
  std::string text;
  uint32_t fc = kTextStart;
  uint32_t paragraph_start = kTextStart;
  auto end_paragraph = [&](char mark, uint8_t kind) {
    text += mark;
    uint32_t end = fc + static_cast<uint32_t>(text.size());
    paragraphs.Add(paragraph_start, end, kind);
    paragraph_start = end;
  };
  auto flush = [&]() {
    // Word finds one-byte text by a 30-bit position counted in half bytes.
    if (fc + text.size() >= (size_t{1} << 29) - 2 * kPage) {
      throw VexlodeError("Cannot export to " + path +
                         ": the table is too large for a Word 97-2003 document (512 MB of text)");
    }
    file.Write(text);
    fc += static_cast<uint32_t>(text.size());
    text.clear();
  };
  OfficeProgress progress(ui, rows * group_first.size());
  size_t done = 0;
  for (size_t g = 0; g < group_first.size(); ++g) {
    if (g > 0) end_paragraph(kParagraphMark, kPlain);  // tables are kept apart
    const int first = group_first[g];
    const int last = first + group_columns[g];
    for (int c = first; c < last; ++c) {
      AppendCellText(text, table.ColumnName(c));
      end_paragraph(kCellMark, kCell);
    }
    end_paragraph(kCellMark, static_cast<uint8_t>(kRowEnd + g));
    for (size_t row = 0; row < rows; ++row) {
      for (int c = first; c < last; ++c) {
        AppendCellText(text, table.Value(row, c));
        end_paragraph(kCellMark, kCell);
      }
      end_paragraph(kCellMark, static_cast<uint8_t>(kRowEnd + g));
      if (text.size() >= (1 << 20)) flush();
      progress.Record(++done);
    }
  }
  end_paragraph(kParagraphMark, kPlain);  // a document ends with a paragraph of its own
  flush();
  paragraphs.Finish();
  const uint32_t text_end = fc;
  const uint32_t characters = text_end - kTextStart;

  // The formatting pages, each on a page boundary of the stream: one character run with the
  // default properties over the whole text, then the paragraph pages.
  size_t at = text_end;
  const size_t padding = (kPage - at % kPage) % kPage;
  file.Write(std::string(padding, '\0'));
  at += padding;
  const uint32_t character_page = static_cast<uint32_t>(at / kPage);
  std::string page(kPage, '\0');
  Set32(page, 0, kTextStart);
  Set32(page, 4, text_end);
  page[kPage - 1] = 1;
  file.Write(page);
  at += kPage;
  const uint32_t first_paragraph_page = static_cast<uint32_t>(at / kPage);
  paragraphs.CopyPages([&file](std::string_view bytes) { file.Write(bytes); });
  at += paragraphs.size();
  // The section's properties: none beyond the defaults.
  const uint32_t section_properties = static_cast<uint32_t>(at);
  file.Write(std::string(2, '\0'));
  at += 2;
  // Readers take a WordDocument stream below 4096 bytes for a damaged file: a short document is
  // padded out to that.
  if (at < 4096) {
    file.Write(std::string(4096 - at, '\0'));
    at = 4096;
  }
  const uint32_t stream_size = static_cast<uint32_t>(at);

  // The 1Table stream, and the positions of its parts for the information block.
  std::string tables;
  struct Part {
    uint32_t fc, lcb;
  };
  auto part = [&tables](const std::string& bytes) {
    Part p{static_cast<uint32_t>(tables.size()), static_cast<uint32_t>(bytes.size())};
    tables += bytes;
    return p;
  };
  const Part styles = part(StyleSheet());
  std::string bytes;
  // The piece table: all text in one piece of one-byte characters.
  Put8(bytes, 0x02);
  Put32(bytes, 4 * 2 + 8);
  Put32(bytes, 0);
  Put32(bytes, characters);
  Put16(bytes, 0);
  Put32(bytes, static_cast<uint32_t>(kTextStart * 2) | 0x40000000u);
  Put16(bytes, 0);
  const Part pieces = part(bytes);
  bytes.clear();
  Put32(bytes, kTextStart);
  Put32(bytes, text_end);
  Put32(bytes, character_page);
  const Part character_index = part(bytes);
  bytes.clear();
  const auto& starts = paragraphs.page_starts();
  for (uint32_t start : starts) Put32(bytes, start);
  Put32(bytes, paragraphs.end());
  for (size_t i = 0; i < starts.size(); ++i) {
    Put32(bytes, first_paragraph_page + static_cast<uint32_t>(i));
  }
  const Part paragraph_index = part(bytes);
  bytes.clear();
  Put32(bytes, 0);
  Put32(bytes, characters);
  Put16(bytes, 0);
  Put32(bytes, section_properties);
  Put16(bytes, 0);
  Put32(bytes, 0xFFFFFFFF);
  const Part sections = part(bytes);
  const Part fonts = part(FontTable());
  const Part document = part(std::string(544, '\0'));  // document properties: the defaults

  // The file information block.
  std::string fib(kTextStart, '\0');
  Set16(fib, 0x00, 0xA5EC);  // Word document
  Set16(fib, 0x02, 0x00C1);  // Word 97 format
  Set16(fib, 0x06, 0x0409);  // English (US)
  Set16(fib, 0x0A, 0x1200);  // tables in 1Table; extended characters
  Set16(fib, 0x0C, 0x00BF);
  Set32(fib, 0x18, kTextStart);
  Set32(fib, 0x1C, text_end);
  Set16(fib, 0x20, 14);  // 14 16-bit values follow
  Set16(fib, 0x3E, 22);  // 22 32-bit values follow
  Set32(fib, 0x40, stream_size);
  Set32(fib, 0x4C, characters);
  Set16(fib, 0x98, 93);  // 93 position and size pairs follow
  auto set_part = [&fib](int index, const Part& p) {
    Set32(fib, 0x9A + index * 8, p.fc);
    Set32(fib, 0x9A + index * 8 + 4, p.lcb);
  };
  set_part(0, styles);
  set_part(1, styles);
  set_part(6, sections);
  set_part(12, character_index);
  set_part(13, paragraph_index);
  set_part(15, fonts);
  set_part(31, document);
  set_part(33, pieces);
  file.WriteAt(0, fib);

  file.OpenStream("1Table");
  file.Write(tables);
  file.Commit();
}

}  // namespace vexlode
