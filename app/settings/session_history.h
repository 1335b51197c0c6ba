#pragma once

#include "settings/session_record.h"
#include "util/json.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace solvane::settings {

// The stored connection history, newest first, at most kLimit entries. An
// entry that cannot be read is left out of records() but kept in its place
// when the list is stored again, so one bad entry costs neither the others
// nor itself; it ages out like any other.
//
// Entries are shared and never changed, so a copy costs a few pointers and
// may be stored or read in a worker while the original changes.
class SessionHistory {
public:
    static constexpr int kLimit = 80;

    // The history of a stored JSON list; none when the text is not a JSON list.
    // Each unreadable entry is logged and kept aside.
    static std::optional<SessionHistory> fromJsonText(const std::string &text);

    // Compact JSON of every entry, newest first.
    QByteArray toJsonText() const;

    // The readable records, newest first; made once per change of the list.
    const QList<SessionRecord> &records() const;
    bool isEmpty() const { return m_entries.empty(); }
    // Puts the record first and cuts the list to kLimit entries.
    void add(SessionRecord record);
    // Removes the record at index of records(); false when out of range.
    bool remove(int index);
    // Removes the first record equal to record; false when there is none.
    bool remove(const SessionRecord &record);
    void clear();

private:
    // A record, or a stored entry that could not be read, kept as it was.
    using Entry = std::variant<SessionRecord, util::Json>;
    std::vector<std::shared_ptr<const Entry>> m_entries;
    // records(), kept until the list changes.
    mutable std::optional<QList<SessionRecord>> m_records;
};

} // namespace solvane::settings
