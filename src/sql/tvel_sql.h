// The SQL engine: runs a script of statements against the text-file tables of one folder.
//
// Every table a script opens and every query result is kept as a record set in one list, in the
// order they were opened or made, and the caller reads them by 1-based position after the run.
// Statements are separated by ";". A statement that fails returns 0 and stops the script; the
// error text that stands is the message. The error text is shared by all engines of the process.
//
// Usage by the query pipeline:
//
//   TvelSQL engine;                       // makes the point the process's decimal separator
//   engine.SupplyTable("datatable", [&](TvelRecordSet& set) { ...fill...; return true; });
//   int n = engine.Execute(script);       // 0 on failure: engine.ErrorText()
//   for (int p = 2; p <= n; ++p) { const TvelRecordSet* set = engine.RecordSet(p); ... }
//
// A supplied table opens, when a statement first names it (in any letter case), exactly as if
// its file had been read at that moment: same place in the list, same columns, values intact
// (";" included). It takes precedence over a file of that name. It is not bound to a file: COMMIT
// does not write it and nothing of that name is written unless SAVE TABLE asks for it (after which
// it is file-bound like any saved table). CREATE TABLE and ASSIGN TO see its name as taken, as
// they would see the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql/tvel_record_set.h"
#include "sql/tvel_sql_expression.h"
#include "sql/tvel_sql_tokenizer.h"

namespace vexlode {

class TvelSQL : private TvelFieldHandler {
 public:
  TvelSQL();
  ~TvelSQL() override;
  TvelSQL(const TvelSQL&) = delete;
  TvelSQL& operator=(const TvelSQL&) = delete;

  // Runs the script; returns the result of the last statement run (a SELECT: the 1-based
  // position of its result set; any other statement: -1), or 0 when a statement failed. Never
  // throws: a short record ("fieldcount:N") or a condition that is not a truth value also ends
  // the run with 0.
  int Execute(std::string_view script);

  TvelRecordSet* RecordSet(int position) const { return sets_.Get(position); }
  int RecordSetCount() const { return sets_.Count(); }
  bool ReleaseRecordSet(int position) { return sets_.Delete(position); }
  static std::string ErrorText();

  // Registers a table that is filled by `fill` instead of being read from a file, the first time
  // a statement names it. A fill that returns false opens like an empty file: the opening fails
  // and the empty set stays in the list.
  void SupplyTable(const std::string& name, std::function<bool(TvelRecordSet&)> fill);

  const std::string& ConnectedFolder() const { return folder_; }

  // A join of two tables whose condition requires a column of one to equal a column of the other
  // pairs the rows through a hash index of the second table instead of trying every combination;
  // the result is the same, row order included. Off, every join tries every combination (for
  // comparing the two).
  void set_hash_join(bool on) { hash_join_ = on; }
  // How many joins the hash index has answered since the engine was made.
  int hash_joins() const { return hash_joins_; }
  // A group-by of one big table selects the back part of its rows on another core (the result is
  // the same). Off, every row is selected on the calling thread (for comparing the two).
  void set_both_cores(bool on) { both_cores_ = on; }
  // How many group-bys the other core helped through to the end since the engine was made.
  int both_cores_groupings() const { return both_cores_groupings_; }

 private:
  struct Output;
  struct Query;
  class Grouper;

  // Statement runners; each returns the statement's result.
  int RunStatement(std::string text);
  int Connect(Query& q);
  int Create(Query& q);
  int Drop(Query& q);
  int Alter(Query& q);
  int Insert(Query& q);
  int InsertValues(Query& q);
  int InsertSelect(Query& q);
  int Select(Query& q, int first, const std::string& assign_name);
  int Update(Query& q);
  int Delete(Query& q);
  int Commit(Query& q);
  int SaveTable(Query& q);
  int ReleaseTable(Query& q);

  // Tables.
  TvelRecordSet* OpenTable(const std::string& name);
  // Path of the table's file in the connected folder ("" when none is connected or the name
  // could leave the folder); an existing file of another letter case is preferred.
  std::string TablePath(const std::string& name) const;
  bool TableFileExists(const std::string& name) const;
  bool IsSupplied(const std::string& name) const;
  TvelRecordSet* MakeResultSet(const std::string& assign_name,
                               const std::vector<std::string>& names, int& position);

  // Select helpers.
  bool BuildOutput(const std::string& list, bool join, const std::vector<TvelRecordSet*>& tables,
                   std::vector<Output>& outputs);
  void AppendOutputRow(std::vector<Output>& outputs, TvelRecordSet& result, Grouper* grouper);
  // Groups the rows of a select of one table on both cores; `select_rows(from, to)` selects rows
  // [from, to) the plain way. The result is the plain pass's own, failures included. False,
  // before any row is read, when the select does not suit (few rows, one core, max or min).
  bool GroupOnBothCores(const Query& q, int where_first, int where_last,
                        std::vector<Output>& outputs, TvelRecordSet& table, TvelRecordSet& result,
                        Grouper& grouper, const std::function<void(int, int)>& select_rows);
  bool HashJoin(TvelSQLExpression2& condition, std::vector<Output>& outputs, TvelRecordSet& result,
                Grouper* grouper);
  void OrderResult(TvelRecordSet& result, const std::string& keys);
  bool ConditionTrue(TvelSQLExpression2& condition);

  // Field handler.
  uint64_t BindingEpoch() const override { return epoch_; }
  int BindField(std::string_view name) override;
  // The set and column a name reads in the current context, or nullptr (the name is a text).
  TvelRecordSet* ResolveField(std::string_view name, int& column) const;
  void FetchField(int handle, TvelValue& value) override;
  void SetCurrent(TvelRecordSet* set);
  void ContextChanged();

  bool SubSelect(const std::string& text, std::string& list);

  std::string folder_;
  TvelRecordSetList sets_;
  StringHashList names_;  // table names and aliases of the current join -> set index in join_
  std::vector<TvelRecordSet*> join_;
  TvelRecordSet* current_ = nullptr;
  bool output_phase_ = false;
  int result_counter_ = 0;
  int nesting_ = 0;
  // Set when a sub-select went deeper than the nesting limit: the whole statement fails.
  bool too_deep_ = false;
  // The answers of the sub-selects of the statement being run, by text (none: not answered).
  // A sub-select that is not answered is read again as words by the statement around it, and
  // every sub-select inside it with it: each one still runs once.
  std::unordered_map<std::string, std::optional<std::string>> sub_answers_;
  uint64_t epoch_ = 1;
  bool hash_join_ = true;
  bool both_cores_ = true;
  int both_cores_groupings_ = 0;
  int hash_joins_ = 0;
  struct Binding {
    TvelRecordSet* set;
    int column;
  };
  std::vector<Binding> bindings_;
  std::vector<std::string_view> row_;  // one output row, reused
  std::vector<char> borrowed_;         // which output columns are shared source texts
  TvelSQLExpression2 expression_;      // the engine's own, used by DELETE
  struct Supplier {
    std::string name;
    std::function<bool(TvelRecordSet&)> fill;
    bool used = false;
  };
  std::vector<Supplier> suppliers_;
  // Sets replaced during a statement stay alive until it ends (the statement may still read one).
  std::vector<std::unique_ptr<TvelRecordSet>> retired_;
};

}  // namespace vexlode
