// Placeholder until the trap and field editing lands: an empty area with the interface in place.
#include "window/setup_workbench.h"

namespace vexlode {

struct SetupWorkbench::Impl {};

SetupWorkbench::SetupWorkbench(Workspace&, QWidget* parent) : QWidget(parent), impl_(new Impl) {}
SetupWorkbench::~SetupWorkbench() { delete impl_; }
void SetupWorkbench::ProjectChanged() {}
void SetupWorkbench::SetSampleSources(QsciScintilla*, QsciScintilla*) {}
void SetupWorkbench::SetCurrentSampleSource(QsciScintilla*) {}
QWidget* SetupWorkbench::TrapList() const { return nullptr; }
QWidget* SetupWorkbench::FieldList() const { return nullptr; }
bool SetupWorkbench::CopySelectedTrap(TTrap&) const { return false; }
bool SetupWorkbench::CopySelectedField(TField&) const { return false; }
bool SetupWorkbench::DeleteSelectedTrap() { return false; }
bool SetupWorkbench::DeleteSelectedField() { return false; }
bool SetupWorkbench::PasteTrap(const TTrap&) { return false; }
bool SetupWorkbench::PasteField(const TField&) { return false; }

}  // namespace vexlode
