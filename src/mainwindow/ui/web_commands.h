#pragma once

// The main window's map views, web services and outside programs: View > View
// All POIs on Map and Show Street View, Tools > Batch Geocoding and Batch
// Reverse Geocoding (through the hidden Geocoder_Browser), and the Tools
// commands and card menu entry that start Google Earth, MapSource, BaseCamp
// and POI Loader.

namespace qvn {

class Map_Frame_View;
class POI_List_Form;
class WebBrowser;

// Installs those commands on the window (once; again after a new window).
void Install_Web_Commands(POI_List_Form& form);

// The all-POI map of the window, over every POI or only the marked ones
// (Mark_Flag 1); nothing without a window with the commands installed.
void Show_All_POIs_Map(bool markedOnly = false);

// The window's map frame view (made on first use) and its request browser;
// null without a window with the commands installed.
Map_Frame_View* Map_View();
WebBrowser* Geocoder_Browser();

} // namespace qvn
