#include "settings/session_history.h"

#include "util/logger.h"

namespace solvane::settings {
namespace {

const QString kSessionHistoryTag = QStringLiteral("SettingsService");

} // namespace

SessionHistory SessionHistory::fromStoredText(const std::optional<QString> &text)
{
    SessionHistory history;
    if (!text || text->trimmed().isEmpty())
        return history;
    const std::optional<util::Json> stored = util::parseJson(*text);
    if (!stored || !stored->is_array())
        return history;
    int position = 0;
    for (const util::Json &entry : *stored) {
        try {
            history.m_entries.emplace_back(sessionRecordFromJson(entry));
        } catch (const SessionRecordError &error) {
            util::logLine(kSessionHistoryTag, QStringLiteral("Skipped unreadable connection history entry %1: %2")
                                    .arg(position)
                                    .arg(QString::fromUtf8(error.what())));
            history.m_entries.emplace_back(entry);
        }
        ++position;
    }
    return history;
}

QString SessionHistory::toStoredText() const
{
    util::Json list = util::Json::array();
    for (const Entry &entry : m_entries) {
        if (const auto *record = std::get_if<SessionRecord>(&entry))
            list.push_back(sessionRecordToJson(*record));
        else
            list.push_back(std::get<util::Json>(entry));
    }
    return util::dumpJson(list);
}

QList<SessionRecord> SessionHistory::records() const
{
    QList<SessionRecord> records;
    for (const Entry &entry : m_entries) {
        if (const auto *record = std::get_if<SessionRecord>(&entry))
            records.append(*record);
    }
    return records;
}

void SessionHistory::add(SessionRecord record)
{
    m_entries.insert(m_entries.begin(), Entry(std::move(record)));
    if (m_entries.size() > std::size_t(kLimit))
        m_entries.erase(m_entries.begin() + kLimit, m_entries.end());
}

bool SessionHistory::remove(int index)
{
    if (index < 0)
        return false;
    int seen = 0;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!std::holds_alternative<SessionRecord>(*it))
            continue;
        if (seen++ == index) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace solvane::settings
