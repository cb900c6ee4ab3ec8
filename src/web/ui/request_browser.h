#pragma once

// The browser used for web requests (geocoding, reverse geocoding, driving
// distances): no page is shown, only the text of the answer is kept.

#include "web/web_browser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace qvn {

class RequestBrowser : public WebBrowser {
    Q_OBJECT
public:
    explicit RequestBrowser(QObject* parent = nullptr);
    ~RequestBrowser() override;

    // "about:blank" empties the body at once; an http(s) URL is fetched with
    // GET. Anything else gives an empty body.
    void Navigate2(const QString& target) override;
    bool Busy() const override { return reply_ != nullptr; }
    // The answer's text (for an HTML answer the text of its body, not its
    // markup); empty after a network error, an HTTP error status or a time-out.
    // A refused connection, an unknown host, a missing route or a time-out
    // also make Unreachable() true.
    QString BodyText() override { return body_; }
    void Stop() override;

private:
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> reply_;
    QString body_;
};

} // namespace qvn
