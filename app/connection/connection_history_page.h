#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;

namespace solvane::ui {
class GlyphView;
class PressableArea;
}

namespace solvane::settings {
class SettingsService;
}

namespace solvane::connection {

class SessionCardDelegate;
class SessionHistoryModel;

// The local connection history: a header with "Clear All", the note on local
// counting, and one card per stored session, newest first. A card opens the
// session sheet; its hover button or the Delete key removes it. The page keeps
// no state of its own: it shows the settings' history again whenever the
// settings change.
class ConnectionHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionHistoryPage(QWidget *parent = nullptr);
    ~ConnectionHistoryPage() override;

    QListView *list() const { return m_list; }
    SessionHistoryModel *model() const { return m_model; }
    ui::PressableArea *clearAllButton() const { return m_clearAll; }
    bool showsEmptyBox() const;
    // Under a header that already names the page, the page's own title stays
    // out; the clear action keeps its place.
    void setOwnTitleVisible(bool visible);

    // The clear action: asks first, then clears.
    void confirmClearAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void deleteRecord(int row);
    void openRecord(int row);
    void applyColors();
    void retranslate();

    settings::SettingsService &m_settings;
    QLabel *m_title;
    ui::PressableArea *m_clearAll;
    ui::GlyphView *m_clearGlyph;
    QLabel *m_clearText;
    QLabel *m_note;
    QStackedWidget *m_body;
    QWidget *m_emptyBox;
    QLabel *m_emptyText;
    QListView *m_list;
    SessionHistoryModel *m_model;
    SessionCardDelegate *m_delegate;
};

} // namespace solvane::connection
