#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace solvane::account {

class RecaptchaWebView;

// The module that holds the check's web view and, through it, the web engine:
// loaded from beside the program (never from the working directory or the
// library search path) the first time a check is shown, and kept loaded.
class RecaptchaWebViewModule {
public:
    // "libsolvane_recaptcha_view.so"
    static QString fileName();
    // Where it is looked for: the folder of the program.
    static QString path();

    // A new view from the module; none when the module cannot be loaded, with
    // the reason in error.
    static RecaptchaWebView *createView(const QColor &pageBackground, QWidget *parent, QString &error);
};

} // namespace solvane::account
