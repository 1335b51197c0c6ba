#include "account/login_page.h"

#include "l10n/app_locale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace solvane::account {

LoginPage::LoginPage(LoginPageInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(l10n::appL10n().login(), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace solvane::account
