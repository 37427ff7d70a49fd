/*
 * Reads dBase, FoxPro and Visual FoxPro tables into an ImportSink, one row of text values for each
 * undeleted record. DbfTable parses the header into Field descriptors. Begin names the columns,
 * Records turns each record's bytes into texts by field type, and End checks that as many records
 * arrived as the header gives. Memo fields get their text through a MemoFile over the separate
 * memo file, and text values pass through a TextDecoder chosen by the header's language driver
 * byte. ReadDbfData works on bytes in memory, while ReadDbf streams the records from the file in
 * blocks.
 */
#include "input/dbf_reader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "input/import_sink.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/mapped_file.h"

namespace vexlode {

namespace {

// Little- and big-endian readers of 16-, 32- and 64-bit integers from unaligned bytes.
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
uint64_t Le64(const unsigned char* p) {
  return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
uint64_t Be64(const unsigned char* p) {
  return (static_cast<uint64_t>(Be32(p)) << 32) | Be32(p + 4);
}
// Copies the bits into a double without breaking aliasing rules.
double BitsToDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The code page a table's language driver byte names; "" for the program's own (Windows-1252)
// and for bytes that name no page.
const char* CodePageOf(unsigned char driver) {
  switch (driver) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18:
    case 0x19: case 0x1B:
      return "CP437";
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D: case 0x25: case 0x37:
      return "CP850";
    case 0x04: return "MACINTOSH";
    case 0x08: case 0x17: case 0x66: return "CP865";
    case 0x13: case 0x7B: return "CP932";
    case 0x1C: case 0x6C: return "CP863";
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return "CP852";
    case 0x24: return "CP860";
    case 0x26: case 0x65: return "CP866";
    case 0x4D: case 0x7A: return "CP936";
    case 0x4E: case 0x79: return "CP949";
    case 0x4F: case 0x78: return "CP950";
    case 0x50: case 0x7C: return "CP874";
    case 0x67: return "CP861";
    case 0x6A: case 0x86: return "CP737";
    case 0x6B: case 0x88: return "CP857";
    case 0x7D: return "CP1255";
    case 0x7E: return "CP1256";
    case 0x96: return "MAC-CYRILLIC";
    case 0x97: return "MACCENTRALEUROPE";
    case 0x98: return "MACGREEK";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    case 0xCC: return "CP1257";
    default: return "";  // 0x03, 0x57, 0x58, 0x59: Windows ANSI; 0: not said
  }
}

// Turns the table's texts into the program's 8-bit text. One-byte pages go through a table built
// once; the multi-byte East Asian pages through iconv, value by value.
class TextDecoder {
 public:
  // Starts as the identity table, which is also what stays in force for an unnamed page or a page
  // iconv cannot open.
  explicit TextDecoder(unsigned char driver) {
    for (int b = 0; b < 256; ++b) table_[b] = static_cast<char>(b);
    page_ = CodePageOf(driver);
    if (page_.empty()) return;
    multibyte_ = page_ == "CP932" || page_ == "CP936" || page_ == "CP949" || page_ == "CP950";
    if (multibyte_) return;
    iconv_t cd = iconv_open("UTF-8", page_.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      page_.clear();
      return;
    }
    // Bytes below 0x80 are left alone. Each higher byte is converted once, and one that does not
    // come out as a single character becomes '?'.
    for (int b = 0x80; b < 256; ++b) {
      const std::string text = ToAnsi(cd, std::string(1, static_cast<char>(b)));
      table_[b] = text.size() == 1 ? text[0] : '?';
    }
    iconv_close(cd);
  }
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  void Decode(std::string& text) const {
    if (page_.empty()) return;
    if (multibyte_) {
      bool plain = true;
      // A value of plain ASCII bytes needs no conversion, which spares opening iconv for it.
      for (char c : text) plain = plain && static_cast<unsigned char>(c) < 0x80;
      if (plain) return;
      iconv_t cd = iconv_open("UTF-8", page_.c_str());
      if (cd == reinterpret_cast<iconv_t>(-1)) return;
      text = ToAnsi(cd, text);
      iconv_close(cd);
      return;
    }
    for (char& c : text) c = table_[static_cast<unsigned char>(c)];
  }

