#pragma once

#include <QString>
#include <QWidget>

class QStackedLayout;

namespace solvane::ui {
class ProgressRing;
class QrCodeView;
}

namespace solvane::account {

// The white square that holds the QR code: a spinner while a code is made, a
// faded placeholder while there is none, else the code itself.
class QrLoginCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 220;
    static constexpr int kCodeSide = 180;
    static constexpr int kQuietMargin = 10;
    static constexpr int kPlaceholderSide = 96;

    explicit QrLoginCard(QWidget *parent = nullptr);

    void showSpinner();
    void showPlaceholder();
    void showCode(const QString &content);

    ui::QrCodeView *codeView() const { return m_code; }
    bool showsCode() const;
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStackedLayout *m_stack;
    ui::ProgressRing *m_spinner;
    QWidget *m_placeholder;
    ui::QrCodeView *m_code;
};

} // namespace solvane::account
