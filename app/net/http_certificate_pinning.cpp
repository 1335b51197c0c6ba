/*
 * Decides whether a server certificate is acceptable for a host by comparing the SHA-256
 * fingerprint of its DER bytes with a list of pins. checkPinning is the entry that allows for an
 * empty pin list and a missing certificate; verifyCertificate does the comparison, keeps the
 * failure count and passes a mismatch to the failure hook. The installed instance and the hook are
 * process-wide and have no lock. Both checks build a fresh PinSet, so the domain source is asked
 * anew each time.
 */
#include "net/http_certificate_pinning.h"

#include "net/default_api_base_url.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <memory>

namespace solvane::net {
namespace {

struct X509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr certificateFromDer(const QByteArray &der)
{
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_X509 moves the pointer it is given past what it read, hence the local copy. Bytes that
    // do not parse give a null pointer.
    return X509Ptr(d2i_X509(nullptr, &data, long(der.size())));
}

QString nameText(const X509_NAME *name)
{
    if (!name)
        return {};
    // With no buffer given, OpenSSL allocates the text, which must go back through OPENSSL_free.
    char *text = X509_NAME_oneline(name, nullptr, 0);
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    OPENSSL_free(text);
    return result;
}

QString timeText(const ASN1_TIME *time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    // tm counts years from 1900 and months from 0, so 125 and 0 mean January 2025.
    const QDateTime moment(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                           QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
    return moment.toString(Qt::ISODate);
}

CertificatePinning *&installedPinning()
{
    // Handed out by reference so that setInstance can assign to it. The object is not owned: it
    // must be uninstalled before it is destroyed, or instance() would return a dangling reference.
    static CertificatePinning *pinning = nullptr;
    return pinning;
}

CertificatePinning::FailureHook &failureHook()
{
    static CertificatePinning::FailureHook hook;
    return hook;
}

} // namespace

QStringList builtInCertificatePins() { return {}; }

QStringList pinnedDomainsFor(const QString &defaultApiBaseUrl)
{
    // A text without a scheme parses as a path and has no host, so it gives no domain.
    const QUrl url(defaultApiBaseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return {url.host()};
}

QStringList builtInPinnedDomains() { return pinnedDomainsFor(QString::fromLatin1(kDefaultApiBaseUrl)); }

// The digest covers the whole certificate and not just its key, so a renewed certificate needs a
// new pin even when the key stays.
QString certificateFingerprint(const QByteArray &der)
{
    if (!certificateFromDer(der))
        return QStringLiteral("error_calculating_fingerprint");
    return QStringLiteral("sha256/")
        + QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64());
}

QMap<QString, QString> certificateDetails(const QByteArray &der)
{
    const QString unknown = QStringLiteral("unknown");
    QMap<QString, QString> details{{QStringLiteral("subject"), unknown},
                                   {QStringLiteral("issuer"), unknown},
                                   {QStringLiteral("valid_from"), unknown},
                                   {QStringLiteral("valid_to"), unknown}};
    const X509Ptr certificate = certificateFromDer(der);
    if (!certificate)
        return details;
    const QString subject = nameText(X509_get_subject_name(certificate.get()));
    const QString issuer = nameText(X509_get_issuer_name(certificate.get()));
    const QString from = timeText(X509_get0_notBefore(certificate.get()));
    const QString to = timeText(X509_get0_notAfter(certificate.get()));
    // One unreadable field makes all four "unknown".
    if (subject.isEmpty() || issuer.isEmpty() || from.isEmpty() || to.isEmpty())
        return details;
    return {{QStringLiteral("subject"), subject},
            {QStringLiteral("issuer"), issuer},
            {QStringLiteral("valid_from"), from},
            {QStringLiteral("valid_to"), to}};
}

bool PinSet::isPinnedHost(const QString &host) const
{
    for (const QString &domain : domains) {
        // The added dot keeps the match on label borders: with domain a.example, b.a.example
        // matches and ba.example does not. The comparison is case-sensitive, and QUrl gives its
        // hosts in lower case.
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

CertificatePinning::CertificatePinning(QStringList fingerprints, DomainSource domains)
    : m_fingerprints(std::move(fingerprints))
    , m_domains(std::move(domains))
{
}

CertificatePinning &CertificatePinning::instance()
{
    static CertificatePinning *processWide = new CertificatePinning; // lives for the whole run
    return installedPinning() ? *installedPinning() : *processWide;
}

void CertificatePinning::setInstance(CertificatePinning *pinning) { installedPinning() = pinning; }

void CertificatePinning::setFailureHook(FailureHook hook) { failureHook() = std::move(hook); }

PinSet CertificatePinning::pinSet() const
{
    return PinSet{m_domains ? m_domains() : QStringList{}, m_fingerprints};
}

bool CertificatePinning::checkPinning(const std::optional<QByteArray> &certificateDer, const QString &host)
{
    const PinSet pins = pinSet();
    if (!pins.isActive() || !pins.isPinnedHost(host))
        return true;
    if (!certificateDer) {
        // Counted but not reported, as there is no certificate to describe.
        ++m_failureCount;
        return false;
    }
    return verifyCertificate(*certificateDer, host);
}

bool CertificatePinning::verifyCertificate(const QByteArray &certificateDer, const QString &host)
{
    // The pin list is not tested for being empty here, unlike in checkPinning: called directly
    // with no pins, a pinned host fails.
    const PinSet pins = pinSet();
    if (!pins.isPinnedHost(host))
        return true;
    const QString fingerprint = certificateFingerprint(certificateDer);
    if (pins.fingerprints.contains(fingerprint)) {
        m_failureCount = 0;
        return true;
    }
    // Counted before the report, so the first failure is sent as failure_count 1.
    ++m_failureCount;
    reportPinningFailure(host, fingerprint, certificateDer);
    return false;
}

void CertificatePinning::reportPinningFailure(const QString &host, const QString &fingerprint,
                                              const QByteArray &certificateDer)
{
    try {
        const FailureHook &hook = failureHook();
        if (!hook)
            return;
        const QMap<QString, QString> details = certificateDetails(certificateDer);
        util::Json data = util::Json::object();
        data["host"] = host.toStdString();
        data["actual_fingerprint"] = fingerprint.toStdString();
        data["failure_count"] = m_failureCount;
        data["cert_subject"] = details.value(QStringLiteral("subject")).toStdString();
        data["cert_issuer"] = details.value(QStringLiteral("issuer")).toStdString();
        data["cert_valid_from"] = details.value(QStringLiteral("valid_from")).toStdString();
        data["cert_valid_to"] = details.value(QStringLiteral("valid_to")).toStdString();
        hook(data);
    } catch (...) {
        // A report that cannot be made must not turn into a second failure.
    }
}

} // namespace solvane::net