 private:
  // Through UTF-8, whose conversion to the program's text marks what it lacks with "?".
  static std::string ToAnsi(iconv_t cd, const std::string& text) {
    // Resetting the shift state keeps each value from depending on the one converted before it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start
    std::string utf8;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      // E2BIG only means the 256-byte buffer filled; its contents are kept and the loop goes on
      // with the rest.
      size_t result = iconv(cd, &in, &in_left, &out, &out_left);
      utf8.append(buffer, static_cast<size_t>(out - buffer));
      // Any other failure marks one byte and steps past it, so the loop always advances.
      if (result == static_cast<size_t>(-1) && errno != E2BIG) {
        utf8 += '?';  // a byte the page does not define, or a character cut short
        ++in;
        --in_left;
      }
    }
    return Utf8ToAnsi(utf8);
  }

  std::string page_;
  bool multibyte_ = false;
  std::array<char, 256> table_;
};

// The days since 1 January 1970 as "MM/DD/YYYY".
std::string FormatDayNumber(int64_t days) {
  // Shifts the count to an epoch on 1 March of year 0 and splits it into 400-year eras of 146097
  // days, so each leap day falls at the end of a shifted year. Day 0 gives z 719468, era 4, doe
  // 135080, yoe 369, doy 306, mp 10, then day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return FormatImportDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

// A date and time of day as "MM/DD/YYYY hh:mm:ss"; empty outside the years 1 to 9999 (a value
// that is no date at all).
std::string FormatDateTime(int64_t days_since_1970, int64_t milliseconds) {
  constexpr int64_t kFirstDay = -719162;  // 1 January of the year 1
  constexpr int64_t kLastDay = 2932896;   // 31 December 9999
  // Milliseconds outside one day are no time of day and give an empty text.
  if (milliseconds < 0 || milliseconds >= 86400000) return "";
  if (days_since_1970 < kFirstDay || days_since_1970 > kLastDay) return "";
  // Rounds to the nearest second: 86399600 ms becomes 86400 s, which is written as midnight of the
  // next day.
  const int64_t seconds = (milliseconds + 500) / 1000;
  if (seconds >= 86400) return FormatDateTime(days_since_1970 + 1, 0);
  return FormatDayNumber(days_since_1970) + " " +
         FormatImportTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                          static_cast<int>(seconds % 60));
}

// Blanks and NUL bytes both count as padding at either end.
std::string Trimmed(const unsigned char* data, size_t length) {
  size_t first = 0;
  while (first < length && (data[first] == ' ' || data[first] == 0)) ++first;
  while (length > first && (data[length - 1] == ' ' || data[length - 1] == 0)) --length;
  return std::string(reinterpret_cast<const char*>(data + first), length - first);
}

// "YYYYMMDD" as "MM/DD/YYYY"; anything else keeps its text.
std::string DateText(const unsigned char* data, size_t length) {
  // Digits 4-5 become the month, 6-7 the day and 0-3 the year. Month and day are only
  // range-checked, so day 31 in a 30-day month passes.
  if (length == 8) {
    bool digits = true;
    for (size_t i = 0; i < 8; ++i) digits &= data[i] >= '0' && data[i] <= '9';
    const int month = (data[4] - '0') * 10 + (data[5] - '0');
    const int day = (data[6] - '0') * 10 + (data[7] - '0');
    if (digits && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      const char text[10] = {static_cast<char>(data[4]), static_cast<char>(data[5]), '/',
                             static_cast<char>(data[6]), static_cast<char>(data[7]), '/',
                             static_cast<char>(data[0]), static_cast<char>(data[1]),
                             static_cast<char>(data[2]), static_cast<char>(data[3])};
      return std::string(text, sizeof text);
    }
  }
  std::string text = Trimmed(data, length);
  // An all-zero date is written as an empty value.
  return text == "00000000" ? std::string() : text;
}

// Any other byte, such as a blank or '?', is an unknown value and gives empty.
std::string LogicalText(unsigned char c) {
  if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "True";
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "False";
  return "";
}

enum class MemoKind { kNone, kDbase3, kDbase4, kFox };

struct Field {
  std::string name;
  char type;
  size_t offset;
  size_t length;
  int null_bit = -1;     // Visual FoxPro: the field's bit in the null flags, -1 when not nullable
  int length_bit = -1;   // Visual FoxPro varchar: the bit telling a shorter length
};

// A table's memo file: blocks of text that memo fields point to by block number.
class MemoFile {
 public:
  MemoFile(std::string_view data, MemoKind kind, const std::string& name)
      : data_(data), kind_(kind), name_(name) {
    // Fox memo files keep the block size big-endian in bytes 6-7 and dBase IV ones little-endian
    // at byte 20; a zero or absent size falls back to 512.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    block_size_ = 512;
    if (kind == MemoKind::kFox && data.size() >= 8) {
      block_size_ = static_cast<size_t>((bytes[6] << 8) | bytes[7]);
    } else if (kind == MemoKind::kDbase4 && data.size() >= 22) {
      block_size_ = Le16(bytes + 20);
    }
    if (block_size_ == 0) block_size_ = 512;
  }

