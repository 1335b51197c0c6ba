#pragma once

#include "connection/session_record.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace solvane::shell {
class DialogRoute;
class PressableArea;
} // namespace solvane::shell

namespace solvane::connection {

// The details of one finished session in a bottom sheet: its figures in label
// and value rows, the session log and, when kept, the accessed domains. Every
// copy action puts its text on the clipboard, closes the sheet and says so.
class SessionLogSheet : public QWidget {
    Q_OBJECT
public:
    // The label column's width.
    static constexpr int kLabelWidth = 100;

    explicit SessionLogSheet(const SessionRecord &record, QWidget *parent = nullptr);

    // Value label of a row by its label text ("Server", "Protocol", ...); none when the row is not shown.
    QLabel *rowValue(const QString &label) const;
    shell::PressableArea *copyAllButton() const { return m_copyAll; }
    shell::PressableArea *sessionLogBox() const { return m_logBox; }
    shell::PressableArea *accessLogCopyButton() const { return m_accessCopy; }
    shell::PressableArea *accessLogBox() const { return m_accessBox; }

private:
    void addRow(QGridLayout *grid, const QString &label, const QString &value, bool monospace = false);
    void copyAndClose(const QString &text);
    void applyColors();

    QList<QPair<QLabel *, QLabel *>> m_rows;
    QList<QLabel *> m_sectionLabels;
    QList<QLabel *> m_boxTexts;
    QLabel *m_title = nullptr;
    shell::PressableArea *m_copyAll = nullptr;
    shell::PressableArea *m_logBox = nullptr;
    shell::PressableArea *m_accessCopy = nullptr;
    shell::PressableArea *m_accessBox = nullptr;
};

// Opens the session sheet for record over context's window.
shell::DialogRoute *showSessionLog(QWidget *context, const SessionRecord &record);

} // namespace solvane::connection
