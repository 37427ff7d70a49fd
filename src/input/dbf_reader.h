// dBase tables (".dbf"): dBase III, IV and 7, FoxBase, FoxPro and Visual FoxPro, with their memo
// files (".dbt", ".fpt") beside them. The table's fields become the columns, every record that is
// not marked deleted a row.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

class ImportSink;

// Reads the table at `path` into `sink`. Texts and numbers written as text come as stored
// (without the padding); binary numbers (integer, double, currency) as the program's numbers;
// dates "MM/DD/YYYY", date-times "MM/DD/YYYY hh:mm:ss"; a date that is no date keeps its text;
// logical values "True", "False" or empty; memo fields the text of the memo file beside the table;
// pictures and OLE objects stay empty. Texts are turned from the table's code page (its language
// driver byte) into the program's. Throws VexlodeError with the reason for a file that is not a
// dBase table, that ends before its last record, or whose memo file is missing or damaged.
void ReadDbf(const std::string& path, ImportSink& sink);

// The same reading on a table held in memory, with its memo file's bytes (empty when it has none);
// `memo_name` names that file in messages.
void ReadDbfData(std::string_view table, std::string_view memo, const std::string& memo_name,
                 ImportSink& sink);

}  // namespace vexlode
