#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace solvane::ui {
class GradientButton;
class PressableArea;
}

namespace solvane::tools {

// Gives a label's text the colour.
void setLabelTextColor(QLabel *label, const QColor &color);

// The small turning arc a card shows in place of its run button.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_turn;
};

// The copy glyph: two overlapping sheets.
class CopyGlyph : public QWidget {
    Q_OBJECT
public:
    explicit CopyGlyph(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One tool's card: a header with the title, a copy button and the run button
// (a spinner while the tool runs), the tool's own inputs, and the result as
// selectable text.
class ToolCard : public QWidget {
    Q_OBJECT
public:
    ToolCard(const QString &title, const QString &runLabel, QWidget *content, QWidget *parent = nullptr);

    // Shows the tool's current result and whether it runs.
    void showState(const QString &result, bool running);
    void applyTheme();

    ui::GradientButton *runButton() const { return m_runButton; }
    ui::PressableArea *copyButton() const { return m_copyButton; }
    bool showsSpinner() const;
    QString resultText() const { return m_result; }

Q_SIGNALS:
    void runRequested();
    void copyRequested(const QString &result);

private:
    QLabel *m_title = nullptr;
    QLabel *m_resultLabel = nullptr;
    ui::GradientButton *m_runButton = nullptr;
    ui::PressableArea *m_copyButton = nullptr;
    QStackedLayout *m_runSlot = nullptr;
    QString m_result;
};

} // namespace solvane::tools
