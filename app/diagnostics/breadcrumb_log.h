#pragma once

#include "util/json.h"

#include <QDateTime>
#include <QString>

#include <deque>

namespace solvane::diagnostics {

enum class BreadcrumbLevel { info, error };

struct Breadcrumb {
    QDateTime time; // UTC
    QString category;
    QString message;
    BreadcrumbLevel level = BreadcrumbLevel::info;
};

// {"t": seconds since the epoch, "c": category, "m": message}, with "l": the
// level's name only when it is not info.
util::Json breadcrumbToJson(const Breadcrumb &crumb);

// The last notable events of the run, in memory only; their text goes into crash reports.
class BreadcrumbLog {
public:
    static constexpr std::size_t kCapacity = 50;
    static constexpr int kTextLimit = 2048;

    static BreadcrumbLog &instance();

    void add(const QString &category, const QString &message, BreadcrumbLevel level = BreadcrumbLevel::info);
    const std::deque<Breadcrumb> &entries() const { return m_entries; }
    // "HH:MM:SS [category] message" lines from the oldest, stopping before the
    // line that would make the text longer than 2048 characters.
    QString text() const;
    void clear() { m_entries.clear(); }

private:
    std::deque<Breadcrumb> m_entries;
};

void addBreadcrumb(const QString &category, const QString &message, BreadcrumbLevel level = BreadcrumbLevel::info);
void logUserAction(const QString &message);
void logStateEvent(const QString &message);
void logNavigationBreadcrumb(const QString &pageName);

} // namespace solvane::diagnostics
