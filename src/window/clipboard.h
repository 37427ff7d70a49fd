// The system clipboard, plain text only, as Windows-1252 bytes.
#pragma once

#include <string>

namespace vexlode {

// False for an empty text; otherwise the clipboard holds the text.
bool SetClipboardText(const std::string& text);
// The clipboard's plain text ("" when it holds none). Characters outside Windows-1252 become "?".
std::string GetClipboardText();
// Whether the clipboard holds text, without converting it.
bool ClipboardHasText();

}  // namespace vexlode
