#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace solvane::ui {

class CircleBadge;
class GradientButton;

// What a page shows in place of its content: a spinner while it loads, an
// error text with a retry button, or a text saying there is nothing to show.
// Texts are shown as plain text: they often come from the provider.
class LoadStateView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, empty };

    // retryLabel: the retry button's text ("Retry" on most pages).
    explicit LoadStateView(const QString &retryLabel, QWidget *parent = nullptr);

    void showLoading();
    void showError(const QString &text, std::function<void()> onRetry);
    void showEmpty(const QString &text);

    State state() const { return m_state; }
    // The error or empty text; "" while loading.
    QString text() const;
    GradientButton *retryButton() const { return m_retry; }

private:
    void applyColors();

    State m_state = State::loading;
    CircleBadge *m_spinner;
    CircleBadge *m_errorIcon;
    CircleBadge *m_emptyIcon;
    QLabel *m_text;
    GradientButton *m_retry;
    std::function<void()> m_onRetry;
};

} // namespace solvane::ui
