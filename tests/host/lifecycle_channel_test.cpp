/*
 * Checks the two ways in which the host is told to end: the terminateApp call on the lifecycle
 * method channel, and a process signal that the watcher turns into a Qt signal. The channel
 * answers its caller first and runs the termination callback later from the event loop, so the
 * tests have to keep that loop turning before they look at the result.
 */
#include "host/lifecycle_channel.h"
#include "host/termination_signal_watcher.h"
#include "support/test_env.h"

#include <QSignalSpy>

#include <csignal>

using namespace solvane;
using host::LifecycleChannel;
using platform::MethodChannel;
using platform::MethodReply;

namespace {

MethodChannel lifecycle() { return MethodChannel(QString::fromLatin1(LifecycleChannel::kName)); }

TEST(LifecycleChannelTest, TerminateAppRepliesFirstThenTerminates)
{
    int terminations = 0;
    LifecycleChannel channel([&terminations] { ++terminations; });

    const MethodReply reply = lifecycle().invokeMethod("terminateApp", QVariantList{"ignored", 1});
    EXPECT_TRUE(reply.isSuccess());
    EXPECT_FALSE(reply.value.isValid());
    EXPECT_EQ(terminations, 0); // not inside the call
    EXPECT_TRUE(test::waitUntil([&] { return terminations == 1; }));
}

TEST(LifecycleChannelTest, OtherMethodsAreNotImplemented)
{
    int terminations = 0;
    LifecycleChannel channel([&terminations] { ++terminations; });
    for (const char *method : {"TerminateApp", "terminateapp", "quit", ""}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(lifecycle().invokeMethod(method).status, MethodReply::Status::NotImplemented);
    }
    // Gives a termination that was queued by mistake its turn; without this the count would be
    // zero either way.
    QCoreApplication::processEvents();
    EXPECT_EQ(terminations, 0);
}

TEST(LifecycleChannelTest, NoHostNoChannel)
{
    {
        // The inner scope destroys the channel before the call below, which then finds no handler
        // under that name and gets an error instead of NotImplemented.
        LifecycleChannel channel([] {});
    }
    // The caller (the tray's quit) then ends the process itself.
    EXPECT_EQ(lifecycle().invokeMethod("terminateApp").status, MethodReply::Status::Error);
}

TEST(TerminationSignalWatcherTest, SignalsArriveOnTheEventLoop)
{
    for (const int signalNumber : host::TerminationSignalWatcher::kSignals) {
        SCOPED_TRACE(signalNumber);
        // The watcher must exist before the raise, or the signal would meet its default action in
        // the test process itself. A new watcher and spy for each signal start the count at zero.
        host::TerminationSignalWatcher watcher;
        QSignalSpy spy(&watcher, &host::TerminationSignalWatcher::terminationRequested);
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
        EXPECT_EQ(spy.at(0).at(0).toInt(), signalNumber);
    }
}

} // namespace
