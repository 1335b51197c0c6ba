#include "recaptcha_view_plugin.h"

#include "web_engine_recaptcha_view.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's own setter of the context all others share with; exported by Qt GUI,
// declared only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace solvane::recaptcha_view {
namespace {

// The web engine renders through a context shared with the application's. A
// program that links the engine gets one as its application starts; loaded
// later, as here, the engine finds none and fails, so the module makes it on
// first use (where the start-up of the program no longer pays for it).
void ensureSharedGlContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto *context = new QOpenGLContext(qApp); // lives as long as the application
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

account::RecaptchaWebView *RecaptchaViewPlugin::createView(const QColor &pageBackground, QWidget *parent)
{
    ensureSharedGlContext();
    return new WebEngineRecaptchaView(pageBackground, parent);
}

} // namespace solvane::recaptcha_view
