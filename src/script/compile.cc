/*
 * Turns script source into a Program, or into the line, column and message of the first lexer or
 * parser failure, in which case no program is returned. Before parsing, every routine name found
 * by a scan of the tokens is entered into the routine table. Pascal uses its own parser, and every
 * other syntax uses the Basic parser.
 */
#include "script/lexer.h"
#include "script/parser.h"
#include "util/text_utils.h"

namespace vexlode {

CompileResult CompileScript(Syntax syntax, std::string_view source) {
  CompileResult result;
  std::vector<Token> tokens;
  LexError lex_error;
  if (!Tokenize(syntax, source, tokens, lex_error)) {
    result.line = lex_error.line;
    result.column = lex_error.column;
    result.message = lex_error.message;
    return result;
  }
  auto program = std::make_unique<Program>();
  program->syntax = syntax;
  std::vector<std::string> names = ScanRoutineNames(syntax, tokens);
  program->routines.resize(names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    program->routines[k].name = names[k];
    // The index is keyed in lower case, so lookups of routine names ignore case.
    program->routine_index.emplace(LowerCase(names[k]), static_cast<int>(k));
  }
  std::unique_ptr<Parser> parser =
      syntax == Syntax::kPascal
          ? MakePascalParser(std::move(tokens), *program, result.routine_names)
          : MakeBasicParser(std::move(tokens), *program, result.routine_names);
  try {
    parser->ParseScript();
  } catch (const ParseFailure& failure) {
    result.line = failure.line;
    result.column = failure.column;
    result.message = failure.message;
    return result;
  }
  result.program = std::move(program);
  return result;
}

}  // namespace vexlode
