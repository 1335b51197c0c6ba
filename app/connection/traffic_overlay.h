#pragma once

#include "connection/traffic_sample.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace solvane::connection {

class TrafficHolder;

// The small box over the node panel while connected: the current node with the
// session's elapsed time, and the upload and download rates. It alone listens
// to the traffic samples.
class TrafficOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TrafficOverlay(TrafficHolder &traffic, QWidget *parent = nullptr);

    void setNodeName(const std::optional<QString> &name);
    // The texts shown: node line (empty without a node), upload, download.
    QString nodeLine() const;
    QString uploadText() const;
    QString downloadText() const;
    int repaintCount() const { return m_repaints; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onSample(const TrafficSample &sample);

    TrafficSample m_sample;
    std::optional<QString> m_nodeName;
    int m_repaints = 0;
};

} // namespace solvane::connection
