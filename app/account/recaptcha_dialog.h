#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QToolButton;

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

class RecaptchaWebView;

// The modal check before a registration: a web view runs the provider's
// reCAPTCHA v3 script on a generated page and the dialog closes with the token
// it posts. Errors, an empty token and 25 s without an answer are shown over
// the web view with "取消" and "重试"; the first accepted token is final. The
// web view comes from its module, loaded when the first dialog opens; without
// the module the dialog shows a failed page load.
class RecaptchaDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{25'000};
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 320;

    RecaptchaDialog(const QString &siteKey, const QString &action, QWidget *parent = nullptr);
    ~RecaptchaDialog() override;

    bool isLoading() const { return m_loading; }
    bool isCompleted() const { return m_completed; }
    // The error shown over the web view; empty when none.
    QString errorText() const { return m_error; }
    // None when the web view's module could not be loaded.
    RecaptchaWebView *webView() const { return m_view; }

    void onRecaptchaToken(const QString &message);
    void onRecaptchaFailure(const QString &message);
    void retryRecaptcha();
    // Closes the dialog without a result.
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initRecaptchaWebView();
    void loadRecaptchaPage();
    void startRecaptchaTimeout();
    void onErrorMessage(const QString &message);
    void onPageLoaded();
    bool isShownAndOpen() const;
    void setError(const QString &error);
    void updateOverlays();
    void placeWebLayers();
    QWidget *buildHeader();
    QWidget *buildErrorCard();

    QString m_siteKey;
    QString m_action;
    QUrl m_origin;
    bool m_completed = false;
    bool m_loading = true;
    QString m_error;
    std::unique_ptr<platform::Timer> m_timeout;

    RecaptchaWebView *m_view = nullptr;
    QString m_moduleError;
    QWidget *m_webArea = nullptr;
    QWidget *m_loadingLayer = nullptr;
    QWidget *m_errorLayer = nullptr;
    QLabel *m_errorLabel = nullptr;
    QToolButton *m_closeButton = nullptr;
};

} // namespace solvane::account
