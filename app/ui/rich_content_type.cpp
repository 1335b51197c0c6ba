/*
 * Sorts a text into HTML, Markdown or plain text with regular expressions and keeps recent answers
 * by hash code. detect answers an empty text at once, then looks for the key, and on a miss runs
 * classify and passes the answer to remember. The answer map and the order queue hold the same
 * keys, so both must change together. They are used without a lock, so calls on one detector have
 * to come from one thread.
 */
#include "ui/rich_content_type.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

namespace solvane::ui {
namespace {

const QRegularExpression &openingTag()
{
    // Compiled on first use and kept, since building a pattern costs far more than matching it.
    static const QRegularExpression pattern(
        QStringLiteral("<(div|span|p|br|a|img|ul|ol|li|table|tr|td|th|h[1-6]|strong|em|b|i|u|s|pre|code|"
                       "blockquote|hr)[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &closingTag()
{
    // Accepts a name made of letters, known to openingTag or not, so a text whose sole tag is a
    // stray "</foo>" still counts as HTML.
    static const QRegularExpression pattern(QStringLiteral("</[a-zA-Z]+>"));
    return pattern;
}

// Tried in this order; the first that matches anywhere makes the text Markdown.
const QList<QRegularExpression> &markdownPatterns()
{
    // MultilineOption lets ^ and $ match at line breaks too: in "Hi\n- one" the bullet on the
    // second line is found.
    static const QList<QRegularExpression> patterns = [] {
        const auto multi = QRegularExpression::MultilineOption;
        const auto none = QRegularExpression::NoPatternOption;
        return QList<QRegularExpression>{
            QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"), none), // link
            QRegularExpression(QStringLiteral("\\*\\*[^*]+\\*\\*"), none),              // bold
            QRegularExpression(QStringLiteral("^#{1,6}\\s+.+"), multi),                 // heading
            QRegularExpression(QStringLiteral("^\\s*[-*+]\\s+"), multi),                // bullet item
            QRegularExpression(QStringLiteral("^\\s*\\d+\\.\\s+"), multi),              // numbered item
            QRegularExpression(QStringLiteral("`[^`]+`"), none),                        // inline code
            QRegularExpression(QStringLiteral("^```"), multi),                          // code fence
            QRegularExpression(QStringLiteral("\\*[^*]+\\*"), none),                    // italic
            QRegularExpression(QStringLiteral("^>\\s+"), multi),                        // quotation
            QRegularExpression(QStringLiteral("!\\[([^\\]]*)\\]\\(([^)]+)\\)"), none),  // image
            QRegularExpression(QStringLiteral("__[^_]+__"), none),                      // bold
            QRegularExpression(QStringLiteral("_[^_]+_"), none),                        // italic
            QRegularExpression(QStringLiteral("^\\|.+\\|$"), multi),                    // table row
            QRegularExpression(QStringLiteral("^---+$|^\\*\\*\\*+$|^___+$"), multi),    // rule
        };
    }();
    return patterns;
}

} // namespace

RichContentDetector::RichContentDetector(HashFunction hash)
    : m_hash(std::move(hash))
{
}

RichContentDetector::HashFunction RichContentDetector::defaultHash()
{
    return [](const QString &text) { return std::size_t(qHash(text, 0)); };
}

RichContentType RichContentDetector::classify(const QString &text)
{
    const QString trimmed = text.trimmed();
    // HTML goes first, so "<b>x</b> and **y**" is HTML although a Markdown pattern would match as
    // well.
    if (openingTag().match(trimmed).hasMatch() || closingTag().match(trimmed).hasMatch())
        return RichContentType::html;
    for (const QRegularExpression &pattern : markdownPatterns()) {
        if (pattern.match(trimmed).hasMatch())
            return RichContentType::markdown;
    }
    return RichContentType::plainText;
}

RichContentType RichContentDetector::detect(const QString &text)
{
    if (text.isEmpty())
        return RichContentType::plainText;
    const std::size_t key = m_hash(text);
    if (const auto it = m_answers.find(key); it != m_answers.end())
        return it->second;
    const RichContentType type = classify(text);
    remember(key, type);
    return type;
}

void RichContentDetector::remember(std::size_t key, RichContentType type)
{
    if (m_order.size() >= kCapacity) {
        // With 100 answers held, 50 go and the new one makes 51, so the clearing runs once in
        // about 50 additions and not on every one.
        const std::size_t drop = m_order.size() / 2;
        for (std::size_t i = 0; i < drop; ++i) {
            m_answers.erase(m_order.front());
            m_order.pop_front();
        }
    }
    // detect comes here after a miss only, so the key is new to both containers and is queued
    // once.
    m_answers.emplace(key, type);
    m_order.push_back(key);
}

RichContentType detectRichContentType(const QString &text)
{
    // Made on the first call and kept for the rest of the run, so its answers outlive the views
    // that asked.
    static RichContentDetector detector;
    return detector.detect(text);
}

} // namespace solvane::ui
