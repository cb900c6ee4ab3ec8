#pragma once

// A main window over a private settings store, program folder and XDG data
// and config folders, with scripted answers. The accepted terms are stored
// first, as they are on every start but the first, unless a test asks for a
// first start.

#include "document/poi_store.h"
#include "mainwindow/ui/poi_list_form.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QTest>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qvn::test {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = newTempDir();
        for (const char* v : kVariables) saved.append(qgetenv(v));
        qputenv("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir + "/sysdata").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir + "/sysconfig").toUtf8());
        QDir().mkpath(dir + "/prog");
        Set_INI_Folder(dir + "/prog");
        Reg_Reload_Store();
        INI_Mode = 0;
        Reset_Settings_To_Defaults();
        Category_List.clear();
        Reset_Document();
        mainWindowLinks() = MainWindowLinks{};
        if (!firstStart) Write_Config("Version", Plain_Title);
        setUserIo(&io);
        form = new POI_List_Form;
    }
    void TearDown() override {
        // Windows the test left open go first; they may still refer to the form.
        const QStringList names = {"EULA_Form", "About_Form", "Preferences_Form", "CSV_Fields_Form",
                                   "CSV_4Fields_Form"};
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && names.contains(w->objectName())) delete w;
        delete form;
        form = nullptr;
        setUserIo(nullptr);
        mainWindowLinks() = MainWindowLinks{};
        Reset_Document();
        Set_INI_Folder(QString());
        int i = 0;
        for (const char* v : kVariables) qputenv(v, saved.at(i++));
        Reg_Reload_Store();
        Reset_Settings_To_Defaults();
    }

    // The top-level window of that object name, or null.
    template <class T = QWidget> static T* window(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                if (auto* t = qobject_cast<T*>(w)) return t;
        return nullptr;
    }
    // Runs the deferred deletions of closed windows.
    static void settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString config(const QString& name) { return Read_Config(name, "<none>"); }
    // The highlighted card of the main window, -1 for none.
    int highlighted() const {
        int found = -1;
        for (QFrame* f : form->findChildren<QFrame*>("Frame1"))
            if (f->palette().color(QPalette::Window) == QColor(192, 192, 255))
                found = f->property("index").toInt();
        return found;
    }

    static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                 "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
    bool firstStart = false;
    QString dir;
    QList<QByteArray> saved;
    ScriptedUserIo io;
    POI_List_Form* form = nullptr;
};

} // namespace qvn::test
