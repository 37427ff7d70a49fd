#include "input/xls_reader.h"

#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "input/import_sink.h"
#include "util/error.h"

namespace vexlode {

namespace {

std::string FreeXlReason(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "there is not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
      return "it is not an Excel 97-2003 or 5.0/95 workbook";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
      return "the workbook is damaged or truncated";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    case FREEXL_BIFF_INVALID_BOF:
      return "it holds no Excel workbook that can be read (an Excel 2.x-4.x file or another "
             "document)";
    case FREEXL_UNSUPPORTED_CHARSET:
      return "its character set is not supported";
    case FREEXL_CRAFTED_FILE:
      return "the workbook is damaged (its structure is inconsistent)";
    default:
      return "the workbook is damaged (FreeXL error " + std::to_string(code) + ")";
  }
}

struct Closer {
  void operator()(const void* handle) const { freexl_close(handle); }
};

}  // namespace

void ReadXls(const std::string& path, ImportSink& sink) {
  // FreeXL reports any short or foreign file as a read error; say what the file is instead.
  char magic[8] = {};
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (got < 2 || std::memcmp(magic, "PK", 2) == 0) {
      throw VexlodeError(got >= 2 ? "it is a zip archive (perhaps an Excel 2007 workbook, "
                                    "\".xlsx\"), not an Excel 97-2003 workbook"
                                  : "it is not an Excel 97-2003 or 5.0/95 workbook");
    }
    if (got < 8 || std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) {
      throw VexlodeError("it is not an Excel 97-2003 or 5.0/95 workbook");
    }
  }
  const void* raw = nullptr;
  int code = freexl_open(path.c_str(), &raw);
  std::unique_ptr<const void, Closer> handle(raw);
  if (code != FREEXL_OK) throw VexlodeError(FreeXlReason(code));

  unsigned int info = 0;
  if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN) {
    throw VexlodeError("the workbook is protected by a password");
  }
  unsigned int sheets = 0;
  if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
    throw VexlodeError("the workbook holds no worksheet");
  }
  code = freexl_select_active_worksheet(raw, 0);
  if (code != FREEXL_OK) throw VexlodeError(FreeXlReason(code));
  unsigned int rows = 0;
  unsigned short columns = 0;
  code = freexl_worksheet_dimensions(raw, &rows, &columns);
  if (code != FREEXL_OK) throw VexlodeError(FreeXlReason(code));

  std::error_code error;
  const uintmax_t file_size = std::filesystem::file_size(path, error);
  SheetRows sheet(sink, (error ? 0 : file_size) * 100 + (size_t{32} << 20));
  try {
    for (unsigned int row = 0; row < rows; ++row) {
      for (unsigned short column = 0; column < columns; ++column) {
        FreeXL_CellValue cell;
        code = freexl_get_cell_value(raw, row, column, &cell);
        if (code != FREEXL_OK) throw VexlodeError(FreeXlReason(code));
        std::string text;
        switch (cell.type) {
          case FREEXL_CELL_INT:
            text = std::to_string(cell.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            text = FormatImportNumber(cell.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            text = Utf8ToAnsi(cell.value.text_value ? cell.value.text_value : "");
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME: {
            // FreeXL writes "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" and "hh:mm:ss".
            std::string iso = cell.value.text_value ? cell.value.text_value : "";
            if (cell.type != FREEXL_CELL_TIME && iso.size() >= 10) {
              text = iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4) +
                     iso.substr(10);
            } else {
              text = iso;
            }
            break;
          }
          default:
            break;
        }
        sheet.SetCell(row, column, std::move(text));
      }
    }
  } catch (...) {
    sheet.Finish();
    throw;
  }
  sheet.Finish();
}

}  // namespace vexlode
