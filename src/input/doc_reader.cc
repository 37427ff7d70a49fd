#include "input/doc_reader.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-input.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/compound_input.h"
#include "input/import_sink.h"
#include "util/error.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

uint16_t U16(const std::string& data, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               static_cast<unsigned char>(data[at + 1]) << 8);
}
uint32_t U32(const std::string& data, size_t at) {
  return static_cast<uint32_t>(U16(data, at)) | static_cast<uint32_t>(U16(data, at + 2)) << 16;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw VexlodeError("the document is damaged or truncated (" + what + ")");
}

std::string ReadStream(GsfInfile* file, const char* name, size_t limit) {
  std::unique_ptr<GsfInput, GsfUnref> stream(gsf_infile_child_by_name(file, name));
  if (!stream) return std::string();
  gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || static_cast<uint64_t>(size) > limit) {
    Damaged(std::string("the stream ") + name + " claims more bytes than the file holds");
  }
  std::string content(static_cast<size_t>(size), '\0');
  if (size > 0 && gsf_input_read(stream.get(), static_cast<size_t>(size),
                                 reinterpret_cast<guint8*>(content.data())) == nullptr) {
    Damaged(std::string("the stream ") + name + " cannot be read whole");
  }
  return content;
}

// The paragraph properties that matter here, for the file positions [start, end).
struct ParagraphRun {
  uint32_t start;
  uint32_t end;
  bool in_table;
  bool row_end;
};

// Size of a property's operand, by its kind in the top three bits of its code; 0 for the kinds
// whose size follows in the data.
size_t OperandSize(uint16_t sprm) {
  switch (sprm >> 13) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 4:
    case 5:
      return 2;
    case 3:
      return 4;
    case 7:
      return 3;
    default:
      return 0;
  }
}

// Reads the paragraph property pages: which stretches of the text lie in tables and which
// paragraph marks end a table row.
std::vector<ParagraphRun> ReadParagraphRuns(const std::string& document, const std::string& table,
                                            uint32_t fc_bte, uint32_t lcb_bte) {
  std::vector<ParagraphRun> runs;
  if (lcb_bte < 8 || static_cast<uint64_t>(fc_bte) + lcb_bte > table.size()) return runs;
  const size_t pages = (lcb_bte - 4) / 8;
  for (size_t i = 0; i < pages; ++i) {
    uint32_t pn = U32(table, fc_bte + (pages + 1) * 4 + i * 4) & 0x3FFFFF;
    uint64_t page = uint64_t{pn} * 512;
    if (page + 512 > document.size()) Damaged("a paragraph property page lies past the end");
    const size_t base = static_cast<size_t>(page);
    const size_t crun = static_cast<unsigned char>(document[base + 511]);
    if (crun == 0 || (crun + 1) * 4 + crun * 13 > 511) Damaged("a paragraph property page");
    for (size_t r = 0; r < crun; ++r) {
      ParagraphRun run{U32(document, base + r * 4), U32(document, base + (r + 1) * 4), false,
                       false};
      size_t offset = static_cast<size_t>(static_cast<unsigned char>(
                          document[base + (crun + 1) * 4 + r * 13])) * 2;
      if (offset != 0 && offset < 511) {
        size_t cb = static_cast<unsigned char>(document[base + offset]);
        size_t at = base + offset + 1;
        size_t size = cb != 0 ? 2 * cb - 1 : 0;
        if (cb == 0 && at < base + 511) {
          size = 2 * static_cast<size_t>(static_cast<unsigned char>(document[at]));
          ++at;
        }
        size_t end = std::min(at + size, base + 511);
        at += 2;  // the paragraph's style
        while (at + 2 <= end) {
          uint16_t sprm = U16(document, at);
          at += 2;
          size_t operand = OperandSize(sprm);
          if (operand == 0) {
            if (at >= end) break;
            if (sprm == 0xD608) {  // table definition: a 16-bit size
              if (at + 2 > end) break;
              operand = U16(document, at) + 1;
            } else {
              operand = static_cast<unsigned char>(document[at]) + 1;
            }
          }
          if (at + operand > end) break;
          bool on = document[at] != 0;
          if (sprm == 0x2416) run.in_table = on;              // in a table
          if (sprm == 0x2417 || sprm == 0x244C) {             // ends a table row
            run.row_end = on;
          }
          if (sprm == 0x6649 && U32(document, at) != 0) run.in_table = true;  // table depth
          at += operand;
        }
      }
      if (run.end > run.start) runs.push_back(run);
    }
  }
  std::sort(runs.begin(), runs.end(),
            [](const ParagraphRun& a, const ParagraphRun& b) { return a.start < b.start; });
  return runs;
}

const ParagraphRun* FindRun(const std::vector<ParagraphRun>& runs, uint32_t fc) {
  auto it = std::upper_bound(runs.begin(), runs.end(), fc,
                             [](uint32_t f, const ParagraphRun& run) { return f < run.start; });
  if (it == runs.begin()) return nullptr;
  --it;
  return fc < it->end ? &*it : nullptr;
}

