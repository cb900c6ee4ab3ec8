#include "mainwindow/card_list.h"

#include "document/poi_store.h"
#include "services/units.h"

#include <cmath>

namespace qvn {

long Page_Of(long i) {
    if (i < 1) return 1;
    return ((i - 1) / 4) * 4 + 1;
}

QString get_second_line(long i) {
    for (PoiField f : {PoiField::Address, PoiField::City, PoiField::State, PoiField::Country,
                       PoiField::PostCode}) {
        QString v = POI_Array.field(i, f);
        if (!v.isEmpty()) return v;
    }
    return {};
}

QString Distance_Caption(double d, int unitsIndex) {
    if (d < 0) return {};
    // Plain decimal text: unit_convert reads numbers without exponents.
    QString text = QString::number(d, 'f', 12);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    QString s = unit_convert(text, 0, unitsIndex, 1, 1);
    if (s.startsWith(QLatin1Char('.'))) s.prepend(QLatin1Char('0'));
    int dot = int(s.indexOf(QLatin1Char('.')));
    if (dot >= 0) s.truncate(dot + 2);
    if (s.size() > 5) s.truncate(4);
    if (d > 5099) s.prepend(QLatin1Char('>'));
    return s + (unitsIndex == 1 ? QStringLiteral(" mi") : QStringLiteral(" km"));
}

ScrollFigures Scroll_Figures(long count, long pageTop) {
    ScrollFigures f;
    if (count < 26) {
        f.visible = false;
        f.step = 1;
        f.maximum = count;
        f.value = pageTop < 1 ? 1 : pageTop;
        if (f.value > f.maximum) f.value = f.maximum < 1 ? 1 : f.maximum;
        return f;
    }
    f.visible = true;
    f.step = count / 32700 + 1;
    f.maximum = count / f.step;
    f.value = pageTop / f.step;
    if (f.value < 1) f.value = 1;
    if (f.value > f.maximum) f.value = f.maximum;
    return f;
}

long Find_Letter_POI(int keyCode, long current) {
    if (keyCode < 65 || keyCode > 90) return 0;
    const QChar letter(keyCode);
    auto matches = [&](long i) {
        QString name = POI_Array.field(i, PoiField::Name);
        return !name.isEmpty() && name.at(0) == letter;
    };
    long count = POI_Count();
    for (long i = current + 1; i <= count; ++i)
        if (matches(i)) return i;
    long last = current < count ? current : count;
    for (long i = 1; i <= last; ++i)
        if (matches(i)) return i;
    return 0;
}

long Pixels_To_Twips(int pixels, double dpi) {
    if (dpi <= 0) dpi = 96;
    return std::lround(double(pixels) * 1440.0 / dpi);
}

int Twips_To_Pixels(long twips, double dpi) {
    if (dpi <= 0) dpi = 96;
    return int(std::lround(double(twips) * dpi / 1440.0));
}

} // namespace qvn
