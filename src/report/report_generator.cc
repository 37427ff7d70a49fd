#include "report/report_generator.h"

#include <ctime>
#include <string_view>
#include <vector>

#include "extract/reformat.h"
#include "extract/number_format.h"
#include "extract/trap_pattern.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/line_list.h"
#include "util/memory_advice.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

enum class Band { kHeader, kPageHeader, kGroupHeader, kDetail, kGroupFooter, kPageFooter, kFooter };

// The sums have room for this many columns; further columns are neither summed nor totalled.
constexpr int kMaxSummedColumns = 1025;

enum class PartKind {
  kPageNo, kFilename, kReportName, kDate, kTime, kDateTime, kRecNo, kRecCount,
  kSum, kAvg, kCount, kDelimiter, kColumn, kLiteral
};

struct Part {
  PartKind kind = PartKind::kLiteral;
  std::string text;       // literal text
  int column = -1;        // column of the result (kColumn, kSum, kAvg)
  const TField* field = nullptr;  // report formatting of a column, a sum or an average
};

enum class Align { kLeft, kRight, kCenter };

struct Token {
  int width = 0;
  Align align = Align::kLeft;
  std::vector<Part> parts;
};

// A band template read once into steps, so that rendering a million rows does not parse it a
// million times. The steps keep the character walk's order: a "<" opens a token (the delimited
// export adds its delimiter there), a CR breaks the line even inside an open token.
struct Step {
  enum Kind { kText, kBreak, kOpen, kToken } kind;
  std::string text;
  int token = -1;
};

struct Template {
  std::vector<Step> steps;
  std::vector<Token> tokens;
};

