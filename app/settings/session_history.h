#pragma once

#include "settings/session_record.h"
#include "util/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace solvane::settings {

// The stored connection history, newest first, at most kLimit entries. An
// entry that cannot be read is left out of records() but kept in its place
// when the list is stored again, so one bad entry costs neither the others
// nor itself; it ages out like any other.
class SessionHistory {
public:
    static constexpr int kLimit = 80;

    // The stored text (a JSON list). Missing, blank or not a list gives an
    // empty history; each unreadable entry is logged and kept aside.
    static SessionHistory fromStoredText(const std::optional<QString> &text);

    // Compact JSON of every entry, newest first.
    QString toStoredText() const;

    // The readable records, newest first.
    QList<SessionRecord> records() const;
    // Puts the record first and cuts the list to kLimit entries.
    void add(SessionRecord record);
    // Removes the record at index of records(); false when out of range.
    bool remove(int index);
    void clear() { m_entries.clear(); }

private:
    // A record, or a stored entry that could not be read, kept as it was.
    using Entry = std::variant<SessionRecord, util::Json>;
    std::vector<Entry> m_entries;
};

} // namespace solvane::settings
