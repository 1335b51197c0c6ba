#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace solvane::connection {

class FreeModeController;
class LatencyTest;

// The free mode's subscription actions and its latency test, over the
// controller's subscription service. They report through the controller's
// flags and notices; the dialogs that feed them live with the views.
// A child of the controller: it lives exactly as long as the screen's state.
class FreeModeSubscriptions : public QObject {
    Q_OBJECT
public:
    FreeModeSubscriptions(FreeModeController &controller, LatencyTest &latencyTest);
    // Over the process-wide latency service.
    explicit FreeModeSubscriptions(FreeModeController &controller);

    FreeModeController &controller() const { return m_controller; }

    // Downloads the subscription and stores it when it gave nodes; a
    // subscription without nodes is not kept. An empty name becomes the URL's
    // default name.
    QCoro::Task<> addUserSubscription(QString url, QString name);
    QCoro::Task<> refreshAllSubscriptions();
    // Without confirmation; a running connection is not touched.
    void deleteSubscription(const QString &id);
    // An empty name restores the URL's default name.
    void renameSubscription(const QString &id, const QString &name);
    // Tests every node of every subscription; each result repaints its row.
    QCoro::Task<> testLatency();

private:
    FreeModeController &m_controller;
    LatencyTest &m_latencyTest;
};

} // namespace solvane::connection
