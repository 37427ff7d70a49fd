#include "window/editor_document.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <array>
#include <cstddef>
#include <new>
#include <string>

#include "util/line_list.h"
#include "util/windows_1252.h"

namespace vexlode {

// Scintilla's document loader as the editor library hands it out (its ILoader interface, whose
// layout Scintilla keeps stable): text is added in pieces, then the pieces become a document.
class EditorDocument::Loader {
 public:
  virtual int Release() = 0;
  // Returns 0, or a failure status (1 failed, 2 out of memory).
  virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
  virtual void* ConvertToDocument() = 0;

 protected:
  ~Loader() = default;
};

namespace {

// The loader is Scintilla's object, whose class the editor library does not declare in the
// headers it installs: the sanitizers' check of dynamic types cannot tell that it is the same
// interface, so the three calls into it go through functions that that check leaves out.
__attribute__((no_sanitize("vptr"))) int ReleaseLoader(EditorDocument::Loader* loader) {
  return loader->Release();
}
__attribute__((no_sanitize("vptr"))) int AddToLoader(EditorDocument::Loader* loader,
                                                     const char* data, std::ptrdiff_t length) {
  return loader->AddData(data, length);
}
__attribute__((no_sanitize("vptr"))) void* LoaderDocument(EditorDocument::Loader* loader) {
  return loader->ConvertToDocument();
}

// The UTF-8 form of each Windows-1252 byte, in which the editor holds its text.
struct Utf8Forms {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<unsigned char, 256> length{};

  Utf8Forms() {
    for (int b = 0; b < 256; ++b) {
      const char32_t c = Windows1252ToUnicode(static_cast<unsigned char>(b));
      auto& out = bytes[static_cast<size_t>(b)];
      auto& n = length[static_cast<size_t>(b)];
      if (c < 0x80) {
        out[0] = static_cast<char>(c);
        n = 1;
      } else if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
      } else {  // the code page holds no character beyond the first plane
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
      }
    }
  }
};

const Utf8Forms& Forms() {
  static const Utf8Forms forms;
  return forms;
}

// Above this many bytes, an editor's text is large for Scintilla's accessible interface: the
// characters before the caret are counted at every move, about 20 ns a byte.
constexpr long kLargeText = 1L << 20;

// What assistive technology is told of an editor holding a large text.
class LargeTextAccessible : public QAccessibleWidget {
 public:
  explicit LargeTextAccessible(QsciScintilla* editor)
      : QAccessibleWidget(editor, QAccessible::EditableText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
    int line = 0, index = 0;
    Editor()->getCursorPosition(&line, &index);
    return Editor()->text(line);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.readOnly = Editor()->isReadOnly();
    return state;
  }

 private:
  QsciScintilla* Editor() const { return static_cast<QsciScintilla*>(widget()); }
};

// Asked before the editor library's own factory, which answers for the base class further up.
QAccessibleInterface* LargeTextFactory(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("QsciScintilla")) return nullptr;
  auto* editor = qobject_cast<QsciScintilla*>(object);
  if (editor == nullptr || editor->length() <= kLargeText) return nullptr;
  return new LargeTextAccessible(editor);
}

}  // namespace

EditorDocument::EditorDocument(QsciScintilla* editor) {
  // No style bytes: the editors that take large texts show them in one style.
  loader_ = reinterpret_cast<Loader*>(editor->SendScintilla(
      QsciScintillaBase::SCI_CREATELOADER, 0UL,
      static_cast<long>(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)));
  if (loader_ == nullptr) throw std::bad_alloc();
}

EditorDocument::~EditorDocument() {
  if (loader_ != nullptr) ReleaseLoader(loader_);
}

void EditorDocument::Fill(const LineList& lines) {
  // A megabyte at a time, so the text is never held twice at full size.
  constexpr size_t kPiece = 1 << 20;
  const Utf8Forms& forms = Forms();
  std::string piece;
  piece.reserve(kPiece + 4);
  auto hand_over = [&] {
    if (AddToLoader(loader_, piece.data(), static_cast<std::ptrdiff_t>(piece.size())) != 0) {
      throw std::bad_alloc();
    }
    piece.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) piece.push_back('\n');
    for (unsigned char b : lines[i]) {
      if (b < 0x80) {
        piece.push_back(static_cast<char>(b));
      } else {
        piece.append(forms.bytes[b].data(), forms.length[b]);
      }
      if (piece.size() >= kPiece) hand_over();
    }
  }
  if (!piece.empty()) hand_over();
}

void EditorDocument::ShowIn(QsciScintilla* editor) {
  // The code page, the line end mode, the tab width and the read-only mark belong to the
  // document in Scintilla: the new one takes the editor's.
  const long code_page = editor->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE);
  const long eol_mode = editor->SendScintilla(QsciScintillaBase::SCI_GETEOLMODE);
  const long tab_width = editor->SendScintilla(QsciScintillaBase::SCI_GETTABWIDTH);
  const bool read_only = editor->isReadOnly();
  void* document = LoaderDocument(loader_);
  loader_ = nullptr;
  editor->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
  // The editor holds the document now; the loader's own hold on it ends.
  editor->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
  editor->SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE, static_cast<unsigned long>(code_page));
  editor->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, static_cast<unsigned long>(eol_mode));
  editor->SendScintilla(QsciScintillaBase::SCI_SETTABWIDTH, static_cast<unsigned long>(tab_width));
  editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
  editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
  editor->setReadOnly(read_only);
  editor->setCursorPosition(0, 0);
  MatchAccessibilityToText(editor);
}

void ShowLines(QsciScintilla* editor, const LineList& lines) {
  EditorDocument document(editor);
  document.Fill(lines);
  document.ShowIn(editor);
}

void MatchAccessibilityToText(QsciScintilla* editor) {
  static const bool installed = [] {
    QAccessible::installFactory(LargeTextFactory);
    return true;
  }();
  (void)installed;
  // The interface made for the text before is dropped when it is of the other kind; the next
  // one asked for is made to fit.
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(editor);
  if (shown == nullptr) return;
  const bool light = dynamic_cast<LargeTextAccessible*>(shown) != nullptr;
  if (light != (editor->length() > kLargeText)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(shown));
  }
}

}  // namespace vexlode
