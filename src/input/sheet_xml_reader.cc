#include "input/sheet_xml_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "input/import_sink.h"
#include "input/zip_archive.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {

size_t SheetInflateBudget(size_t file_size) {
  // Spreadsheet XML packs well, rarely beyond 1:30; a hundredfold of the file plus 32 MB leaves
  // room for any real workbook while a bomb stops early.
  return file_size * 100 + (size_t{32} << 20);
}

namespace {

// A row or column number past every limit; counting stops there instead of overflowing.
constexpr int64_t kFarAway = int64_t{1} << 50;

// ---- The archive ----

class Archive {
 public:
  // The archive in memory.
  explicit Archive(std::string_view data) : zip_(data), budget_(SheetInflateBudget(data.size())) {}
  // The archive in the file `path` of `size` bytes, read a part at a time: the file is never
  // held whole.
  Archive(const std::string& path, size_t size) : zip_(path), budget_(SheetInflateBudget(size)) {}
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // A part being unpacked, a buffer at a time, within the archive's budget.
  class Part {
   public:
    Part(Archive& archive, std::unique_ptr<ZipArchive::Part> file, std::string name)
        : archive_(archive), file_(std::move(file)), name_(std::move(name)) {}
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    const std::string& name() const { return name_; }
    // Up to `size` further bytes into `buffer`; 0 at the end.
    size_t Read(char* buffer, size_t size) {
      const size_t n = file_->Read(buffer, size);
      if (n > archive_.budget_) archive_.TooLarge(name_);
      archive_.budget_ -= n;
      return n;
    }

   private:
    Archive& archive_;
    std::unique_ptr<ZipArchive::Part> file_;
    std::string name_;
  };

  // The part `name` opened for reading, or nothing when the archive has no such part.
  std::unique_ptr<Part> Open(const std::string& name) {
    const ZipArchive::Entry* entry = zip_.Find(name);
    if (entry == nullptr) return nullptr;
    std::unique_ptr<ZipArchive::Part> file = zip_.Open(*entry);
    if (entry->size > budget_) TooLarge(name);
    return std::make_unique<Part>(*this, std::move(file), name);
  }

  // The inflated part `name`, or nothing when the archive has no such part.
  std::optional<std::string> Read(const std::string& name) {
    std::unique_ptr<Part> part = Open(name);
    if (!part) return std::nullopt;
    std::string content;
    char buffer[65536];
    while (size_t n = part->Read(buffer, sizeof buffer)) content.append(buffer, n);
    return content;
  }

 private:
  [[noreturn]] void TooLarge(const std::string& name) {
    throw VexlodeError("the part " + name +
                       " unpacks to far more data than a file of this size holds (the archive "
                       "may be a zip bomb); it was not read");
  }

