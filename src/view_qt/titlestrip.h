#pragma once
// The title strip that stands in for the missing caption bar, and the clickable labels
// "_" and "X" that sit in it.
#include <functional>

#include <QFrame>
#include <QLabel>

namespace view_qt {

// A label that runs its action on a mouse release inside it, as a click on a label does.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onClick_;
};

// The strip across the top, with a raised one-pixel bevel and its caption drawn
// left-aligned as it stands (the leading spaces are part of it).
class TitleStrip : public QFrame {
public:
    TitleStrip(const QString& caption, QWidget* parent);
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

} // namespace view_qt
