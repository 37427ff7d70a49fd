// Generated report and export text in the form its file holds: every line break (CR LF, a lone
// LF or a lone CR) written as CR LF and the last line ended too, as the line list splits and
// joins it; a delimited export's lines each lose one trailing delimiter.
//
// The text arrives in pieces of any size and a line may span pieces, so a report of millions of
// lines goes to its file without being held whole. Runs of lines that are already in file form
// are passed on as they stand, without copying.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexlode {

class FileTextBuilder {
 public:
  using Sink = std::function<void(std::string_view)>;

  // `sink` receives the file text in pieces, in order; `trailing` is the text each line loses
  // once from its end (empty for none).
  explicit FileTextBuilder(Sink sink, std::string trailing = std::string());

  void Add(std::string_view piece);
  // Ends the last line and passes on what is still held. Call once, after the last Add.
  void Finish();

 private:
  void Emit(std::string_view text);
  void Flush();

  Sink sink_;
  std::string trailing_;
  std::string buffer_;      // small pieces gathered before they go to the sink
  std::string carry_;       // the unfinished last line, when lines lose a trailing text
  bool skip_lf_ = false;    // the last piece ended with a CR: an LF opening the next belongs to it
  bool open_line_ = false;  // text has been passed on after the last line break
};

// The whole text at once, through FileTextBuilder.
std::string FileText(std::string_view text, const std::string& trailing = std::string());

}  // namespace vexlode
