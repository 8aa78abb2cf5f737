#pragma once

#include <initializer_list>

class QWidget;
class TDWEdit;

// OK of a small dialog whose edits check their text when the focus leaves
// them: the focus moves to the OK button, which runs the check of the edit
// that had it; the other edits are checked here. Each wrong text is said
// once (by its edit's check, which keeps the focus there) and answers false.
bool EditsAcceptOK(QWidget *ok, std::initializer_list<TDWEdit *> edits);
