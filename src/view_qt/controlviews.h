#pragma once
// One function per kind of control model: each makes the widget, names it after the control,
// puts it at the model's place and size, keeps it following the model, and hands the user's
// input to the model and then to the handler (onUser). A change made from code redraws the
// widget with its signals blocked, so no handler runs for it.
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/controls.h"

namespace view_qt {

QLabel* labelView(controls::Label& model, QWidget* parent);
QPushButton* buttonView(controls::Button& model, QWidget* parent, std::function<void()> onClick);
QComboBox* comboView(controls::ComboBox& model, QWidget* parent, std::function<void()> onUser = {});
QComboBox* driveView(controls::DriveComboBox& model, QWidget* parent);
QCheckBox* checkView(controls::CheckBox& model, QWidget* parent, std::function<void()> onUser = {});
// A box the window keeps for its value only: never shown.
QLineEdit* hiddenEditView(controls::Edit& model, QWidget* parent);
// The activity log: editable, both scroll bars, no wrap; the user's edits go back as lines.
QPlainTextEdit* memoView(controls::ActivityLog& model, QWidget* parent);

QString qs(const std::string& utf8);

} // namespace view_qt
