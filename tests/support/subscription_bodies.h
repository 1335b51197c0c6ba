#pragma once

// Subscription bodies of any size for the subscription tests and the stall
// benchmark: share-link lists (plain and base64) and Clash documents.

#include <QString>
#include <QStringList>

namespace solvane::test {

inline QString vlessLink(int i)
{
    return QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl%1.example.com:443?encryption=none"
                          "&security=tls&sni=vl.example.com&type=ws&path=%2Fray#VL%20%1")
        .arg(i);
}

inline QString trojanLink(int i)
{
    return QStringLiteral("trojan://secret@tr%1.example.com:443?sni=tr.example.com#TR%20%1").arg(i);
}

// count links, vless and trojan in turn, one a line.
inline QString linkList(int count, int first = 0)
{
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines << (i % 2 == 0 ? vlessLink(i) : trojanLink(i));
    return lines.join(QLatin1Char('\n'));
}

inline QString base64LinkList(int count, int first = 0)
{
    return QString::fromLatin1(linkList(count, first).toUtf8().toBase64());
}

inline QString clashDocument(int count)
{
    QString document = QStringLiteral("port: 7890\nmode: rule\nproxies:\n");
    for (int i = 0; i < count; ++i) {
        document += QStringLiteral("  - {name: \"SS %1\", type: ss, server: ss%1.example.com, port: 8388, "
                                   "cipher: aes-256-gcm, password: secret, udp: true}\n")
                        .arg(i);
    }
    return document + QStringLiteral("rules:\n  - MATCH,DIRECT\n");
}

} // namespace solvane::test
