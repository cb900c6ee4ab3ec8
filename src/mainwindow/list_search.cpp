/*
 * Finds the next POI whose detail text holds the search words. Each POI's text is lowered by
 * Lower_Per_Char and tested by Is_Find_Hit, while Find_Next_Hit scans the list in parallel slices.
 * Find_String_Next keeps Find_Last_Index between calls, so repeated calls step through the hits
 * and start again at the top after a miss.
 */
#include "mainwindow/list_search.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "mainwindow/list_scan.h"
#include "services/user_io.h"

#include <atomic>
#include <cstdint>

namespace qvn {

const QString Find_Not_Found_Message =
    QStringLiteral("Search item not found. Next search start at the top.");

QString Lower_Per_Char(const QString& text) {
    QString out = text;
    char16_t* u = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = out.size();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = u[k];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') u[k] = char16_t(c + 32);
            continue;
        }
        if (QChar::isHighSurrogate(c) && k + 1 < n && QChar::isLowSurrogate(u[k + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, u[k + 1]);
            const char32_t low = QChar::toLower(cp);
            // A pair is rewritten only when its lower-case form is again a pair, so the text never
            // changes length.
            if (QChar::requiresSurrogates(low)) {
                u[k] = QChar::highSurrogate(low);
                u[k + 1] = QChar::lowSurrogate(low);
            }
            ++k;
            continue;
        }
        const char32_t low = QChar::toLower(char32_t(c));
        // A lower-case form outside the basic plane would need two units, so the character stays
        // as it is.
        if (!QChar::requiresSurrogates(low)) u[k] = char16_t(low);
    }
    return out;
}

QStringList Find_Words(const QString& text) {
    if (text.isEmpty()) return {};
    return Lower_Per_Char(text).split(QLatin1Char(' '));
}

QString Search_Text(const POI_Record& r) {
    return poi_plain_text(r.Name) + QStringLiteral("\r\n\r\n") + poi_detail_text(r);
}

bool Is_Find_Hit(const QString& lowerText, const QStringList& words, bool anyWord) {
    qsizetype count = 0;
    for (const QString& w : words) {
        if (lowerText.contains(w))
            ++count;
        else if (!anyWord)
            return false; // every word is needed and this one is missing
    }
    // An empty word occurs in every text, so a blank at either end still counts as found. A list
    // with no words at all is never a hit.
    return count > 0 && (anyWord || count == words.size());
}

long Find_Next_Hit(const QStringList& words, long after, bool anyWord) {
    const long n = POI_Count();
    if (after < 0) after = 0;
    if (words.isEmpty() || after >= n) return 0;
    const std::size_t count = std::size_t(n - after);
    // Slices are searched on several threads and taken in list order, so the
    // first hit of the earliest slice is the first hit of the list.
    long hit = 0;
    // One entry per slice of 4096 POIs; 0 means that slice held no hit.
    std::vector<long> firstHit((count + 4095) / 4096, 0);
    std::atomic<long> earliest{n + 1};
    Scan_In_Slices(
        count, 4096,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                const long i = after + 1 + long(k);
                // A slice past a hit already found stops at once, since none of its hits could
                // come first.
                if (i > earliest.load(std::memory_order_relaxed)) return; // a hit came earlier
                if (Is_Find_Hit(Lower_Per_Char(Search_Text(POI_Array.get(i))), words, anyWord)) {
                    firstHit[first / 4096] = i;
                    long seen = earliest.load(std::memory_order_relaxed);
                    // Lowers earliest to i unless another thread already stored a smaller hit; a
                    // failed weak exchange reloads seen and tries again.
                    while (i < seen && !earliest.compare_exchange_weak(seen, i)) {
                    }
                    return;
                }
            }
        },
        [&](std::size_t last) {
            // last is the slice's end, so (last - 1) / 4096 is its index: last 8192 gives slice 1.
            const long h = firstHit[(last - 1) / 4096];
            if (h != 0) hit = h;
            return h == 0;
        });
    return hit;
}

long Find_String_Next() {
    const long hit = Find_Next_Hit(Find_Words(Find_Text), Find_Last_Index, Find_Any_Word != 0);
    if (hit == 0) {
        userIo().message(Find_Not_Found_Message, QString(), MsgIcon::Information);
        Find_Last_Index = 0;
        return 0;
    }
    Find_Last_Index = hit;
    return hit;
}

} // namespace qvn