  ZipArchive zip_;
  size_t budget_;
};

// ---- XML ----

void IgnoreXmlError(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

// A small part held whole (the relationships, the workbook, the styles), walked node by node
// through libxml2's text reader.
class Xml {
 public:
  Xml(const std::string& content, std::string part) : part_(std::move(part)) {
    reader_ = xmlReaderForMemory(
        content.data(), static_cast<int>(content.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
    if (reader_ == nullptr || content.size() > static_cast<size_t>(INT32_MAX)) {
      throw VexlodeError("the part " + part_ + " cannot be parsed");
    }
    xmlTextReaderSetErrorHandler(reader_, IgnoreXmlError, nullptr);
  }
  ~Xml() { xmlFreeTextReader(reader_); }
  Xml(const Xml&) = delete;
  Xml& operator=(const Xml&) = delete;

  // Moves to the next node; false at the end of the document.
  bool Next() {
    int result = xmlTextReaderRead(reader_);
    if (result < 0) throw VexlodeError("the part " + part_ + " is not well-formed XML");
    // The kind of node is asked for several times a node; the library finds it anew each time.
    type_ = result == 1 ? xmlTextReaderNodeType(reader_) : XML_READER_TYPE_NONE;
    return result == 1;
  }
  int Type() const { return type_; }
  bool IsStart() const { return Type() == XML_READER_TYPE_ELEMENT; }
  bool IsEnd() const { return Type() == XML_READER_TYPE_END_ELEMENT; }
  bool IsEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  std::string_view Name() const {
    const xmlChar* name = xmlTextReaderConstLocalName(reader_);
    return name ? reinterpret_cast<const char*>(name) : "";
  }
  // The attribute of the current element with the local name `name`, whatever its prefix.
  std::optional<std::string> Attr(std::string_view name) {
    std::optional<std::string> found;
    if (xmlTextReaderMoveToFirstAttribute(reader_) == 1) {
      do {
        const xmlChar* local = xmlTextReaderConstLocalName(reader_);
        if (local != nullptr && name == reinterpret_cast<const char*>(local)) {
          const xmlChar* value = xmlTextReaderConstValue(reader_);
          found = value ? reinterpret_cast<const char*>(value) : "";
          break;
        }
      } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
      xmlTextReaderMoveToElement(reader_);
    }
    return found;
  }

 private:
  xmlTextReaderPtr reader_ = nullptr;
  int type_ = XML_READER_TYPE_NONE;
  std::string part_;
};

std::optional<double> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string NumberText(std::string_view text) {
  std::optional<double> value = ParseNumber(text);
  return value ? FormatImportNumber(*value) : std::string(text);
}

// "YYYY-MM-DD" with an optional "THH:MM:SS..." as "MM/DD/YYYY" and " hh:mm:ss".
std::string IsoDateText(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return Utf8ToAnsi(text);
  std::string result = std::string(text.substr(5, 2)) + "/" + std::string(text.substr(8, 2)) + "/" +
                       std::string(text.substr(0, 4));
  if (text.size() >= 19 && text[10] == 'T') {
    std::string_view time = text.substr(11, 8);
    if (time != "00:00:00") result += " " + std::string(time);
  }
  return result;
}

// ---- Office Open XML ----

std::string Folder(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// A relationship's target, which is relative to the folder of the part that names it.
std::string ResolveTarget(const std::string& base_folder, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base_folder + target;
  // Fold "x/../".
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string piece = path.substr(start, end - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& piece : parts) result += (result.empty() ? "" : "/") + piece;
  return result;
}

// Relationship id -> (type, target) of a ".rels" part.
std::map<std::string, std::pair<std::string, std::string>> ReadRelationships(
    const std::string& content, const std::string& part, const std::string& base_folder) {
  std::map<std::string, std::pair<std::string, std::string>> relationships;
  Xml xml(content, part);
  while (xml.Next()) {
    if (xml.IsStart() && xml.Name() == "Relationship") {
      auto id = xml.Attr("Id");
      auto target = xml.Attr("Target");
      if (id && target && xml.Attr("TargetMode").value_or("") != "External") {
        relationships[*id] = {xml.Attr("Type").value_or(""), ResolveTarget(base_folder, *target)};
      }
    }
  }
  return relationships;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "B12" -> row 11, column 1. False when the reference is not a cell address.
bool ParseCellReference(std::string_view reference, int64_t& row, int64_t& column) {
  size_t i = 0;
  int64_t col = 0;
  while (i < reference.size() && ((reference[i] >= 'A' && reference[i] <= 'Z') ||
                                  (reference[i] >= 'a' && reference[i] <= 'z'))) {
    col = col * 26 + ((reference[i] | 0x20) - 'a' + 1);
    if (col > (int64_t{1} << 30)) return false;
    ++i;
  }
  int64_t r = 0;
  size_t digits_start = i;
  while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9') {
    r = r * 10 + (reference[i] - '0');
    if (r > (int64_t{1} << 40)) return false;
    ++i;
  }
  if (col == 0 || i == digits_start || i != reference.size() || r == 0) return false;
  row = r - 1;
  column = col - 1;
  return true;
}

std::optional<int64_t> ParseCount(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// An element's attributes as libxml2's SAX interface hands them over: five pointers each, the
// value running from the fourth to the fifth.
class SaxAttributes {
 public:
  SaxAttributes(int count, const xmlChar** attributes) : count_(count), attributes_(attributes) {}
  // The value of the attribute with the local name `name`, whatever its prefix.
  std::optional<std::string_view> Get(std::string_view name) const {
    for (int i = 0; i < count_; ++i) {
      const xmlChar** attribute = attributes_ + 5 * i;
      if (name == reinterpret_cast<const char*>(attribute[0])) {
        return std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                static_cast<size_t>(attribute[4] - attribute[3]));
      }
    }
    return std::nullopt;
  }

 private:
  int count_;
  const xmlChar** attributes_;
};

// A part read through libxml2's SAX interface as it is unpacked, never held whole. The sheets
// are by far the biggest parts, and building and freeing a node for each element (as the text
// reader does) took most of the time of an import. Elements come by their local names.
class SaxPartParser {
 public:
  virtual ~SaxPartParser() = default;

  void Parse(Archive::Part& part) {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &SaxPartParser::Start;
    handler.endElementNs = &SaxPartParser::End;
    handler.characters = &SaxPartParser::Characters;
    handler.cdataBlock = &SaxPartParser::Characters;
    handler.ignorableWhitespace = &SaxPartParser::Characters;
    struct Free {
      void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
    };
    std::unique_ptr<xmlParserCtxt, Free> context(
        xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr));
    if (!context) throw VexlodeError("the part " + part.name() + " cannot be parsed");
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    context_ = context.get();
    std::vector<char> buffer(1 << 16);
    while (true) {
      const size_t n = part.Read(buffer.data(), buffer.size());
      const int result = xmlParseChunk(context_, buffer.data(), static_cast<int>(n), n == 0);
      if (fault_) std::rethrow_exception(fault_);
      if (done_) return;
      if (result != 0) throw VexlodeError("the part " + part.name() + " is not well-formed XML");
      if (n == 0) return;
    }
  }

 protected:
  virtual void OnStart(std::string_view name, const SaxAttributes& attributes) = 0;
  virtual void OnEnd(std::string_view name) = 0;
  virtual void OnText(std::string_view text) = 0;
  // Ends the parse here: what the reader needs has been read, the rest of the part is not.
  void Done() {
    done_ = true;
    xmlStopParser(context_);
  }

 private:
  static void Start(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int attribute_count, int, const xmlChar** attributes) {
    static_cast<SaxPartParser*>(self)->Guard([&](SaxPartParser& parser) {
      parser.OnStart(reinterpret_cast<const char*>(name),
                     SaxAttributes(attribute_count, attributes));
    });
  }
  static void End(void* self, const xmlChar* name, const xmlChar*, const xmlChar*) {
    static_cast<SaxPartParser*>(self)->Guard(
        [&](SaxPartParser& parser) { parser.OnEnd(reinterpret_cast<const char*>(name)); });
  }
  static void Characters(void* self, const xmlChar* text, int length) {
    static_cast<SaxPartParser*>(self)->Guard([&](SaxPartParser& parser) {
      parser.OnText(
          std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    });
  }

  // A fault cannot pass through the library as an exception: it is kept, the parse stopped, and
  // the fault thrown once the library returns.
  template <typename F>
  void Guard(F&& handle) {
    if (fault_ || done_) return;
    try {
      handle(*this);
    } catch (...) {
      fault_ = std::current_exception();
      xmlStopParser(context_);
    }
  }

  xmlParserCtxtPtr context_ = nullptr;
  std::exception_ptr fault_;
  bool done_ = false;
};

// The shared texts of an Office Open XML workbook, each the text of an <si> element: its <t>, or
// the <t> of its runs, phonetic hints left out. They are kept back to back in one buffer, as a
// list of lines is: a workbook of different texts in every row holds a hundred thousand of them.
class SharedStringsParser : public SaxPartParser {
 public:
  explicit SharedStringsParser(LineList& strings) : strings_(strings) {}

 private:
  void OnStart(std::string_view name, const SaxAttributes&) override {
    const int depth = depth_++;
    if (skip_depth_ >= 0) return;
    if (!in_item_) {
      if (name == "si") {
        in_item_ = true;
        text_.clear();
      }
    } else if (name == "rPh" || name == "phoneticPr") {
      skip_depth_ = depth;
    } else if (name == "t") {
      in_t_ = true;
    }
  }

  void OnEnd(std::string_view name) override {
    const int depth = --depth_;
    if (skip_depth_ >= 0) {
      if (depth == skip_depth_) skip_depth_ = -1;
      return;
    }
    if (!in_item_) return;
    if (name == "t") {
      in_t_ = false;
    } else if (name == "si") {
      in_item_ = in_t_ = false;
      strings_.Add(Utf8ToAnsi(text_));
    }
  }

  void OnText(std::string_view text) override {
    if (in_t_ && skip_depth_ < 0) text_.append(text);
  }

  LineList& strings_;
  int depth_ = 0;
  int skip_depth_ = -1;  // the depth of a phonetic hint being left out
  bool in_item_ = false, in_t_ = false;
  std::string text_;
};

// The worksheet part of an Office Open XML workbook.
class XlsxSheetParser : public SaxPartParser {
 public:
  XlsxSheetParser(SheetRows& sheet, const LineList& strings,
                  const std::vector<NumberFormatKind>& style_kinds, bool date1904)
      : sheet_(sheet), strings_(strings), style_kinds_(style_kinds), date1904_(date1904) {}

 private:
  void OnText(std::string_view text) override {
    if (skip_ > 0 || !(in_v_ || in_t_)) return;
    value_.append(text);
  }

  void OnStart(std::string_view name, const SaxAttributes& attributes) override {
    if (skip_ > 0) {
      ++skip_;
      return;
    }
    if (!in_cell_) {
      if (name == "row") {
        auto number = ParseCount(attributes.Get("r"));
        row_ = std::min(number && *number > 0 ? *number - 1 : row_ + 1, kFarAway);
        column_ = -1;
        const std::optional<std::string_view> custom = attributes.Get("customFormat");
        row_style_ = custom && (*custom == "1" || *custom == "true")
                         ? ParseCount(attributes.Get("s")).value_or(-1)
                         : -1;
      } else if (name == "col") {
        SetColumnStyle(attributes);
      } else if (name == "c") {
        in_cell_ = true;
        cell_row_ = row_ < 0 ? 0 : row_;
        cell_column_ = column_ + 1;
        if (auto reference = attributes.Get("r")) {
          ParseCellReference(*reference, cell_row_, cell_column_);
        }
        column_ = cell_column_;
        if (row_ < 0) row_ = cell_row_;
        type_ = attributes.Get("t").value_or("n");
        style_ = ParseCount(attributes.Get("s")).value_or(DefaultStyle(cell_column_));
        value_.clear();
        has_value_ = false;
      }
      return;
    }
    if (name == "f" || name == "rPh" || name == "phoneticPr") {
      skip_ = 1;
    } else if (name == "v" && !in_inline_) {
      in_v_ = true;
      has_value_ = true;
      value_.clear();
    } else if (name == "is") {
      in_inline_ = true;
      has_value_ = true;
      value_.clear();
    } else if (name == "t" && in_inline_) {
      in_t_ = true;
    }
  }

  void OnEnd(std::string_view name) override {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (!in_cell_) return;
    if (name == "v") {
      in_v_ = false;
    } else if (name == "t") {
      in_t_ = false;
    } else if (name == "is") {
      in_inline_ = false;
      value_ = Utf8ToAnsi(value_);
    } else if (name == "c") {
      in_cell_ = in_v_ = in_t_ = in_inline_ = false;
      if (has_value_) sheet_.SetCell(cell_row_, cell_column_, CellText());
    }
  }

  // A column's style (`<col min max style>`, columns counted from 1) is that of its cells that
  // name no style of their own: writers that give a whole column one format (a column of dates)
  // leave it out of every cell, and spreadsheets show those cells in the column's format.
  void SetColumnStyle(const SaxAttributes& attributes) {
    const std::optional<int64_t> style = ParseCount(attributes.Get("style"));
    const std::optional<int64_t> first = ParseCount(attributes.Get("min"));
    if (!style || !first || *first < 1) return;
    const int64_t last = std::min(ParseCount(attributes.Get("max")).value_or(*first), kStyledColumns);
    if (last < *first) return;
    if (column_styles_.size() < static_cast<size_t>(last)) {
      column_styles_.resize(static_cast<size_t>(last), -1);
    }
    std::fill(column_styles_.begin() + (*first - 1), column_styles_.begin() + last, *style);
  }

  // The style of a cell that names none: its row's, when the row has a format of its own, else its
  // column's, else the workbook's first.
  int64_t DefaultStyle(int64_t column) const {
    if (row_style_ >= 0) return row_style_;
    if (column >= 0 && static_cast<size_t>(column) < column_styles_.size() &&
        column_styles_[static_cast<size_t>(column)] >= 0) {
      return column_styles_[static_cast<size_t>(column)];
    }
    return 0;
  }

  std::string CellText() const {
    if (type_ == "s") {
      auto index = ParseCount(value_);
      if (!index || *index < 0 || static_cast<size_t>(*index) >= strings_.size()) {
        throw VexlodeError(
            "cell " +
            SpreadsheetColumnName(static_cast<int>(std::min<int64_t>(cell_column_, 100000))) +
            std::to_string(cell_row_ + 1) + " names a shared text that is missing");
      }
      return std::string(strings_[static_cast<size_t>(*index)]);
    }
    if (type_ == "inlineStr") return value_;
    if (type_ == "str" || type_ == "e") return Utf8ToAnsi(value_);
    if (type_ == "b") return value_ == "1" || value_ == "true" ? "True" : "False";
    if (type_ == "d") return IsoDateText(value_);
    std::optional<double> number = ParseNumber(value_);
    NumberFormatKind kind = style_ >= 0 && static_cast<size_t>(style_) < style_kinds_.size()
                                ? style_kinds_[static_cast<size_t>(style_)]
                                : NumberFormatKind::kNumber;
    return number ? FormatImportCellNumber(*number, kind, date1904_) : Utf8ToAnsi(value_);
  }

  SheetRows& sheet_;
  const LineList& strings_;
  const std::vector<NumberFormatKind>& style_kinds_;
  const bool date1904_;
  int64_t row_ = -1, column_ = -1;
  bool in_cell_ = false, in_v_ = false, in_t_ = false, in_inline_ = false;
  int skip_ = 0;  // the depth inside an element whose text is not the value (a formula, a hint)
  int64_t cell_row_ = 0, cell_column_ = 0;
  std::string type_;
  int64_t style_ = 0;
  std::string value_;
  bool has_value_ = false;
  // The columns of a sheet go up to 16,384.
  static constexpr int64_t kStyledColumns = 16384;
  std::vector<int64_t> column_styles_;  // each column's style, -1 for none
  int64_t row_style_ = -1;              // the style of the current row's cells, -1 for none
};

void ReadXlsxSheet(Archive& archive, SheetRows& sheet) {
  // The workbook part, named by the package's relationships.
  std::string workbook_part = "xl/workbook.xml";
  if (auto rels = archive.Read("_rels/.rels")) {
    for (const auto& [id, relationship] : ReadRelationships(*rels, "_rels/.rels", "")) {
      if (EndsWith(relationship.first, "/officeDocument")) workbook_part = relationship.second;
    }
  }
  std::optional<std::string> workbook = archive.Read(workbook_part);
  if (!workbook) {
    throw VexlodeError("it is not an Excel workbook (the archive has no part " + workbook_part +
                       ")");
  }
  bool date1904 = false;
  std::string first_sheet_id;
  {
    Xml xml(*workbook, workbook_part);
    while (xml.Next()) {
      if (!xml.IsStart()) continue;
      if (xml.Name() == "workbookPr") {
        std::string value = xml.Attr("date1904").value_or("");
        date1904 = value == "1" || value == "true";
      } else if (xml.Name() == "sheet" && first_sheet_id.empty()) {
        first_sheet_id = xml.Attr("id").value_or("");
      }
    }
  }
  if (first_sheet_id.empty()) throw VexlodeError("the workbook holds no worksheet");
  const std::string folder = Folder(workbook_part);
  std::string rels_part = folder + "_rels/" + workbook_part.substr(folder.size()) + ".rels";
  std::optional<std::string> rels = archive.Read(rels_part);
  if (!rels) throw VexlodeError("the archive has no part " + rels_part + " (it is damaged)");
  std::string sheet_part, strings_part, styles_part;
  for (const auto& [id, relationship] : ReadRelationships(*rels, rels_part, folder)) {
    if (id == first_sheet_id) sheet_part = relationship.second;
    if (EndsWith(relationship.first, "/sharedStrings")) strings_part = relationship.second;
    if (EndsWith(relationship.first, "/styles")) styles_part = relationship.second;
  }
  if (sheet_part.empty()) throw VexlodeError("the first worksheet is not in the archive");

  // Which cell styles show dates or times.
  std::vector<NumberFormatKind> style_kinds;
  if (!styles_part.empty()) {
    if (auto styles = archive.Read(styles_part)) {
      std::map<int64_t, NumberFormatKind> custom;
      Xml xml(*styles, styles_part);
      bool in_cell_xfs = false;
      while (xml.Next()) {
        if (xml.IsStart() && xml.Name() == "numFmt") {
          auto id = ParseCount(xml.Attr("numFmtId"));
          if (id) custom[*id] = NumberFormatCodeKind(xml.Attr("formatCode").value_or(""));
        } else if (xml.IsStart() && xml.Name() == "cellXfs") {
          in_cell_xfs = !xml.IsEmptyElement();
        } else if (xml.IsEnd() && xml.Name() == "cellXfs") {
          in_cell_xfs = false;
        } else if (in_cell_xfs && xml.IsStart() && xml.Name() == "xf") {
          int64_t id = ParseCount(xml.Attr("numFmtId")).value_or(0);
          auto found = custom.find(id);
          style_kinds.push_back(found != custom.end() ? found->second
                                                      : BuiltinNumberFormatKind(static_cast<int>(
                                                            std::clamp<int64_t>(id, 0, 1000))));
        }
      }
    }
  }

  LineList strings;
  if (!strings_part.empty()) {
    if (auto part = archive.Open(strings_part)) SharedStringsParser(strings).Parse(*part);
  }

  std::unique_ptr<Archive::Part> part = archive.Open(sheet_part);
  if (!part) throw VexlodeError("the archive has no part " + sheet_part + " (it is damaged)");
  XlsxSheetParser(sheet, strings, style_kinds, date1904).Parse(*part);
}

// ---- OpenDocument ----

// "PT10H20M30S" (a time of day or a duration) as "10:20:30".
std::string OdsTimeText(const std::string& text) {
  if (text.size() < 3 || text.compare(0, 2, "PT") != 0) return Utf8ToAnsi(text);
  int64_t parts[3] = {0, 0, 0};
  size_t i = 2;
  for (int part = 0; part < 3 && i < text.size(); ++part) {
    size_t end = text.find_first_of("HMS", i);
    if (end == std::string::npos) break;
    std::optional<double> value = ParseNumber(std::string_view(text).substr(i, end - i));
    int slot = text[end] == 'H' ? 0 : text[end] == 'M' ? 1 : 2;
    if (value && std::fabs(*value) < 1e9) parts[slot] = std::llround(std::floor(*value));
    i = end + 1;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(parts[0]),
                static_cast<long long>(parts[1]), static_cast<long long>(parts[2]));
  return buffer;
}

// The first table of an OpenDocument spreadsheet's content part. A cell's text is its paragraphs
// joined by line breaks, with the spaces, tabs and line breaks that the format writes as
// elements; notes attached to the cell are left out. A typed cell (a number, a date, a time, a
// truth value) is read from its attributes.
class OdsSheetParser : public SaxPartParser {
 public:
  explicit OdsSheetParser(SheetRows& sheet) : sheet_(sheet) {}
  bool found_table() const { return table_depth_ >= 0; }

 private:
  void OnStart(std::string_view name, const SaxAttributes& attributes) override {
    const int depth = depth_++;
    if (table_depth_ < 0) {
      if (name == "table") table_depth_ = depth;
      return;
    }
    if (skip_depth_ >= 0) return;
    if (cell_depth_ >= 0) {
      if (!wants_text_) return;
      if (name == "annotation") {
        skip_depth_ = depth;
      } else if (name == "p" || name == "h") {
        if (!first_paragraph_) text_ += '\n';
        first_paragraph_ = false;
      } else if (name == "s") {
        const int64_t count =
            std::clamp<int64_t>(ParseCount(attributes.Get("c")).value_or(1), 1, 1 << 16);
        // A few bytes of XML stand for up to 65,536 spaces: a text that the sheet could not
        // store is refused as it grows, before it takes the memory.
        if (text_.size() + static_cast<size_t>(count) > sheet_.budget_left()) {
          throw VexlodeError("a cell in row " + std::to_string(row_ + 1) +
                             " repeats spaces to far more text than a file of this size can "
                             "hold; the sheet was not read past row " +
                             std::to_string(row_ + 1));
        }
        text_.append(static_cast<size_t>(count), ' ');
      } else if (name == "tab") {
        text_ += '\t';
      } else if (name == "line-break") {
        text_ += '\n';
      }
      return;
    }
    if (name == "table-row") {
      row_repeat_ =
          std::max<int64_t>(ParseCount(attributes.Get("number-rows-repeated")).value_or(1), 1);
      column_ = 0;
      cells_used_ = 0;
      in_row_ = true;
    } else if (in_row_ && (name == "table-cell" || name == "covered-table-cell")) {
      StartCell(attributes);
      cell_depth_ = depth;
    }
  }

  void OnEnd(std::string_view name) override {
    const int depth = --depth_;
    if (table_depth_ < 0) return;
    if (depth == table_depth_) {
      Done();  // the first sheet is done
      return;
    }
    if (skip_depth_ >= 0) {
      if (depth == skip_depth_) skip_depth_ = -1;
      return;
    }
    if (cell_depth_ >= 0) {
      if (depth == cell_depth_) EndCell();
      return;
    }
    if (name == "table-row") EndRow();
  }

  void OnText(std::string_view text) override {
    if (cell_depth_ >= 0 && skip_depth_ < 0 && wants_text_) text_.append(text);
  }

  void StartCell(const SaxAttributes& attributes) {
    repeat_ = std::clamp<int64_t>(ParseCount(attributes.Get("number-columns-repeated")).value_or(1),
                                  1, int64_t{1} << 40);
    const std::string_view type = attributes.Get("value-type").value_or("");
    text_.clear();
    first_paragraph_ = true;
    wants_text_ = type.empty() || type == "string";
    if (type == "float" || type == "percentage" || type == "currency") {
      text_ = NumberText(attributes.Get("value").value_or(""));
    } else if (type == "date") {
      text_ = IsoDateText(attributes.Get("date-value").value_or(""));
    } else if (type == "time") {
      text_ = OdsTimeText(std::string(attributes.Get("time-value").value_or("")));
    } else if (type == "boolean") {
      const std::string_view value = attributes.Get("boolean-value").value_or("");
      text_ = value == "true" || value == "1" ? "True" : "False";
    }
  }

  void EndCell() {
    cell_depth_ = -1;
    if (wants_text_) text_ = Utf8ToAnsi(text_);
    if (!text_.empty()) {
      // A repeated cell with a value fills each column it spans; the sheet refuses a span beyond
      // its last column. Its text is kept once, however many columns it spans: each column's
      // copy is counted against the budget only as the row is stored.
      if (column_ + repeat_ > SheetRows::kMaxColumns) {
        // Refused with the number of the first column beyond the last.
        sheet_.SetCell(0, std::max(column_, SheetRows::kMaxColumns), text_);
      }
      if (cells_used_ == cells_.size()) cells_.emplace_back();
      cells_[cells_used_] = {column_, repeat_, text_};
      ++cells_used_;
    }
    column_ = std::min(column_ + repeat_, kFarAway);
  }

  // The end of a row: its cells, once per repetition.
  void EndRow() {
    in_row_ = false;
    for (int64_t k = 0; k < row_repeat_ && cells_used_ > 0; ++k) {
      for (size_t i = 0; i < cells_used_; ++i) {
        for (int64_t c = 0; c < cells_[i].columns; ++c) {
          sheet_.SetCell(row_ + k, cells_[i].column + c, cells_[i].text);
        }
      }
    }
    row_ = std::min(row_ + std::min<int64_t>(row_repeat_, kFarAway), kFarAway);
  }

  SheetRows& sheet_;
  int depth_ = 0;
  int table_depth_ = -1;  // the depth of the first table, once it is found
  int cell_depth_ = -1;   // the depth of the cell being read
  int skip_depth_ = -1;   // the depth of a note being left out
  int64_t row_ = 0, row_repeat_ = 1, column_ = 0, repeat_ = 1;
  bool in_row_ = false;
  bool wants_text_ = false;  // the cell's value is its text, not an attribute
  bool first_paragraph_ = true;
  std::string text_;
  // The row's cells so far, the first `cells_used_` of them; kept from row to row.
  struct RowCell {
    int64_t column;   // the first column it fills
    int64_t columns;  // how many it fills
    std::string text;
  };
  std::vector<RowCell> cells_;
  size_t cells_used_ = 0;
};

void ReadOdsSheet(Archive& archive, SheetRows& sheet) {
  if (auto mimetype = archive.Read("mimetype")) {
    if (mimetype->rfind("application/vnd.oasis.opendocument.spreadsheet", 0) != 0) {
      throw VexlodeError("it is not an OpenDocument spreadsheet (its type is \"" +
                         mimetype->substr(0, 80) + "\")");
    }
  }
  if (auto manifest = archive.Read("META-INF/manifest.xml")) {
    if (manifest->find("encryption-data") != std::string::npos) {
      throw VexlodeError("the spreadsheet is encrypted (protected by a password)");
    }
  }
  std::unique_ptr<Archive::Part> content = archive.Open("content.xml");
  if (!content) {
    throw VexlodeError("it is not an OpenDocument spreadsheet (the archive has no content.xml)");
  }
  OdsSheetParser parser(sheet);
  parser.Parse(*content);
  if (!parser.found_table()) throw VexlodeError("the spreadsheet holds no sheet");
}

enum class SheetFormat { kXlsx, kOds };

// Refuses, from its first bytes, a file that is not a zip archive.
void CheckSheetStart(std::string_view start, SheetFormat format) {
  if (start.size() >= 8 &&
      start.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
    throw VexlodeError(format == SheetFormat::kXlsx
                           ? "the workbook is encrypted (protected by a password), or it is an "
                             "Excel 97-2003 file under the wrong extension"
                           : "it is not an OpenDocument spreadsheet (it is an OLE compound file, "
                             "perhaps an older office document)");
  }
  if (start.size() < 4 || start.substr(0, 2) != "PK") {
    throw VexlodeError(format == SheetFormat::kXlsx
                           ? "it is not an Excel workbook (it is not a zip archive)"
                           : "it is not an OpenDocument spreadsheet (it is not a zip archive)");
  }
}

void ReadSheet(Archive& archive, size_t file_size, ImportSink& sink, SheetFormat format) {
  SheetRows sheet(sink, SheetInflateBudget(file_size));
  try {
    if (format == SheetFormat::kXlsx) {
      ReadXlsxSheet(archive, sheet);
    } else {
      ReadOdsSheet(archive, sheet);
    }
  } catch (...) {
    sheet.Finish();
    throw;
  }
  sheet.Finish();
}

void ReadSheetData(std::string_view data, ImportSink& sink, SheetFormat format) {
  CheckSheetStart(data, format);
  Archive archive(data);
  ReadSheet(archive, data.size(), sink, format);
}

void ReadSheetFile(const std::string& path, ImportSink& sink, SheetFormat format) {
  char start[8] = {};
  std::ifstream file(path, std::ios::binary);
  if (!file) throw VexlodeError("the file cannot be opened");
  file.read(start, sizeof start);
  CheckSheetStart(std::string_view(start, static_cast<size_t>(file.gcount())), format);
  file.seekg(0, std::ios::end);
  const auto size = static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0));
  file.close();
  Archive archive(path, size);
  ReadSheet(archive, size, sink, format);
}

}  // namespace

void ReadXlsxData(std::string_view data, ImportSink& sink) {
  ReadSheetData(data, sink, SheetFormat::kXlsx);
}

void ReadOdsData(std::string_view data, ImportSink& sink) {
  ReadSheetData(data, sink, SheetFormat::kOds);
}

void ReadXlsx(const std::string& path, ImportSink& sink) {
  ReadSheetFile(path, sink, SheetFormat::kXlsx);
}

void ReadOds(const std::string& path, ImportSink& sink) {
  ReadSheetFile(path, sink, SheetFormat::kOds);
}

}  // namespace vexlode
