/*
 * Keeps the two number separators in process-wide atomics, read by the getters and written by the
 * setters or by InitSeparatorsFromLocale, which takes both from the current locale once and keeps
 * the two apart.
 */
#include "util/separators.h"

#include <atomic>
#include <clocale>

namespace vexlode {

namespace {
std::atomic<char> decimal_separator{'.'};
std::atomic<char> thousand_separator{','};
}  // namespace

char DecimalSeparator() { return decimal_separator.load(std::memory_order_relaxed); }
char ThousandSeparator() { return thousand_separator.load(std::memory_order_relaxed); }
void SetDecimalSeparator(char separator) { decimal_separator = separator; }
void SetThousandSeparator(char separator) { thousand_separator = separator; }

void InitSeparatorsFromLocale() {
  const std::lconv* conv = std::localeconv();
  char decimal = '.';
  char thousands = ',';
  if (conv != nullptr) {
    // Only a one-byte separator is taken; a missing, empty or longer string (a multi-byte
    // separator) leaves the default.
    if (conv->decimal_point != nullptr && conv->decimal_point[0] != '\0' &&
        conv->decimal_point[1] == '\0') {
      decimal = conv->decimal_point[0];
    }
    if (conv->thousands_sep != nullptr && conv->thousands_sep[0] != '\0' &&
        conv->thousands_sep[1] == '\0') {
      thousands = conv->thousands_sep[0];
    }
  }
  // Equal separators would make numbers ambiguous: with decimal "," and the default thousands ",",
  // thousands becomes ".".
  if (thousands == decimal) thousands = decimal == ',' ? '.' : ',';
  SetDecimalSeparator(decimal);
  SetThousandSeparator(thousands);
}

}  // namespace vexlode
