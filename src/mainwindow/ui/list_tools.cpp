/*
 * Wires the list tools into the POI list window. Install_List_Tools builds the duplicates panel,
 * hooks the main window's duplicates wheel to it and registers each tool as a named window
 * command; most commands open a tool window and hand it the callback that does the work.
 * Find_String moves to the next hit, sets the card page so the hit shows, selects its card and
 * marks the search words on the detail page. The window's hidden request browser, found or made by
 * Request_Browser_Of, feeds the best-route sort.
 */
#include "mainwindow/ui/list_tools.h"

#include "document/poi_store.h"
#include "mainwindow/best_route.h"
#include "mainwindow/list_search.h"
#include "mainwindow/route_filter.h"
#include "mainwindow/sorting.h"
#include "mainwindow/ui/duplicates_panel.h"
#include "mainwindow/ui/list_tool_forms.h"
#include "mainwindow/ui/poi_list_form.h"
#include "services/user_io.h"
#include "web/ui/poi_page.h"
#include "web/ui/request_browser.h"
#include "web/ui/rich_text_box.h"

#include <QAction>
#include <QLayout>
#include <QPointer>

namespace qvn {

namespace {

// Magenta, red in the low byte.
constexpr std::uint32_t kMarkColour = 0xFF00FF;

} // namespace

Duplicates_Panel* Duplicates_Panel_Of(POI_List_Form& form) {
    return form.findChild<Duplicates_Panel*>(QStringLiteral("Duplicates_Panel"));
}

// Looks for "Geocoder_Browser" first, then "WebBrowser2"; if neither exists, it makes one parented
// to the form and names it WebBrowser2, so later calls find that one instead of making another.
WebBrowser& Request_Browser_Of(POI_List_Form& form) {
    // The window's hidden browser for web requests, shared with the geocoding.
    for (const char* name : {"Geocoder_Browser", "WebBrowser2"})
        if (auto* b = form.findChild<RequestBrowser*>(QString::fromLatin1(name))) return *b;
    auto* b = new RequestBrowser(&form);
    b->setObjectName(QStringLiteral("WebBrowser2"));
    return *b;
}

void Find_String(POI_List_Form& form) {
    const long i = Find_String_Next();
    if (i == 0) return; // told so; nothing else changes
    // Cards come in pages of four starting at 1, 5, 9, ...; for hit 7, 7 - (6 % 4) = 5, so the
    // page starts at 5 and Select_Card gets 2, a card index from 0 to 3.
    Page_Top = i - ((i - 1) % 4);
    form.POI_List_Update();
    form.Select_Card(int(i - Page_Top));
    RichTextBox* box = form.detailPage() ? form.detailPage()->RichTextBox1() : nullptr;
    if (!box) return;
    // Lower case character by character, so positions in it are positions in the page.
    const QString page = Lower_Per_Char(box->Text());
    for (const QString& word : Find_Words(Find_Text)) {
        // Only the first occurrence of each word is marked, and words not on the page are skipped.
        const qsizetype pos = page.isEmpty() ? -1 : page.indexOf(word);
        if (pos < 0) continue;
        userIo().pumpEvents();
        box->SetSelStart(int(pos));
        box->SetSelLength(int(word.size()));
        RTF_Highlight(*box, kMarkColour);
    }
}

void Install_List_Tools(POI_List_Form& form) {
    POI_List_Form* f = &form;
    auto* panel = new Duplicates_Panel(form, form.duplicatesHost());
    if (QLayout* host = form.duplicatesHost()->layout()) host->addWidget(panel);
    // The QPointer makes the hook return false once the panel is destroyed instead of calling
    // through a dangling pointer.
    mainWindowLinks().Duplicates_Wheel = [p = QPointer<Duplicates_Panel>(panel)](long rotation) {
        return p && p->Wheel(rotation);
    };

    // The search only reads the list: it may run while the list is busy.
    const auto find = [f] { Find_Form::Show([f] { Find_String(*f); }); };
    form.setCommand(QStringLiteral("Menu_Find"), find, false);
    form.setCommand(QStringLiteral("Command2"), find, false);
    form.setCommand(
        QStringLiteral("Menu_Find_Next"), [f] { Find_String(*f); }, false);

    form.setCommand(QStringLiteral("Menu_Replace_Field"), [f] {
        Replace_Field_Form::Show([f] {
            f->POI_List_Update();
            // Current_POI counts from 1 and 0 means none; POI 6 gives card (6 - 1) % 4 = 1.
            if (Current_POI != 0) f->Select_Card(int((Current_POI - 1) % 4));
        });
    });
    form.setCommand(QStringLiteral("Menu_Find_Duplicates"),
                    [panel] { Find_Duplicates_Form::Show([panel] { panel->Find_Dup(); }); });
    form.setCommand(QStringLiteral("Menu_Find_POI_Route"), [] {
        Find_POI_Route::Show([] { Find_POI_on_Route(All_Route_Flags(), Route_Search_Distance); });
    });

    const struct {
        const char* name;
        PoiField key;
    } textSorts[] = {{"Menu_Sort_Name", PoiField::Name},
                     {"Menu_Sort_State", PoiField::State},
                     {"Menu_Sort_City", PoiField::City},
                     {"Menu_Sort_Category", PoiField::Category}};
    for (const auto& s : textSorts) {
        // The key is copied out of the array entry so the lambda holds its own value and not a
        // reference into this function's local table.
        const PoiField key = s.key;
        form.setCommand(QString::fromLatin1(s.name), [key] { Sort_List_By_Text(key); });
    }
    form.setCommand(QStringLiteral("Menu_Sort_Location"), [] { Sort_List_By_Location(); });
    form.setCommand(QStringLiteral("Menu_Sort_Route"), [f] {
        // Once the route sort finishes, the View on Map command runs if the window has that
        // action.
        Sort_By_Best_Route(Request_Browser_Of(*f), [f] {
            if (auto* map = f->findChild<QAction*>(QStringLiteral("Menu_View_on_Map")))
                map->trigger();
        });
    });
}

} // namespace qvn
