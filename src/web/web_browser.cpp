#include "web/web_browser.h"

#include "services/settings.h"

#include <QEventLoop>
#include <QTimer>

namespace qvn {

bool Is_Blank_Target(const QString& target) {
    return target.trimmed().compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
}

bool WebBrowser::WaitWhileBusy(int timeoutMs) {
    if (!Busy()) return true;
    if (timeoutMs < 0) timeoutMs = qMax(1, Web_Timeout_Seconds) * 1000;

    // Waits in a local event loop instead of polling: the loop leaves as soon
    // as the navigation completes, and other events (timers, repaints, the
    // user's input) keep running meanwhile, as they did while polling.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(this, &WebBrowser::navigationComplete, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    while (Busy() && deadline.isActive()) loop.exec();
    if (!Busy()) return true;
    Stop();
    setUnreachable();
    return false;
}

QString WebBrowser::Request(const QString& url, int timeoutMs) {
    Navigate2(QStringLiteral("about:blank"));
    if (!WaitWhileBusy(timeoutMs)) return {};
    Navigate2(url);
    if (!WaitWhileBusy(timeoutMs)) return {};
    return BodyText();
}

} // namespace qvn
