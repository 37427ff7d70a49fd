// Writers of the data table in the binary office formats: an Excel 97-2003 workbook (".xls"),
// a Word 97-2003 document (".doc") and an Access (Jet 4) database (".mdb").
//
// Each writes every column as text and every row, the column titles first in ".xls" and ".doc"
// (".mdb" names its columns itself). Values are Windows-1252 bytes. The file is written beside
// `path` and renamed into place at the end, so a failed export never replaces a good file.
// Progress goes to `ui` (which may be null) as "Exporting record N of M,  P% done...".
// Throws VexlodeError naming the path when the file cannot be written.
//
// Where a format cannot hold the table as it is, the writer keeps as much as the format allows,
// the same way every time (docs/office-export-formats.md):
// - .xls: a cell holds at most 32,767 characters; a sheet at most 65,536 rows, so a longer table
//   continues on further sheets "Table (2)", "Table (3)", ..., each starting with the titles.
// - .doc: a table has at most 31 columns, the most that common readers of Word files take (Word
//   itself takes 63); a wider data table is written as several tables one after the other, each
//   with the titles of its columns.
// - .mdb: a text column holds at most 255 characters and a record at most about 4,000 bytes;
//   columns whose values are longer are written as memo columns.
#pragma once

#include <string>

namespace vexlode {

class DataTable;
class UserInterface;

void WriteXls(const DataTable& table, UserInterface* ui, const std::string& path);
void WriteDoc(const DataTable& table, UserInterface* ui, const std::string& path);
void WriteMdb(const DataTable& table, UserInterface* ui, const std::string& path);

}  // namespace vexlode