  // The text of the memo starting at `block`; block 0 is no memo.
  std::string Text(uint64_t block) const {
    if (block == 0) return "";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
    const uint64_t start = block * block_size_;
    // Comparing the block with the file's block count first keeps block * block_size_ from
    // overflowing.
    if (block > data_.size() / block_size_ || start >= data_.size()) {
      throw VexlodeError("a memo lies past the end of the memo file " + name_ +
                         " (the file is damaged or truncated)");
    }
    const size_t left = data_.size() - start;
    if (kind_ == MemoKind::kFox) {
      if (left < 8) Damaged();
      // The text length sits big-endian at byte 4 of the block, and the text follows byte 8.
      const uint32_t length = Be32(bytes + start + 4);
      if (length > left - 8) Damaged();
      return std::string(data_.substr(start + 8, length));
    }
    // dBase IV and 7 start a memo with FF FF 08 00 and its length (counting those 8 bytes); dBase
    // III writes the text up to a 1A byte.
    if (left >= 8 && bytes[start] == 0xFF && bytes[start + 1] == 0xFF && bytes[start + 2] == 0x08 &&
        bytes[start + 3] == 0x00) {
      const uint32_t length = Le32(bytes + start + 4);
      // The stored length counts the 8-byte head, so a value below 8 or one running past the
      // file's end means damage; the text is also cut at the first 1F byte.
      if (length < 8 || length - 8 > left - 8) Damaged();
      std::string_view text = data_.substr(start + 8, length - 8);
      return std::string(text.substr(0, text.find('\x1F')));
    }
    std::string_view text = data_.substr(start);
    // Without a 1A byte the memo runs to the end of the file.
    size_t end = text.find('\x1A');
    return std::string(text.substr(0, end));
  }

 private:
  [[noreturn]] void Damaged() const {
    throw VexlodeError("the memo file " + name_ + " is damaged");
  }

  std::string_view data_;
  MemoKind kind_;
  std::string name_;
  size_t block_size_;
};

class DbfTable {
 public:
  // The header is parsed at once, so a table that is not a dBase table throws before any column
  // reaches the sink.
  DbfTable(std::string_view data, ImportSink& sink) : data_(data), sink_(sink) { ReadHeader(); }

  bool HasMemos() const { return has_memos_; }
  MemoKind memo_kind() const { return memo_kind_; }

  size_t header_length() const { return header_length_; }
  size_t record_length() const { return record_length_; }
  uint64_t records_left() const { return record_count_ - records_read_; }

  // Hands the columns over; the records follow in one or more calls of Records.
  void Begin(const MemoFile* memo) {
    memo_ = memo;
    std::vector<std::string> names;
    for (const Field& field : fields_) names.push_back(field.name);
    sink_.SetColumns(names);
    // values_ is sized once to the field count and reused for every row.
    values_.resize(fields_.size());
  }

  // The next whole records in `bytes`, up to the count the header gives.
  void Records(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A trailing partial record is left unread. The loop also stops at the header's record count,
    // so bytes after the last record never become rows.
    for (size_t at = 0; at + record_length_ <= bytes.size() && records_read_ < record_count_;
         at += record_length_) {
      ++records_read_;
      const unsigned char* row = data + at;
      // A deleted record still counts towards the header's total but reaches no row.
      if (row[0] == '*') continue;
      for (size_t f = 0; f < fields_.size(); ++f) values_[f] = Value(fields_[f], row);
      sink_.AddRow(values_);
    }
  }

  // Throws when the file ended before the last record the header gives.
  void End() const {
    if (records_read_ < record_count_) {
      throw VexlodeError("the dBase table ends before record " + std::to_string(records_read_ + 1) +
                         " of " + std::to_string(record_count_) + " (the file is truncated)");
    }
  }

