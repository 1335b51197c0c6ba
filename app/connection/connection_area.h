#pragma once

#include "connection/home_functions.h"
#include "connection/home_values.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace solvane::connection {

class ConnectButton;
class RouteModeSwitch;

// A one-line text that cross-fades to each new text.
class CrossFadeText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    static constexpr int kFadeMs = 300;

    explicit CrossFadeText(QWidget *parent = nullptr);

    void setTextAndColor(const QString &text, const QColor &color);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    QString m_previousText;
    QColor m_previousColor;
    QVariantAnimation m_fade;
};

// The upper part of the home page, centred: the connect button, the status
// text with the failure under it in the error state, the route-mode switch and
// the usage alerts. When low it first shrinks the button, then scrolls.
class ConnectionArea : public QWidget {
    Q_OBJECT
public:
    ConnectionArea(std::function<void()> onToggle, std::function<void(engine::RouteMode)> onRouteMode,
                   QWidget *parent = nullptr);

    void setConnection(const ConnectionView &connection);
    void setRouteMode(engine::RouteMode mode);
    void setSummary(const HomeAccountSummary &summary);
    void setWidthScale(double scale);

    // The status text and colour for the flags, in the two orders they are tested.
    static QString statusText(const ConnectionView &connection);
    static QColor statusColor(const ConnectionView &connection);

    ConnectButton *connectButton() const { return m_button; }
    CrossFadeText *statusLine() const { return m_status; }
    QLabel *errorLine() const { return m_error; }
    RouteModeSwitch *routeSwitch() const { return m_switch; }
    const QList<UsageAlert> &alerts() const { return m_alerts; }
    QWidget *alertColumn() const { return m_alertColumn; }

    // The smallest scale a low area gives the button before it scrolls; a
    // window of the default height fits without scrolling.
    static constexpr double kMinFitScale = 0.6;
    // The height that shows the whole content with the button at kMinFitScale.
    int minimumFitHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildAlerts();
    void applyColors();
    void scheduleFit();
    void fitButton();

    ConnectButton *m_button;
    QWidget *m_content;
    CrossFadeText *m_status;
    QLabel *m_error;
    RouteModeSwitch *m_switch;
    QWidget *m_alertColumn;
    QVBoxLayout *m_alertLayout;
    ConnectionView m_connection;
    HomeAccountSummary m_summary;
    QList<UsageAlert> m_alerts;
    double m_widthScale = 1.0;
    bool m_fitPending = false;
};

} // namespace solvane::connection
