#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <chrono>

namespace solvane::tools {

enum class SpeedTestMode { quick, standard, accurate };

// How much one speed test asks for and how long it reads.
struct SpeedTestProfile {
    qint64 requestedBytes = 0; // asked of the measurement service only
    std::chrono::milliseconds readLimit{0};
    std::chrono::milliseconds headerLimit{0};
};

// One system command: a program found on PATH and its arguments.
struct ToolCommand {
    QString program;
    QStringList arguments;
};

// Everything the tools reach out to, with every limit they keep. The product
// values come from product(); tests replace hosts and limits with loopback
// ones.
struct ToolTargets {
    static constexpr std::chrono::milliseconds kCommandLimit{8'000};
    static constexpr std::chrono::milliseconds kPingCommandLimit{12'000};
    static constexpr std::chrono::milliseconds kTcpConnectLimit{4'000};
    static constexpr std::chrono::milliseconds kDiagnosisLookupLimit{4'000};
    static constexpr std::chrono::milliseconds kDnsLookupLimit{5'000};
    static constexpr std::chrono::milliseconds kPingLookupLimit{3'000};
    static constexpr std::chrono::milliseconds kPingProbePause{500};
    static constexpr std::chrono::milliseconds kPublicIpConnectLimit{4'000};
    static constexpr std::chrono::milliseconds kPublicIpOpenLimit{5'000};
    static constexpr std::chrono::milliseconds kPublicIpHeaderLimit{5'000};
    static constexpr std::chrono::milliseconds kSpeedTestConnectLimit{6'000};
    static constexpr int kPingFallbackPort = 443;

    QString diagnosisDomain;
    QUrl publicIpEchoUrl;
    // The measurement service's download path; the profile's byte count goes
    // into its "bytes" query.
    QUrl speedMeasurementUrl;
    QList<QUrl> speedFileUrls;
    int pingFallbackPort = kPingFallbackPort;
    QList<ToolCommand> flushCommands;
    std::array<SpeedTestProfile, 3> speedProfiles;

    std::chrono::milliseconds commandLimit = kCommandLimit;
    std::chrono::milliseconds pingCommandLimit = kPingCommandLimit;
    std::chrono::milliseconds tcpConnectLimit = kTcpConnectLimit;
    std::chrono::milliseconds diagnosisLookupLimit = kDiagnosisLookupLimit;
    std::chrono::milliseconds dnsLookupLimit = kDnsLookupLimit;
    std::chrono::milliseconds pingLookupLimit = kPingLookupLimit;
    std::chrono::milliseconds pingProbePause = kPingProbePause;
    std::chrono::milliseconds publicIpConnectLimit = kPublicIpConnectLimit;
    std::chrono::milliseconds publicIpOpenLimit = kPublicIpOpenLimit;
    std::chrono::milliseconds publicIpHeaderLimit = kPublicIpHeaderLimit;
    std::chrono::milliseconds speedTestConnectLimit = kSpeedTestConnectLimit;

    const SpeedTestProfile &profile(SpeedTestMode mode) const { return speedProfiles.at(std::size_t(mode)); }
    // The download sources in the order they are tried.
    QList<QUrl> speedSources(SpeedTestMode mode) const;

    static ToolTargets product();
    static std::array<SpeedTestProfile, 3> productSpeedProfiles();
    // The DNS cache flush of systemd-resolved, the Linux resolver.
    static QList<ToolCommand> linuxFlushCommands();
    // The directory-service cache and the multicast responder of macOS.
    static QList<ToolCommand> macFlushCommands();
};

} // namespace solvane::tools
