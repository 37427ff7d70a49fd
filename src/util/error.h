// The one exception type of the program: a message meant for the person at the keyboard.
//
// Routines that may fail throw it with the complete text to show; entry points (a window command,
// a batch step) catch it and show the text. Nothing else is thrown on purpose.
#pragma once

#include <stdexcept>
#include <string>

namespace vexlode {

class VexlodeError : public std::runtime_error {
 public:
  explicit VexlodeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vexlode
