#include "input/xls_reader.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-input.h>
#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/compound_input.h"
#include "input/import_sink.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {

namespace {

constexpr std::string_view kCompoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// The record kinds read here.
enum Record : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

constexpr uint16_t kWorksheetBof = 0x0010;

// Every record kind of Excel 5.0 to 2003 lies below 0x0900, a chart's between 0x1000 and 0x10FF.
// Any other kind means the records have lost their order: bytes overwritten in the middle of the
// stream make a record length of garbage, and the records after it are read out of step.
bool KnownRecordKind(uint16_t kind) { return kind < 0x0900 || (kind >= 0x1000 && kind < 0x1100); }

uint16_t U16(std::string_view data, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               static_cast<unsigned char>(data[at + 1]) << 8);
}
uint32_t U32(std::string_view data, size_t at) {
  return static_cast<uint32_t>(U16(data, at)) | static_cast<uint32_t>(U16(data, at + 2)) << 16;
}
double F64(std::string_view data, size_t at) {
  uint64_t bits = U32(data, at) | static_cast<uint64_t>(U32(data, at + 4)) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw VexlodeError("the workbook is damaged or truncated (" + what + ")");
}

// The message for a file that holds an Excel 2.x-4.x worksheet or workbook, which start with
// their own beginning-of-file records.
std::optional<std::string> OldExcelVersion(uint16_t bof_kind) {
  switch (bof_kind) {
    case 0x0009:
      return "it is an Excel 2.x worksheet (BIFF2), which cannot be imported; save it as an Excel "
             "97-2003 workbook";
    case 0x0209:
      return "it is an Excel 3.0 worksheet (BIFF3), which cannot be imported; save it as an Excel "
             "97-2003 workbook";
    case 0x0409:
      return "it is an Excel 4.0 worksheet (BIFF4), which cannot be imported; save it as an Excel "
             "97-2003 workbook";
    default:
      return std::nullopt;
  }
}

// ---- Texts ----

// The 8-bit texts of an Excel 5.0/95 workbook are in the code page its CODEPAGE record names;
// they become the program's Windows-1252 text. One-byte code pages go through a table made once;
// the East Asian ones through iconv, text by text.
class CodePage {
 public:
  void Set(uint16_t page) {
    const std::string name = IconvName(page);
    if (name.empty()) return;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    converter_.reset(new Converter{cd});
    multibyte_ = page == 932 || page == 936 || page == 949 || page == 950 || page == 1361;
    if (multibyte_) return;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      std::string utf8 = converter_->Convert(std::string_view(&in, 1));
      std::string ansi = Utf8ToAnsi(utf8);
      table_[b] = ansi.size() == 1 ? ansi[0] : '?';
    }
    table_ready_ = true;
  }

  std::string ToAnsi(std::string_view bytes) const {
    if (table_ready_) {
      std::string out(bytes);
      for (char& c : out) c = table_[static_cast<unsigned char>(c)];
      return out;
    }
    if (converter_) return Utf8ToAnsi(converter_->Convert(bytes));
    return std::string(bytes);
  }

 private:
  struct Converter {
    iconv_t cd;
    ~Converter() { iconv_close(cd); }
    // The bytes as UTF-8; a byte the code page does not define becomes "?".
    std::string Convert(std::string_view bytes) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      std::string out;
      char buffer[1024];
      char* in = const_cast<char*>(bytes.data());
      size_t in_left = bytes.size();
      while (in_left > 0) {
        char* to = buffer;
        size_t to_left = sizeof buffer;
        size_t result = iconv(cd, &in, &in_left, &to, &to_left);
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
          out += '?';
          ++in;
          --in_left;
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
      }
      return out;
    }
  };

  // The iconv name of the code page; empty for Windows-1252 (also 32769), ASCII (367) and the
  // unknown, whose bytes are kept.
  static std::string IconvName(uint16_t page) {
    static const uint16_t kNumbered[] = {437,  737,  775,  850,  852,  855,  857,  860, 861, 862,
                                         863,  864,  865,  866,  869,  874,  932,  936, 949, 950,
                                         1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};
    if (page == 1361) return "JOHAB";
    if (page == 10000 || page == 32768) return "MACINTOSH";
    if (std::find(std::begin(kNumbered), std::end(kNumbered), page) != std::end(kNumbered)) {
      return "CP" + std::to_string(page);
    }
    return "";
  }

  std::unique_ptr<Converter> converter_;
  bool multibyte_ = false;
  bool table_ready_ = false;
  char table_[256] = {};
};

