#pragma once

#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane::account {

// Carries out login links: a token login signs this computer in, a desktop
// confirmation lets a sign-in started elsewhere through.
class QuickLoginHandler {
public:
    using TokenLoginAction = std::function<QCoro::Task<util::Json>(QString token, QString airportId)>;
    using ConfirmDesktopAction = std::function<QCoro::Task<>(QString sessionId, QString airportId)>;

    // The process-wide panel's token login and desktop confirmation; the
    // build's default airport is the one expected.
    QuickLoginHandler();
    QuickLoginHandler(TokenLoginAction tokenLogin, ConfirmDesktopAction confirmDesktop, bool requireAirportMatch,
                      QString expectedAirportId);

    // The signed-in user's e-mail ("" when unknown). Throws QuickLoginError,
    // or passes other errors on unchanged.
    QCoro::Task<QString> loginWithToken(QString linkText);
    QCoro::Task<> confirmDesktopLogin(QString linkText);

private:
    QCoro::Task<util::Json> tokenLoginMapped(QString token, QString airport);

    TokenLoginAction m_tokenLogin;
    ConfirmDesktopAction m_confirmDesktop;
    bool m_requireAirportMatch = true;
    QString m_expectedAirportId;
};

} // namespace solvane::account