// Builds the rows from the characters of the main text, in order.
class RowBuilder {
 public:
  RowBuilder(ImportSink& sink, const std::vector<ParagraphRun>& runs) : sink_(sink), runs_(runs) {}

  void Character(char32_t c, uint32_t fc) {
    // Fields: the code between the begin and separator marks is dropped, the result kept.
    if (c == 0x13) {
      fields_.push_back(true);
      return;
    }
    if (c == 0x14) {
      if (!fields_.empty()) fields_.back() = false;
      return;
    }
    if (c == 0x15) {
      if (!fields_.empty()) fields_.pop_back();
      return;
    }
    if (!fields_.empty() && fields_.back()) return;
    switch (c) {
      case 0x07:
      case 0x0D:
        EndParagraph(c, fc);
        return;
      case 0x0B:  // line break
      case 0x0C:  // page or section break
      case 0x0E:  // column break
        if (in_table_) {
          text_ += ' ';
        } else {
          EndParagraph(0x0D, fc);
        }
        return;
      case 0x09:
        text_ += '\t';
        return;
      case 0x1E:  // non-breaking hyphen
        text_ += '-';
        return;
      default:
        break;
    }
    if (c < 0x20) return;  // anchors of pictures, notes and the optional hyphen
    int b = UnicodeToWindows1252(c);
    text_ += b < 0 ? '?' : static_cast<char>(b);
  }

  // The text that does not end with a paragraph mark still makes a row.
  void Finish() {
    if (!cells_.empty() || !text_.empty()) {
      if (!text_.empty() || cells_.empty()) cells_.push_back(std::move(text_));
      AddRow(std::move(cells_));
    }
    cells_.clear();
    text_.clear();
    fields_.clear();
  }

  // The main text is over; the footnotes, headers, footers, comments and text boxes that follow
  // it in the stream give their paragraphs that hold text. The main text's closing paragraph,
  // when empty, is the mark every document ends with and gives no row.
  void EndMainText() {
    Finish();
    pending_empty_ = false;
    in_main_text_ = false;
  }

  // Whether any row held some text.
  bool AnyText() const { return any_text_; }

 private:
  void EndParagraph(char32_t mark, uint32_t fc) {
    const ParagraphRun* run = runs_.empty() ? nullptr : FindRun(runs_, fc);
    bool row_end, cell_end;
    if (run != nullptr || !runs_.empty()) {
      row_end = run != nullptr && run->row_end;
      cell_end = !row_end && mark == 0x07 && (run == nullptr || run->in_table);
    } else {
      // Without paragraph properties: a cell mark right after a cell mark ends the row.
      row_end = mark == 0x07 && last_was_cell_end_;
      cell_end = mark == 0x07 && !row_end;
    }
    last_was_cell_end_ = cell_end;
    if (row_end) {
      if (!text_.empty()) cells_.push_back(std::move(text_));
      text_.clear();
      AddRow(std::move(cells_));
      cells_.clear();
      in_table_ = false;
    } else if (cell_end) {
      cells_.push_back(std::move(text_));
      text_.clear();
      in_table_ = true;
    } else if (run != nullptr && run->in_table) {
      text_ += ' ';  // a paragraph inside a cell
      in_table_ = true;
    } else {
      if (!cells_.empty()) {  // a table row that lost its row mark
        AddRow(std::move(cells_));
        cells_.clear();
      }
      AddRow({std::move(text_)});
      text_.clear();
      in_table_ = false;
    }
  }

  // An empty paragraph waits until a row follows it, so that the closing one can be left out.
  void AddRow(std::vector<std::string> row) {
    bool empty = true;
    for (const std::string& value : row) empty = empty && value.empty();
    if (empty && row.size() == 1) {
      if (!in_main_text_) return;
      if (pending_empty_) sink_.AddRow({std::string()});
      pending_empty_ = true;
      return;
    }
    if (pending_empty_) sink_.AddRow({std::string()});
    pending_empty_ = false;
    any_text_ = any_text_ || !empty;
    sink_.AddRow(row);
  }

  ImportSink& sink_;
  const std::vector<ParagraphRun>& runs_;
  std::vector<bool> fields_;  // open fields; true while in the field's code
  std::vector<std::string> cells_;
  std::string text_;
  bool in_table_ = false;
  bool last_was_cell_end_ = false;
  bool in_main_text_ = true;
  bool pending_empty_ = false;
  bool any_text_ = false;
};

