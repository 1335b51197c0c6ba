/*
 * Builds a scrolling column of settings cards from SettingsPageInputs and reports choices through
 * the callbacks they carry. The page keeps its own copy of the current choices: a tap on a chip
 * changes the copy, refreshChoices() marks the matching chip, and the callback then passes the
 * choice on. Changes from outside come in through setInputs() or the settings service. A new
 * language, or a switch between light and dark, replaces the whole column through populate();
 * other changes only refresh the marks.
 */
#include "shell/settings_page.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "settings/app_theme_mode.h"
#include "settings/settings_service.h"
#include "shell/connection_mode_texts.h"
#include "shell/external_links.h"
#include "shell/settings_widgets.h"
#include "ui/animated_background.h"
#include "ui/fade_slide_in.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace solvane::shell {
namespace {

// Entrance delays of the page's items, top to bottom.
constexpr auto kTitleDelay = 0ms;
constexpr auto kLanguageDelay = 50ms;
constexpr auto kThemeDelay = 100ms;
constexpr auto kConnectionModeDelay = 125ms;
constexpr auto kNotificationsTitleDelay = 150ms;
constexpr auto kNotificationsDelay = 200ms;
constexpr auto kAccountTitleDelay = 250ms;
constexpr auto kChangePasswordDelay = 300ms;
constexpr auto kLinksTitleDelay = 350ms;
constexpr auto kFirstLinkDelay = 375ms;
constexpr auto kLinkStagger = 50ms;
// This button stands below the links but does not wait for them: with two links shown, it starts
// at 400 ms and the second link at 375 + 50 = 425 ms.
constexpr auto kDeleteAccountDelay = 400ms;
constexpr int kLanguageColumns = 3;
constexpr int kBackButtonSize = 48;
// The plain backgrounds of a free-mode page shown on its own.
const QColor kFreeModeLight(0xF5, 0xF5, 0xF7);
const QColor kFreeModeDark(0x0A, 0x0E, 0x1A);

// Languages are named in their own script, so users find theirs whatever language is in force;
// only "auto" is translated. A code without an entry gives an empty label, so a code added to
// kLanguageCodes needs one here too.
QString languageLabel(const QString &code)
{
    if (code == QLatin1String("auto"))
        return l10n::appL10n().auto_();
    static const QHash<QString, QString> kLabels = {
        {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("zh"), QStringLiteral("简体中文")},
        {QStringLiteral("zh_TW"), QStringLiteral("繁體中文")}, {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")}};
    return kLabels.value(code);
}

// A name other than "light" and "system" counts as dark, and themeGlyph() follows the same rule,
// so that label and icon agree.
QString themeLabel(const QString &name)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    if (name == QLatin1String("light"))
        return texts.lightMode();
    if (name == QLatin1String("system"))
        return texts.followSystem();
    return texts.darkMode();
}

ui::ShellGlyph themeGlyph(const QString &name)
{
    if (name == QLatin1String("light"))
        return ui::ShellGlyph::sun;
    if (name == QLatin1String("system"))
        return ui::ShellGlyph::monitor;
    return ui::ShellGlyph::moon;
}

ChoiceChip::Content chipContent(const QString &label, const QString &semanticLabel,
                                ChoiceChip::Shape shape = ChoiceChip::Shape::label,
                                std::optional<ui::ShellGlyph> glyph = std::nullopt, const QString &description = QString())
{
    ChoiceChip::Content content;
    content.label = label;
    content.glyph = glyph;
    content.description = description;
    content.shape = shape;
    content.semanticLabel = semanticLabel;
    return content;
}

// Reads one address of the current branding through a pointer to member, so that one function
// serves the help, terms and privacy links. It gives none while no configuration is loaded, when
// that has no branding, and when the address is missing or empty; callers need no test for an
// empty string.
std::optional<QString> brandingUrl(std::optional<QString> panel::AirportBranding::*field)
{
    const auto &config = panel::airportService().config();
    if (!config || !config->branding)
        return std::nullopt;
    const std::optional<QString> &value = (*config->branding).*field;
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// The choices are read from m_inputs because the parameter has already been moved from. Members
// are initialised in the order of their declaration, so m_inputs must be declared before them.
// Without a tunnel mode in the inputs, the stored one is taken.
SettingsPage::SettingsPage(SettingsPageInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_language(m_inputs.language)
    , m_theme(m_inputs.theme)
    , m_tunnelMode(m_inputs.tunnelMode.value_or(settings::SettingsService::instance().tunnelModeOrDefault()))
    , m_notificationsEnabled(m_inputs.notificationsEnabled)
{
    setObjectName(QStringLiteral("settingsPage"));
    build();
    // Connected after build(), because the handler ends in refreshChoices(), which needs the chips
    // to exist.
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, &SettingsPage::onSettingsServiceChanged);
    // A new language: every text is taken again.
    ui::followLocale(this, [this] {
        // The header lies outside the column that populate() replaces, so its text is set
        // separately; an embedded page has no header.
        if (m_headerTitle)
            m_headerTitle->setText(l10n::appL10n().settings());
        populate();
    });
}

// The pointer leads into m_entries, so it holds only until add() or populate() next changes that
// list.
const SettingsPage::Entry *SettingsPage::entry(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Wraps the item in its delayed entrance and places it below the items added before, so the order
// of calls is the order on the page. The name goes to the wrapper, not to the item: a search by
// object name finds the FadeSlideIn.
void SettingsPage::add(const QString &name, std::chrono::milliseconds delay, QWidget *item)
{
    auto *entrance = new ui::FadeSlideIn(item, delay);
    entrance->setObjectName(name);
    m_column->addWidget(entrance);
    m_entries.append({name, delay, entrance});
}

void SettingsPage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selectors reach the scroll area and the content widget inside its viewport, so the
    // page's background can show through.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    if (!m_inputs.embedded) {
        auto *back = new QLabel;
        back->setPixmap(ui::shellGlyphIcon(ui::ShellGlyph::back, ui::appPalette().textPrimaryColor(), 22).pixmap(22, 22));
        auto *header = new QHBoxLayout;
        header->setContentsMargins(16, 12, 16, 0);
        header->addWidget(new ui::PressableArea(
            back, pressableOptions([this] { window()->close(); }, QStringLiteral("Go back"), 8, kBackButtonSize)));
        m_headerTitle = makeSectionTitle(l10n::appL10n().settings());
        header->addWidget(m_headerTitle, 1);
        outer->addLayout(header);
        // Makes Qt paint the palette's Window colour, which free mode replaces below.
        setAutoFillBackground(true);
        if (m_inputs.freeMode) {
            QPalette plain = palette();
            plain.setColor(QPalette::Window, ui::isLightTheme() ? kFreeModeLight : kFreeModeDark);
            setPalette(plain);
        }
    }
    outer->addWidget(m_scroll, 1);
    populate();
}

void SettingsPage::populate()
{
    // The old chips and switch go away with the old content, so they are forgotten before new ones
    // are made. The switch must be null because hidden notifications leave it unmade, and
    // refreshChoices() tests for that.
    m_entries.clear();
    m_languageChips.clear();
    m_themeChips.clear();
    m_notificationsSwitch = nullptr;
    // Remembered so that onSettingsServiceChanged() can tell a switch of appearance from other
    // changes.
    m_builtLight = ui::isLightTheme();
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 16, 24, 24);
    m_column->setSpacing(12);

    const l10n::AppLocalizations &texts = l10n::appL10n();
    add(QStringLiteral("settingsTitle"), kTitleDelay, makeSectionTitle(texts.settings()));
    add(QStringLiteral("languageCard"), kLanguageDelay, languageCard());
    add(QStringLiteral("themeCard"), kThemeDelay, themeCard());
    add(QStringLiteral("connectionModeCard"), kConnectionModeDelay, connectionModeCard());
    if (!m_inputs.hideNotifications) {
        add(QStringLiteral("notificationsTitle"), kNotificationsTitleDelay, makeSectionTitle(texts.announcement()));
        add(QStringLiteral("notificationsCard"), kNotificationsDelay, notificationsCard());
    }
    // The account heading stands even when no entry follows it.
    add(QStringLiteral("accountTitle"), kAccountTitleDelay, makeSectionTitle(texts.accountManagement()));
    // Free mode drops the account actions even when their callbacks are set; otherwise the
    // callback alone decides whether its entry appears.
    if (!m_inputs.freeMode && m_inputs.onChangePassword)
        add(QStringLiteral("changePasswordCard"), kChangePasswordDelay,
            makeActionCard(ui::ShellGlyph::lock, ui::appColorScheme().primary, texts.password(), texts.resetPassword(),
                           m_inputs.onChangePassword));
    addLinkCards();
    if (!m_inputs.freeMode && m_inputs.onDeleteAccount)
        add(QStringLiteral("deleteAccountButton"), kDeleteAccountDelay,
            makeDangerButton(texts.deleteAccount(), QStringLiteral("Delete account"), m_inputs.onDeleteAccount));
    m_column->addStretch(1);
    // A rebuild can start inside a chip's own tap (a new theme or language), so
    // the old content lives until the event loop, never under a running handler.
    if (QWidget *previous = m_scroll->takeWidget())
        previous->deleteLater();
    // setWidget() deletes at once a widget the scroll area still holds, so the old one has to be
    // taken out first.
    m_scroll->setWidget(content);
    // The new chips are not marked while being built; this applies the current choices to them.
    refreshChoices();
}

QWidget *SettingsPage::languageCard()
{
    auto *chips = new QWidget;
    auto *grid = new QGridLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (const char *code : kLanguageCodes) {
        const QString value = QLatin1String(code);
        const QString label = languageLabel(value);
        auto *chip = new ChoiceChip(chipContent(label, QStringLiteral("Language: ") + label),
                                    [this, value] { chooseLanguage(value); }, chips);
        // refreshChoices() compares this property with m_language, as the visible label is not the
        // code.
        chip->setProperty("code", value);
        // The number of chips made so far gives the cell. The fifth chip finds 4 in the list: row
        // 4 / 3 = 1, column 4 % 3 = 1, the middle of the second row. It must be appended only
        // afterwards, or the count would be one too high.
        grid->addWidget(chip, int(m_languageChips.size()) / kLanguageColumns, int(m_languageChips.size()) % kLanguageColumns);
        m_languageChips.append(chip);
    }
    return makeSettingsCard(ui::ShellGlyph::globe, l10n::appL10n().language(), chips);
}

QWidget *SettingsPage::themeCard()
{
    auto *chips = new QWidget;
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const char *name : kThemeNames) {
        const QString value = QLatin1String(name);
        const QString label = themeLabel(value);
        auto *chip = new ChoiceChip(chipContent(label, QStringLiteral("Theme: ") + label, ChoiceChip::Shape::iconAbove,
                                                themeGlyph(value)),
                                    [this, value] { chooseTheme(value); }, chips);
        chip->setProperty("name", value);
        row->addWidget(chip, 1);
        m_themeChips.append(chip);
    }
    return makeSettingsCard(ui::ShellGlyph::sun, l10n::appL10n().theme(), chips);
}

