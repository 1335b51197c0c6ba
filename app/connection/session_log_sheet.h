#pragma once

#include "settings/session_record.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace solvane::ui {
class DialogRoute;
class PressableArea;
}

namespace solvane::connection {

// The details of one finished session in a bottom sheet: its figures in label
// and value rows, the session log and, when kept, the accessed domains. Every
// copy action puts its text on the clipboard, closes the sheet and says so.
class SessionLogSheet : public QWidget {
    Q_OBJECT
public:
    // The label column's width.
    static constexpr int kLabelWidth = 100;

    explicit SessionLogSheet(const settings::SessionRecord &record, QWidget *parent = nullptr);

    // Value label of a row by its label text ("Server", "Protocol", ...); none when the row is not shown.
    QLabel *rowValue(const QString &label) const;
    ui::PressableArea *copyAllButton() const { return m_copyAll; }
    ui::PressableArea *sessionLogBox() const { return m_logBox; }
    ui::PressableArea *accessLogCopyButton() const { return m_accessCopy; }
    ui::PressableArea *accessLogBox() const { return m_accessBox; }

private:
    void addRow(QGridLayout *grid, const QString &label, const QString &value, bool monospace = false);
    void copyAndClose(const QString &text);
    void applyColors();

    QList<QPair<QLabel *, QLabel *>> m_rows;
    QList<QLabel *> m_sectionLabels;
    QList<QLabel *> m_boxTexts;
    QLabel *m_title = nullptr;
    ui::PressableArea *m_copyAll = nullptr;
    ui::PressableArea *m_logBox = nullptr;
    ui::PressableArea *m_accessCopy = nullptr;
    ui::PressableArea *m_accessBox = nullptr;
};

// Opens the session sheet for record over context's window.
ui::DialogRoute *showSessionLog(QWidget *context, const settings::SessionRecord &record);

} // namespace solvane::connection
