/*
 * Converts between JSON text, Json values and QVariant trees, and reads single typed fields from
 * objects. Unparsable text and fields that are absent or of another type come back as an empty
 * optional, so callers test the result instead of catching exceptions. The two tree conversions
 * call themselves for nested lists and maps.
 */
#include "util/json.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace solvane::util {

std::optional<Json> parseJson(const std::string &text)
{
    Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, the parser reports bad text as a discarded value, which is turned into
    // none here. The text "null" is valid and gives a Json null, not none.
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

std::optional<Json> parseJson(const QString &text) { return parseJson(text.toStdString()); }

QString dumpJson(const Json &json)
{
    // The indent of -1 keeps the text on one line. Invalid UTF-8 inside a string is written as the
    // replacement character; the default handler would throw.
    return fromStd(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> jsonString(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

std::optional<qint64> jsonInt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // A whole real such as 3.0 gives 3, while 3.5 gives none. The bound stays below the qint64
        // maximum of about 9.22e18, because casting a double outside that range is undefined.
        if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e18)
            return static_cast<qint64>(value);
    }
    return std::nullopt;
}

std::optional<bool> jsonBool(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

// The type stored in the QVariant picks the JSON type; a type without a case of its own is written
// as its toString() text.
Json variantToJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    // Unsigned values have their own case because toLongLong() cannot hold those above 2^63 - 1.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString &item : value.toStringList())
            list.push_back(toStd(item));
        return list;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &item : value.toList())
            list.push_back(variantToJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[toStd(it.key())] = variantToJson(it.value());
        return object;
    }
    default:
        return toStd(value.toString());
    }
}

QVariant jsonToVariant(const Json &json)
{
    // This QVariant is valid and holds nullptr, so a key with null differs from an absent key, for
    // which a map lookup gives an invalid QVariant.
    if (json.is_null())
        return QVariant::fromValue(nullptr);
    if (json.is_boolean())
        return json.get<bool>();
    // Integers beyond the signed range stay unsigned, so a rewrite keeps their value.
    if (json.is_number_unsigned() && json.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return QVariant::fromValue<quint64>(json.get<quint64>());
    // is_number_integer() is true for unsigned numbers too, so the large ones have to be taken
    // before this. A parsed 5 is stored unsigned and still comes out as qint64.
    if (json.is_number_integer())
        return QVariant::fromValue<qint64>(json.get<qint64>());
    if (json.is_number_float())
        return json.get<double>();
    if (json.is_string())
        return fromStd(json.get<std::string>());
    if (json.is_array()) {
        QVariantList list;
        for (const auto &item : json)
            list.append(jsonToVariant(item));
        return list;
    }
    // QVariantMap sorts by key, so an object with b before a is written back with a first.
    QVariantMap map;
    for (auto it = json.begin(); it != json.end(); ++it)
        map.insert(fromStd(it.key()), jsonToVariant(it.value()));
    return map;
}

Json toJsonArray(const QStringList &items)
{
    Json array = Json::array();
    for (const QString &item : items)
        array.push_back(item.toStdString());
    return array;
}

} // namespace solvane::util