QWidget *SettingsPage::connectionModeCard()
{
    const ConnectionModeTexts texts = ConnectionModeTexts::forCurrentUi();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const QString prefix = texts.title + QStringLiteral(": ");
    m_systemProxyChip = new ChoiceChip(chipContent(texts.systemProxy, prefix + texts.systemProxy,
                                                   ChoiceChip::Shape::described, ui::ShellGlyph::network,
                                                   texts.systemProxyDescription),
                                       [this] { chooseSystemProxy(); }, body);
    m_tunChip = new ChoiceChip(chipContent(texts.tun, prefix + texts.tun, ChoiceChip::Shape::described,
                                           ui::ShellGlyph::shield, texts.tunDescription),
                               {}, body);
    // Shown, not offered: it cannot be chosen.
    m_tunChip->setEnabled(false);
    // The effect fades the whole chip, icon and texts alike; setGraphicsEffect() makes the chip
    // its owner.
    auto *dimmed = new QGraphicsOpacityEffect(m_tunChip);
    dimmed->setOpacity(kDisabledChoiceOpacity);
    m_tunChip->setGraphicsEffect(dimmed);
    row->addWidget(m_systemProxyChip, 1);
    row->addWidget(m_tunChip, 1);
    column->addLayout(row);
    auto *note = new QLabel(texts.note, body);
    note->setObjectName(QStringLiteral("connectionModeNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    QPalette muted = note->palette();
    muted.setColor(QPalette::WindowText, ui::appPalette().textSecondaryColor());
    note->setPalette(muted);
    column->addWidget(note);
    QWidget *card = makeSettingsCard(ui::ShellGlyph::network, texts.title, body);
    card->setAccessibleName(texts.title);
    return card;
}

QWidget *SettingsPage::notificationsCard()
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto *subtitle = new QLabel(texts.announcementNotifications(), body);
    subtitle->setObjectName(QStringLiteral("notificationsSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    QPalette muted = subtitle->palette();
    muted.setColor(QPalette::WindowText, ui::appPalette().textSecondaryColor());
    subtitle->setPalette(muted);
    row->addWidget(subtitle, 1);
    m_notificationsSwitch = new ToggleSwitch(
        [this](bool on) {
            // Kept in the page as well, so that a switch made by a later populate() shows the same
            // state.
            m_notificationsEnabled = on;
            if (m_inputs.onNotificationsChanged)
                m_inputs.onNotificationsChanged(on);
        },
        body);
    row->addWidget(m_notificationsSwitch);
    return makeSettingsCard(ui::ShellGlyph::bell, texts.announcement(), body);
}

void SettingsPage::addLinkCards()
{
    using Field = std::optional<QString> panel::AirportBranding::*;
    struct Link {
        const char *name;
        Field field;
        ui::ShellGlyph glyph;
        QColor color;
        QString title;
    };
    const ui::ColorScheme scheme = ui::appColorScheme();
    const l10n::AppLocalizations &texts = l10n::appL10n();
    // A scheme may have no tertiary colour, which shows as an invalid QColor; the terms card then
    // takes the secondary one.
    const Link links[] = {
        {"helpCard", &panel::AirportBranding::helpUrl, ui::ShellGlyph::help, scheme.secondary, texts.helpAndSupport()},
        {"termsCard", &panel::AirportBranding::termsUrl, ui::ShellGlyph::document,
         scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary, texts.termsOfService()},
        {"privacyCard", &panel::AirportBranding::privacyUrl, ui::ShellGlyph::privacy, scheme.primary, texts.privacyPolicy()},
    };
    bool titled = false;
    std::chrono::milliseconds delay = kFirstLinkDelay;
    for (const Link &link : links) {
        const std::optional<QString> url = brandingUrl(link.field);
        if (!url)
            continue;
        // The heading comes with the first link that has an address, so a page without links shows
        // no empty section.
        if (!titled) {
            add(QStringLiteral("linksTitle"), kLinksTitleDelay, makeSectionTitle(texts.helpAndSupport()));
            titled = true;
        }
        // The links array is local and gone by the time of a tap, so the callback copies the
        // member pointer instead of referring to the entry.
        const Field field = link.field;
        // The address in force when tapped, not the one shown at build time.
        add(QLatin1String(link.name), delay, makeActionCard(link.glyph, link.color, link.title, *url, [field] {
                // If the address has been withdrawn since the card was built, the tap does
                // nothing.
                if (const std::optional<QString> current = brandingUrl(field))
                    openSettingsLink(*current);
            }));
        // Only a card that is shown moves the delay on: without a help address, terms start at 375
        // ms and privacy at 425 ms.
        delay += kLinkStagger;
    }
}

void SettingsPage::chooseLanguage(const QString &code)
{
    // The mark moves before the choice is passed on, so the page responds without waiting for it
    // to be stored.
    m_language = code;
    refreshChoices();
    if (m_inputs.onLanguageChanged)
        m_inputs.onLanguageChanged(code);
}

void SettingsPage::chooseTheme(const QString &name)
{
    m_theme = name;
    refreshChoices();
    // The theme is stored from here, so it takes effect even without a callback; the language and
    // the tunnel mode are only handed to theirs.
    diagnostics::runDetached(settings::SettingsService::instance().setThemeModeByName(name));
    if (m_inputs.onThemeChanged)
        m_inputs.onThemeChanged(name);
}

void SettingsPage::chooseSystemProxy()
{
    m_tunnelMode = engine::TunnelMode::systemProxy;
    refreshChoices();
    if (m_inputs.onTunnelModeChanged)
        m_inputs.onTunnelModeChanged(engine::TunnelMode::systemProxy);
}

// Takes over a theme or tunnel mode that was changed outside this page. The language is not read
// here; it comes in through setInputs().
void SettingsPage::onSettingsServiceChanged()
{
    const settings::SettingsService &settings = settings::SettingsService::instance();
    m_theme = settings::themeModeName(settings.themeMode());
    m_tunnelMode = settings.tunnelModeOrDefault();
    // A new appearance: every colour is drawn again.
    if (ui::isLightTheme() != m_builtLight) {
        // populate() ends in refreshChoices(), so the values just read are marked there.
        populate();
        return;
    }
    refreshChoices();
}

// Compares the new inputs with the previous inputs, not with the choice on show, so a repeated old
// value does not undo a fresh tap. For example, the inputs say "en" and the user taps "ja":
// another call with "en" changes nothing, and when "ja" arrives it differs from "en" and is taken.
void SettingsPage::setInputs(SettingsPageInputs inputs)
{
    if (inputs.language != m_inputs.language)
        m_language = inputs.language;
    if (inputs.theme != m_inputs.theme)
        m_theme = inputs.theme;
    // Inputs without a tunnel mode leave the mode on show as it is.
    if (inputs.tunnelMode && inputs.tunnelMode != m_inputs.tunnelMode)
        m_tunnelMode = *inputs.tunnelMode;
    // Replaced only after the comparisons, which need the old values. No card is added or removed
    // here: a password or delete callback that appears or vanishes shows at the next populate().
    // The chips and the switch look up their callbacks in m_inputs when used, so new ones count at
    // once.
    m_inputs = std::move(inputs);
    refreshChoices();
}

void SettingsPage::refreshChoices()
{
    // A value that matches no chip leaves the whole row unmarked.
    for (ChoiceChip *chip : std::as_const(m_languageChips))
        chip->setSelected(chip->property("code").toString() == m_language);
    for (ChoiceChip *chip : std::as_const(m_themeChips))
        chip->setSelected(chip->property("name").toString() == m_theme);
    // These two chips are used without a null test, so connectionModeCard() must have run before;
    // populate() sees to that.
    m_systemProxyChip->setSelected(m_tunnelMode == engine::TunnelMode::systemProxy);
    // This chip cannot be tapped, yet it is marked when the mode in force is tun.
    m_tunChip->setSelected(m_tunnelMode == engine::TunnelMode::tun);
    if (m_notificationsSwitch)
        m_notificationsSwitch->setOn(m_notificationsEnabled);
}

} // namespace solvane::shell
