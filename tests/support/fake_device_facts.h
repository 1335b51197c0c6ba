#pragma once

#include "platform/device_facts.h"

#include <QObject>

#include <stdexcept>

namespace solvane::test {

// Device facts set by the test. Each asynchronous fact answers, fails, or hangs
// until the fake goes away; the synchronous ones answer or fail.
class FakeDeviceFacts : public QObject, public platform::DeviceFacts {
    Q_OBJECT
public:
    enum class Mode { answer, fail, hang };

    FakeDeviceFacts() { platform::DeviceFacts::setInstance(this); }
    ~FakeDeviceFacts() override
    {
        platform::DeviceFacts::setInstance(nullptr);
        Q_EMIT released();
    }

    QCoro::Task<platform::ComputerInfo> computerInfo() override;
    QString hostName() override;
    QCoro::Task<QString> stableIdentifier() override;
    QCoro::Task<QList<platform::ConnectionType>> connectionTypes() override;
    platform::LocaleCodes locale() override;
    int utcOffsetSeconds() override { return offsetSeconds; }
    QSize screenPixels() override { return screen; }

    platform::ComputerInfo computer{QStringLiteral("Office-Mac"), QStringLiteral("14.2.1"), QStringLiteral("GUID-0001")};
    QString host = QStringLiteral("office-host");
    QString identifier = QStringLiteral("stable-identifier");
    QList<platform::ConnectionType> connections{platform::ConnectionType::wifi};
    platform::LocaleCodes localeCodes{QStringLiteral("en"), QStringLiteral("US")};
    int offsetSeconds = 8 * 3600;
    QSize screen{2880, 1800};

    Mode computerMode = Mode::answer;
    Mode identifierMode = Mode::answer;
    Mode connectionsMode = Mode::answer;
    bool failHostName = false;
    bool failLocale = false;
    int computerReads = 0;

Q_SIGNALS:
    void released();

private:
    // Waits as the mode says; throws for fail and for a hang that ended.
    QCoro::Task<> act(Mode mode);
};

} // namespace solvane::test
