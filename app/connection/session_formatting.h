#pragma once

#include "settings/session_record.h"
#include "util/json.h"

#include <QDateTime>
#include <QString>

namespace solvane::connection {

// "0 MB", "512 KB", "1.23 MB", "2.00 GB".
QString formatMegabytes(double megabytes);
// "-" below one second, else "59s", "1m 1s", "1h 0m 0s".
QString formatSessionDuration(qint64 seconds);
// Local "yyyy-MM-dd HH:mm".
QString formatSessionDate(const QDateTime &date);

// The session's lines from "[date] Session started" to "[date] Session ended".
QString buildSessionLog(const settings::SessionRecord &record);
// One line per access entry with a destination: "[HH:mm:ss] dest -> out", or
// "dest -> out" without a usable time.
QString formatAccessLog(const util::Json &entries);
// The session log, followed by the accessed domains when there are any; what
// the history's copy button copies.
QString sessionFullText(const settings::SessionRecord &record);

} // namespace solvane::connection
