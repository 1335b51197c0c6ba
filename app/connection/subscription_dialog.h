#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

#include "ui/dialog_frame.h"

namespace solvane::ui {
class GradientButton;
}

namespace solvane::connection {

// What the subscription dialog answers: the trimmed URL and name.
struct SubscriptionDialogAnswer {
    QString url;
    QString name;
};

// The add / edit dialog of a free-mode subscription. In add mode the URL is
// typed (an empty one keeps the dialog open); in edit mode it is shown
// read-only and only the name changes.
class SubscriptionDialog : public ui::DialogFrame {
    Q_OBJECT
public:
    SubscriptionDialog(const QString &url, const QString &initialName, bool isAdd, QWidget *parent = nullptr);

    QLineEdit *urlField() const { return m_urlField; }
    QLineEdit *nameField() const { return m_nameField; }
    QLabel *urlText() const { return m_urlText; }
    ui::GradientButton *confirmButton() const { return m_confirm; }
    ui::GradientButton *cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

    // Closes the route with the answer, unless add mode has no URL.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyColors();

    bool m_isAdd;
    QString m_url;
    QLabel *m_title;
    QLineEdit *m_urlField = nullptr;
    QLabel *m_urlText = nullptr;
    QLineEdit *m_nameField;
    ui::GradientButton *m_cancel;
    ui::GradientButton *m_confirm;
};

// Opens the dialog over context's window; none when it was cancelled.
QCoro::Task<std::optional<SubscriptionDialogAnswer>> showSubscriptionDialog(QWidget *context, QString url,
                                                                           QString initialName, bool isAdd = true);

} // namespace solvane::connection
