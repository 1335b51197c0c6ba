#pragma once

#include "account/recaptcha_web_view.h"

#include <QObject>

namespace solvane::recaptcha_view {

// The module's entry: what QPluginLoader hands the application.
class RecaptchaViewPlugin : public QObject, public account::RecaptchaWebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SOLVANE_RECAPTCHA_WEB_VIEW_FACTORY_IID)
    Q_INTERFACES(solvane::account::RecaptchaWebViewFactory)
public:
    account::RecaptchaWebView *createView(const QColor &pageBackground, QWidget *parent) override;
};

} // namespace solvane::recaptcha_view
