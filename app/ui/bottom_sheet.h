#pragma once

#include "ui/dialog_route.h"

#include <QWidget>

class QScrollArea;

namespace solvane::ui {

// A modal sheet rising from the bottom of the window: rounded top corners, at
// most kMaxHeightFactor of the window high, its content scrolling when taller.
// A tap above it or Escape closes it.
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxHeightFactor = 0.7;
    static constexpr qreal kCornerRadius = 20;
    static constexpr int kPadding = 20;

    explicit BottomSheet(QWidget *content, QWidget *parent = nullptr);

    // Opens content in a sheet over context's window.
    static DialogRoute *show(QWidget *context, QWidget *content);

    QWidget *content() const { return m_content; }
    QScrollArea *scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The sheet holding widget, closed without a result; false when there is none.
    static bool closeEnclosing(const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    QScrollArea *m_scroll;
};

} // namespace solvane::ui
