/*
 * Gives out the facts the test has set, or fails or hangs in their place. The asynchronous facts
 * go through act, which returns, throws at once, or waits for the released signal and then throws.
 */
#include "support/fake_device_facts.h"

#include <qcoro/qcorosignal.h>

namespace solvane::test {

QCoro::Task<> FakeDeviceFacts::act(Mode mode)
{
    if (mode == Mode::hang) {
        // The destructor emits the signal, so a hanging caller is resumed with an error when the
        // fake goes.
        co_await qCoro(this, &FakeDeviceFacts::released);
        throw std::runtime_error("device facts went away");
    }
    if (mode == Mode::fail)
        throw std::runtime_error("device facts unavailable");
}

QCoro::Task<platform::ComputerInfo> FakeDeviceFacts::computerInfo()
{
    ++computerReads;
    // Mode and answer are copied before the wait, so later changes by the test do not affect a
    // read under way.
    const Mode mode = computerMode;
    const platform::ComputerInfo answer = computer;
    co_await act(mode);
    co_return answer;
}

QString FakeDeviceFacts::hostName()
{
    if (failHostName)
        throw std::runtime_error("host name unavailable");
    return host;
}

QCoro::Task<QString> FakeDeviceFacts::stableIdentifier()
{
    const Mode mode = identifierMode;
    const QString answer = identifier;
    co_await act(mode);
    co_return answer;
}

QCoro::Task<QList<platform::ConnectionType>> FakeDeviceFacts::connectionTypes()
{
    const Mode mode = connectionsMode;
    const QList<platform::ConnectionType> answer = connections;
    co_await act(mode);
    co_return answer;
}

platform::LocaleCodes FakeDeviceFacts::locale()
{
    if (failLocale)
        throw std::runtime_error("locale unavailable");
    return localeCodes;
}

} // namespace solvane::test
