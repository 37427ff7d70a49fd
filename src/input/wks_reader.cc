#include "input/wks_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/dos_code_pages.h"
#include "input/import_sink.h"
#include "util/error.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

// Record types.
constexpr uint16_t kBof = 0x0000;
constexpr uint16_t kEof = 0x0001;
constexpr uint16_t kInteger = 0x000D;
constexpr uint16_t kNumber = 0x000E;
constexpr uint16_t kLabel = 0x000F;
constexpr uint16_t kFormula = 0x0010;
constexpr uint16_t kString = 0x0033;  // the text a string formula had
constexpr uint16_t kPassword = 0x004B;

uint16_t U16(std::string_view data, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               static_cast<unsigned char>(data[at + 1]) << 8);
}

double F64(std::string_view data, size_t at) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) {
    bits = bits << 8 | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A number as the cell's format shows it: the special formats 0x72-0x74 and 0x79-0x7A are
// dates, 0x77-0x78 and 0x7B-0x7C times of day; every other format gives the plain number.
std::string NumberText(uint8_t format, double value) {
  if ((format & 0x70) == 0x70) {
    switch (format & 0x0F) {
      case 2:
      case 3:
      case 4:
      case 9:
      case 10:
        return FormatImportSerialDate(value, true, false);
      case 7:
      case 8:
      case 11:
      case 12:
        return FormatImportSerialDate(value, false, true);
      default:
        break;
    }
  }
  return FormatImportNumber(value);
}

// Lotus texts are in LMBCS: a byte from 0x80 up is a code page 850 character; 0x01 before such
// a byte marks it as code page 850 again, 0x14 before two bytes a UTF-16 character (high byte
// first). Any other byte below 0x20 is the control character it is (a tab, a line break): the
// other groups' prefixes are the same bytes, and taking them as prefixes would eat the
// characters after a real control character.
std::string LmbcsToAnsi(std::string_view text) {
  std::string cp850;  // runs of group 1 bytes, decoded together
  std::string out;
  auto flush = [&] {
    out += DosToAnsi(cp850, DosCodePage::k850);
    cp850.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20) {
      cp850 += static_cast<char>(b);
      continue;
    }
    flush();
    if (b == 0x01 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      cp850 += text[++i];
    } else if (b == 0x14 && i + 2 < text.size()) {
      char32_t c = static_cast<char32_t>(static_cast<unsigned char>(text[i + 1])) << 8 |
                   static_cast<unsigned char>(text[i + 2]);
      int ansi = UnicodeToWindows1252(c);
      out += ansi < 0 ? '?' : static_cast<char>(ansi);
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  flush();
  return out;
}

// A label's text without its alignment prefix (' " ^ \ |).
std::string LabelText(std::string_view body) {
  size_t end = body.find('\0');
  if (end != std::string_view::npos) body = body.substr(0, end);
  if (!body.empty() && std::strchr("'\"^\\|", body.front()) != nullptr) body.remove_prefix(1);
  return LmbcsToAnsi(body);
}

void ReadRecords(std::string_view data, SheetRows& sheet) {
  if (data.size() < 6 || U16(data, 0) != kBof || U16(data, 2) < 2) {
    throw VexlodeError("it is not a Lotus 1-2-3 worksheet (it does not begin with one)");
  }
  const uint16_t version = U16(data, 4);
  if (version < 0x0404 || version > 0x0406) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", version);
    throw VexlodeError(std::string("it is not a Lotus 1-2-3 release 1 or 2 worksheet (version ") +
                       hex + ")");
  }
  size_t at = 0;
  while (true) {
    if (at + 4 > data.size()) {
      throw VexlodeError("the worksheet ends early, at byte " + std::to_string(at) +
                         ", without its end record (the file is truncated)");
    }
    const uint16_t type = U16(data, at);
    const size_t length = U16(data, at + 2);
    if (at + 4 + length > data.size()) {
      throw VexlodeError("the worksheet ends inside the record at byte " + std::to_string(at) +
                         " (the file is truncated)");
    }
    std::string_view body = data.substr(at + 4, length);
    auto need = [&](size_t bytes) {
      if (body.size() < bytes) {
        throw VexlodeError("the record at byte " + std::to_string(at) +
                           " is too short for its kind (the worksheet is damaged)");
      }
    };
    switch (type) {
      case kEof:
        return;
      case kPassword:
        throw VexlodeError("the worksheet is protected by a password");
      case kInteger:
        need(7);
        sheet.SetCell(U16(body, 3), U16(body, 1),
                      NumberText(static_cast<uint8_t>(body[0]),
                                 static_cast<int16_t>(U16(body, 5))));
        break;
      case kNumber:
      case kFormula: {
        need(13);
        // A formula whose value is not a number (a text, whose STRING record follows, or an
        // error) leaves the cell empty.
        double value = F64(body, 5);
        sheet.SetCell(U16(body, 3), U16(body, 1),
                      std::isnan(value) ? std::string()
                                        : NumberText(static_cast<uint8_t>(body[0]), value));
        break;
      }
      case kLabel:
        need(6);
        sheet.SetCell(U16(body, 3), U16(body, 1), LabelText(body.substr(5)));
        break;
      case kString: {
        need(6);
        std::string_view text = body.substr(5);
        sheet.SetCell(U16(body, 3), U16(body, 1), LmbcsToAnsi(text.substr(0, text.find('\0'))));
        break;
      }
      default:
        break;  // layout, names, print settings: nothing for the rows
    }
    at += 4 + length;
  }
}

}  // namespace

void ReadWksData(std::string_view data, ImportSink& sink) {
  SheetRows sheet(sink, data.size() * 100 + (size_t{32} << 20));
  try {
    ReadRecords(data, sheet);
  } catch (...) {
    sheet.Finish();
    throw;
  }
  sheet.Finish();
}

}  // namespace vexlode
