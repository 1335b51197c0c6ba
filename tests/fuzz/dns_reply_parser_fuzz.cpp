// Feeds arbitrary datagrams to the DNS reply parser, and arbitrary names to the
// query builder.
#include "net/dns_message.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList addresses = solvane::net::parseDnsARecords(bytes);
    // Every address is a dotted IPv4 text read from four bytes of the datagram.
    for (const QString &address : addresses) {
        if (address.count(QLatin1Char('.')) != 3)
            std::abort();
    }
    if (qsizetype(addresses.size()) * 4 > bytes.size())
        std::abort();

    const QByteArray query = solvane::net::buildDnsQuery(QString::fromLatin1(bytes), 0x1234);
    if (!query.isEmpty() && query.size() < 12 + 1 + 4)
        std::abort();
    return 0;
}
