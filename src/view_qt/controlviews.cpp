/*
 * Builds Qt widgets that mirror the control models and pass the user's actions back to them. Each
 * builder names and places its widget, fills it from the model and registers an observer that
 * redraws it whenever the model reports a change. Signals are blocked during such a redraw, so a
 * change made by the program does not come back as a user action. The observers hold the model by
 * reference.
 */
#include "view_qt/controlviews.h"

#include <QPointer>
#include <QSignalBlocker>

namespace view_qt {

QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QColor qcolor(controls::Rgb c) { return QColor(c.r, c.g, c.b); }

namespace {

void place(QWidget* w, const controls::Control& m) {
    // chainTabOrder finds the widget again by this name, so names must be unique within the
    // window.
    w->setObjectName(qs(m.name));
    const auto& g = m.geometry;
    w->setGeometry(g.left, g.top, g.width, g.height);
}

// Visibility and enabled state follow the model; the rest is the caller's.
template <class W>
void follow(W* w, controls::Control& m, std::function<void(W*)> extra = {}) {
    // The observer stays registered with the model after the widget dies; QPointer then reads
    // null, where a plain pointer would dangle.
    auto apply = [guard = QPointer<W>(w), &m, extra] {
        if (!guard) return;  // the window is gone; the model outlives it
        const QSignalBlocker block(guard.data());
        guard->setVisible(m.visible());
        guard->setEnabled(m.enabled());
        if (extra) extra(guard.data());
    };
    // The first call shows the model's present state; observe alone would leave the widget unset
    // until the next change.
    apply();
    m.observe(apply);
}

} // namespace

QLabel* labelView(controls::Label& model, QWidget* parent) {
    auto* w = new QLabel(qs(model.caption), parent);
    place(w, model);
    w->setAlignment(Qt::AlignCenter);
    follow<QLabel>(w, model);
    return w;
}

QPushButton* buttonView(controls::Button& model, QWidget* parent) {
    auto* w = new QPushButton(qs(model.caption), parent);
    place(w, model);
    // In a dialog, an auto-default button could be pressed by Enter from another field.
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, w, [&model] { model.click(); });
    follow<QPushButton>(w, model);
    return w;
}

QComboBox* comboView(controls::ComboBox& model, QWidget* parent) {
    auto* w = new QComboBox(parent);
    place(w, model);
    w->setEditable(false);
    for (const auto& item : model.items) w->addItem(qs(item));
    // activated comes from the user only.
    QObject::connect(w, &QComboBox::activated, w, [&model](int index) { model.choose(index); });
    follow<QComboBox>(w, model, [&model](QComboBox* box) { box->setCurrentIndex(model.itemIndex()); });
    return w;
}

QComboBox* driveView(controls::DriveComboBox& model, QWidget* parent) {
    auto* w = new QComboBox(parent);
    place(w, model);
    w->setEditable(false);
    QObject::connect(w, &QComboBox::activated, w, [&model](int index) { model.choose(index); });
    follow<QComboBox>(w, model, [&model](QComboBox* box) {
        QStringList items;
        for (const auto& item : model.items()) items << qs(item);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        // Refilled only when the list differs, as clear() also drops the selection: C, D shown
        // against C, D, E in the model refills, an equal list only moves the index.
        if (shown != items) {
            box->clear();
            box->addItems(items);
        }
        box->setCurrentIndex(model.itemIndex());
    });
    return w;
}

QCheckBox* checkView(controls::CheckBox& model, QWidget* parent) {
    auto* w = new QCheckBox(qs(model.caption), parent);
    place(w, model);
    // clicked comes from the user only (mouse or space bar), never from setChecked.
    QObject::connect(w, &QCheckBox::clicked, w, [&model](bool checked) { model.click(checked); });
    follow<QCheckBox>(w, model, [&model](QCheckBox* box) { box->setChecked(model.checked()); });
    return w;
}

QLineEdit* hiddenEditView(controls::Edit& model, QWidget* parent) {
    auto* w = new QLineEdit(parent);
    place(w, model);
    // Not built on follow, which would show the edit whenever its model is visible; here only the
    // text follows.
    auto apply = [guard = QPointer<QLineEdit>(w), &model] {
        if (!guard) return;
        const QSignalBlocker block(guard.data());
        guard->setText(qs(model.text()));
        guard->setVisible(false);
    };
    apply();
    model.observe(apply);
    return w;
}

QPlainTextEdit* memoView(controls::ActivityLog& model, QWidget* parent) {
    auto* w = new QPlainTextEdit(parent);
    place(w, model);
    w->setLineWrapMode(QPlainTextEdit::NoWrap);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w->setTabChangesFocus(true);

    // While the user's edit goes back to the model, the model's change must not redraw the
    // widget under the user's cursor.
    auto fromUser = std::make_shared<bool>(false);
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [w, &model, fromUser] {
        std::vector<std::string> lines;
        const QString text = w->toPlainText();
        // Splitting an empty text would yield one empty line, so it is stored as no lines; "a"
        // plus a line break gives two, "a" and "".
        if (!text.isEmpty())
            for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
        *fromUser = true;
        model.setLines(std::move(lines));
        *fromUser = false;
    });
    follow<QPlainTextEdit>(w, model, [&model, fromUser](QPlainTextEdit* edit) {
        // Visibility and enabled state have already been applied by now; only the text is left
        // alone.
        if (*fromUser) return;
        QStringList lines;
        for (const auto& line : model.lines()) lines << qs(line);
        const QString text = lines.join(QLatin1Char('\n'));
        // setPlainText resets the cursor and the undo history, so equal text is not set again.
        if (edit->toPlainText() != text) edit->setPlainText(text);
    });
    return w;
}

void chainTabOrder(QWidget& window, const std::vector<const controls::Control*>& stops) {
    QWidget* previous = nullptr;
    for (const controls::Control* stop : stops) {
        auto* w = window.findChild<QWidget*>(qs(stop->name));
        // A stop without a widget is skipped and previous stays: with A, B, C and no B, Tab goes
        // from A to C.
        if (!w) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace view_qt
