#include "store/invite_data.h"

#include "panel/airport_service.h"
#include "panel/json_record_reader.h"

namespace solvane::store {
namespace {

const QString kRegisterPath = QStringLiteral("/#/auth/register?code=");

// The first element of "codes" as text. The panel sends texts; an object
// (as some panels list codes with their state) gives its "code".
QString firstCodeText(const util::Json &first)
{
    if (first.is_string())
        return util::fromStd(first.get<std::string>());
    if (first.is_object()) {
        const auto code = first.find("code");
        if (code != first.end() && code->is_string())
            return util::fromStd(code->get<std::string>());
    }
    return panel::JsonRecordReader::textForm(first);
}

} // namespace

util::Json normaliseInviteData(const util::Json &answer)
{
    const panel::JsonRecordReader read(answer, QStringLiteral("invite.info"));
    const qint64 count = read.integer({"count", "invite_num"}, 0);
    const double earnings = read.real({"commission", "payback_sum"}, 0);
    QString code;
    const util::Json *codes = read.find({"codes"});
    if (codes && codes->is_array() && !codes->empty())
        code = firstCodeText(codes->front());
    else
        code = read.anyText({"code"}).value_or(QString());
    return util::Json{{"invite_num", count}, {"payback_sum", earnings}, {"code", util::toStd(code)}};
}

InviteFigures inviteFiguresOf(const util::Json &normalised)
{
    const panel::JsonRecordReader read(normalised, QStringLiteral("invite data"));
    return {read.integer({"invite_num"}, 0), read.real({"payback_sum"}, 0), read.anyText({"code"}).value_or(QString())};
}

QString buildInviteLink(const QString &base, const QString &code)
{
    QString trimmed = base.trimmed();
    if (code.isEmpty() || trimmed.isEmpty())
        return QString();
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed + kRegisterPath + code;
}

std::optional<QString> inviteBaseUrl()
{
    const std::optional<panel::AirportConfig> &config = panel::airportService().config();
    if (!config || !config->inviteDomain || config->inviteDomain->isEmpty())
        return std::nullopt;
    return *config->inviteDomain;
}

} // namespace solvane::store
