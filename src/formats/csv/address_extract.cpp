#include "formats/csv/address_extract.h"

#include "document/poi_store.h"
#include "formats/gpx/ansi_codec.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"

#include <cmath>

namespace qvn {

namespace {

bool inAnsiCodePage(QChar c) {
    return c == QLatin1Char('?') || ansi_byte(c.unicode()) != '?';
}

char typeOf(QChar c) {
    // A character without a byte in the code page arrives as "?".
    if (!inAnsiCodePage(c)) return '_';
    if (c.isLetter()) return 'A';
    // The code page's superscript digits count as digits there too.
    if (c.isDigit() || c == QChar(0xB2) || c == QChar(0xB3) || c == QChar(0xB9)) return '#';
    return '_';
}

bool isPhoneChar(QChar c) {
    static const QString chars = QStringLiteral(" 0123456789()-+");
    return chars.contains(c);
}

// A ZIP code candidate passes when its number, written without sign, padded
// with zeros on the left and cut to five characters, gives the candidate back.
bool zipPasses(const QString& z) {
    const double v = std::fabs(leading_number(z));
    const QString written = QString::number(v, 'g', 15);
    return (QStringLiteral("00000") + written).right(5) == z;
}

// 1-based character access as the searches are written.
inline QChar at(const QString& s, qsizetype pos) {
    return s.at(pos - 1);
}

// 1-based position of needle in hay at or after from, 0 when missing.
inline qsizetype instr(const QString& hay, const QString& needle, qsizetype from = 1) {
    if (from < 1) from = 1;
    if (from > hay.size() + 1) return 0;
    return hay.indexOf(needle, from - 1) + 1;
}

} // namespace

const QStringList& US_State_Codes() {
    static const QStringList codes = {
        "AL", "AK", "AS", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FM", "FL", "GA", "GU", "HI",
        "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MH", "MD", "MA", "MI", "MN", "MS", "MO",
        "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "MP", "OH", "OK", "OR", "PW", "PA",
        "PR", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VI", "VA", "WA", "WV", "WI", "WY"};
    return codes;
}

QString get_type(QChar c) {
    return QString(QLatin1Char(typeOf(c)));
}

QString get_generic_info(QString& text, const QString& pattern) {
    const qsizetype len = text.size();
    const qsizetype plen = pattern.size();
    if (plen == 0) return {};
    // Positions 0 and len + 1 stand for the delimiters around the text.
    auto cls = [&](qsizetype pos) -> QChar {
        if (pos <= 0 || pos > len) return QLatin1Char('_');
        return QLatin1Char(typeOf(at(text, pos)));
    };
    qsizetype i = 0, j = 1, start = -1;
    bool matched = false;
    while (i <= len + 1) {
        if (cls(i) == at(pattern, j)) {
            if (start == -1) start = i;
            ++j;
            if (j > plen) {
                matched = true;
                break;
            }
        } else {
            // A failed attempt resumes one position after where it began, except
            // an attempt begun on the virtual delimiter, which is not retried.
            if (start > 0) i = start;
            start = -1;
            j = 1;
        }
        ++i;
    }
    if (!matched) return {};

    const QString result = text.mid(start, i - start - 1); // characters start+1 .. i-1
    for (int k = 0; k < 4 && start > 0 && typeOf(at(text, start)) == '_'; ++k) --start;
    text = text.left(start) + (i <= len ? text.mid(i - 1) : QString());
    return result;
}

QString get_state_zip(QString& address) {
    // Upper case letter by letter, so positions stay those of the address ("ß" stays).
    QString upper = address;
    for (QChar& c : upper) c = c.toUpper();
    const qsizetype len = address.size();
    for (const QString& code : US_State_Codes()) {
        qsizetype pos = instr(upper, code);
        while (pos > 0 && len >= pos + 7) {
            qsizetype p = pos + 2;
            while (p <= len - 5 && at(address, p) == QLatin1Char(' ')) ++p;
            const QString z = address.mid(p - 1, 5);
            if (zipPasses(z) && (pos == 1 || typeOf(at(address, pos - 1)) == '_')) {
                qsizetype s = pos;
                for (int k = 0; k < 4 && s > 1 && typeOf(at(address, s - 1)) == '_'; ++k) --s;
                address = address.left(s - 1) + address.mid(p + 5 - 1);
                return code + QLatin1Char(' ') + z;
            }
            pos = instr(upper, code, pos + 2);
        }
    }
    return {};
}

QString get_zip_info(QString& address) {
    QString r = get_state_zip(address);
    for (const QString& pattern :
         {Postal_Pattern_Full, Postal_Pattern_Joined, Postal_Pattern_Half}) {
        if (!r.isEmpty()) break;
        r = get_generic_info(address, pattern);
    }
    return r;
}

QString find_phone(const QString& text) {
    const qsizetype len = text.size();
    if (len == 0) return {};
    const QChar blank = QLatin1Char(' ');
    qsizetype i = 0;
    for (;;) {
        ++i;
        qsizetype n = 0;
        while (i <= len && isPhoneChar(at(text, i))) {
            if (at(text, i) == blank && n == 0) {
                // leading blanks do not start a run
            } else if (n > 0 && at(text, i) == blank && at(text, i - 1) == blank && i < 12) {
                n = 0; // a double blank early in the text restarts the run
            } else {
                ++n;
            }
            ++i;
        }
        QString cand = text.mid(i - n - 1, n);
        while (cand.endsWith(blank)) cand.chop(1);
        if (cand.endsWith(QLatin1Char('('))) cand.chop(1);
        while (cand.endsWith(blank)) cand.chop(1);
        if (cand.endsWith(QLatin1Char(')'))) cand.chop(1);
        // A ZIP+4 code (12345-6789) is no phone number.
        if (cand.size() == 10 && cand.indexOf(QLatin1Char('-')) == 5) n = 0;
        QString digits = cand;
        digits.removeIf([](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
                   c == QLatin1Char('(') || c == QLatin1Char(')');
        });
        if (digits.size() < 9 || digits.size() > 14) n = 0;
        if (n >= 9) {
            if (cand.startsWith(QLatin1Char('-'))) cand.remove(0, 1);
            return cand;
        }
        if (i >= len) return {};
    }
}

namespace {

// Decodes a stored text to plain characters (filter mode 1 without its last
// step, which doubles every "&" for captions).
QString decodeForSearch(const QString& stored) {
    return filter(stored, 1).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Searches one stored field for a state and post code; stores them in r and
// gives true on a find. The field is always stored back encoded.
bool statePostCodeFrom(QString& field, POI_Record& r) {
    field = decodeForSearch(field);
    bool found = false;
    QString found_text = get_state_zip(field);
    if (!found_text.isEmpty()) {
        r.State = found_text.left(2).toUpper();
        r.PostCode = found_text.right(5).toUpper();
        found = true;
    } else {
        const struct {
            const QString& pattern;
            int postLen;
        } tries[] = {
            {Postal_Pattern_Full, 7}, {Postal_Pattern_Joined, 6}, {Postal_Pattern_Half, 3}};
        for (const auto& t : tries) {
            found_text = get_generic_info(field, t.pattern);
            if (!found_text.isEmpty()) {
                r.State = found_text.left(2).toUpper();
                r.PostCode = found_text.right(t.postLen).toUpper();
                found = true;
                break;
            }
        }
    }
    field = filter(field, 3);
    return found;
}

// The phone search of the M-Column reader on one text: of two numbers the
// second is taken.
QString phoneIn(const QString& text) {
    QString ph = find_phone(text);
    if (ph.isEmpty()) return ph;
    QString rest = text;
    rest.replace(rest.indexOf(ph), ph.size(), QStringLiteral(" "));
    const QString second = find_phone(rest);
    return second.isEmpty() ? ph : second;
}

} // namespace

void Extract_State_PostCode(POI_Record& r) {
    if (!r.State.isEmpty() || !r.PostCode.isEmpty()) return;
    if (No_StateZip_Extract != QLatin1String("0")) return;
    if (!statePostCodeFrom(r.Address, r)) statePostCodeFrom(r.Description, r);
}

void Extract_Phone(POI_Record& r) {
    if (!r.Phone.isEmpty() || No_Phone_Extract != QLatin1String("0")) return;
    QString ph = phoneIn(r.Address);
    const bool fromAddress = !ph.isEmpty();
    if (!fromAddress) ph = phoneIn(r.Description);
    if (ph.isEmpty()) return;
    r.Phone = ph;

    QString s = fromAddress ? r.Address : r.Description;
    qsizetype start = instr(s, ph);
    const qsizetype end = start + ph.size();
    // Labels and separators before the number go with it, each tested once.
    static const QStringList tokens = {
        QStringLiteral("&lt;br&gt;"), QStringLiteral(" "),      QStringLiteral("-"),
        QStringLiteral("\n"),         QStringLiteral("&gt;"),   QStringLiteral(">"),
        QStringLiteral(" "),          QStringLiteral("Phone:"), QStringLiteral("Phone "),
        QStringLiteral("Ph:"),        QStringLiteral("\n"),     QStringLiteral("-"),
        QStringLiteral(","),          QStringLiteral(" ")};
    for (const QString& tok : tokens) {
        const qsizetype tl = tok.size();
        if (start > tl && s.mid(start - tl - 1, tl) == tok) start -= tl;
    }
    s = s.left(start - 1) + QLatin1Char(' ') + s.mid(end - 1);
    if (!find_phone(r.Address).isEmpty())
        r.Address = s;
    else
        r.Description = s;
}

} // namespace qvn
