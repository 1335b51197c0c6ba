// The announcements tab: the "NEW" badge and the date, the hour-long cache on
// the test clock, failures, and pictures that must not be read.
#include "store_test_env.h"

#include "l10n/app_locale.h"
#include "panel/notice_service.h"
#include "panel/panel_data_cache.h"
#include "store/announcement_page.h"
#include "store/notice_card.h"
#include "ui/content_document.h"
#include "ui/remote_image_loader.h"
#include "ui/rich_content_view.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <vector>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using util::Json;

constexpr qint64 kHourMs = 3600LL * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;

TEST(NoticeFormatting, NewBadgeAndDate)
{
    // A fixed present is passed in, so the results do not depend on the day or the zone in which
    // the test runs.
    const qint64 now = QDateTime(QDate(2025, 3, 20), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    // A negative distance gives a time in the future: ago(-3 * kDayMs) is three days after now.
    auto ago = [now](qint64 ms) { return std::optional(QDateTime::fromMSecsSinceEpoch(now - ms, QTimeZone::utc())); };
    struct Badge {
        const char *label;
        std::optional<QDateTime> createdAt;
        bool isNew;
    };
    // The two middle rows pin the limit from both sides: 7 days 23 hours is 687600000 ms and still
    // new, 8 days is 691200000 ms and no longer new. A future time counts as new, a missing one
    // does not.
    const Badge badges[] = {
        {"no time", std::nullopt, false},
        {"just now", ago(0), true},
        {"7 days 23 hours", ago(7 * kDayMs + 23 * kHourMs), true},
        {"exactly 8 days", ago(8 * kDayMs), false},
        {"a month", ago(30 * kDayMs), false},
        {"in the future", ago(-3 * kDayMs), true},
    };
    for (const Badge &b : badges)
        EXPECT_EQ(store::isNewNotice(b.createdAt, now), b.isNew) << b.label;

    // The last row below shows that the year is not padded to four digits, while month and day are
    // padded to two.
    struct Date {
        std::optional<QDateTime> createdAt;
        const char *text;
    };
    // The record's own fields: a UTC time gives its UTC date, a local time its local one.
    const Date dates[] = {
        {std::nullopt, ""},
        {QDateTime(QDate(2025, 3, 5), QTime(23, 30), QTimeZone::utc()), "2025-03-05"},
        {QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::LocalTime), "2024-12-31"},
        {QDateTime(QDate(987, 1, 2), QTime(0, 0), QTimeZone::utc()), "987-01-02"},
    };
    for (const Date &d : dates)
        EXPECT_EQ(store::formatNoticeDate(d.createdAt).toStdString(), d.text);
}

class AnnouncementPageTest : public StoreEnvironment {
protected:
    void SetUp() override
    {
        StoreEnvironment::SetUp();
        restartClock();
    }
    // The environment is torn down while the test clock still stands, since closing pages may ask
    // for the time. The global pointer is cleared afterwards because the clocks are destroyed with
    // the fixture.
    void TearDown() override
    {
        StoreEnvironment::TearDown();
        platform::Clock::setInstance(nullptr);
    }

    // Returns when loading has ended, whether the list came from the cache or from the panel.
    store::AnnouncementPage *open()
    {
        auto *page = host(new store::AnnouncementPage);
        EXPECT_TRUE(waitUntil([&] { return !page->state().loading; }));
        return page;
    }
    int listRequests() { return int(paramsOf("notice.list").size()); }
    // The creation time is the real present, not the test clock's, so moving the test clock does
    // not change it.
    static panel::Notice notice(const QString &title, const QString &content)
    {
        return {title, content, QDateTime::currentDateTime()};
    }
    // Stores notices as if an hour and a second ago.
    void cacheStale(const QList<panel::Notice> &notices)
    {
        // This clock lives on the stack, so the fixture's clock has to be put back before the
        // function returns. The extra second takes the age to 3601 seconds, just past the hour.
        platform::ManualClock past(clock->nowMs() - kHourMs - 1000);
        platform::Clock::setInstance(&past);
        panel::PanelDataCache::instance().cacheNotices(notices);
        platform::Clock::setInstance(clock);
    }