void ReadWordText(GsfInfile* ole, size_t file_size, ImportSink& sink) {
  const std::string document = ReadStream(ole, "WordDocument", file_size);
  if (document.empty()) {
    throw VexlodeError("the compound file has no readable WordDocument stream: it is another "
                       "office document, or it is damaged or truncated");
  }
  if (document.size() < 0x1AA || U16(document, 0) != 0xA5EC) {
    if (document.size() >= 4 && U16(document, 0) == 0xA5DC) {
      throw VexlodeError("it is a Word 6 or Word 95 document, which cannot be read; save it as "
                         "a Word 97-2003 document");
    }
    throw VexlodeError("it is not a Word 97-2003 document (its header is not one)");
  }
  const uint16_t nfib = U16(document, 2);
  if (nfib < 0x00C1) {
    throw VexlodeError("it is a Word 6 or Word 95 document, which cannot be read; save it as a "
                       "Word 97-2003 document");
  }
  const uint16_t flags = U16(document, 0x0A);
  if (flags & 0x0100) throw VexlodeError("the document is encrypted (protected by a password)");
  const std::string table = ReadStream(ole, (flags & 0x0200) ? "1Table" : "0Table", file_size);
  if (table.empty()) Damaged("its table stream is missing");

  // The text stream holds the main text, then the footnotes, the headers and footers, the
  // comments, the endnotes, the text boxes and the header's text boxes, one after the other.
  const uint32_t ccp_main = U32(document, 0x4C);
  uint64_t all_text = 0;
  for (size_t count_at : {0x4C, 0x50, 0x54, 0x5C, 0x60, 0x64, 0x68}) {
    all_text += U32(document, count_at);
  }
  if (all_text > document.size()) Damaged("the text is longer than the document stream");
  const uint32_t ccp_text = static_cast<uint32_t>(all_text);
  const uint32_t fc_clx = U32(document, 0x1A2);
  const uint32_t lcb_clx = U32(document, 0x1A6);
  if (static_cast<uint64_t>(fc_clx) + lcb_clx > table.size() || lcb_clx == 0) {
    Damaged("the piece table lies outside the table stream");
  }
  const std::vector<ParagraphRun> runs =
      ReadParagraphRuns(document, table, U32(document, 0x102), U32(document, 0x106));

  // The piece table: skip the property blocks, find the list of pieces.
  size_t at = fc_clx;
  const size_t clx_end = static_cast<size_t>(fc_clx) + lcb_clx;
  while (at < clx_end && table[at] == 0x01) {
    if (at + 3 > clx_end) Damaged("the piece table");
    at += 3 + static_cast<size_t>(static_cast<int16_t>(U16(table, at + 1)) & 0x7FFF);
  }
  if (at + 5 > clx_end || table[at] != 0x02) Damaged("the piece table");
  const size_t lcb = U32(table, at + 1);
  at += 5;
  if (lcb < 4 || at + lcb > clx_end || (lcb - 4) % 12 != 0) Damaged("the piece table");
  const size_t pieces = (lcb - 4) / 12;

  RowBuilder rows(sink, runs);
  try {
    uint32_t done = 0;  // characters of the main text handed over
    for (size_t i = 0; i < pieces && done < ccp_text; ++i) {
      const uint32_t cp_start = U32(table, at + i * 4);
      const uint32_t cp_end = U32(table, at + (i + 1) * 4);
      if (cp_end < cp_start || cp_start != done) Damaged("the pieces of text are out of order");
      const size_t descriptor = at + (pieces + 1) * 4 + i * 8;
      const uint32_t fc_raw = U32(table, descriptor + 2);
      const bool compressed = (fc_raw & 0x40000000) != 0;
      uint32_t count = std::min(cp_end, ccp_text) - cp_start;
      uint64_t fc = compressed ? (fc_raw & 0x3FFFFFFF) / 2 : (fc_raw & 0x3FFFFFFF);
      uint64_t bytes = uint64_t{count} * (compressed ? 1 : 2);
      if (fc + bytes > document.size()) Damaged("a piece of text lies past the end");
      for (uint32_t k = 0; k < count; ++k) {
        if (done + k == ccp_main) rows.EndMainText();
        if (compressed) {
          unsigned char byte = static_cast<unsigned char>(document[fc + k]);
          // Compressed text is Windows-1252; the position in the stream is the byte's.
          rows.Character(Windows1252ToUnicode(byte), static_cast<uint32_t>(fc + k));
        } else {
          rows.Character(U16(document, fc + k * 2), static_cast<uint32_t>(fc + k * 2));
        }
      }
      done += count;
    }
    if (done < ccp_text) Damaged("the pieces of text end before the text does");
  } catch (...) {
    rows.EndMainText();
    throw;
  }
  rows.EndMainText();
  if (!rows.AnyText()) {
    throw VexlodeError("the document holds no text (nor do its notes, headers, footers and text "
                       "boxes)");
  }
}

}  // namespace

void ReadDocData(std::string_view data, ImportSink& sink) {
  if (data.size() < 8 ||
      data.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
    if (data.substr(0, 5) == "{\\rtf") {
      throw VexlodeError("it is an RTF document under the \".doc\" extension, not a Word "
                         "97-2003 document");
    }
    if (data.substr(0, 2) == "PK") {
      throw VexlodeError("it is a zip archive (perhaps a Word 2007 document, \".docx\"), not a "
                         "Word 97-2003 document");
    }
    throw VexlodeError("it is not a Word 97-2003 document (not a compound file)");
  }
  const CompoundInput compound = OpenCompoundInput(data);
  ReadWordText(compound.file.get(), data.size(), sink);
}

}  // namespace vexlode