// A record's body with the bodies of the CONTINUE records after it, read as one run of bytes
// except inside texts: a text that goes on in the next part starts that part with a byte that
// says whether its characters are one or two bytes wide.
class Parts {
 public:
  explicit Parts(std::vector<std::string_view> parts) : parts_(std::move(parts)) {
    for (std::string_view part : parts_) left_ += part.size();
  }

  size_t Left() const { return left_; }
  uint8_t U8() {
    ToData();
    --left_;
    return static_cast<unsigned char>(parts_[part_][at_++]);
  }
  uint16_t U16() {
    uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  void Skip(size_t count) {
    while (count > 0) {
      ToData();
      Take(std::min(count, parts_[part_].size() - at_), count);
    }
  }
  // `count` characters of a BIFF8 text whose first part is `wide` (two bytes a character) or
  // not (the low bytes of Unicode), as UTF-16LE.
  std::string Characters(size_t count, bool wide) {
    std::string utf16;
    utf16.reserve(std::min(count, left_) * 2);
    while (count > 0) {
      if (at_ == parts_[part_].size()) {
        if (part_ + 1 >= parts_.size()) Short();
        ++part_;
        at_ = 0;
        wide = (U8() & 0x01) != 0;
        continue;
      }
      std::string_view here = parts_[part_].substr(at_);
      if (wide) {
        size_t take = std::min(count, here.size() / 2);
        if (take == 0) Short();  // half a character before the part ends
        utf16.append(here.data(), take * 2);
        left_ -= take * 2;
        at_ += take * 2;
        count -= take;
      } else {
        size_t take = std::min(count, here.size());
        for (size_t i = 0; i < take; ++i) {
          utf16 += here[i];
          utf16 += '\0';
        }
        Take(take, count);
      }
    }
    return utf16;
  }
  // Raw bytes, for the 8-bit texts of Excel 5.0/95.
  std::string Bytes(size_t count) {
    std::string bytes;
    bytes.reserve(std::min(count, left_));
    while (count > 0) {
      ToData();
      size_t take = std::min(count, parts_[part_].size() - at_);
      bytes.append(parts_[part_].data() + at_, take);
      Take(take, count);
    }
    return bytes;
  }

 private:
  // Moves on to the next part that has data left.
  void ToData() {
    while (at_ == parts_[part_].size()) {
      if (part_ + 1 >= parts_.size()) Short();
      ++part_;
      at_ = 0;
    }
  }
  void Take(size_t bytes, size_t& count) {
    at_ += bytes;
    left_ -= bytes;
    count -= bytes;
  }
  [[noreturn]] static void Short() { Damaged("a record ends inside its data"); }

  std::vector<std::string_view> parts_;
  size_t part_ = 0;
  size_t at_ = 0;
  size_t left_ = 0;
};

// ---- The workbook stream ----

// The workbook stream, read a window at a time: in memory, or from the compound file through
// libgsf. The records are walked in order, so only the window around the one being read is held,
// never the whole stream (which is about the size of the file).
class StreamWindow {
 public:
  // The stream in memory.
  explicit StreamWindow(std::string_view bytes) : size_(bytes.size()), memory_(bytes) {}
  // The stream `input` of the compound file.
  explicit StreamWindow(GsfInput* input)
      : size_(static_cast<size_t>(std::max<gsf_off_t>(gsf_input_size(input), 0))), input_(input) {}