    // Replies are checked against the present, so the test clock starts now,
    // and again after it was moved on.
    void restartClock()
    {
        // Earlier clocks stay alive for the timers made on them.
        clocks.push_back(std::make_unique<platform::ManualClock>(QDateTime::currentMSecsSinceEpoch()));
        clock = clocks.back().get();
        platform::Clock::setInstance(clock);
    }

    // Each clock is held by its own pointer, so its address stays the same when the vector grows.
    std::vector<std::unique_ptr<platform::ManualClock>> clocks;
    platform::ManualClock *clock = nullptr;
};

TEST_F(AnnouncementPageTest, ShowsThePanelsNoticesInItsOrder)
{
    // The titles are out of alphabetical order to show that the page does not sort. The times are
    // in seconds: the first lies in 2024 and the last at the start of 2100, so one card is old and
    // one in the future.
    const Json items = Json::parse(R"([
        {"id": 1, "title": "Zeta", "content": "**bold** text", "created_at": 1714550400},
        {"id": 2, "title": "", "content": "plain"},
        {"id": 3, "title": "Alpha", "content": "<p>html</p>", "created_at": 4102444800}])");
    panel.command({{"cmd", "set_store"}, {"field", "notices"}, {"value", items}});
    auto *page = open();
    const QList<store::NoticeCard *> cards = page->body()->findChildren<store::NoticeCard *>();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(showsText(cards[0], QStringLiteral("Zeta")));
    EXPECT_TRUE(showsText(cards[2], QStringLiteral("Alpha")));
    EXPECT_FALSE(cards[0]->isNew());
    EXPECT_FALSE(cards[1]->isNew()) << "no time, no badge";
    EXPECT_TRUE(cards[2]->isNew()) << "a time in the future";
    EXPECT_TRUE(showsText(cards[2], QStringLiteral("NEW")));
    EXPECT_FALSE(showsText(cards[0], QStringLiteral("NEW")));
    // An empty title and no time: an empty title row and date, the content still shown.
    EXPECT_EQ(visibleTexts(cards[1]).count(QString()), 2);
    EXPECT_EQ(cards[1]->content()->text().toStdString(), "plain");
    // The type is chosen from the content alone, since the panel's records name none: asterisks
    // give markdown, a paragraph tag gives HTML.
    EXPECT_EQ(cards[0]->content()->contentType(), ui::RichContentType::markdown);
    EXPECT_EQ(cards[2]->content()->contentType(), ui::RichContentType::html);
    EXPECT_TRUE(showsText(page, l10n::appL10n().systemAnnouncements()));
    EXPECT_EQ(panel::PanelDataCache::instance().notices()->size(), 3);
}

TEST_F(AnnouncementPageTest, AFreshListSendsNothingAndAStaleOneSurvivesAFailure)
{
    panel::PanelDataCache::instance().cacheNotices({notice("Cached", "body")});
    auto *page = open();
    EXPECT_EQ(listRequests(), 0);
    EXPECT_TRUE(showsText(page, QStringLiteral("Cached")));
    // One second short of the hour, so refresh() must still be content with the cached list.
    clock->advance(3599s);
    page->refresh();
    QApplication::processEvents();
    EXPECT_EQ(listRequests(), 0) << "within the hour nothing is asked";

    // The first half left a fresh list in the cache and the clock almost an hour ahead; both must
    // go before a stale list can be set up.
    panel::PanelDataCache::resetInstance();
    restartClock();
    cacheStale({notice("Stale", "body")});
    replyOnce("notice.list", {{"c", 500}, {"m", "公告失败"}});
    LogCapture log;
    auto *stale = host(new store::AnnouncementPage);
    // Checked before the event loop has run, so the list can only have come from the cache; the
    // request goes on behind it.
    EXPECT_FALSE(stale->state().loading) << "the stored list is shown at once";
    // Loading is already false here and cannot tell when the request has ended, so the logged
    // error is the sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return log.contains("[AnnouncementPage] Load error: EncryptedHttpException(500): 公告失败"); }));
    waitUntil([&] { return !stale->state().loading; });
    EXPECT_TRUE(showsText(stale, QStringLiteral("Stale")));
    EXPECT_EQ(panel::PanelDataCache::instance().notices()->size(), 1) << "kept in the cache too";

    // A real empty answer replaces the list with the empty view and its Refresh.
    panel.command({{"cmd", "set_store"}, {"field", "notices"}, {"value", Json::array()}});
    // The failure did not make the stored list fresh again, so this refresh does reach the panel.
    stale->refresh();
    ASSERT_TRUE(waitUntil([&] { return stale->state().notices.isEmpty(); }));
    const auto &texts = l10n::appL10n();
    EXPECT_TRUE(showsText(stale, texts.noAnnouncements()));
    EXPECT_TRUE(panel::PanelDataCache::instance().notices()->isEmpty());
    // An empty stored list is never used: Refresh asks again.
    const int asked = listRequests();
    ASSERT_TRUE(tap(stale, texts.refresh()));
    // The count is compared with the one taken just before the tap, because earlier requests of
    // this test are still in the list.
    ASSERT_TRUE(waitUntil([&] { return listRequests() == asked + 1; }));
}

