#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::store {

// What the panel's answer to `plan.pay` means.
enum class PaymentAnswer {
    paid,       // empty: the panel's sign of an order it settled itself
    link,       // an http(s) address with a host: the payment page to open
    unopenable, // anything else: shown to the user, never opened, not a payment
};

// The answer read strictly as a URL; only http and https with a host are links.
PaymentAnswer classifyPaymentAnswer(const QString &answer);

// How long the system opener may take before it counts as failed.
constexpr std::chrono::milliseconds kSystemOpenerTimeout{10'000};

// "xdg-open" on Linux, "open" on macOS.
QString systemOpenerProgram();

// Opens a payment page: the URL launcher, once more the URL launcher (the
// desktop has a single way where the browser took two), then the system
// opener with the link as its only argument. True when one of them took it.
// Anything but a link (classifyPaymentAnswer) reaches no opener and gives false.
QCoro::Task<bool> openPaymentUrl(QString url);

} // namespace solvane::store
