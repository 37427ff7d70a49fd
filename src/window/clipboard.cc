/*
 * Reads and writes the application's clipboard as plain text through QGuiApplication, converting
 * with the qt_text helpers; each function treats a missing clipboard as empty or as a failure.
 */
#include "window/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "window/qt_text.h"

namespace vexlode {

bool SetClipboardText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // An empty text leaves the clipboard's contents as they were.
  if (text.empty() || clipboard == nullptr) return false;
  clipboard->setText(ToQt(text));
  return true;
}

std::string GetClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard == nullptr ? std::string() : FromQtLossy(clipboard->text());
}

bool ClipboardHasText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard == nullptr ? nullptr : clipboard->mimeData();
  return data != nullptr && data->hasText();
}

}  // namespace vexlode
