#include "web/service_query.h"

#include "document/poi_text.h"
#include "services/user_io.h"

#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace qvn {

QString Query_Value(const QString& text, const QByteArray& keep) {
    QByteArray safe;
    for (char c : keep)
        if (QByteArrayView("&#=%?;/\r\n\t ").indexOf(c) < 0) safe += c;
    return QString::fromLatin1(QUrl::toPercentEncoding(text, safe));
}

QString Service_Url(const QString& endpoint, const QList<std::pair<QString, QString>>& params) {
    QString url = endpoint.trimmed();
    bool first = !url.contains(QLatin1Char('?'));
    for (const auto& [name, value] : params) {
        url += first ? QLatin1Char('?') : QLatin1Char('&');
        first = false;
        url += name + QLatin1Char('=') + value;
    }
    return url;
}

bool Coordinate_In_Range(const QString& text, double limit) {
    if (!valid_coord(text)) return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) && std::fabs(v) <= limit;
}

QString Service_Unreachable_Text(const QString& address) {
    return QStringLiteral("The web service at ") + address.trimmed() +
           QStringLiteral(" could not be reached. Check the connection to the Internet and the "
                          "service's address in the Preferences. The run has stopped; what it "
                          "did so far is kept.");
}

void Pause_With_Events(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Batch_Progress::Batch_Progress(long count) : count_(count) {
    userIo().progressStart(true);
    clock_.start();
}

Batch_Progress::~Batch_Progress() {
    userIo().progressEnd();
}

bool Batch_Progress::after(long k) {
    const qint64 now = clock_.elapsed();
    if (k >= count_ || now - shownAt_ >= kIntervalMs) {
        shownAt_ = now;
        userIo().progressStep(k, count_);
        userIo().pumpEvents();
    }
    return userIo().cancelRequested();
}

} // namespace qvn
