#pragma once

#include "util/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace solvane::settings {

// A stored history entry that cannot be read as a record: a value of the wrong
// kind (text where a number or list belongs, an access-log entry that is not
// an object). Its message names the field.
class SessionRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One finished connection session of the local history. The access log is
// kept only by the free-mode shell; records of the signed-in shell carry no
// server, port or access log.
class SessionRecord {
public:
    // The core keeps a longer log; a record keeps only its newest part.
    static constexpr int kAccessLogLimit = 1000;

    QDateTime date; // local time the record was made
    QString node;
    double uploadMb = 0.0;
    double downloadMb = 0.0;
    qint64 durationSeconds = 0;
    std::optional<QString> server;
    std::optional<qint64> port;
    std::optional<QString> protocol;
    std::optional<QString> network;

    // The core's access entries ({"dest", "out", "ts"}), oldest first; none when not kept.
    const std::optional<util::Json> &accessLog() const { return m_accessLog; }
    // Keeps the objects of a list, at most the newest kAccessLogLimit of them
    // (the end of the list); anything but a list leaves no log.
    void setAccessLog(const std::optional<util::Json> &entries);

    bool operator==(const SessionRecord &other) const = default;

private:
    std::optional<util::Json> m_accessLog;
};

// Keys in a fixed order: date, node, uploadMb, downloadMb, durationSeconds, then
// server, port, protocol and network when set, and accessLog when set and not empty.
util::Json sessionRecordToJson(const SessionRecord &record);
// Throws SessionRecordError for a value of the wrong kind. A missing or
// unparsable date reads as the current time of the application clock.
SessionRecord sessionRecordFromJson(const util::Json &json);

} // namespace solvane::settings
