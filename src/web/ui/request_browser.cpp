#include "web/ui/request_browser.h"

#include "services/settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

namespace qvn {

namespace {

// The answer's text in the character set its Content-Type names, else UTF-8.
QString decodeBody(QNetworkReply* reply, const QByteArray& bytes) {
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString name = type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        name.remove(QLatin1Char('"'));
        QStringDecoder dec(name.toLatin1().constData());
        if (dec.isValid()) return dec.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// What a page shows of an HTML answer: the text of its body, without the
// markup, scripts and styles (as a browser's body text has it).
QString bodyText(QNetworkReply* reply, const QString& answer) {
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!type.contains(QLatin1String("html"), Qt::CaseInsensitive)) return answer;
    QTextDocument doc;
    doc.setHtml(answer);
    return doc.toPlainText();
}

// Errors that mean no server answered at all, as opposed to one that
// answered badly. A transfer that runs out of time ends as cancelled (our own
// stops come without a finished signal).
bool noServer(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace

RequestBrowser::RequestBrowser(QObject* parent)
    : WebBrowser(parent), net_(new QNetworkAccessManager(this)) {}

RequestBrowser::~RequestBrowser() {
    Stop();
}

void RequestBrowser::Navigate2(const QString& target) {
    Stop();
    setLocation(target);
    body_.clear();
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (Is_Blank_Target(target) || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit navigationComplete();
        return;
    }
    QNetworkRequest request(url);
    // The transfer gives up on its own when nothing arrives for the whole
    // web time-out, so a request nobody waits for still ends.
    request.setTransferTimeout(qMax(1, Web_Timeout_Seconds) * 1000);
    QNetworkReply* reply = net_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void RequestBrowser::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_) return; // an answer to a request given up on
    reply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (noServer(reply->error())) setUnreachable();
    if (reply->error() == QNetworkReply::NoError &&
        (status == 0 || (status >= 200 && status < 300)))
        body_ = bodyText(reply, decodeBody(reply, reply->readAll()));
    emit navigationComplete();
}

void RequestBrowser::Stop() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    body_.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    emit navigationComplete();
}

} // namespace qvn