 private:
  void ReadHeader() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
    if (data_.size() < 32) NotATable();
    version_ = bytes[0];
    switch (version_) {
      case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43:
      case 0x63: case 0x7B: case 0x83: case 0x8B: case 0x8C: case 0xCB: case 0xE5: case 0xF5:
      case 0xFB:
        break;
      default:
        NotATable();
    }
    // Level-7 headers use 48-byte field descriptors starting at byte 68; all others use 32-byte
    // ones starting at byte 32.
    const bool level7 = (version_ & 0x07) == 4;
    visual_fox_ = version_ == 0x30 || version_ == 0x31 || version_ == 0x32;
    const bool fox = visual_fox_ || version_ == 0xF5 || version_ == 0xFB;
    record_count_ = Le32(bytes + 4);
    header_length_ = Le16(bytes + 8);
    record_length_ = Le16(bytes + 10);
    driver_ = bytes[29];
    const size_t first = level7 ? 68 : 32, size = level7 ? 48 : 32;
    // The header must lie within the data and hold at least one descriptor's start plus its end
    // byte; a record length of 0 would keep the record loop from advancing.
    if (header_length_ > data_.size() || header_length_ < first + 1 || record_length_ == 0) {
      NotATable();
    }
    // Byte 0 of each record is the deletion flag, so the first field sits at offset 1.
    size_t offset = 1;
    int flag_bits = 0;
    std::vector<Field> all;
    // Descriptors are read until the 0D end byte or the end of the header.
    for (size_t at = first; at + size <= header_length_ && bytes[at] != 0x0D; at += size) {
      const unsigned char* d = bytes + at;
      Field field;
      const size_t name_length = level7 ? 32 : 11;
      field.name = std::string(reinterpret_cast<const char*>(d),
                               strnlen(reinterpret_cast<const char*>(d), name_length));
      field.type = static_cast<char>(level7 ? d[32] : d[11]);
      field.length = level7 ? d[33] : d[16];
      // FoxPro and Clipper keep a character field longer than 255 in its decimals byte too.
      if (field.type == 'C' && !level7 && !visual_fox_ && d[17] != 0 && fox) {
        field.length += static_cast<size_t>(d[17]) << 8;
      }
      field.offset = offset;
      offset += field.length;
      if (visual_fox_) {
        const unsigned char flags = d[18];
        // Visual FoxPro hands out null-flag bits in field order: a varchar's length bit first,
        // then its null bit when flag 0x02 marks the field nullable.
        if (field.type == 'V' || field.type == 'Q') field.length_bit = flag_bits++;
        if (flags & 0x02) field.null_bit = flag_bits++;
        if (field.type == '0') {  // the hidden null flags
          // Its place is kept for FlagSet, but it does not become a column.
          null_flags_offset_ = field.offset;
          null_flags_length_ = field.length;
          continue;
        }
      }
      all.push_back(std::move(field));
    }
    if (all.empty()) throw VexlodeError("the dBase table has no fields");
    // All fields together must fit within one record.
    if (offset > record_length_) NotATable();
    for (Field& field : all) {
      switch (field.type) {
        case 'M':
          has_memos_ = true;
          break;
        // B fields are doubles in Visual FoxPro and memo blocks elsewhere, so only in Visual
        // FoxPro do they need no memo file.
        case 'B': case 'G': case 'P':
          if (!(visual_fox_ && field.type == 'B')) has_memos_ = true;
          break;
        default:
          break;
      }
    }
    fields_ = std::move(all);
    // Fox tables read memos the Fox way, version 0x83 the dBase III way, and every other version
    // the dBase IV way.
    if (fox) {
      memo_kind_ = MemoKind::kFox;
    } else if (version_ == 0x83) {
      memo_kind_ = MemoKind::kDbase3;
    } else {
      memo_kind_ = MemoKind::kDbase4;
    }
    level7_ = level7;
    decoder_ = std::make_unique<TextDecoder>(driver_);
  }

  [[noreturn]] static void NotATable() { throw VexlodeError("it is not a dBase table"); }

