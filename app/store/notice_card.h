#pragma once

#include "panel/panel_records.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

namespace solvane::ui {
class RichContentView;
}

namespace solvane::store {

// A notice counts as new for less than eight whole days after it was made, and
// while its time lies in the future. nowMs: milliseconds since the epoch.
bool isNewNotice(const std::optional<QDateTime> &createdAt, qint64 nowMs);
// The same at the clock seam's present.
bool isNewNotice(const std::optional<QDateTime> &createdAt);
// "2025-03-05" from the time's own calendar fields; "" without a time.
QString formatNoticeDate(const std::optional<QDateTime> &createdAt);

// One announcement in full: icon, title, the "NEW" badge for a new one, the
// date, and the body as plain text, Markdown or HTML.
class NoticeCard : public QWidget {
    Q_OBJECT
public:
    explicit NoticeCard(const panel::Notice &notice, QWidget *parent = nullptr);

    bool isNew() const { return m_new; }
    ui::RichContentView *content() const { return m_content; }

private:
    bool m_new;
    ui::RichContentView *m_content;
};

} // namespace solvane::store
