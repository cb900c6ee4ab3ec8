#pragma once

// What the geocoding and reverse-geocoding requests share: values placed into
// a request's query, the test of a coordinate text, the pause between
// requests, and the progress of a batch over the list.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <utility>

namespace qvn {

// text as a query value: its UTF-8 bytes percent-encoded, except letters,
// digits, "-", ".", "_", "~" and the characters of keep. Everything that could
// end the value or start another ("&", "#", "=", "%", "?", line breaks) is
// always encoded, whatever keep holds.
QString Query_Value(const QString& text, const QByteArray& keep = {});

// endpoint, then "?" ("&" when the endpoint already carries a query) and the
// parameters as name=value joined by "&". The values must come encoded
// (Query_Value); the names are fixed words.
QString Service_Url(const QString& endpoint, const QList<std::pair<QString, QString>>& params);

// True when text is a coordinate that can be used: valid_coord accepts it and
// it reads as a number from -limit to limit (90 for latitudes, 180 for
// longitudes).
bool Coordinate_In_Range(const QString& text, double limit);

// What a batch says, once, when its web service could not be reached at all
// (WebBrowser::Unreachable): the service's address, where to look, and that
// the run has ended keeping what it did.
QString Service_Unreachable_Text(const QString& address);

// Lets events run for ms milliseconds (nothing for 0 or less).
void Pause_With_Events(int ms);

// The progress frame of a batch over count POIs, shown from construction to
// destruction. The figures are shown and events run at most every 50 ms and
// after the last item, so a run over a long list that has little to do is not
// slowed by its own display.
class Batch_Progress {
public:
    explicit Batch_Progress(long count);
    ~Batch_Progress();
    Batch_Progress(const Batch_Progress&) = delete;
    Batch_Progress& operator=(const Batch_Progress&) = delete;

    // After item k: true when the user asked to cancel.
    bool after(long k);

    static constexpr qint64 kIntervalMs = 50;

private:
    long count_;
    QElapsedTimer clock_;
    qint64 shownAt_ = 0;
};

} // namespace qvn
