/*
 * Recognises and splits a PostgreSQL address. The authority part is checked for a "user:password@"
 * form, then the query is walked pair by pair: `table` is taken out, any `password` key is
 * refused, and every other pair is kept as written. The table name is split into schema and table
 * at its first dot, and the connection string is rebuilt from the address before '?' plus the kept
 * pairs.
 */
#include "export/postgresql_output.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits is copied unchanged, so "100%" stays "100%".
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

constexpr const char* kNoPassword =
    "The PostgreSQL address must not hold a password: every user of this machine can read a "
    "program's arguments. Give it in ~/.pgpass (or the file PGPASSFILE names) or in PGPASSWORD.";

}  // namespace

bool IsPostgresqlAddress(std::string_view path) {
  const std::string lower = LowerCase(path.substr(0, 13));
  return lower.starts_with("postgresql://") || lower.starts_with("postgres://");
}

PostgresqlTarget ParsePostgresqlAddress(const std::string& address) {
  PostgresqlTarget target;
  const size_t scheme_end = address.find("://") + 3;
  const size_t query = address.find('?');
  const std::string base = address.substr(0, query);
  const size_t authority_end = base.find('/', scheme_end);
  const std::string authority = base.substr(scheme_end, authority_end - scheme_end);
  // The last '@' ends the user part, so a ':' anywhere before it means a password was given.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) {
    throw VexlodeError(kNoPassword);
  }
  std::string kept;
  if (query != std::string::npos) {
    const std::string_view parameters = std::string_view(address).substr(query + 1);
    size_t start = 0;
    // The "<=" lets the last pair be read; empty pairs from "&&" or a trailing '&' are skipped.
    while (start <= parameters.size()) {
      size_t end = parameters.find('&', start);
      if (end == std::string_view::npos) end = parameters.size();
      const std::string_view pair = parameters.substr(start, end - start);
      start = end + 1;
      if (pair.empty()) continue;
      const size_t equals = pair.find('=');
      const std::string key = LowerCase(PercentDecoded(pair.substr(0, equals)));
      const std::string value = equals == std::string_view::npos
                                    ? std::string()
                                    : PercentDecoded(pair.substr(equals + 1));
      // Keys are decoded and lower-cased first, so "PassWord" or "%70assword" is refused too.
      if (key == "password") throw VexlodeError(kNoPassword);
      if (key == "table") {
        target.table = value;
        continue;
      }
      kept += kept.empty() ? "?" : "&";
      // Kept pairs stay percent-encoded for libpq to decode.
      kept += pair;
    }
  }
  // "schema.table" names a table in a schema; a name with a dot of its own cannot be given.
  const size_t dot = target.table.find('.');
  // "a.b.c" gives schema "a" and table "b.c".
  if (dot != std::string::npos) {
    target.schema = target.table.substr(0, dot);
    target.table = target.table.substr(dot + 1);
  }
  if (target.table.empty()) {
    throw VexlodeError("The PostgreSQL address " + MessageExcerpt(address) +
                       " names no table: add ?table=NAME");
  }
  target.connection = base + kept;
  return target;
}

}  // namespace vexlode
