#pragma once

#include "document/poi_store.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

namespace qvn::test {

// Every test gets its own empty per-user store and its own program folder for
// "QVN.ini", starts outside INI mode and with the settings at their defaults.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = newTempDir();
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (dir_ + QStringLiteral("/config")).toUtf8());
        QDir().mkpath(dir_ + QStringLiteral("/prog"));
        Set_INI_Folder(dir_ + QStringLiteral("/prog"));
        Reg_Reload_Store();
        INI_Mode = 0;
        Category_List.clear();
        Recent_Files.fill(QString());
        Last_Folder.clear();
        Reset_Settings_To_Defaults();
    }
    void TearDown() override {
        INI_Mode = 0;
        Set_INI_Folder(QString());
        qputenv("XDG_CONFIG_HOME", savedConfig_);
        Reg_Reload_Store();
    }

    QString iniPath() const { return dir_ + QStringLiteral("/prog/QVN.ini"); }
    QString storeFile() const {
        return dir_ + QStringLiteral("/config/Drennix/Quorvin/settings.reg");
    }

    // Reads a text value of HKCU with an empty default.
    static QString readText(const QString& key, const QString& name, Reg_Status* status = nullptr) {
        QString v;
        const Reg_Status s = Reg_Read_Value(QStringLiteral("HKCU"), key, name, QStringLiteral("S"),
                                            QStringLiteral("<default>"), v);
        if (status) *status = s;
        return v;
    }
    static Reg_Status writeText(const QString& key, const QString& name, const QString& value) {
        return Reg_Write_Value(QStringLiteral("HKCU"), key, name, QStringLiteral("S"), value);
    }

    QString dir_;
    QByteArray savedConfig_;
};

} // namespace qvn::test
