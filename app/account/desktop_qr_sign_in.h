#pragma once

#include "account/desktop_qr_login_api.h"

#include <qcoro/qcorotask.h>

namespace solvane::account {

// Takes over a confirmed QR session as this computer's sign-in: earlier
// tokens and the account caches go first, the session must belong to the
// airport in force, then the session key, the new token, the user and the
// airport configuration. A failure leaves the earlier tokens gone.
QCoro::Task<> adoptDesktopQrSession(DesktopQrSession session, DesktopQrStatus status);

} // namespace solvane::account
