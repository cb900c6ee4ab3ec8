#pragma once

// Display-free rules of the four-card list: which page shows a POI, what the
// cards and the scroll bar show, the letter search of the keyboard, and the
// texts of the recent-file menu and the stored window position. The main
// window applies them to its widgets; nothing here reads more than the few
// records asked for, so paging stays cheap with half a million POIs.

#include <QString>

namespace qvn {

// The page (index of its first card) that shows POI i: ((i - 1) \ 4) * 4 + 1.
long Page_Of(long i);

// The first non-empty of Address, City, State, Country, PostCode of record i,
// as stored; "" when all five are empty.
QString get_second_line(long i);

// The distance caption of a card for a distance d in km (-1 = not computed)
// and the Units choice (1 imperial, else metric): "" or e.g. "12.3 km".
QString Distance_Caption(double d, int unitsIndex);

// What the list's scroll bar shows for a list of count POIs whose page starts
// at pageTop. Below 26 POIs the bar is hidden but still follows the page, so
// the wheel (which moves the bar) can go back up as well as down.
struct ScrollFigures {
    bool visible = false;
    long step = 1;
    long maximum = 0;
    long value = 1;
};
ScrollFigures Scroll_Figures(long count, long pageTop);

// The keyboard's letter jump: the next POI after current whose stored name
// begins with the character of keyCode (an upper-case letter), wrapping
// round to the top and ending at current itself; 0 when none matches.
long Find_Letter_POI(int keyCode, long current);

// Twips (1/1440 inch) and pixels at a logical resolution of dpi.
long Pixels_To_Twips(int pixels, double dpi);
int Twips_To_Pixels(long twips, double dpi);

} // namespace qvn
