// The edge between the core's byte texts and Qt's QString: every text a widget shows or takes
// passes through here, so the window always reads and writes Windows-1252.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vexlode {

// The bytes shown as Windows-1252 characters.
QString ToQt(std::string_view bytes);

// The text as Windows-1252 bytes. Returns false (and leaves `out` unchanged) when the text holds
// a character that Windows-1252 cannot hold.
bool FromQt(const QString& text, std::string& out);

// Like FromQt for texts that came from ToQt or from a Windows-1252-only source; a character
// outside the code page, which such a text cannot hold, becomes "?".
std::string FromQtLossy(const QString& text);

}  // namespace vexlode
