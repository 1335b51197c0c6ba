/*
 * Keeps the connection history as a list of shared constant entries, each either a parsed record
 * or the raw JSON that failed to parse. Loading fills the list and storing writes both kinds back
 * in order. The readable records are a second list built on first demand, so a change to the
 * entries must drop or replace it.
 */
#include "settings/session_history.h"

#include "util/logger.h"

namespace solvane::settings {
namespace {

const QString kSessionHistoryTag = QStringLiteral("SettingsService");

} // namespace

std::optional<SessionHistory> SessionHistory::fromJsonText(const std::string &text)
{
    const std::optional<util::Json> stored = util::parseJson(text);
    if (!stored || !stored->is_array())
        return std::nullopt;
    SessionHistory history;
    // A stored list longer than kLimit is taken whole; the next add() cuts it.
    history.m_entries.reserve(stored->size());
    int position = 0;
    for (const util::Json &entry : *stored) {
        try {
            history.m_entries.push_back(std::make_shared<const Entry>(sessionRecordFromJson(entry)));
        } catch (const SessionRecordError &error) {
            util::logLine(kSessionHistoryTag, QStringLiteral("Skipped unreadable connection history entry %1: %2")
                                                  .arg(position)
                                                  .arg(QString::fromUtf8(error.what())));
            history.m_entries.push_back(std::make_shared<const Entry>(entry));
        }
        ++position;
    }
    return history;
}

QByteArray SessionHistory::toJsonText() const
{
    // Entry by entry: the whole list never stands as one document in memory.
    std::string text = "[";
    for (const auto &entry : m_entries) {
        // More than one character means an entry already follows the bracket, so an empty history
        // gives "[]".
        if (text.size() > 1)
            text += ',';
        const auto *record = std::get_if<SessionRecord>(entry.get());
        // With the replace handler, invalid UTF-8 in one entry becomes a replacement character
        // instead of making dump throw and the whole list fail.
        text += (record ? sessionRecordToJson(*record) : std::get<util::Json>(*entry))
                    .dump(-1, ' ', false, util::Json::error_handler_t::replace);
    }
    text += ']';
    return QByteArray::fromStdString(text);
}

const QList<SessionRecord> &SessionHistory::records() const
{
    // The first call after a change fills the cache, although the method is const. The returned
    // reference is good only until the list changes again.
    if (!m_records) {
        QList<SessionRecord> records;
        records.reserve(qsizetype(m_entries.size()));
        for (const auto &entry : m_entries) {
            if (const auto *record = std::get_if<SessionRecord>(entry.get()))
                records.append(*record);
        }
        m_records = std::move(records);
    }
    return *m_records;
}

void SessionHistory::add(SessionRecord record)
{
    m_records.reset();
    m_entries.insert(m_entries.begin(), std::make_shared<const Entry>(std::move(record)));
    // Unreadable entries count towards the limit too: with 80 held, adding one pushes out the
    // last, readable or not.
    if (m_entries.size() > std::size_t(kLimit))
        m_entries.erase(m_entries.begin() + kLimit, m_entries.end());
}

bool SessionHistory::remove(int index)
{
    if (index < 0)
        return false;
    int seen = 0;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!std::holds_alternative<SessionRecord>(**it))
            continue;
        // Only readable records advance the count, to match records(): with record, raw, record,
        // index 1 erases the third entry.
        if (seen++ == index) {
            m_records.reset();
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

bool SessionHistory::remove(const SessionRecord &record)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const auto *held = std::get_if<SessionRecord>(it->get());
        if (held && *held == record) {
            // Dropped only after the comparison, since the argument may refer into this cached
            // list.
            m_records.reset();
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

void SessionHistory::clear()
{
    m_entries.clear();
    // An empty history has known records, so the cache is set to an empty list instead of being
    // dropped.
    m_records = QList<SessionRecord>();
}

} // namespace solvane::settings
