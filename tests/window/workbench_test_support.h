// A Setup workbench on its own, with two editors standing in for the input buffer and the
// "User Sample data" page, and helpers to answer its modal prompts and dialogs.
#pragma once

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "project/workspace.h"
#include "script/script_host.h"
#include "table/query_pipeline.h"
#include "window/entry_lists.h"
#include "window/qt_text.h"
#include "window/setup_workbench.h"

namespace vexlode {

// Runs `act` on the next modal dialog as soon as it shows.
inline void OnNextModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

// Answers the next name prompt with `answer` (nullptr: Cancel); records its title, text and
// default answer.
struct PromptSeen {
  QString title, label, default_answer;
};
inline std::shared_ptr<PromptSeen> AnswerPrompt(const char* answer) {
  auto seen = std::make_shared<PromptSeen>();
  OnNextModal([seen, answer](QWidget* modal) {
    auto* prompt = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(prompt, nullptr);
    seen->title = prompt->windowTitle();
    seen->label = prompt->labelText();
    seen->default_answer = prompt->textValue();
    if (answer) {
      prompt->setTextValue(QString::fromUtf8(answer));
      prompt->accept();
    } else {
      prompt->reject();
    }
  });
  return seen;
}

class WorkbenchTest : public ::testing::Test {
 protected:
  WorkbenchTest() {
    ws.ui = &ui;
    ws.work_folder = ::testing::TempDir();
    InstallQueryPipeline(ws);
    ws.scripts = MakeScriptHost(ws);
    window = std::make_unique<QWidget>();
    bench = new SetupWorkbench(ws, window.get());
    input = new QsciScintilla(window.get());
    input->setUtf8(true);
    user_sample = new QsciScintilla(window.get());
    user_sample->setUtf8(true);
    bench->SetSampleSources(input, user_sample);
    bench->SetCurrentSampleSource(input);
    QObject::connect(bench, &SetupWorkbench::Edited, [this] { ++edits; });
    bench->setGeometry(0, 0, 1100, 560);
    input->setGeometry(0, 560, 1100, 200);
    user_sample->setGeometry(0, 560, 1100, 200);
    user_sample->hide();
    window->resize(1100, 760);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    bench->ProjectChanged();
  }

  template <class W>
  W* Child(const char* name) const {
    W* child = bench->findChild<W*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  vexlode::TrapList* L() const { return static_cast<vexlode::TrapList*>(bench->TrapList()); }
  vexlode::FieldList* F() const { return static_cast<vexlode::FieldList*>(bench->FieldList()); }
  QsciScintilla* T() const { return Child<QsciScintilla>("T"); }
  QsciScintilla* S() const { return Child<QsciScintilla>("S"); }
  QString Label(const char* name) const { return Child<QLabel>(name)->text(); }
  void Run(const char* action) { Child<QAction>(action)->trigger(); }
  TTrap& Trap(int i) { return ws.project.Traps[static_cast<size_t>(i)]; }

  // Selects `length` characters at `line`, `column` of the sample editor as the user does.
  void SelectInSample(int line, int column, int length) {
    // A closed modal dialog may leave no window active; the user's click would activate it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    S()->setFocus();
    ASSERT_TRUE(S()->hasFocus());
    S()->setSelection(line, column, line, column + length);
    bench->Synchronize();
  }

  SilentInterface ui;
  Workspace ws;
  std::unique_ptr<QWidget> window;
  SetupWorkbench* bench;
  QsciScintilla* input;
  QsciScintilla* user_sample;
  int edits = 0;
};

}  // namespace vexlode
