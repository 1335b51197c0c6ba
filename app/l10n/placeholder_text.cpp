/*
 * Fills numbered placeholders in a sentence pattern in a single pass from left to right.
 */
#include "l10n/placeholder_text.h"

namespace solvane::l10n {

namespace {
bool isAsciiDigit(QChar c)
{
    // Only ASCII digits will do, because the index is computed by subtracting '0'.
    return c >= u'0' && c <= u'9';
}
} // namespace

QString fillPlaceholders(QStringView pattern, std::initializer_list<QString> values)
{
    const qsizetype count = qsizetype(values.size());
    QString result;
    result.reserve(pattern.size() + 16 * count);
    qsizetype pos = 0;
    while (pos < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', pos);
        if (open < 0)
            break;
        qsizetype close = open + 1;
        qsizetype index = 0;
        while (close < pattern.size() && isAsciiDigit(pattern[close])) {
            // Past the number of values the index can only be invalid; stop growing it.
            if (index < count)
                index = index * 10 + (pattern[close].unicode() - u'0');
            ++close;
        }
        const bool isPlaceholder = close > open + 1 && close < pattern.size() && pattern[close] == u'}'
                                   && index < count;
        // Only the text up to and including the brace is copied, and the search resumes right
        // behind it. In "{{0}" with the value "x" the second brace still opens a placeholder,
        // which gives "{x".
        if (!isPlaceholder) {
            result += pattern.mid(pos, open + 1 - pos);
            pos = open + 1;
            continue;
        }
        result += pattern.mid(pos, open - pos);
        result += *(values.begin() + index);
        pos = close + 1;
    }
    result += pattern.mid(pos);
    return result;
}

} // namespace solvane::l10n
