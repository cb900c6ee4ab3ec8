#pragma once

// The geocoding service: positions for addresses, from a web service that
// answers in XML. The request and its answer are read here once; the batch
// command (Tools > Batch Geocoding) and the edit window's single-address
// lookup both use them. Nothing here shows a window: the batch talks to the
// user through user_io, the lookup only returns what the service said.

#include <QString>

namespace qvn {

struct POI_Record;
class WebBrowser;

// How the service's answer came out.
enum class Geocode_Status {
    No_Result,   // nothing usable came back (no answer, an error page, too few parts)
    Refused,     // the service refused the request: key, quota or request problems
    Found,       // an answer with its values (which may still be unusable)
    Unreachable, // no server answered at all (WebBrowser::Unreachable)
};

struct Geocode_Result {
    Geocode_Status status = Geocode_Status::No_Result;
    // Found: the texts of the first <lat>, <lng> and <location_type>, blanks removed.
    QString lat, lng, location_type;
    // Found, and both coordinates are numbers in range and not 0.
    bool usable = false;
    // usable, and the location type is not "APPROXIMATE".
    bool precise = false;
    // Refused: the service's status word and its message (plain text).
    QString service_status, service_message;
};

// The status words of a refusal: the request will not succeed for any address.
bool Is_Geocoding_Refusal(const QString& status);

// How many commas a usable answer holds at least: 3 while Geocoder_Level is
// "Street Number", else 2.
int Geocoder_Min_Commas();

// An address that is the whole query (sep the separator after it): its lines
// joined by ",", runs of empty parts folded into "+", and what follows a
// ",Phone" (any case) or " PHONE" cut off, sep put back after the cut.
QString Fold_Lone_Address(QString address, const QString& sep);

// The address query of a POI as the batch builds it: the address, city, state
// and country in their plain form, each followed by "+,", an address alone
// with its line breaks and empty parts folded into separators, and every "#"
// removed. The batch sends it without its last character.
QString Geocoding_Query(const POI_Record& r);

// The request for a query: the "Geocoding_URL" endpoint with the query as
// "address" (percent-encoded, keeping "+" and "," as separators),
// "sensor=false", and the map API key as "key" when one is set.
QString Geocoding_Request_Url(const QString& query);

// Reads one answer text. A refusal gives Refused with the service's status and
// message. An answer with fewer than minCommas commas gives No_Result. Any
// other answer gives Found with the values read.
Geocode_Result Read_Geocode_Answer(const QString& body, int minCommas);

// What the user is told of a refusal: the service's status and its message.
QString Geocoding_Refusal_Message(const Geocode_Result& r);

struct Geocoding_Options {
    int pauseMs = 200;  // after each answer, before it is read
    int timeoutMs = -1; // each wait; Web_Timeout_Seconds when negative
};

// One fetch of a request through browser: the blank page first when asked,
// the request (not sent while Internet use is disabled), the pause, and the
// answer's text (empty when nothing usable came).
QString Fetch_Geocoding_Answer(WebBrowser& browser, const QString& url,
                               const Geocoding_Options& options, bool blankPageFirst);

// Asks the service through browser: the blank page first, then the request
// (not sent while Internet use is disabled), once more without the blank page
// when the answer is not usable as a whole. A refusal is never asked again,
// nor a service that could not be reached.
Geocode_Result Geocode(WebBrowser& browser, const QString& url, int minCommas,
                       const Geocoding_Options& options = {});

// What a batch run did.
struct Batch_Geocoding_Run {
    bool ran = false; // false when Internet use was disabled or nothing lacked a position
    long found = 0;   // POIs that got coordinates
    bool refused = false;
    bool unreachable = false;
    bool cancelled = false;
    QString log; // one line per POI without coordinates
};

// Tools > Batch Geocoding without its final refresh of the cards: every POI
// whose latitude or longitude is empty is looked up; a precise, usable answer
// becomes its position (and the list is marked modified). POIs that got none
// are logged, and the log is offered at the end (in the desktop's text viewer
// from its own work file, or in a box). A refusal stops the run and is shown
// once; so is a service that cannot be reached at all (the log is then not
// offered). A cancelled run keeps what it found. A list in which no POI
// lacks a coordinate, and an empty list, are told so and nothing is asked.
Batch_Geocoding_Run Batch_Geocoding(WebBrowser& browser, const Geocoding_Options& options = {});

// What the batch says when no POI lacks a coordinate.
inline const QString Geocoding_Nothing_To_Do = QStringLiteral(
    "Every POI already has a latitude and a longitude: there is nothing to geocode.");

// What a lookup that found nothing says (a log line of the batch, the single
// lookup's notice).
inline const QString Geocoding_No_Result =
    QStringLiteral("The requested search did not return any relevant result");

// The log's first line.
inline const QString Geocoding_Log_Header =
    QStringLiteral("Geocoding Log - The following POIs were not geocoded:");

} // namespace qvn