  bool FlagSet(const unsigned char* row, int bit) const {
    // A bit of -1, or one outside the null-flag field, counts as unset; a table without that field
    // has length 0, so none of its flags is ever set.
    if (bit < 0 || static_cast<size_t>(bit / 8) >= null_flags_length_) return false;
    return (row[null_flags_offset_ + static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
  }

  std::string Text(std::string text) const {
    decoder_->Decode(text);
    return text;
  }

  std::string MemoText(const unsigned char* data, size_t length) const {
    uint64_t block = 0;
    // A 4-byte field holds the block number in binary and a longer one holds it as decimal text;
    // any other character, or a number above 2^40, means no memo.
    if (length == 4) {
      block = Le32(data);
    } else {
      std::string digits = Trimmed(data, length);
      for (char c : digits) {
        if (c < '0' || c > '9') return "";  // no memo
        block = block * 10 + static_cast<uint64_t>(c - '0');
        if (block > (1ULL << 40)) return "";
      }
    }
    if (block == 0) return "";
    // Without a memo file the value is empty rather than an error.
    if (memo_ == nullptr) return "";
    return Text(memo_->Text(block));
  }

  std::string Value(const Field& field, const unsigned char* row) const {
    if (FlagSet(row, field.null_bit)) return "";
    const unsigned char* data = row + field.offset;
    const size_t length = field.length;
    switch (field.type) {
      case 'C': case 'V': {
        size_t used = length;
        if (FlagSet(row, field.length_bit) && length > 0) {
          // A varchar whose length bit is set keeps its used length in its last byte, capped at
          // length - 1: a 10-byte field ending in 4 uses 4 bytes.
          used = std::min<size_t>(data[length - 1], length - 1);
        }
        std::string text = Trimmed(data, used);
        return Text(std::move(text));
      }
      case 'D':
        return DateText(data, length);
      case 'L':
        return length > 0 ? LogicalText(data[0]) : "";
      case 'M':
        return MemoText(data, length);
      case 'I': case '+':
        if (length != 4) break;
        if (level7_) {
          // Level-7 integers are big-endian with the sign bit flipped so that they sort as bytes:
          // 80 00 00 05 is 5 and 7F FF FF FF is -1.
          return std::to_string(static_cast<int32_t>(Be32(data) ^ 0x80000000u));
        }
        return std::to_string(static_cast<int32_t>(Le32(data)));
      case 'Y':
        if (length != 8) break;
        // Currency is a 64-bit integer scaled by 10000, so 123450000 is 12345.
        return FormatImportNumber(static_cast<double>(static_cast<int64_t>(Le64(data))) / 10000.0);
      case 'B':
        if (visual_fox_ && length == 8) return FormatImportNumber(BitsToDouble(Le64(data)));
        return "";  // binary memo
      case 'O': {
        if (length != 8) break;
        uint64_t bits = Be64(data);
        // dBase 7 keeps doubles in an order that sorts: positive values with the sign bit set,
        // negative values with every bit inverted.
        bits = (bits >> 63) ? bits ^ (1ULL << 63) : ~bits;
        return FormatImportNumber(BitsToDouble(bits));
      }
      case 'T': {
        if (length != 8) break;
        const uint32_t julian_day = Le32(data), milliseconds = Le32(data + 4);
        // All-zero bytes are an empty timestamp.
        if (julian_day == 0 && milliseconds == 0) return "";
        // Julian day 2440588 is 1 January 1970.
        std::string text = FormatDateTime(static_cast<int64_t>(julian_day) - 2440588, milliseconds);
        return text;
      }
      case '@': {
        if (length != 8) break;
        const double milliseconds = BitsToDouble(Be64(data));
        if (milliseconds == 0 || !std::isfinite(milliseconds)) return "";
        // Milliseconds counted from the day before 1 January of the year 1.
        const double days = std::floor(milliseconds / 86400000.0);
        // Day 1 is 1 January of year 1 and day 3652059 is 31 December 9999; subtracting 719163
        // gives exactly FormatDateTime's range.
        if (days < 1 || days > 3652059) return "";
        return FormatDateTime(static_cast<int64_t>(days) - 719163,
                              std::llround(milliseconds - days * 86400000.0));
      }
      case 'G': case 'P': case '0': case 'Q':
        return "";  // pictures, OLE objects and binary data are not text
      default:
        break;
    }
    // Numbers written as text ('N', 'F') and fields of other kinds: the stored text.
    return Text(Trimmed(data, length));
  }

  std::string_view data_;
  ImportSink& sink_;
  unsigned char version_ = 0;
  unsigned char driver_ = 0;
  bool visual_fox_ = false;
  bool level7_ = false;
  bool has_memos_ = false;
  MemoKind memo_kind_ = MemoKind::kNone;
  uint64_t record_count_ = 0;
  size_t header_length_ = 0;
  size_t record_length_ = 0;
  size_t null_flags_offset_ = 0;
  size_t null_flags_length_ = 0;
  std::vector<Field> fields_;
  std::unique_ptr<TextDecoder> decoder_;
  // Set by Begin; the MemoFile must outlive the records read.
  const MemoFile* memo_ = nullptr;
  uint64_t records_read_ = 0;
  std::vector<std::string> values_;
};

// The memo file beside the table: the table's name with ".fpt" (FoxPro) or ".dbt" (dBase), in the
// letter case of the table's extension or the other; "" when there is none.
std::string FindMemoFile(const std::string& path, MemoKind kind) {
  // Tries the wanted extension in lower case and then upper case, then the other kind's, and keeps
  // the first name that exists.
  const std::string base = path.substr(0, path.size() - LowerExtension(path).size());
  const std::string wanted = kind == MemoKind::kFox ? "fpt" : "dbt";
  const std::string other = kind == MemoKind::kFox ? "dbt" : "fpt";
  std::string upper_wanted = wanted, upper_other = other;
  // These extensions hold only lower-case letters, so shifting each from 'a' to 'A' upper-cases
  // them.
  for (char& c : upper_wanted) c = static_cast<char>(c - 'a' + 'A');
  for (char& c : upper_other) c = static_cast<char>(c - 'a' + 'A');
  for (const std::string& extension : {wanted, upper_wanted, other, upper_other}) {
    const std::string name = base + "." + extension;
    if (FileExists(name)) return name;
  }
  return "";
}

}  // namespace

// The whole table is in memory, so all records are read in one call, starting at the end of the
// header.
void ReadDbfData(std::string_view table, std::string_view memo, const std::string& memo_name,
                 ImportSink& sink) {
  DbfTable dbf(table, sink);
  MemoFile memos(memo, dbf.memo_kind(), memo_name);
  dbf.Begin(&memos);
  dbf.Records(table.substr(dbf.header_length()));
  dbf.End();
}

void ReadDbf(const std::string& path, ImportSink& sink) {
  // The records are read a block at a time rather than mapped whole: a big table then takes
  // the memory of its rows only.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw VexlodeError("Error reading from " + path);
  std::string header(32, '\0');
  // Bytes 8-9 hold the header length little-endian. The rest of the header is read after the first
  // 32 bytes, which leaves the file at the first record. A short file gives a short header, which
  // DbfTable rejects as not a table.
  header.resize(std::fread(header.data(), 1, header.size(), file.get()));
  if (header.size() == 32) {
    const size_t length = static_cast<unsigned char>(header[8]) |
                          static_cast<size_t>(static_cast<unsigned char>(header[9])) << 8;
    if (length > 32) {
      header.resize(length);
      header.resize(32 + std::fread(header.data() + 32, 1, length - 32, file.get()));
    }
  }
  DbfTable dbf(header, sink);
  std::unique_ptr<MappedFile> memo_mapped;
  std::string memo_text, memo_path;
  if (dbf.HasMemos()) {
    memo_path = FindMemoFile(path, dbf.memo_kind());
    if (memo_path.empty()) {
      const char* wanted = dbf.memo_kind() == MemoKind::kFox ? ".fpt" : ".dbt";
      throw VexlodeError("its memo fields are kept in a " + std::string(wanted) +
                         " file of the same name beside it, which is missing");
    }
    bool locked = false;
    memo_text = LoadTextFile(memo_path, &locked, &memo_mapped);
  }
  // The mapped text is used when LoadTextFile set memo_mapped, otherwise the text it returned; a
  // table without memo fields gets an empty view.
  MemoFile memos(memo_mapped ? memo_mapped->text() : std::string_view(memo_text), dbf.memo_kind(),
                 FileNameOf(memo_path));
  dbf.Begin(&memos);
  // Reads about 1 MiB of whole records at a time, and never fewer than one record: with 100-byte
  // records that is 10485 of them, or 1048500 bytes.
  const size_t block_records = std::max<size_t>(1, (size_t{1} << 20) / dbf.record_length());
  std::string block(block_records * dbf.record_length(), '\0');
  while (dbf.records_left() > 0) {
    const size_t got = std::fread(block.data(), 1, block.size(), file.get());
    dbf.Records(std::string_view(block.data(), got));
    // A short read means the file ended; End then reports any records still missing.
    if (got < block.size()) break;
  }
  dbf.End();
}

}  // namespace vexlode