// The same refusal is queued twice because each reply serves one request. fetchNotices() turns it
// into an empty list, while requestNoticeList() passes it on as an exception, which is what lets
// the page keep its old list.
TEST_F(AnnouncementPageTest, NoticeServiceStillNeverFailsForTheShell)
{
    replyOnce("notice.list", {{"c", 500}, {"m", "公告失败"}});
    EXPECT_TRUE(runTask(panel::NoticeService::instance().fetchNotices()).isEmpty());
    replyOnce("notice.list", {{"c", 500}, {"m", "公告失败"}});
    EXPECT_THROW(runTask(panel::NoticeService::instance().requestNoticeList()), std::exception);
}

// Counts what the view asks to fetch.
class RecordingImageLoader : public ui::RemoteImageLoader {
public:
    // Returning no picture keeps the test off the network; the recorded address is all that
    // matters.
    QCoro::Task<std::optional<QImage>> load(QUrl url) override
    {
        asked << url;
        co_return std::nullopt;
    }
    QList<QUrl> asked;
};

TEST_F(AnnouncementPageTest, PicturesOnTheLocalDiskAreNotRead)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("secret.png"));
    // The size and the solid red make the picture easy to recognise if it should turn up in the
    // view.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QUrl fileUrl = QUrl::fromLocalFile(picture);
    RecordingImageLoader loader;
    // The loader has to be in place before the page opens and asks for pictures. It lives on the
    // stack, so it is taken out again at the end.
    ui::RemoteImageLoader::setInstance(&loader);
    panel::PanelDataCache::instance().cacheNotices(
        {notice("Pictures", QStringLiteral("<p>look</p><img src=\"%1\"><img src=\"%2\">")
                                .arg(fileUrl.toString(), QStringLiteral("https://img.fake.example/a.png")))});
    auto *page = open();
    const QList<store::NoticeCard *> cards = page->body()->findChildren<store::NoticeCard *>();
    ASSERT_EQ(cards.size(), 1);
    auto *view = qobject_cast<ui::ContentTextView *>(cards[0]->content()->content());
    ASSERT_NE(view, nullptr);
    // A text document can read a local file by itself without going through the loader, so the
    // document's own resource is checked as well as the list of requests.
    const QVariant local = view->document()->resource(QTextDocument::ImageResource, fileUrl);
    // At most the view's placeholder stands there, never the picture itself.
    const QImage shown = local.value<QImage>();
    EXPECT_TRUE(shown.isNull() || shown.size() != image.size() || shown.pixelColor(0, 0) != QColor(Qt::red));
    // The web picture in the same notice should reach the loader. Waiting for it first gives the
    // check below its meaning, since an empty list would prove nothing about the local file.
    waitUntil([&] { return !loader.asked.isEmpty(); }, 2s);
    EXPECT_FALSE(loader.asked.contains(fileUrl));
    ui::RemoteImageLoader::setInstance(nullptr);
}

} // namespace
} // namespace solvane::test
