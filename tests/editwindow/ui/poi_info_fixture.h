/*
 * Shared setup for the edit window's tests. SetUp plugs recording sound, launcher and dialog
 * backends into the services, installs the edit window on the form, and waits until the form is
 * exposed. TearDown deletes any edit window left open and unplugs the backends in reverse order.
 * Tests fill the point list with load, then open a window with open and drive its named child
 * widgets.
 */
#pragma once

// The edit window over a main window with private settings, a recording sound
// player, launcher and file dialogs: what the edit window's tests share.

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "editwindow/ui/poi_info.h"
#include "mainwindow/card_list.h"
#include "mainwindow/ui/form_fixture.h"
#include "mainwindow/ui/poi_list_form.h"
#include "platform/launcher.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/sound_player.h"
#include "services/ui/file_dialogs.h"
#include "services/user_io.h"
#include "support/recording_launcher.h"
#include "support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace qvn;

namespace {

// Keeps every path it is asked to open, in order, so tests can check which sound file was opened.
// Every call reports success.
class RecordingSound : public SoundBackend {
public:
    QStringList opened;
    bool open(const QString&, const QString& path) override {
        opened << path;
        return true;
    }
    bool play(const QString&) override { return true; }
    void stop(const QString&) override {}
    void close(const QString&) override {}
};

// open, save and confirmReplace all answer false. folder returns whatever the test put in picked.
class PickingDialogs : public FileDialogBackend {
public:
    QString picked;
    bool open(const Request&, Answer&) override { return false; }
    bool save(const Request&, Answer&) override { return false; }
    QString folder(const Request&) override { return picked; }
    bool confirmReplace(QWidget*, const QString&) override { return false; }
};

// Builds point i with values derived from i. For example, i = 3 gives name P3, latitude 47.3 and
// longitude -122.3, always with the same time and a distance of 3.5.
POI_Record poi(long i) {
    POI_Record r;
    r.Name = QStringLiteral("P%1").arg(i);
    r.Latitude = QStringLiteral("47.%1").arg(i);
    r.Longitude = QStringLiteral("-122.%1").arg(i);
    r.Time = QStringLiteral("2001-01-01T00:00:00Z");
    r.Distance = 3.5;
    return r;
}

class POIInfoTest : public test::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Set_Sound_Backend(&sound);
        platform::setLauncher(&launcher);
        Set_File_Dialog_Backend(&dialogs);
        Install_POI_Info(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override {
        // Deleting here means the next test starts with no edit window open.
        if (POI_Info* w = POI_Info::instance()) delete w;
        Set_File_Dialog_Backend(nullptr);
        platform::setLauncher(nullptr);
        Set_Sound_Backend(nullptr);
        FormTest::TearDown();
    }

    // Replaces the list with n points numbered from 1 and shows it from the top. Modified_Flag is
    // cleared last so that loading does not count as a change.
    void load(long n) {
        POI_Array.clear();
        for (long i = 1; i <= n; ++i) POI_Array.append(poi(i));
        Page_Top = 1;
        form->POI_List_Update();
        form->POI_Name1_Click();
        Modified_Flag = 0;
    }
    // Opens the edit window on POI i as a card's double-click does.
    POI_Info* open(long i) {
        mainWindowLinks().Update_POI_Info(i);
        return active();
    }
    // The open window, made the active one (keys and focus changes need it).
    static POI_Info* active() {
        POI_Info* w = POI_Info::instance();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        w->activateWindow();
        // The offscreen platform reports the window active before the
        // application has taken note of it.
        QApplication::setActiveWindow(w);
        EXPECT_EQ(QApplication::activeWindow(), w);
        return w;
    }
    // A missing child fails the test with its name and returns null.
    template <class T> T* in(POI_Info* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    QString text(POI_Info* w, const char* name) { return in<QLineEdit>(w, name)->text(); }
    void type(POI_Info* w, const char* name, const QString& t) {
        auto* e = in<QLineEdit>(w, name);
        e->setFocus();
        // Selecting everything first makes the typed keys replace the old text.
        e->selectAll();
        QTest::keyClicks(e, t);
    }
    static QString stored(const QString& key, const QString& name) {
        QString v;
        Reg_Read_Value("HKCU", key, name, "S", "<none>", v);
        return v;
    }

    RecordingSound sound;
    test::RecordingLauncher launcher;
    PickingDialogs dialogs;
};

} // namespace
