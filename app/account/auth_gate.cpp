/*
 * Keeps an empty splash page in front until enough frames have been painted, then removes the
 * native splash and switches to the home page. The constructor builds both pages in one stacked
 * layout and subscribes to the frame signal, which drives the switch.
 */
#include "account/auth_gate.h"

#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "shell/first_frame_gate.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

QString appName()
{
    const auto &config = panel::airportService().config();
    // A blank name and the exact text "App" both count as not set. Only the test trims; an
    // accepted name is returned with its spaces.
    if (config && config->branding && !config->branding->appName.trimmed().isEmpty() && config->branding->appName != QLatin1String("App"))
        return config->branding->appName;
    return QStringLiteral("Solvane");
}

} // namespace

AuthGate::AuthGate(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_splash(new QWidget(this))
    , m_home(new QWidget(this))
    , m_homeTitle(new QLabel(m_home))
    , m_homeText(new QLabel(m_home))
{
    setObjectName(QStringLiteral("authGate"));
    m_home->setObjectName(QStringLiteral("placeholderHome"));
    auto *homeLayout = new QVBoxLayout(m_home);
    homeLayout->addStretch();
    m_homeTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_homeTitle->font();
    titleFont.setPointSize(28);
    titleFont.setWeight(QFont::DemiBold);
    m_homeTitle->setFont(titleFont);
    m_homeText->setAlignment(Qt::AlignCenter);
    m_homeText->setWordWrap(true);
    QFont textFont = m_homeText->font();
    textFont.setPointSize(16);
    m_homeText->setFont(textFont);
    homeLayout->addWidget(m_homeTitle);
    homeLayout->addWidget(m_homeText);
    homeLayout->addStretch();
    // The splash must be added first, because a stacked layout shows the first widget it is given.
    m_stack->addWidget(m_splash);
    m_stack->addWidget(m_home);
    retranslate();
    connect(&shell::FirstFrameGate::instance(), &shell::FirstFrameGate::framePainted, this,
            &AuthGate::onFramePainted);
}

bool AuthGate::showsHome() const { return m_stack->currentWidget() == m_home; }

void AuthGate::retranslate()
{
    m_homeTitle->setText(appName());
    const l10n::AppLocalizations &texts = l10n::appL10n();
    m_homeText->setText(texts.disconnected() + QStringLiteral(" \u00B7 ") + texts.selectNodeTitle());
}

void AuthGate::onFramePainted()
{
    if (m_framesSeen >= kFramesBeforeRelease)
        return;
    ++m_framesSeen;
    if (m_framesSeen < kFramesBeforeRelease) {
        // An idle window may not paint again by itself, so the next frame is requested here.
        // Frames 1 and 2 each ask for another, and frame 3 releases the home page.
        window()->update();
        return;
    }
    shell::removeNativeSplash();
    m_stack->setCurrentWidget(m_home);
}

} // namespace solvane::account
