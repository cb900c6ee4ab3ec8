#pragma once

// The browser control: every map page and every web request goes through one
// of these. Two kinds exist (in the GUI library): a page browser that shows
// HTML pages and runs their scripts, and a request browser that only fetches
// the text of an http(s) answer. Core code talks to either through this
// interface and never needs to know which one it holds.

#include <QObject>
#include <QString>

namespace qvn {

class WebBrowser : public QObject {
    Q_OBJECT
public:
    explicit WebBrowser(QObject* parent = nullptr) : QObject(parent) {}
    ~WebBrowser() override = default;

    // Starts loading target and returns at once: "about:blank" (any case),
    // the full path of a local file holding an HTML page, or an http(s) URL.
    virtual void Navigate2(const QString& target) = 0;
    // True while the last navigation is loading.
    virtual bool Busy() const = 0;
    // The text of the loaded page's body (for a request: the answer's text).
    // Empty while busy, after a failed load and for the blank page.
    virtual QString BodyText() = 0;
    // Ends a navigation that is still loading; Busy() is false afterwards.
    virtual void Stop() = 0;

    // The target given to the last Navigate2.
    QString LocationURL() const { return location_; }

    // True when the last navigation found no server to answer it at all: the
    // connection was refused, the host or a route to it was not found, or
    // nothing came back within the wait. An answer that came, even an error
    // page or an empty one, is not this. Every Navigate2 clears it.
    bool Unreachable() const { return unreachable_; }

    // Waits, running the event loop, until the browser is no longer busy or
    // timeoutMs has passed (Web_Timeout_Seconds when negative). On a time-out
    // the navigation is stopped and counts as unreachable. Returns false on a
    // time-out.
    bool WaitWhileBusy(int timeoutMs = -1);

    // A web request as the program makes it: the blank page first, then the
    // URL, each waited for; returns the body text, empty on any failure.
    QString Request(const QString& url, int timeoutMs = -1);

    // A text kept with the browser: the HTML template its pages are built from.
    QString Tag;

signals:
    // Emitted whenever Busy() turns false.
    void navigationComplete();

protected:
    // Every Navigate2 starts here: a new target, not yet known to be unreachable.
    void setLocation(const QString& target) {
        location_ = target;
        unreachable_ = false;
    }
    void setUnreachable() { unreachable_ = true; }

private:
    QString location_;
    bool unreachable_ = false;
};

// True for "about:blank" in any letter case.
bool Is_Blank_Target(const QString& target);

} // namespace qvn
