#pragma once

#include <QAbstractButton>

#include <memory>

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

// The login form's main button: a gradient face with its label and an arrow,
// or a turning spinner while the submission runs (presses then do nothing).
class LoginSubmitButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    explicit LoginSubmitButton(QWidget *parent = nullptr);
    ~LoginSubmitButton() override;

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_loading = false;
    std::unique_ptr<platform::Timer> m_spin;
};

} // namespace solvane::account