  size_t size() const { return size_; }
  // The `count` bytes at `at`, which the caller has checked lie in the stream. What an earlier
  // call gave is valid until the next call that reads beyond it.
  std::string_view Bytes(size_t at, size_t count) {
    if (input_ == nullptr) return memory_.substr(at, count);
    if (at < window_at_ || at + count > window_at_ + window_.size()) {
      window_at_ = at;
      window_.resize(std::min(std::max(count, kWindowBytes), size_ - at));
      if (gsf_input_seek(input_, static_cast<gsf_off_t>(at), G_SEEK_SET) ||
          gsf_input_read(input_, window_.size(), reinterpret_cast<guint8*>(window_.data())) ==
              nullptr) {
        window_.clear();
        Damaged("the workbook stream cannot be read at byte " + std::to_string(at));
      }
    }
    return std::string_view(window_).substr(at - window_at_, count);
  }

 private:
  static constexpr size_t kWindowBytes = 1 << 16;
  size_t size_;
  std::string_view memory_;
  GsfInput* input_ = nullptr;
  std::string window_;
  size_t window_at_ = 0;
};

class Workbook {
 public:
  Workbook(StreamWindow& stream, SheetRows& sheet) : stream_(stream), sheet_(sheet) {}

  void Read() {
    if (stream_.size() < 4) Damaged("the workbook stream is empty");
    const uint16_t first = U16(stream_.Bytes(0, 2), 0);
    if (auto old = OldExcelVersion(first)) throw VexlodeError(*old);
    if (first != kBof) Damaged("the workbook stream does not begin with a workbook");
    size_t sheet_at = ReadGlobals();
    ReadSheet(sheet_at);
  }

 private:
  struct RecordAt {
    uint16_t kind;
    std::string_view body;
    size_t at;    // where the record begins
    size_t next;  // where the next one begins
  };

  // The record at `at`; its length is checked against the stream.
  RecordAt RecordAtOffset(size_t at) {
    if (at + 4 > stream_.size()) {
      Damaged("the workbook stream ends early, at byte " + std::to_string(at));
    }
    const size_t length = U16(stream_.Bytes(at + 2, 2), 0);
    if (at + 4 + length > stream_.size()) {
      Damaged("the record at byte " + std::to_string(at) + " runs past the end of the stream");
    }
    const std::string_view record = stream_.Bytes(at, 4 + length);
    const uint16_t kind = U16(record, 0);
    if (!KnownRecordKind(kind)) {
      Damaged("a record of no known kind at byte " + std::to_string(at) +
              ": the records lose their order there");
    }
    return {kind, record.substr(4), at, at + 4 + length};
  }

  // The record's body and those of the CONTINUE records after it; `next` moves past them all.
  // The bodies are read at once, after their lengths: `record`'s own body is read anew.
  Parts WithContinues(const RecordAt& record, size_t& next) {
    next = record.next;
    while (next + 4 <= stream_.size() && U16(stream_.Bytes(next, 2), 0) == kContinue) {
      next = RecordAtOffset(next).next;
    }
    const std::string_view group = stream_.Bytes(record.at, next - record.at);
    std::vector<std::string_view> parts;
    for (size_t at = 0; at < group.size(); at += 4 + U16(group, at + 2)) {
      parts.push_back(group.substr(at + 4, U16(group, at + 2)));
    }
    return Parts(std::move(parts));
  }

  // An end record holds nothing; one that does is bytes of another record read out of step.
  static void CheckEnd(const RecordAt& record) {
    if (!record.body.empty()) {
      Damaged("an end record at byte " + std::to_string(record.at) +
              " holds data: the records lose their order there");
    }
  }

  static void Need(const RecordAt& record, size_t bytes) {
    if (record.body.size() < bytes) {
      Damaged("the record at byte " + std::to_string(record.at) + " is too short for its kind");
    }
  }

  // A text with a 16-bit character count (BIFF8: then a byte of flags).
  std::string Text16(Parts& parts) {
    size_t count = parts.U16();
    return biff8_ ? Biff8Text(parts, count) : code_page_.ToAnsi(parts.Bytes(count));
  }
  std::string Biff8Text(Parts& parts, size_t count) {
    const uint8_t flags = parts.U8();
    return Utf16LeToAnsi(parts.Characters(count, (flags & 0x01) != 0));
  }

