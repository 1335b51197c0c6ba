/*
 * Reads typed values out of one JSON object, where a value may stand under one of several
 * alternative keys. The readers share find to pick the value. An absent or null value gives
 * nullopt, the fallback or an empty object, while a present value of the wrong type goes to fail,
 * which throws RecordReadError with the record's name.
 */
#include "panel/json_record_reader.h"

#include "panel/money_cents.h"

namespace solvane::panel {

JsonRecordReader::JsonRecordReader(const util::Json &value, QString recordName)
    : m_value(value)
    , m_recordName(std::move(recordName))
{
    if (!m_value.is_object())
        throw RecordReadError(m_recordName + QStringLiteral(": expected an object"));
}

// The first key with a non-null value wins: {"a": null, "b": 5} read with keys a, b gives 5. The
// pointer leads into m_value, and a wrong type there fails without trying later keys.
const util::Json *JsonRecordReader::find(Keys keys) const
{
    for (const char *key : keys) {
        const auto it = m_value.find(key);
        if (it != m_value.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

void JsonRecordReader::fail(Keys keys, const char *expected) const
{
    QStringList names;
    for (const char *key : keys)
        names << QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"');
    // This form of arg fills all three places in one pass, so a percent sign in a record name is
    // not taken for a placeholder.
    throw RecordReadError(QStringLiteral("%1: %2 is not %3").arg(m_recordName, names.join(QStringLiteral(" / ")),
                                                                 QString::fromLatin1(expected)));
}

std::optional<QString> JsonRecordReader::optionalText(Keys keys) const
{
    const util::Json *value = find(keys);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(keys, "a text");
    return util::fromStd(value->get<std::string>());
}

QString JsonRecordReader::text(Keys keys, const QString &fallback) const
{
    return optionalText(keys).value_or(fallback);
}

std::optional<QString> JsonRecordReader::anyText(Keys keys) const
{
    const util::Json *value = find(keys);
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

std::optional<qint64> JsonRecordReader::optionalInteger(Keys keys) const
{
    const util::Json *value = find(keys);
    if (!value)
        return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values, and one above the
    // qint64 maximum would wrap when read as signed: 9223372036854775807 passes,
    // 9223372036854775808 fails.
    if (value->is_number_unsigned()) {
        if (value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            fail(keys, "an integer in range");
        return qint64(value->get<quint64>());
    }
    // A number written as 5.0 is held as floating point and fails here.
    if (!value->is_number_integer())
        fail(keys, "an integer");
    return value->get<qint64>();
}

qint64 JsonRecordReader::integer(Keys keys, qint64 fallback) const { return optionalInteger(keys).value_or(fallback); }

std::optional<qint64> JsonRecordReader::optionalCents(Keys keys) const
{
    const util::Json *value = find(keys);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> cents = MoneyCents::wholeFromJson(*value);
    if (!cents)
        fail(keys, "whole cents in range");
    return cents;
}

bool JsonRecordReader::boolean(Keys keys, bool fallback) const
{
    const util::Json *value = find(keys);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        fail(keys, "a boolean");
    return value->get<bool>();
}

double JsonRecordReader::real(Keys keys, double fallback) const
{
    const util::Json *value = find(keys);
    if (!value)
        return fallback;
    if (!value->is_number())
        fail(keys, "a number");
    return value->get<double>();
}

QStringList JsonRecordReader::textList(Keys keys, const QStringList &fallback) const
{
    const util::Json *value = find(keys);
    if (!value)
        return fallback;
    if (!value->is_array())
        fail(keys, "a list of texts");
    // An empty array gives an empty list, not the fallback; one item that is not a text fails the
    // whole list.
    QStringList list;
    for (const util::Json &item : *value) {
        if (!item.is_string())
            fail(keys, "a list of texts");
        list << util::fromStd(item.get<std::string>());
    }
    return list;
}

util::Json JsonRecordReader::object(Keys keys) const
{
    const util::Json *value = find(keys);
    if (!value)
        return util::Json::object();
    if (!value->is_object())
        fail(keys, "an object");
    return *value;
}

QString JsonRecordReader::textForm(const util::Json &value)
{
    // Taken directly, since dumping a text would add quotes and escapes.
    if (value.is_string())
        return util::fromStd(value.get<std::string>());
    return util::dumpJson(value);
}

} // namespace solvane::panel
