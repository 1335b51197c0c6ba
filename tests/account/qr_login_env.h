#pragma once

#include "account/desktop_qr_login_api.h"
#include "account_test_env.h"
#include "panel/airport_service.h"
#include "platform/clock.h"

#include <QDateTime>

namespace solvane::test {

// The QR login against the fake panel's QR paths, with the clock in the test's hands.
class QrLoginEnvironment : public AccountEnvironment {
protected:
    static constexpr const char *kEmail = "user@fake.example";
    static constexpr const char *kPassword = "secret-password";

    void SetUp() override
    {
        AccountEnvironment::SetUp();
        panel::AirportService::resetInstance();
        platform::Clock::setInstance(&clock);
    }
    void TearDown() override
    {
        platform::Clock::setInstance(nullptr);
        panel::AirportService::resetInstance();
        AccountEnvironment::TearDown();
    }

    static QString airportId() { return QString::fromLatin1(panel::AirportService::kDefaultAirportId); }

    util::Json qrRequests(const char *route)
    {
        util::Json found = util::Json::array();
        for (const util::Json &request : panel.requests()) {
            if (request["qr"] == route)
                found.push_back(request);
        }
        return found;
    }
    util::Json qrSessions() { return panel.command({{"cmd", "qr_sessions"}})["sessions"]; }
    void qrOptions(util::Json options)
    {
        options["cmd"] = "qr_options";
        panel.command(options);
    }
    void scriptStatuses(util::Json statuses) { panel.command({{"cmd", "qr_statuses"}, {"statuses", statuses}}); }
    // The next QR reply of a route: an HTTP status with a body as it stands.
    void qrReplyOnce(const char *route, int status, const std::string &body)
    {
        panel.addRule({{"match", {{"qr", route}}}, {"status", status}, {"body", body}, {"times", 1}}, true);
    }

    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
};

} // namespace solvane::test
