#pragma once

#include "util/json.h"

#include <QString>

#include <optional>

namespace solvane::store {

// The invite figures the page shows, read from a normalised invite map.
struct InviteFigures {
    qint64 inviteCount = 0;
    double earnings = 0;
    QString code;
};

// The map the invite page keeps in the cache: exactly "invite_num" (integer),
// "payback_sum" (real) and "code" (text), taken from an `invite.info` answer.
// A value of the wrong kind fails with panel::RecordReadError.
util::Json normaliseInviteData(const util::Json &answer);
InviteFigures inviteFiguresOf(const util::Json &normalised);

// The registration link that carries code, built on base; "" without a code
// or a base.
QString buildInviteLink(const QString &base, const QString &code);

// The invite domain of the current airport configuration, none without one.
std::optional<QString> inviteBaseUrl();

} // namespace solvane::store
