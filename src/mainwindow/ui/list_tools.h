#pragma once

// The list tools of the main window: the Edit menu's Find, Find Next,
// Replace Field, Find Duplicates and Find POI on Route, the "Search by name"
// button, the Tools menu's sorts and best route, and the duplicates panel.
// The work is done by the display-free modules of mainwindow/; this wires
// them to the window's commands and shows their results.

namespace qvn {

class POI_List_Form;
class Duplicates_Panel;
class WebBrowser;

// Installs the commands and places the duplicates panel in the window's
// duplicates host. Called once by the main window when it is built.
void Install_List_Tools(POI_List_Form& form);

// Find_String: the next hit of the search brought onto the cards and
// selected, with the search words marked on the detail page.
void Find_String(POI_List_Form& form);

// The window's duplicates panel (null before Install_List_Tools).
Duplicates_Panel* Duplicates_Panel_Of(POI_List_Form& form);

// The hidden browser the window makes its web requests with (the one the
// geocoding uses, else WebBrowser2 made on first use).
WebBrowser& Request_Browser_Of(POI_List_Form& form);

} // namespace qvn
