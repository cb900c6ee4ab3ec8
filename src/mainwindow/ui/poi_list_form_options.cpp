// Options > Preferences, the two CSV profile windows, and Help > About of the main window.

#include "mainwindow/ui/poi_list_form.h"

#include "document/poi_store.h"
#include "mainwindow/ui/csv_4fields_form.h"
#include "mainwindow/ui/csv_fields_form.h"
#include "mainwindow/ui/preferences_form.h"
#include "services/ui/about_form.h"

namespace qvn {

void POI_List_Form::Menu_Preferences_Click() {
    Show_Preferences(this);
}

void POI_List_Form::Menu_CSV_Fields_Click() {
    Show_CSV_Fields(this);
}

void POI_List_Form::Menu_CSV_4Fields_Click() {
    Show_CSV_4Fields(this);
}

void POI_List_Form::Menu_Help_About_Click() {
    Show_About(this, Plain_Title);
}

} // namespace qvn