  // The globals: the settings, formats, styles, shared texts and where the first worksheet
  // begins. Returns that place (0 when the workbook does not say).
  size_t ReadGlobals() {
    RecordAt bof = RecordAtOffset(0);
    Need(bof, 4);
    const uint16_t version = U16(bof.body, 0);
    if (version < 0x0500) {
      throw VexlodeError(
          "it is an Excel 4.0 or older workbook, which cannot be imported; save it "
          "as an Excel 97-2003 workbook");
    }
    biff8_ = version >= 0x0600;
    size_t sheet_at = 0;
    size_t at = bof.next;
    while (true) {
      RecordAt record = RecordAtOffset(at);
      at = record.next;
      switch (record.kind) {
        case kEof:
          CheckEnd(record);
          globals_end_ = at;
          return sheet_at;
        case kFilePass:
          throw VexlodeError("the workbook is protected by a password");
        case kCodePage:
          Need(record, 2);
          if (!biff8_) code_page_.Set(U16(record.body, 0));
          break;
        case kDateMode:
          Need(record, 2);
          date1904_ = U16(record.body, 0) == 1;
          break;
        case kFormat: {
          Need(record, biff8_ ? 5 : 3);
          const uint16_t id = U16(record.body, 0);
          Parts parts({record.body.substr(2)});
          std::string code = biff8_ ? Text16(parts) : code_page_.ToAnsi(parts.Bytes(parts.U8()));
          format_kinds_[id] = NumberFormatCodeKind(code);
          break;
        }
        case kXf:
          Need(record, 4);
          xf_formats_.push_back(U16(record.body, 2));
          break;
        case kBoundSheet:
          Need(record, 6);
          if (sheet_at == 0 && record.body[5] == 0) sheet_at = U32(record.body, 0);
          break;
        case kSst:
          ReadSharedTexts(WithContinues(record, at));
          break;
        case kBof:
          Damaged("the workbook's settings do not end before its sheets begin");
        default:
          break;
      }
    }
  }

  void ReadSharedTexts(Parts parts) {
    if (!biff8_) return;
    parts.Skip(4);  // the count of uses
    const uint32_t unique = parts.U32();
    // The texts take no more bytes than the record holds, nor are there more of them than it can
    // hold (three bytes at least each): room for them is made once, not by doubling.
    const size_t most = std::min<size_t>(unique, parts.Left() / 3);
    shared_.Reserve(most, parts.Left() + 2 * most);
    for (uint32_t i = 0; i < unique && parts.Left() > 0; ++i) {
      const size_t count = parts.U16();
      const uint8_t flags = parts.U8();
      const size_t runs = flags & 0x08 ? parts.U16() : 0;
      const size_t extra = flags & 0x04 ? parts.U32() : 0;
      shared_.Add(Utf16LeToAnsi(parts.Characters(count, (flags & 0x01) != 0)));
      parts.Skip(runs * 4);
      parts.Skip(extra);
    }
  }

  // Where the first worksheet begins: where the workbook says, else the first worksheet after
  // the globals (some writers leave the place out or get it wrong).
  size_t FindSheet(size_t said) {
    if (said >= globals_end_ && said + 8 <= stream_.size()) {
      const std::string_view start = stream_.Bytes(said, 8);
      if (U16(start, 0) == kBof && U16(start, 6) == kWorksheetBof) return said;
    }
    size_t at = globals_end_;
    while (at + 4 <= stream_.size()) {
      RecordAt record = RecordAtOffset(at);
      if (record.kind == kBof && record.body.size() >= 4 && U16(record.body, 2) == kWorksheetBof) {
        return at;
      }
      at = record.next;
    }
    throw VexlodeError("the workbook holds no worksheet");
  }

  std::string NumberText(double value, uint16_t xf) const {
    NumberFormatKind kind = NumberFormatKind::kNumber;
    if (xf < xf_formats_.size()) {
      const uint16_t format = xf_formats_[xf];
      auto found = format_kinds_.find(format);
      kind = found != format_kinds_.end() ? found->second : BuiltinNumberFormatKind(format);
    }
    return FormatImportCellNumber(value, kind, date1904_);
  }

