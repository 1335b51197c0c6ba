#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace solvane::shell {

// A page that is not wired in yet: its title and the values it was given.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    void setLines(const QStringList &lines);
    QStringList lines() const { return m_lines; }

private:
    void applyColors();

    QLabel *m_title;
    QLabel *m_body;
    QStringList m_lines;
};

} // namespace solvane::shell
