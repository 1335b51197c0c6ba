#pragma once

#include "util/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace solvane::net {

// The certificate pins of the build: texts "sha256/" + base64 of the SHA-256
// digest of a certificate's DER bytes. The list is empty, so no certificate is
// pinned.
QStringList builtInCertificatePins();

// The pinned domains for a default API base URL: its host, or none when it
// has none or cannot be parsed.
QStringList pinnedDomainsFor(const QString &defaultApiBaseUrl);
// pinnedDomainsFor(kDefaultApiBaseUrl).
QStringList builtInPinnedDomains();

// "sha256/" + standard base64 of the SHA-256 of the DER bytes, or
// "error_calculating_fingerprint" when they are not a certificate.
QString certificateFingerprint(const QByteArray &der);

// "subject", "issuer", "valid_from", "valid_to" (ISO 8601, UTC); "unknown"
// for each when the certificate cannot be read.
QMap<QString, QString> certificateDetails(const QByteArray &der);

// An immutable copy of the pins, safe to hand to a worker thread that checks a
// handshake.
struct PinSet {
    QStringList domains;
    QStringList fingerprints;

    bool isActive() const { return !fingerprints.isEmpty(); }
    // The host is a pinned domain or one of its subdomains.
    bool isPinnedHost(const QString &host) const;
    bool matches(const QByteArray &der) const { return fingerprints.contains(certificateFingerprint(der)); }
};

// Certificate pinning of the raw HTTP path, with the count of failures and the
// hook that reports them as security events. UI thread only.
class CertificatePinning {
public:
    // Receives the event data of one pinning failure, to be sent at once.
    using FailureHook = std::function<void(const util::Json &eventData)>;
    using DomainSource = std::function<QStringList()>;

    explicit CertificatePinning(QStringList fingerprints = builtInCertificatePins(),
                                DomainSource domains = builtInPinnedDomains);

    static CertificatePinning &instance();
    // Installs an instance (not owned); nullptr restores the process-wide one.
    static void setInstance(CertificatePinning *pinning);
    // The security-event service installs its reporter here.
    static void setFailureHook(FailureHook hook);

    PinSet pinSet() const;
    int failureCount() const { return m_failureCount; }

    bool isPinnedHost(const QString &host) const { return pinSet().isPinnedHost(host); }
    // True when nothing is pinned for host; otherwise verifyCertificate, and a
    // missing peer certificate is a failure.
    bool checkPinning(const std::optional<QByteArray> &certificateDer, const QString &host);
    // For a pinned host: true when the fingerprint is pinned (the failure count
    // resets), else counts and reports the failure. True for other hosts.
    bool verifyCertificate(const QByteArray &certificateDer, const QString &host);
    void reportPinningFailure(const QString &host, const QString &fingerprint, const QByteArray &certificateDer);

private:
    QStringList m_fingerprints;
    DomainSource m_domains;
    int m_failureCount = 0;
};

} // namespace solvane::net
