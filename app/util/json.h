#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace solvane::util {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text) { return text.toStdString(); }
inline QString fromStd(const std::string &text) { return QString::fromStdString(text); }

// Parses text as JSON; none when it is not valid JSON.
std::optional<Json> parseJson(const QString &text);
std::optional<Json> parseJson(const std::string &text);

// Compact JSON text.
QString dumpJson(const Json &json);

// The string at key, or none when absent or not a string.
std::optional<QString> jsonString(const Json &object, const char *key);
// The integer at key (a whole real counts), or none.
std::optional<qint64> jsonInt(const Json &object, const char *key);
std::optional<bool> jsonBool(const Json &object, const char *key);

// QVariant <-> JSON for preferences and records (maps, lists, scalars).
Json variantToJson(const QVariant &value);
// The texts as a JSON array of strings.
Json toJsonArray(const QStringList &items);
QVariant jsonToVariant(const Json &json);

} // namespace solvane::util
