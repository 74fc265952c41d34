#pragma once
// One function per kind of control model: each makes the widget, names it after the control,
// puts it at the model's place and size, keeps it following the model, and hands the user's
// input to the model (which runs the handler bound to it). A change made from code redraws the
// widget with its signals blocked, so no handler runs for it.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

#include "controls/controls.h"
#include "controls/palette.h"

namespace view_qt {

QLabel* labelView(controls::Label& model, QWidget* parent);
QPushButton* buttonView(controls::Button& model, QWidget* parent);
QComboBox* comboView(controls::ComboBox& model, QWidget* parent);
QComboBox* driveView(controls::DriveComboBox& model, QWidget* parent);
QCheckBox* checkView(controls::CheckBox& model, QWidget* parent);
// A box the window keeps for its value only: never shown.
QLineEdit* hiddenEditView(controls::Edit& model, QWidget* parent);
// The activity log: editable, both scroll bars, no wrap; the user's edits go back as lines.
QPlainTextEdit* memoView(controls::ActivityLog& model, QWidget* parent);

// The Tab key walks the window's widgets named after the stops, in their order.
void chainTabOrder(QWidget& window, const std::vector<const controls::Control*>& stops);

QString qs(const std::string& utf8);
QColor qcolor(controls::Rgb c);

} // namespace view_qt
