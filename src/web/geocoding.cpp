#include "web/geocoding.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/gpx/markup_reading.h"
#include "formats/gpx/utf8_tags.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/transcoder.h"
#include "services/user_io.h"
#include "web/service_query.h"
#include "web/web_browser.h"
#include "web/web_work_files.h"

#include <QLocale>

namespace qvn {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The text of the first element between startTag and the next endTag; empty
// when either is missing (a cut-off answer is read without any notice).
QString firstElement(const QString& body, QStringView startTag, QStringView endTag) {
    QString copy = body;
    return find_str(copy, startTag, endTag);
}

// A coordinate the service sent: a plain number in range that is not 0 (a
// service that found nothing may still answer with zeros).
bool usableCoordinate(const QString& text, double limit) {
    if (!Coordinate_In_Range(text, limit)) return false;
    return QLocale::c().toDouble(text.trimmed()) != 0.0;
}

} // namespace

bool Is_Geocoding_Refusal(const QString& status) {
    return status == QLatin1String("REQUEST_DENIED") ||
           status == QLatin1String("OVER_QUERY_LIMIT") ||
           status == QLatin1String("OVER_DAILY_LIMIT") ||
           status == QLatin1String("INVALID_REQUEST");
}

int Geocoder_Min_Commas() {
    return Geocoder_Level == QLatin1String("Street Number") ? 3 : 2;
}

QString Fold_Lone_Address(QString a, const QString& sep) {
    // Its lines become parts, runs of empty parts one separator.
    a.replace(kCrLf, QStringLiteral(","));
    a.replace(QLatin1Char('\n'), QLatin1Char(','));
    a.replace(QLatin1Char('\r'), QLatin1Char(','));
    for (int k = 0; k < 2; ++k) a.replace(QStringLiteral(",,,"), QStringLiteral("+"));
    a.replace(QStringLiteral(", ,"), QStringLiteral("+"));
    for (int k = 0; k < 2; ++k) a.replace(QStringLiteral(",,"), QStringLiteral("+"));
    // A phone number after the address is no part of it. The cut takes the
    // final separator with it, so it is put back: the request drops the
    // query's last character, which must not be one of the address's.
    qsizetype cut = a.toUpper().indexOf(QLatin1String(",PHONE"));
    if (cut < 0) cut = a.indexOf(QLatin1String(" PHONE"));
    if (cut >= 0) a = a.left(cut) + sep;
    return a;
}

QString Geocoding_Query(const POI_Record& r) {
    const QString sep = QStringLiteral("+,");
    QString a = poi_plain_text(r.Address) + sep;
    QString rest;
    for (const QString* part : {&r.City, &r.State, &r.Country})
        if (!part->isEmpty()) rest += poi_plain_text(*part) + sep;
    if (rest.isEmpty()) a = Fold_Lone_Address(a, sep);
    QString q = a + rest;
    q.remove(QLatin1Char('#'));
    return q;
}

QString Geocoding_Request_Url(const QString& query) {
    QList<std::pair<QString, QString>> params = {
        {QStringLiteral("address"), Query_Value(query, "+,")},
        {QStringLiteral("sensor"), QStringLiteral("false")},
    };
    if (!Map_API_Key.isEmpty()) params.append({QStringLiteral("key"), Query_Value(Map_API_Key)});
    return Service_Url(Geocoding_Address, params);
}

Geocode_Result Read_Geocode_Answer(const QString& body, int minCommas) {
    Geocode_Result r;
    const QString status = firstElement(body, u"<status>", u"</status>").trimmed();
    if (Is_Geocoding_Refusal(status)) {
        r.status = Geocode_Status::Refused;
        r.service_status = status;
        r.service_message = filter(
            Stored_From_Xml_Text(firstElement(body, u"<error_message>", u"</error_message>")), 5);
        return r;
    }
    if (body.count(QLatin1Char(',')) < minCommas) return r;
    r.status = Geocode_Status::Found;
    r.location_type = firstElement(body, u"<location_type>", u"</location_type>").trimmed();
    r.lat = firstElement(body, u"<lat>", u"</lat>").trimmed();
    r.lng = firstElement(body, u"<lng>", u"</lng>").trimmed();
    r.usable = usableCoordinate(r.lat, 90) && usableCoordinate(r.lng, 180);
    r.precise = r.usable && r.location_type != QLatin1String("APPROXIMATE");
    return r;
}

QString Geocoding_Refusal_Message(const Geocode_Result& r) {
    QString text = QStringLiteral("Message from the geocoder: ") + kCrLf + kCrLf + r.service_status;
    if (!r.service_message.isEmpty()) text += QStringLiteral(": ") + r.service_message;
    return text;
}

