#include "form_fixture.h"

#include "formats/csv/csv_profiles.h"
#include "mainwindow/ui/csv_4fields_form.h"
#include "mainwindow/ui/csv_fields_form.h"
#include "mainwindow/ui/menu_bitmaps.h"
#include "mainwindow/ui/preferences_form.h"
#include "services/ui/about_form.h"
#include "services/ui/eula_form.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>

using namespace qvn;

namespace {
using ScreenshotTest = test::FormTest;
}

// Pictures of the menus, the Preferences dialog, the terms and the About
// window, for checking by eye (run under xvfb-run with QVN_SCREENSHOT_DIR set).
TEST_F(ScreenshotTest, MenusPreferencesTermsAndAbout) {
    const QString out = qEnvironmentVariable("QVN_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QVN_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    ASSERT_TRUE(form->Form_Load({}));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    for (QMenu* menu : form->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        form->menuBar()->setActiveAction(menu->menuAction());
        QTest::qWait(300);
        EXPECT_TRUE(menu->grab().save(out + "/menu_" + menu->objectName() + ".png"));
        menu->hide();
    }
    // The menu pictures four times their size, side by side.
    QImage sheet(18 * 17 * 4, 16 * 4, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        int x = 0;
        for (const Menu_Bitmap_Row& r : Menu_Bitmap_Rows()) {
            const QImage img = Menu_Bitmap(r.picture);
            p.drawImage(x, 0,
                        img.scaled(img.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            x += 18 * 4;
        }
    }
    EXPECT_TRUE(sheet.save(out + "/menu_pictures_x4.png"));

    Preferences_Form* prefs = Show_Preferences(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs));
    QTest::qWait(300);
    EXPECT_TRUE(prefs->grab().save(out + "/preferences.png"));
    prefs->close();
    settle();
    About_Form* about = Show_About(form, Plain_Title);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    QTest::qWait(300);
    EXPECT_TRUE(about->grab().save(out + "/about.png"));
    about->close();
    settle();
    EULA_Form* eula = Show_EULA(form, Plain_Title, [] {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(eula));
    QTest::qWait(300);
    EXPECT_TRUE(eula->grab().save(out + "/terms.png"));
    delete eula;
}

// The two CSV profile windows, the 4-Column one previewing a POI.
TEST_F(ScreenshotTest, CsvProfileWindows) {
    const QString out = qEnvironmentVariable("QVN_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QVN_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    Reset_CSV_Profiles();
    POI_Record r;
    r.Name = "Cafe <b>Central</b>";
    r.Address = "1 Main St";
    r.City = "Springfield";
    r.State = "IL";
    r.PostCode = "62701";
    r.Phone = "217 555 0100";
    r.Description = "Open daily";
    POI_Array.append(r);
    Current_POI = 1;
    form->show();
    CSV_Fields_Form* fields = Show_CSV_Fields(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fields));
    QTest::qWait(300);
    EXPECT_TRUE(fields->grab().save(out + "/csv_fields.png"));
    fields->close();
    settle();
    CSV_4Fields_Form* four = Show_CSV_4Fields(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(four));
    QTest::qWait(300);
    EXPECT_TRUE(four->grab().save(out + "/csv_4fields.png"));
    four->close();
    settle();
    Reset_CSV_Profiles();
}
