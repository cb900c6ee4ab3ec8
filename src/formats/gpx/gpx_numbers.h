#pragma once

#include <QStringView>

namespace qvn {

// True when text already has the form unit_convert gives a length rounded to
// one decimal without a change of units: an optional "-", digits without a
// leading zero (none before the point below 1; "0" alone for zero), then at
// most one decimal that is not 0, and at most 15 digits in all. For such a
// text unit_convert(text, 0, 0, 0, 1) is text itself, so the GPX reader and
// writer skip the conversion for the many values that are stored that way.
inline bool is_rounded_number(QStringView s) {
    const qsizetype n = s.size();
    qsizetype k = 0;
    const bool minus = n > 0 && s[0] == u'-';
    if (minus) ++k;
    const qsizetype intStart = k;
    while (k < n && s[k] >= u'0' && s[k] <= u'9') ++k;
    const qsizetype intLen = k - intStart;
    if (intLen > 15) return false;
    if (intLen > 0 && s[intStart] == u'0' && (minus || intLen > 1 || k < n)) return false;
    if (k == n) return intLen > 0;
    return s[k] == u'.' && k + 2 == n && s[k + 1] >= u'1' && s[k + 1] <= u'9' && intLen < 15;
}

} // namespace qvn
