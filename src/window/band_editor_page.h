// The "Report Editor" (seven bands) and "Export Editor" (five bands) pages: one editor per band,
// each as high as its lines, with the tokens in angle brackets highlighted, the caret position in
// the status line, a popup that inserts field and report tokens, and buttons that align a token
// or set its size.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/workspace_page.h"

class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vexlode {

enum class BandEditorKind { kReport, kExport };

class BandEditorPage : public WorkspacePage {
  Q_OBJECT

 public:
  BandEditorPage(Workspace& workspace, BandEditorKind kind, QWidget* parent = nullptr);

  void Enter() override;
  void ProjectChanged() override;
  void LoadLayout() override;
  void SaveLayoutAs() override;
  bool LoadLayoutFile(const std::string& path);
  bool SaveLayoutFile(const std::string& path);

  // Inserts the token a popup caption stands for at the insertion target's caret.
  void InsertToken(const std::string& caption);
  // The alignment buttons (tags 0 to 2) and "Set field size" (tag 3) on `editor`.
  void ShapeToken(QPlainTextEdit* editor, int tag);
  // Asks for a token's new size: the text typed, or nothing when cancelled. An input box unless
  // replaced (tests answer without one).
  void SetSizePrompt(std::function<std::optional<QString>(int width)> prompt) {
    size_prompt_ = std::move(prompt);
  }

  // The group fields of the report (or export), edited here as on the preferences, and the
  // warning shown when the query does not sort its rows by them.
  QLineEdit* GroupEdit() const { return group_edit_; }
  QLabel* GroupWarning() const { return group_warning_; }

  int BandCount() const { return static_cast<int>(editors_.size()); }
  QPlainTextEdit* Band(int index) const { return editors_[static_cast<size_t>(index)]; }
  QLabel* StatusLine() const { return status_; }
  QPlainTextEdit* InsertionTarget() const { return target_; }
  QToolButton* ToolButton(int tag) const { return buttons_[static_cast<size_t>(tag)]; }
  // The line height the editors' heights are counted in.
  int LineHeight() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string& BandText(int index);
  void ShowBands();
  void RefreshEditor(QPlainTextEdit* editor);
  void ShowGroup();
  void OnGroupEdited();
  void OnTextChanged(int index);
  void ShowPopup(QPlainTextEdit* editor, const QPoint& at);

  BandEditorKind kind_;
  std::vector<QPlainTextEdit*> editors_;
  std::vector<QToolButton*> buttons_;
  QLabel* status_;
  QLineEdit* group_edit_;
  QLabel* group_warning_;
  QPlainTextEdit* target_ = nullptr;
  std::function<std::optional<QString>(int)> size_prompt_;
};

}  // namespace vexlode
