/*
 * Keeps recent events in a bounded queue and turns them into text or JSON. The free logging
 * functions all end in add() on the one process-wide log, which stamps the event with the
 * application's clock in UTC. Nothing here locks the queue, so callers on several threads would
 * have to do that themselves.
 */
#include "diagnostics/breadcrumb_log.h"

#include "platform/clock.h"

namespace solvane::diagnostics {

util::Json breadcrumbToJson(const Breadcrumb &crumb)
{
    util::Json json{
        {"t", crumb.time.toSecsSinceEpoch()},
        {"c", util::toStd(crumb.category)},
        {"m", util::toStd(crumb.message)},
    };
    if (crumb.level == BreadcrumbLevel::error)
        json["l"] = "error";
    return json;
}

BreadcrumbLog &BreadcrumbLog::instance()
{
    static BreadcrumbLog log;
    return log;
}

void BreadcrumbLog::add(const QString &category, const QString &message, BreadcrumbLevel level)
{
    // Making room first keeps the queue at 50 entries: the 51st event pushes out the first.
    if (m_entries.size() >= kCapacity)
        m_entries.pop_front();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs(), Qt::UTC);
    m_entries.push_back({now, category, message, level});
}

QString BreadcrumbLog::text() const
{
    QString result;
    for (const Breadcrumb &crumb : m_entries) {
        const QString line = crumb.time.toString(QStringLiteral("HH:mm:ss")) + QLatin1String(" [") + crumb.category
                             + QLatin1String("] ") + crumb.message + QLatin1Char('\n');
        // With 2000 characters collected, a 60-character line would make 2060 and ends the text,
        // even if a shorter one follows. The newest events are therefore the ones cut.
        if (result.size() + line.size() > kTextLimit)
            break;
        result += line;
    }
    return result;
}

void addBreadcrumb(const QString &category, const QString &message, BreadcrumbLevel level)
{
    BreadcrumbLog::instance().add(category, message, level);
}

void logUserAction(const QString &message) { addBreadcrumb(QStringLiteral("user_action"), message); }
void logStateEvent(const QString &message) { addBreadcrumb(QStringLiteral("state"), message); }
void logNavigationBreadcrumb(const QString &pageName) { addBreadcrumb(QStringLiteral("navigation"), pageName); }

} // namespace solvane::diagnostics
