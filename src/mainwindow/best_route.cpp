#include "mainwindow/best_route.h"

#include "document/poi_distance.h"
#include "document/poi_store.h"
#include "mainwindow/list_scan.h"
#include "mainwindow/open_dispatch.h"
#include "platform/save_commit.h"
#include "services/codepage.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/units.h"
#include "services/user_io.h"
#include "web/service_query.h"
#include "web/web_browser.h"

#include <QUrl>

#include <vector>

namespace qvn {

const QString Best_Route_Internet_Message =
    QStringLiteral("Internet disabled. See the Preferences to enable it.");
const QString Best_Route_Warning = QStringLiteral(
    "You have more than 50 POIs. This may take a while (> 15 minutes). Do you want to proceed?");
const QString Best_Route_Log_Question = QStringLiteral(
    "All POIs will be re-ordered in QVN. Do you want also to open the log in Notepad?");
const QString Best_Route_Map_Question =
    QStringLiteral("Do you want to see the new POI list on the map?");

namespace {

const QString kAbout = QStringLiteral(" - about ");
const QString kSame = QStringLiteral("The start address and destination address are the same");
const QString kNoRoute = QStringLiteral("We could not calculate directions");

QString encoded(const QString& coordinate) {
    return QString::fromLatin1(QUrl::toPercentEncoding(coordinate.trimmed()));
}

// The distance before " - about " at a: the unit is the word before it, the
// number the word before the unit without its first two characters. False
// when no blank comes before the unit or the number word.
bool readDistance(const QString& t, qsizetype a, double& value) {
    if (a < 1) return false;
    const qsizetype b = t.lastIndexOf(QLatin1Char(' '), a - 1);
    if (b < 1) return false;
    qsizetype e = t.indexOf(QLatin1Char(' '), b + 1);
    if (e < 0) e = t.size();
    const QString unit = t.mid(b + 1, e - b - 1);
    const qsizetype c = t.lastIndexOf(QLatin1Char(' '), b - 1);
    if (c < 0) return false;
    QString number = b - c - 3 > 0 ? t.mid(c + 3, b - c - 3) : QString();
    number.remove(QLatin1Char(','));
    value = leading_number(number);
    if (unit == QLatin1String("m"))
        value /= 1000.0;
    else if (unit == QLatin1String("ft"))
        value /= 5280.0;
    return true;
}

// Writes the new order into the log file, one POI a line, and shows it.
void writeLog() {
    QString text = QStringLiteral("All POIs are listed as an optimized route. Click on 'View->View "
                                  "All POIs on Map to see them on the map'.\r\n\r\n");
    const long n = POI_Count();
    for (long i = 1; i <= n; ++i)
        text += QLatin1Char(' ') + QString::number(i) + QStringLiteral("- ") +
                POI_Array.field(i, PoiField::Name) + QStringLiteral("\r\n");
    const QString path = Best_Route_Log_File();
    const QByteArray bytes = encodeCp1252(text);
    platform::Output_File f(path);
    if (Temp_Folder().isEmpty() || !f.open() || f.write(bytes) != bytes.size() ||
        !platform::commitSaveFile(f)) {
        userIo().message(QStringLiteral("The log could not be written to ") + path +
                             QLatin1Char('.'),
                         QString(), MsgIcon::Exclamation);
        return;
    }
    Open_In_Notepad(path);
}

} // namespace

QString Best_Route_Log_File() {
    return Temp_Folder() + QStringLiteral("QVN_best_route.txt");
}

Directions_Reading Read_Directions_Page(const QString& text) {
    Directions_Reading r;
    if (text.isEmpty()) return r;
    const qsizetype a = text.indexOf(kAbout);
    if (a >= 0) {
        r.kind = Directions_Reading::Distance;
        if (readDistance(text, a, r.value)) return r;
        r.value = 0.0;
    } else if (text.contains(kSame)) {
        r.kind = Directions_Reading::Same_Place;
        return r;
    } else if (text.contains(kNoRoute)) {
        r.kind = Directions_Reading::No_Route;
        return r;
    }
    r.kind = Directions_Reading::Other;
    return r;
}

namespace {

QString requestStart() {
    QString host = Directions_Address.trimmed();
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host + QStringLiteral("/m/directions?saddr=");
}

// The request from the encoded coordinates of two points.
QString requestUrl(const QString& start, const QString& from, const QString& to) {
    QString url;
    url.reserve(start.size() + from.size() + to.size() + 16);
    url += start;
    url += from;
    url += QStringLiteral("&daddr=");
    url += to;
    url += QStringLiteral("&doflg=ptm");
    return url;
}

QString encodedPair(const QString& lat, const QString& lon) {
    return encoded(lat) + QLatin1Char(',') + encoded(lon);
}

} // namespace

QString Directions_Request_URL(const QString& lat1, const QString& lon1, const QString& lat2,
                               const QString& lon2) {
    return requestUrl(requestStart(), encodedPair(lat1, lon1), encodedPair(lat2, lon2));
}

QString Directions_Request(WebBrowser& browser, const QString& url, bool* unreachable) {
    auto ask = [&] {
        browser.Navigate2(url);
        QString text = browser.WaitWhileBusy() ? browser.BodyText() : QString();
        if (text.isEmpty() && browser.Unreachable() && unreachable) *unreachable = true;
        return text;
    };
    QString text = ask();
    userIo().pumpEvents();
    if (!text.isEmpty()) return text;
    // Nobody answers: asking again, and for every other POI, would only
    // repeat the wait and the boxes.
    if (unreachable && *unreachable) return {};
    userIo().message(QStringLiteral("Retry"));
    text = ask();
    if (!text.isEmpty() || (unreachable && *unreachable)) return text;
    userIo().message(QStringLiteral("nothing found"));
    userIo().setCancelRequested(true);
    return {};
}

void Sort_By_Best_Route(WebBrowser& browser, const std::function<void()>& viewOnMap) {
    UserIo& io = userIo();
    if (Internet_Disabled) {
        io.message(Best_Route_Internet_Message, QString(), MsgIcon::Information);
        return;
    }
    const long n = POI_Count();
    if (n > 50 && io.question(Best_Route_Warning, QStringLiteral("Warning! Long Processing!"),
                              MsgIcon::Question, 1, false,
                              {QStringLiteral("No"), QStringLiteral("Yes")}) != 2)
        return;
    if (n < 2) return;

    io.progressStart(true);
    browser.Navigate2(QStringLiteral("about:blank"));
    browser.WaitWhileBusy();

    // The coordinates of every POI as the requests carry them, and their positions.
    const QString start = requestStart();
    std::vector<QString> where(std::size_t(n) + 1);
    std::vector<Great_Circle_Point> at(std::size_t(n) + 1);
    Scan_In_Slices(
        std::size_t(n), 8192,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first + 1; k <= last; ++k) {
                const QString lat = POI_Array.field(long(k), PoiField::Latitude);
                const QString lon = POI_Array.field(long(k), PoiField::Longitude);
                where[k] = encodedPair(lat, lon);
                at[k] = Great_Circle_At(radians(leading_number(lat)), radians(leading_number(lon)));
            }
        },
        [](std::size_t) { return true; });

    // With no current POI the tour starts at the first.
    long current = Current_POI >= 1 && Current_POI <= n ? Current_POI : 1;
    std::vector<char> visited(std::size_t(n) + 1, 0);
    std::vector<long> route;
    route.reserve(std::size_t(n));
    visited[std::size_t(current)] = 1;
    route.push_back(current);
    long step = 1;
    long firstOpen = 1; // no POI before it is off the route
    bool unreachable = false;

    for (;;) {
        double best = 32700.0;
        long candidate = 0;
        long fallback = 0;
        bool allVisited = true;
        for (long j = firstOpen; j <= n; ++j) {
            if (visited[std::size_t(j)]) continue;
            allVisited = false;
            const QString url =
                requestUrl(start, where[std::size_t(current)], where[std::size_t(j)]);
            const Directions_Reading page =
                Read_Directions_Page(Directions_Request(browser, url, &unreachable));
            if (unreachable) break;
            switch (page.kind) {
            case Directions_Reading::Empty:
                break; // "nothing found" raised the cancel flag
            case Directions_Reading::Distance:
                if (page.value < best) {
                    best = page.value;
                    candidate = j;
                }
                break;
            case Directions_Reading::Same_Place: {
                const double d = Great_Circle_Km(at[std::size_t(current)], at[std::size_t(j)]);
                if (d < best) {
                    best = d;
                    candidate = j;
                }
                break;
            }
            case Directions_Reading::No_Route:
                fallback = j;
                break;
            case Directions_Reading::Other:
                best = 0.0;
                candidate = j;
                break;
            }
            if (io.cancelRequested()) break;
        }
        if (allVisited || unreachable) break;
        long next = candidate != 0 ? candidate : fallback;
        if (next == 0) {
            // Neither an answer nor a fallback: the first POI not on the route
            // yet, so the new order still holds every POI once.
            next = firstOpen;
            while (visited[std::size_t(next)]) ++next;
        }
        ++step;
        if (step > n) break;
        visited[std::size_t(next)] = 1;
        route.push_back(next);
        current = next;
        while (firstOpen <= n && visited[std::size_t(firstOpen)]) ++firstOpen;
        io.progressStep(step, n);
    }

    if (unreachable) {
        io.progressEnd();
        // The route found so far stays in front; with none, the list stays as it was.
        if (route.size() > 1) {
            for (long j = 1; j <= n; ++j)
                if (!visited[std::size_t(j)]) route.push_back(j);
            POI_Array.permute(route);
            Show_List_From_First_Card();
        }
        io.message(Service_Unreachable_Text(Directions_Address), QString(), MsgIcon::Exclamation);
        return;
    }

    POI_Array.permute(route);
    io.progressEnd();

    if (io.question(Best_Route_Log_Question, QStringLiteral("Best Route Log"), MsgIcon::Question, 2,
                    false, {QStringLiteral("No"), QStringLiteral("Yes")}) == 2)
        writeLog();
    Show_List_From_First_Card();
    if (io.question(Best_Route_Map_Question, QStringLiteral("View All POIs on Map"),
                    MsgIcon::Question, 2, false,
                    {QStringLiteral("No"), QStringLiteral("Yes")}) == 2 &&
        viewOnMap)
        viewOnMap();
}

} // namespace qvn
