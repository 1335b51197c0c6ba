/*
 * Turns the current airport configuration into answers for the login form and computes the
 * background's particles. The answers keep no state of their own, so a form that asks again sees a
 * changed configuration, while a particle depends on its index alone.
 */
#include "account/login_features.h"

#include "panel/airport_service.h"
#include "panel/panel_api.h"

#include <random>

namespace solvane::account {
namespace {

const panel::AirportFeatures &features()
{
    static const panel::AirportFeatures defaults;
    const auto &config = panel::airportService().config();
    return config ? config->features : defaults;
}

} // namespace

QString authModeName(AuthMode mode)
{
    switch (mode) {
    case AuthMode::login:
        return QStringLiteral("AuthMode.login");
    case AuthMode::register_:
        return QStringLiteral("AuthMode.register");
    case AuthMode::reset:
        return QStringLiteral("AuthMode.reset");
    }
    return {};
}

bool isRegisterEnabled() { return features().enableRegister; }
bool isInviteEnabled() { return features().enableInvite; }
bool isEmailVerifyRequired() { return features().emailVerify; }
bool isRecaptchaEnabled() { return features().recaptchaEnable; }
QString recaptchaSiteKey() { return features().recaptchaSiteKey.trimmed(); }
QString appTitle() { return panel::currentAppName(); }

bool canResetWithCode(AuthMode mode)
{
    // The mode is tested first, so the panel is asked for the capability at a reset only.
    return mode == AuthMode::reset && panel::panelApi().hasCapability(QStringLiteral("send_verify"));
}

bool needsEmailCode(AuthMode mode)
{
    if (mode == AuthMode::register_)
        return isEmailVerifyRequired();
    // Login ends here too and gets false, because canResetWithCode() accepts reset alone.
    return canResetWithCode(mode);
}

LoginParticle makeLoginParticle(int index)
{
    // Seeding with the index gives a particle the same place and timing in each run.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(index));
    // 32 random bits over 2^32: uniform in [0, 1) on every platform.
    auto next = [&generator] { return double(generator()) / 4294967296.0; };
    LoginParticle particle;
    particle.x = next();
    // A draw of 0.25 would give y = 0.625 here, and a period of 3.5 s or a phase of 1.25 s below.
    particle.y = 0.5 + 0.5 * next();
    particle.period = 3 + 2 * next();
    particle.phase = 5 * next();
    return particle;
}

QList<LoginParticle> makeLoginParticles()
{
    QList<LoginParticle> particles;
    for (int i = 0; i < kLoginParticleCount; ++i)
        particles << makeLoginParticle(i);
    return particles;
}

} // namespace solvane::account
