// Options > Preferences and Help > About of the main window.

#include "mainwindow/ui/poi_list_form.h"

#include "document/poi_store.h"
#include "mainwindow/ui/preferences_form.h"
#include "services/ui/about_form.h"

namespace qvn {

void POI_List_Form::Menu_Preferences_Click() {
    Show_Preferences(this);
}

void POI_List_Form::Menu_Help_About_Click() {
    Show_About(this, Plain_Title);
}

} // namespace qvn
