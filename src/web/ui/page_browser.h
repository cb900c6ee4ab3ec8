#pragma once

// The browser that shows HTML pages: the small map of the detail page, the
// all-POI map, Street View and the edit window's map. A page file is written
// whole before it is loaded; it is shown as HTML whatever its name ends with.
// Pages cannot read local files, open windows or navigate away by themselves:
// only the navigations this browser starts are let through.

#include "web/web_browser.h"

#include <QPointer>
#include <QUrl>

#include <functional>

#include <QWebEngineView>

namespace qvn {

class GuardedPage;

class PageBrowser : public WebBrowser {
    Q_OBJECT
public:
    // The view is created with parentWidget as its parent; the browser lives
    // beside it and deletes it when the browser goes first.
    explicit PageBrowser(QWidget* parentWidget = nullptr);
    ~PageBrowser() override;

    QWebEngineView* view() const { return view_; }

    void Navigate2(const QString& target) override;
    bool Busy() const override { return expectStart_ || loading_; }
    // document.body.innerText of the loaded page (line ends LF only).
    QString BodyText() override;
    // The same text handed to done once the page has answered, without
    // waiting here (at once, empty, while busy). Nothing is called when
    // context is gone by then.
    void BodyTextLater(QObject* context, std::function<void(const QString&)> done);
    void Stop() override;

    // Pages up to this many bytes are handed over directly; larger ones are
    // loaded from their file when its name ends in ".html", else from a copy
    // of the file named with ".html" appended.
    static constexpr qint64 kDirectPageLimit = 512 * 1024;

private:
    void loadStarted();
    void loadFinished();
    void dropCopy();

    QPointer<QWebEngineView> view_;
    GuardedPage* page_ = nullptr;
    bool expectStart_ = false;
    bool loading_ = false;
    QString copyPath_; // the ".html" copy of a large page, while it is shown
};

} // namespace qvn