QString Fetch_Geocoding_Answer(WebBrowser& browser, const QString& url,
                               const Geocoding_Options& options, bool blankPageFirst) {
    if (blankPageFirst) {
        browser.Navigate2(QStringLiteral("about:blank"));
        browser.WaitWhileBusy(options.timeoutMs);
    }
    if (!Internet_Disabled) {
        browser.Navigate2(url);
        browser.WaitWhileBusy(options.timeoutMs);
    }
    Pause_With_Events(options.pauseMs);
    return browser.BodyText();
}

Geocode_Result Geocode(WebBrowser& browser, const QString& url, int minCommas,
                       const Geocoding_Options& options) {
    auto ask = [&](bool blankPageFirst) {
        const QString body = Fetch_Geocoding_Answer(browser, url, options, blankPageFirst);
        Geocode_Result r;
        if (body.isEmpty() && browser.Unreachable())
            r.status = Geocode_Status::Unreachable;
        else
            r = Read_Geocode_Answer(body, minCommas);
        return r;
    };
    Geocode_Result r = ask(true);
    if (r.status == Geocode_Status::No_Result) r = ask(false);
    return r;
}

namespace {

void offerLog(const QString& log) {
    const QString text = Geocoding_Log_Header + kCrLf + kCrLf + log;
    const int answer = userIo().question(
        QStringLiteral("Some POI entries could not be geocoded. Do you want to open the log in "
                       "Notepad?"),
        QStringLiteral("Geocoding Log"), MsgIcon::Question, 2, false,
        {QStringLiteral("No"), QStringLiteral("Yes")});
    if (answer == 2) {
        const QString path = Geocoding_Log_File();
        if (Write_Work_Text(path, text + kCrLf)) {
            Open_In_Notepad(path);
            return;
        }
    }
    userIo().message(text, QString(), MsgIcon::None);
}

} // namespace

Batch_Geocoding_Run Batch_Geocoding(WebBrowser& browser, const Geocoding_Options& options) {
    Batch_Geocoding_Run run;
    if (Internet_Disabled) {
        userIo().message(QStringLiteral("Internet is disabled. See the Preferences to enable it."),
                         QString(), MsgIcon::None);
        return run;
    }
    const long count = POI_Count();
    auto lacksPosition = [](long i) {
        return POI_Array.field(i, PoiField::Latitude).trimmed().isEmpty() ||
               POI_Array.field(i, PoiField::Longitude).trimmed().isEmpty();
    };
    bool anyToDo = false;
    for (long i = 1; i <= count && !anyToDo; ++i) anyToDo = lacksPosition(i);
    if (!anyToDo) {
        userIo().message(count == 0 ? QStringLiteral("Load some POIs first!")
                                    : Geocoding_Nothing_To_Do,
                         QString(), MsgIcon::Information);
        return run;
    }
    run.ran = true;
    const int minCommas = Geocoder_Min_Commas();
    {
        Batch_Progress progress(count);
        for (long i = 1; i <= count; ++i) {
            if (lacksPosition(i)) {
                POI_Record r = POI_Array.get(i);
                const Geocode_Result res =
                    Geocode(browser, Geocoding_Request_Url(Geocoding_Query(r).chopped(1)),
                            minCommas, options);
                const QString line = QStringLiteral("POI %1: ").arg(i);
                if (res.status == Geocode_Status::Refused) {
                    userIo().message(Geocoding_Refusal_Message(res), QString(),
                                     MsgIcon::Exclamation);
                    run.refused = true;
                } else if (res.status == Geocode_Status::Unreachable) {
                    userIo().message(Service_Unreachable_Text(Geocoding_Address), QString(),
                                     MsgIcon::Exclamation);
                    run.unreachable = true;
                } else if (res.status == Geocode_Status::No_Result || !res.usable) {
                    run.log += line + Geocoding_No_Result + kCrLf;
                } else if (!res.precise) {
                    run.log += line + QStringLiteral("Found (lon,lat)=(") + res.lng +
                               QLatin1Char(',') + res.lat +
                               QStringLiteral(") but precision was not at street level (p = ") +
                               res.location_type + QStringLiteral(")") + kCrLf;
                } else {
                    POI_Array.setField(i, PoiField::Latitude, res.lat);
                    POI_Array.setField(i, PoiField::Longitude, res.lng);
                    Modified_Flag = 1;
                    ++run.found;
                }
            }
            if (run.refused || run.unreachable) break;
            if (progress.after(i)) {
                run.cancelled = true;
                break;
            }
        }
    }
    if (!run.log.isEmpty() && !run.unreachable) offerLog(run.log);
    return run;
}

} // namespace qvn