  static double RkValue(uint32_t rk) {
    double value;
    if (rk & 0x02) {
      value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
      uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
      std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
  }

  static std::string ErrorText(uint8_t code) {
    switch (code) {
      case 0x00:
        return "#NULL!";
      case 0x07:
        return "#DIV/0!";
      case 0x0F:
        return "#VALUE!";
      case 0x17:
        return "#REF!";
      case 0x1D:
        return "#NAME?";
      case 0x24:
        return "#NUM!";
      default:
        return "#N/A";
    }
  }

  void Cell(std::string_view body, std::string_view text) {
    sheet_.SetCell(U16(body, 0), U16(body, 2), text);
  }

  void ReadSheet(size_t said) {
    size_t at = FindSheet(said);
    at = RecordAtOffset(at).next;
    int depth = 1;  // charts inside the sheet bring their own beginning and end
    std::optional<std::pair<uint16_t, uint16_t>> text_formula;  // waiting for its STRING record
    while (depth > 0) {
      if (at >= stream_.size()) {
        throw VexlodeError(
            "the worksheet ends early, without its end record (the file is "
            "truncated)");
      }
      RecordAt record = RecordAtOffset(at);
      at = record.next;
      if (record.kind == kBof) {
        ++depth;
        continue;
      }
      if (record.kind == kEof) {
        CheckEnd(record);
        --depth;
        continue;
      }
      if (depth > 1) continue;
      const std::string_view body = record.body;
      switch (record.kind) {
        case kNumber:
          Need(record, 14);
          Cell(body, NumberText(F64(body, 6), U16(body, 4)));
          break;
        case kRk:
          Need(record, 10);
          Cell(body, NumberText(RkValue(U32(body, 6)), U16(body, 4)));
          break;
        case kMulRk: {
          Need(record, 6);
          const uint16_t row = U16(body, 0);
          const uint16_t first = U16(body, 2);
          const size_t count = (body.size() - 6) / 6;
          for (size_t i = 0; i < count; ++i) {
            const size_t entry = 4 + i * 6;
            sheet_.SetCell(row, first + static_cast<int64_t>(i),
                           NumberText(RkValue(U32(body, entry + 2)), U16(body, entry)));
          }
          break;
        }
        case kLabel:
        case kRString: {
          Need(record, 8);
          const uint16_t row = U16(body, 0), column = U16(body, 2);
          size_t next = at;
          Parts parts = WithContinues(record, next);  // `body` may be read anew
          parts.Skip(6);
          sheet_.SetCell(row, column, Text16(parts));
          at = next;
          break;
        }
        case kLabelSst: {
          Need(record, 10);
          const uint32_t index = U32(body, 6);
          if (index >= shared_.size()) {
            Damaged("cell " + SpreadsheetColumnName(U16(body, 2)) +
                    std::to_string(U16(body, 0) + 1) + " names a shared text that is missing");
          }
          Cell(body, shared_[index]);
          break;
        }
        case kBoolErr:
          Need(record, 8);
          if (body[7] != 0) {
            Cell(body, ErrorText(static_cast<uint8_t>(body[6])));
          } else {
            Cell(body, body[6] != 0 ? "True" : "False");
          }
          break;
        case kFormula: {
          Need(record, 20);
          text_formula.reset();
          if (U16(body, 12) != 0xFFFF) {
            Cell(body, NumberText(F64(body, 6), U16(body, 4)));
            break;
          }
          switch (body[6]) {
            case 0:  // a text, in the STRING record that follows
              text_formula.emplace(U16(body, 0), U16(body, 2));
              break;
            case 1:
              Cell(body, body[8] != 0 ? "True" : "False");
              break;
            case 2:
              Cell(body, ErrorText(static_cast<uint8_t>(body[8])));
              break;
            default:  // an empty text
              break;
          }
          break;
        }
        case kString: {
          if (!text_formula) break;
          size_t next = at;
          Parts parts = WithContinues(record, next);
          sheet_.SetCell(text_formula->first, text_formula->second, Text16(parts));
          text_formula.reset();
          at = next;
          break;
        }
        default:
          break;
      }
    }
    // What follows the sheet's end is the next sheet's beginning, or the stream's end (perhaps
    // padded with zeros). Anything else means the end record was bytes of another read out of
    // step, and the rows after it would be lost without a word.
    if (at + 4 <= stream_.size()) {
      const std::string_view after = stream_.Bytes(at, 4);
      if (U16(after, 0) != kBof && U32(after, 0) != 0) {
        Damaged("the worksheet ends at byte " + std::to_string(at - 4) +
                ", but records of it follow: the records lose their order there");
      }
    }
  }

  StreamWindow& stream_;
  SheetRows& sheet_;
  bool biff8_ = true;
  bool date1904_ = false;
  size_t globals_end_ = 0;
  CodePage code_page_;
  std::vector<uint16_t> xf_formats_;
  std::map<uint16_t, NumberFormatKind> format_kinds_;
  // The shared texts back to back in one buffer, as a list of lines is kept: a workbook of
  // different texts in every row holds a hundred thousand of them.
  LineList shared_;
};

// The workbook stream of the compound file: "Workbook" (Excel 97-2003) or "Book" (Excel
// 5.0/95), whatever the case of the name.
std::unique_ptr<GsfInput, GsfUnref> WorkbookStream(GsfInfile* file, size_t limit) {
  std::unique_ptr<GsfInput, GsfUnref> stream;
  for (const char* name : {"Workbook", "Book"}) {
    for (int i = 0; i < gsf_infile_num_children(file) && !stream; ++i) {
      const char* child = gsf_infile_name_by_index(file, i);
      if (child != nullptr && strcasecmp(child, name) == 0) {
        stream.reset(gsf_infile_child_by_index(file, i));
      }
    }
  }
  if (!stream) {
    throw VexlodeError(
        "it is a compound file without a workbook in it (perhaps another Office "
        "document), not an Excel 97-2003 or 5.0/95 workbook");
  }
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || static_cast<uint64_t>(size) > limit) {
    Damaged("the workbook stream claims more bytes than the file holds");
  }
  return stream;
}

// Refuses, with the reason, a file whose first bytes are not those of a compound file.
void CheckStart(std::string_view start) {
  if (start.size() >= 8 && start.substr(0, 8) == kCompoundMagic) return;
  if (start.size() >= 2) {
    if (start.substr(0, 2) == "PK") {
      throw VexlodeError(
          "it is a zip archive (perhaps an Excel 2007 workbook, \".xlsx\"), not "
          "an Excel 97-2003 workbook");
    }
    if (start.size() >= 4 && U16(start, 2) <= 0x20) {
      if (auto old = OldExcelVersion(U16(start, 0))) throw VexlodeError(*old);
    }
  }
  throw VexlodeError("it is not an Excel 97-2003 or 5.0/95 workbook");
}

// Reads the workbook stream's first worksheet; the rows go to the sink once the stream and the
// shared texts are let go, so that they and the rows are not held at once.
void ReadStream(StreamWindow stream, ImportSink& sink) {
  SheetRows sheet(sink, stream.size() * 100 + (size_t{32} << 20));
  try {
    Workbook(stream, sheet).Read();
  } catch (...) {
    sheet.Finish();
    throw;
  }
  sheet.Finish();
}

// The same for the compound file `compound` of `size` bytes.
void ReadCompound(const CompoundInput& compound, size_t size, ImportSink& sink) {
  std::unique_ptr<GsfInput, GsfUnref> stream = WorkbookStream(compound.file.get(), size);
  ReadStream(StreamWindow(stream.get()), sink);
}

}  // namespace

void ReadXlsData(std::string_view data, ImportSink& sink) {
  CheckStart(data.substr(0, 8));
  ReadCompound(OpenCompoundInput(data), data.size(), sink);
}

void ReadXlsWorkbookStream(std::string_view stream, ImportSink& sink) {
  ReadStream(StreamWindow(stream), sink);
}

void ReadXls(const std::string& path, ImportSink& sink) {
  // A file of another kind is refused from its first bytes, before the rest is read.
  char start[8] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(start, sizeof start);
  CheckStart(std::string_view(start, static_cast<size_t>(file.gcount())));
  file.close();
  // The compound file is read from the file as its records are walked: it is never held whole.
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  ReadCompound(OpenCompoundFile(path), error ? 0 : static_cast<size_t>(size), sink);
}

}  // namespace vexlode