std::string CurrentDate() {
  char buffer[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(buffer, sizeof buffer, "%x", &local);
  return buffer;
}

std::string CurrentTime(bool* midnight = nullptr) {
  char buffer[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(buffer, sizeof buffer, "%X", &local);
  if (midnight != nullptr) *midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
  return buffer;
}

// A number with thousands separators and no or two decimals, as counts and sums are shown.
std::string WithThousands(double value, int decimals) {
  std::string out;
  FormatFloat(decimals == 0 ? ".0n" : ".2n", value, out);
  return out;
}

// Text handed to a sink goes in pieces of about this size, so the buffer stays warm in the cache.
constexpr size_t kSinkPiece = 1 << 20;
// Text generated whole is sized from the length of this many rows.
constexpr size_t kSampleRows = 4096;

class Generator {
 public:
  // With a `sink`, the text is handed to it in pieces as it grows instead of being returned.
  Generator(Workspace& workspace, bool report, const DataTable& result,
            const OutputSink* sink = nullptr)
      : ws_(workspace), p_(workspace.project), report_(report), result_(result), sink_(sink) {
    delimited_ = !report_ && p_.ExportLayout == 1;
    reformat_ = p_.TableReformat == 2 || p_.TableReformat == 3;
    columns_ = std::min(result_.ColumnCount(), kMaxSummedColumns);
    summed_.assign(static_cast<size_t>(columns_), false);
    page_sums_.assign(static_cast<size_t>(columns_), 0.0);
    group_sums_ = page_sums_;
    total_sums_ = page_sums_;
    if (report_) {
      bands_[static_cast<int>(Band::kHeader)] = Compile(p_.ReportHeader);
      bands_[static_cast<int>(Band::kPageHeader)] = Compile(p_.ReportPageHeader);
      bands_[static_cast<int>(Band::kGroupHeader)] = Compile(p_.ReportGroupHeader);
      bands_[static_cast<int>(Band::kDetail)] = Compile(p_.ReportDetail);
      bands_[static_cast<int>(Band::kGroupFooter)] = Compile(p_.ReportGroupFooter);
      bands_[static_cast<int>(Band::kPageFooter)] = Compile(p_.ReportPageFooter);
      bands_[static_cast<int>(Band::kFooter)] = Compile(p_.ReportFooter);
      LineList footer;
      footer.SetText(p_.ReportFooter);
      footer_lines_ = static_cast<int64_t>(footer.size());
    } else {
      bands_[static_cast<int>(Band::kHeader)] = Compile(p_.ExportHeader);
      bands_[static_cast<int>(Band::kGroupHeader)] = Compile(p_.ExportGroupHeader);
      bands_[static_cast<int>(Band::kDetail)] = Compile(p_.ExportDetail);
      bands_[static_cast<int>(Band::kGroupFooter)] = Compile(p_.ExportGroupFooter);
      bands_[static_cast<int>(Band::kFooter)] = Compile(p_.ExportFooter);
    }
    TokenList groups = SplitTokens(report_ ? p_.ReportGroup : p_.ExportGroup, ",");
    for (size_t i = 0; i < groups.size(); ++i) {
      if (!groups[i].empty()) group_fields_.emplace_back(groups[i]);
    }
  }

  std::string Run() {
    const size_t rows = result_.RowCount();
    out_.reserve(sink_ != nullptr ? kSinkPiece + kSinkPiece / 4
                                  : std::min<size_t>(rows, kSampleRows) * 128);
    Render(Band::kHeader, out_);
    if (report_) Render(Band::kPageHeader, out_);
    // The walk keeps the last row current when it runs past the end, as the footers show it.
    row_ = 0;
    eof_ = rows == 0;
    while (!eof_) {
      if ((row_ + 1) % 100 == 0) {
        if (ws_.stop_output) throw VexlodeError("The generation was stopped.");
        ws_.ui->ShowStatus("Generating " + std::to_string(row_ + 1) + " of " +
                           std::to_string(rows) + "...");
      }
      Render(Band::kGroupHeader, out_);
      if (group_fields_.empty()) {
        CountDetail();
        Render(Band::kDetail, out_);
        Render(Band::kGroupFooter, out_);
      } else {
        bool same = true;
        do {
          same = SameGroup();
          if (same) {
            CountDetail();
            Render(Band::kDetail, out_);
            HandOver(false);
            Next();
          }
        } while (same && !eof_);
        // A row of the next group stopped the run: the footer shows the group's last row.
        if (!eof_) --row_;
        Render(Band::kGroupFooter, out_);
      }
      HandOver(false);
      Next();
    }
    if (report_) Render(Band::kPageFooter, out_);
    Render(Band::kFooter, out_);
    HandOver(true);
    return std::move(out_);
  }

 private:
  // Hands what has been generated to the sink once it fills a piece (every bit of it at the
  // end). Called between whole bands only: a band looks back at its own text as it renders.
  void HandOver(bool last) {
    if (sink_ == nullptr) {
      if (!sized_ && row_ + 1 >= kSampleRows) SizeWholeText();
      return;
    }
    if (out_.size() < kSinkPiece && !last) return;
    if (!out_.empty()) (*sink_)(out_);
    out_.clear();
  }

  // The text generated whole: once the first rows show how long a row's text is, room for all
  // of them is taken at once, backed by huge pages, instead of growing by copies of the text.
  void SizeWholeText() {
    sized_ = true;
    const size_t done = row_ + 1;
    const size_t rows = result_.RowCount();
    const size_t want = out_.size() / done * rows / 8 * 9 + kSinkPiece;
    if (want <= out_.capacity()) return;
    out_.reserve(want);
    AdviseHugePages(out_.data(), out_.capacity());
  }

  // The report formatting of a column: only a field with a number format or a mask changes the
  // value, so any other is left out and the value is copied as it stands.
  const TField* Formatting(int column) const {
    if (!reformat_) return nullptr;
    const TField* field = FindField(p_, result_.ColumnName(column));
    if (field == nullptr || (field->NumFormat.empty() && field->StrFormat.empty())) return nullptr;
    return field;
  }

  Template Compile(const std::string& text) {
    Template t;
    std::string pending;
    bool open = false;
    size_t token_start = 0;
    auto flush = [&] {
      if (!pending.empty()) t.steps.push_back({Step::kText, std::move(pending), -1});
      pending.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '<') {
        flush();
        t.steps.push_back({Step::kOpen, "", -1});
        open = true;
        token_start = i;
      } else if (c == '>' && open) {
        t.tokens.push_back(MakeToken(std::string_view(text).substr(token_start, i - token_start + 1)));
        t.steps.push_back({Step::kToken, "", static_cast<int>(t.tokens.size()) - 1});
        open = false;
      } else if (c == '\n') {
        // dropped
      } else if (c == '\r') {
        flush();
        t.steps.push_back({Step::kBreak, "", -1});
      } else if (!open) {
        pending += c;
      }
    }
    flush();
    return t;
  }

  Token MakeToken(std::string_view bracketed) {
    Token token;
    token.width = static_cast<int>(bracketed.size());
    std::string_view inner = bracketed.substr(1, bracketed.size() - 2);
    if (!inner.empty() && inner.front() == ' ') {
      token.align = inner.back() == ' ' ? Align::kCenter : Align::kRight;
    }
    size_t begin = inner.find_first_not_of(' ');
    size_t end = inner.find_last_not_of(' ');
    std::string trimmed = begin == std::string_view::npos
                              ? std::string()
                              : std::string(inner.substr(begin, end - begin + 1));
    int position = 1;
    std::string piece;
    do {
      NextToken(trimmed, "+", position, piece);
      token.parts.push_back(MakePart(piece));
    } while (position != 0);
    return token;
  }

  Part MakePart(const std::string& text) {
    Part part;
    const std::string lower = LowerCase(text);
    static const std::pair<const char*, PartKind> kWords[] = {
        {"%pageno", PartKind::kPageNo},     {"%filename", PartKind::kFilename},
        {"%reportname", PartKind::kReportName}, {"%date", PartKind::kDate},
        {"%time", PartKind::kTime},         {"%datetime", PartKind::kDateTime},
        {"%recno", PartKind::kRecNo},       {"%reccount", PartKind::kRecCount},
        {"%count", PartKind::kCount},       {"%d", PartKind::kDelimiter}};
    for (const auto& [word, kind] : kWords) {
      if (lower == word) {
        part.kind = kind;
        return part;
      }
    }
    if ((lower.starts_with("%sum(") || lower.starts_with("%avg(")) && lower.size() >= 6) {
      std::string name = text.substr(5, text.size() - 6);
      int column = result_.FindColumn(name);
      if (column >= 0 && column < columns_) {
        part.kind = lower[1] == 's' ? PartKind::kSum : PartKind::kAvg;
        part.column = column;
        summed_[static_cast<size_t>(column)] = true;
        part.field = Formatting(column);
        return part;
      }
    }
    int column = result_.FindColumn(text);
    if (column >= 0) {
      part.kind = PartKind::kColumn;
      part.column = column;
      part.field = Formatting(column);
      return part;
    }
    part.kind = PartKind::kLiteral;
    part.text = text;
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
      part.text = text.substr(1, text.size() - 2);
    }
    return part;
  }

  void Next() {
    if (row_ + 1 < result_.RowCount()) {
      ++row_;
    } else {
      eof_ = true;
    }
  }

  void CountDetail() {
    ++total_count_;
    ++page_count_;
    ++group_count_;
  }

  // A group column's value as groups compare it: each CR LF as the byte 0x01.
  void GroupValue(int column, std::string& value) const {
    value.assign(result_.Value(row_, column));
    ReplaceAll(value, "\r\n", "\x01");
  }

  bool SameGroup() {
    for (size_t i = 0; i < group_fields_.size(); ++i) {
      std::string_view cell = result_.Value(row_, group_columns_[i]);
      // A value without a CR is its own group value: compared in place.
      if (cell.find('\r') == std::string_view::npos) {
        if (cell != group_values_[i]) return false;
        continue;
      }
      GroupValue(group_columns_[i], scratch_);
      if (scratch_ != group_values_[i]) return false;
    }
    return true;
  }

  // Renders a band at the end of `out`. The band's own text is what follows `start`; the
  // delimited export's delimiter rule looks at that text only.
  void Render(Band band, std::string& out) {
    if (band == Band::kPageHeader) {
      page_count_ = 0;
      std::fill(page_sums_.begin(), page_sums_.end(), 0.0);
    }
    if (band == Band::kGroupHeader) {
      group_count_ = 0;
      std::fill(group_sums_.begin(), group_sums_.end(), 0.0);
      CaptureGroupValues();
    }
    const Template& t = bands_[static_cast<int>(band)];
    const size_t start = out.size();
    auto band_ends_with = [&](std::string_view tail) {
      return out.size() - start >= tail.size() && out.ends_with(tail);
    };
    for (const Step& step : t.steps) {
      switch (step.kind) {
        case Step::kText:
          out += step.text;
          break;
        case Step::kOpen:
          if (delimited_ && out.size() > start && !band_ends_with(p_.ExportDelimiter) &&
              !band_ends_with("\r\n")) {
            out += p_.ExportDelimiter;
          }
          break;
        case Step::kToken:
          AppendToken(t.tokens[static_cast<size_t>(step.token)], band, out);
          break;
        case Step::kBreak:
          out += "\r\n";
          ++line_no_;
          if (report_ && band != Band::kPageFooter && footer_lines_ + line_no_ > p_.LineCount) {
            Render(Band::kPageFooter, out);
            line_no_ = 1;
            ++page_no_;
            if (band != Band::kPageHeader) Render(Band::kPageHeader, out);
          }
          break;
      }
    }
    if (band == Band::kDetail && row_ < result_.RowCount()) {
      for (int c = 0; c < columns_; ++c) {
        if (!summed_[static_cast<size_t>(c)]) continue;
        double value = TextToNumber(result_.Value(row_, c));
        total_sums_[static_cast<size_t>(c)] += value;
        group_sums_[static_cast<size_t>(c)] += value;
        page_sums_[static_cast<size_t>(c)] += value;
      }
    }
  }

  void CaptureGroupValues() {
    if (group_columns_.empty() && !group_fields_.empty()) {
      for (const std::string& name : group_fields_) {
        int column = result_.FindColumn(name);
        if (column < 0) throw VexlodeError("Field '" + name + "' not found");
        group_columns_.push_back(column);
      }
    }
    if (row_ >= result_.RowCount()) {
      group_values_.clear();
      return;
    }
    group_values_.resize(group_columns_.size());
    for (size_t k = 0; k < group_columns_.size(); ++k) GroupValue(group_columns_[k], group_values_[k]);
  }

  const std::vector<double>& SumsFor(Band band) const {
    if (band == Band::kGroupFooter) return group_sums_;
    if (band == Band::kPageFooter) return page_sums_;
    return total_sums_;
  }
  int64_t CountFor(Band band) const {
    if (band == Band::kGroupFooter) return group_count_;
    if (band == Band::kPageFooter) return page_count_;
    return total_count_;
  }

  void AppendToken(const Token& token, Band band, std::string& result) {
    std::string_view value;
    if (token.parts.size() == 1 && token.parts[0].kind == PartKind::kColumn &&
        token.parts[0].field == nullptr) {
      // A column value as it stands (most tokens of a Detail band): laid out from the table.
      if (row_ < result_.RowCount()) value = result_.Value(row_, token.parts[0].column);
    } else {
      value_.clear();
      for (const Part& part : token.parts) AppendPart(part, band, value_);
      value = value_;
    }
    if (delimited_) {
      result += value;
      result += p_.ExportDelimiter;
      return;
    }
    // Cut to the token's width, or padded to it on the side its alignment says.
    const size_t width = static_cast<size_t>(token.width);
    if (value.size() >= width) {
      result.append(value.substr(0, width));
      return;
    }
    const size_t gap = width - value.size();
    const size_t front = token.align == Align::kLeft ? 0 : token.align == Align::kRight ? gap : gap / 2;
    result.append(front, ' ');
    result.append(value);
    result.append(gap - front, ' ');
  }

  void AppendPart(const Part& part, Band band, std::string& value) {
    bool midnight = false;
    switch (part.kind) {
      case PartKind::kPageNo: value += std::to_string(page_no_); break;
      case PartKind::kFilename: value += p_.ReportName; break;
      case PartKind::kReportName: value += p_.Filename; break;
      case PartKind::kDate: value += CurrentDate(); break;
      case PartKind::kTime: value += CurrentTime(); break;
      case PartKind::kDateTime: {
        std::string time = CurrentTime(&midnight);
        value += CurrentDate();
        if (!midnight) value += " " + time;
        break;
      }
      case PartKind::kRecNo:
        value += WithThousands(static_cast<double>(std::min(row_ + 1, result_.RowCount())), 0);
        break;
      case PartKind::kRecCount:
        value += WithThousands(static_cast<double>(result_.RowCount()), 0);
        break;
      case PartKind::kCount:
        // A count of records is a whole number, as "%recno" and "%reccount" are.
        value += WithThousands(static_cast<double>(CountFor(band)), 0);
        break;
      case PartKind::kSum:
      case PartKind::kAvg: {
        double sum = SumsFor(band)[static_cast<size_t>(part.column)];
        int64_t count = CountFor(band);
        // An average over no rows (an empty result, or a page break before the page's first
        // Detail) is 0 rather than a division by zero.
        double number = part.kind == PartKind::kSum ? sum : (count == 0 ? 0.0 : sum / count);
        std::string text = WithThousands(number, 2);
        if (part.field != nullptr && !part.field->NumFormat.empty()) {
          text = FormatNumber(*part.field, text);
        }
        value += text;
        break;
      }
      case PartKind::kDelimiter: value += p_.ExportDelimiter; break;
      case PartKind::kColumn: {
        std::string_view cell =
            row_ < result_.RowCount() ? result_.Value(row_, part.column) : std::string_view();
        if (part.field == nullptr) {
          value += cell;
          break;
        }
        std::string text(cell);
        if (!part.field->NumFormat.empty()) text = FormatNumber(*part.field, text);
        if (!part.field->StrFormat.empty()) text = ApplyMask(*part.field, text);
        value += text;
        break;
      }
      case PartKind::kLiteral: value += part.text; break;
    }
  }

  Workspace& ws_;
  const TProject& p_;
  const bool report_;
  const DataTable& result_;
  const OutputSink* sink_ = nullptr;
  bool delimited_ = false;
  bool reformat_ = false;
  int columns_ = 0;
  Template bands_[7];
  int64_t footer_lines_ = 0;
  std::vector<std::string> group_fields_;
  std::vector<int> group_columns_;
  std::vector<std::string> group_values_;
  std::vector<bool> summed_;
  std::vector<double> page_sums_, group_sums_, total_sums_;
  int64_t page_no_ = 1, line_no_ = 1;
  int64_t page_count_ = 0, group_count_ = 0, total_count_ = 0;
  size_t row_ = 0;
  bool eof_ = false;
  std::string out_;
  bool sized_ = false;  // the whole text's room has been taken
  std::string value_;
  std::string scratch_;  // a group value being compared
};

}  // namespace

std::string RenderOutput(Workspace& workspace, bool report, const DataTable& result) {
  Generator generator(workspace, report, result);
  return generator.Run();
}

void RenderOutput(Workspace& workspace, bool report, const DataTable& result,
                  const OutputSink& sink) {
  Generator generator(workspace, report, result, &sink);
  generator.Run();
}

}  // namespace vexlode
