#pragma once

#include <QList>
#include <QString>

namespace solvane::account {

// The login page's forms.
enum class AuthMode { login, reset, register_ };

// "AuthMode." followed by the mode's name.
QString authModeName(AuthMode mode);

// The provider's features the login page depends on, read afresh from the
// current airport configuration on every call; the defaults apply while none
// is loaded.
bool isRegisterEnabled();
bool isInviteEnabled();
bool isEmailVerifyRequired();
bool isRecaptchaEnabled();
// Trimmed; "" when none is configured.
QString recaptchaSiteKey();
QString appTitle();

// Whether the form asks for an e-mail code: at registration when the provider
// verifies e-mail addresses, at a reset when the account may receive codes.
bool needsEmailCode(AuthMode mode);
bool canResetWithCode(AuthMode mode);

// One dot of the login background.
struct LoginParticle {
    double x = 0;      // [0, 1) of the width
    double y = 0;      // [0.5, 1) of the height
    double period = 0; // [3, 5) s
    double phase = 0;  // [0, 5) s
};

inline constexpr int kLoginParticleCount = 20;

// Particle i draws x, y, period and phase in that order from a generator seeded with i.
LoginParticle makeLoginParticle(int index);
QList<LoginParticle> makeLoginParticles();

} // namespace solvane::account
