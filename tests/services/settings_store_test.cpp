#include "settings_fixture.h"

#include "services/user_io.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qvn::test {
namespace {

const QString HKCU = QStringLiteral("HKCU");
const QString Nul(1, QChar(0));

using StoreTest = SettingsTest;

TEST_F(StoreTest, RegistryStatusesAndDefaults) {
    Reg_Status st = -1;
    EXPECT_EQ(readText(Config_Key, "Units", &st), "<default>");
    EXPECT_EQ(st, Reg_Not_Found); // missing key
    EXPECT_EQ(writeText(Config_Key, "Units", "Imperial/US"), Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Units", &st), "Imperial/US");
    EXPECT_EQ(st, Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Nothing", &st), "<default>");
    EXPECT_EQ(st, Reg_Not_Found); // missing value in an existing key
    EXPECT_EQ(writeText(Config_Key, "Empty", ""), Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Empty", &st), "");
    EXPECT_EQ(st, Reg_OK);

    // Lower-case roots and type letters behave like upper-case ones.
    QString v;
    EXPECT_EQ(Reg_Read_Value("hkcu", Config_Key, "units", "s", "x", v), Reg_OK);
    EXPECT_EQ(v, "Imperial/US");

    // Machine-wide roots are empty and read-only: reads give the caller's default.
    EXPECT_EQ(Reg_Read_Value("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP",
                             "S", "1252", v),
              Reg_Not_Found);
    EXPECT_EQ(v, "1252");
    EXPECT_EQ(Reg_Write_Value("HKLM", "SOFTWARE\\X", "Y", "S", "z"), Reg_Access_Denied);
    EXPECT_EQ(Reg_Delete_Value("HKLM", "SOFTWARE\\X", "Y"), Reg_OK);
    QString list;
    EXPECT_EQ(Reg_Enum_Keys("HKLM", "SOFTWARE\\Garmin\\Applications", list), Reg_Not_Found);
    EXPECT_TRUE(list.isEmpty());

    // An unusable root: 99, default, nothing stored.
    EXPECT_EQ(Reg_Read_Value("NOWHERE", Config_Key, "Units", "S", "d", v), Reg_Failed);
    EXPECT_EQ(v, "d");
    EXPECT_EQ(Reg_Write_Value("NOWHERE", Config_Key, "Units", "S", "x"), Reg_Failed);
    EXPECT_EQ(Reg_Delete_Value("NOWHERE", Config_Key, "Units"), Reg_Failed);

    // Windows values under HKCU read as their defaults.
    QVariant dpi;
    EXPECT_EQ(
        Reg_Read_Value(HKCU, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling", "D", 1, dpi),
        Reg_Not_Found);
    EXPECT_EQ(dpi.toInt(), 1);
}

// The per-user store holds the map service's key, so only its user may read
// it, also when an older copy of the file was readable by others. "QVN.ini"
// beside the program is the user's own file and keeps the rights it has.
TEST_F(StoreTest, StoreFileIsReadableByItsUserAlone) {
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_EQ(writeText(Config_Key, "Map_API_Key", "secret"), Reg_OK);
    EXPECT_EQ(QFile::permissions(storeFile()) &
                  (others | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::permissions(storeFile()) | others));
    ASSERT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
    EXPECT_EQ(QFile::permissions(storeFile()) & others, QFileDevice::Permissions());
    EXPECT_EQ(readText(Config_Key, "Map_API_Key"), "secret");

    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Config]\r\n");
    ini.close();
    ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::permissions(iniPath()) | others));
    INI_Mode = 1;
    ASSERT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
    EXPECT_EQ(QFile::permissions(iniPath()) & others, others);
}

// The owner-only rights are for the store's own file. A store that is a link
// to a device writes into the device and leaves it as it was: the node is a
// copy of the null device, made here, so that a store that took its rights
// could never take those of the system's own.
TEST_F(StoreTest, AStoreThatLinksToADeviceLeavesTheDevicesRights) {
    const QString node = dir_ + "/null";
    const QByteArray native = QFile::encodeName(node);
    if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node (" << std::strerror(errno)
                     << "); that takes root's rights";
    ASSERT_EQ(::chmod(native.constData(), 0666), 0) << std::strerror(errno); // past the umask
    const int probe = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (probe < 0)
        GTEST_SKIP() << "the device node made cannot be opened (" << std::strerror(errno)
                     << "): the scratch folder is on a file system mounted without devices";
    ::close(probe);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(storeFile()).absolutePath()));
    ASSERT_TRUE(QFile::link(node, storeFile()));

    EXPECT_EQ(writeText(Config_Key, "Map_API_Key", "secret"), Reg_OK);
    struct stat st {};
    ASSERT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_TRUE(QFileInfo(storeFile()).isSymLink());
}

TEST_F(StoreTest, NumberAndBooleanValues) {
    QVariant v;
    ASSERT_EQ(Reg_Write_Value(HKCU, "Software\\T", "D1", "D", 42), Reg_OK);
    ASSERT_EQ(Reg_Write_Value(HKCU, "Software\\T", "D2", "d", -1), Reg_OK);
    ASSERT_EQ(Reg_Write_Value(HKCU, "Software\\T", "B1", "B", true), Reg_OK);
    EXPECT_EQ(Reg_Write_Value(HKCU, "Software\\T", "D3", "D", 40000), Reg_Failed); // not 16-bit
    EXPECT_EQ(Reg_Write_Value(HKCU, "Software\\T", "D4", "D", "abc"), Reg_Failed);
    EXPECT_EQ(Reg_Read_Value(HKCU, "Software\\T", "D1", "D", 0, v), Reg_OK);
    EXPECT_EQ(v.toInt(), 42);
    EXPECT_EQ(Reg_Read_Value(HKCU, "Software\\T", "D2", "D", 0, v), Reg_OK);
    EXPECT_EQ(v.toInt(), 65535); // a 16-bit number in the low half
    EXPECT_EQ(Reg_Read_Value(HKCU, "Software\\T", "B1", "B", false, v), Reg_OK);
    EXPECT_TRUE(v.toBool());
    // Other letters read nothing and keep the default.
    EXPECT_EQ(Reg_Read_Value(HKCU, "Software\\T", "D1", "Q", "keep", v), Reg_OK);
    EXPECT_EQ(v.toString(), "keep");

    QString list;
    EXPECT_EQ(Reg_Enum_Values(HKCU, "Software\\T", list), Reg_OK);
    EXPECT_EQ(list, "D1=42" + Nul + "D2=65535" + Nul + "B1=65535" + Nul + Nul);
}

TEST_F(StoreTest, NamesMatchWithoutRegardToCase) {
    ASSERT_EQ(writeText("software\\drennix\\quorvin\\CONFIG", "Geoname_Login", "me"), Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Geoname_login"), "me");
    ASSERT_EQ(writeText(Config_Key, "GEONAME_LOGIN", "you"), Reg_OK);
    QString list;
    Reg_Enum_Values(HKCU, Config_Key, list);
    EXPECT_EQ(list, "Geoname_Login=you" + Nul + Nul); // one value, first spelling kept
    list.clear();
    Reg_Enum_Keys(HKCU, "Software\\Drennix", list);
    EXPECT_EQ(list, "quorvin" + Nul + Nul);
}

TEST_F(StoreTest, Enumerations) {
    writeText("Software\\E\\Full", "A", "1");
    writeText("Software\\E\\Full", "B", "x");
    writeText("Software\\E\\Empty\\Child", "C", "y");
    Reg_Delete_Value(HKCU, "Software\\E\\Empty\\Child", "C");
    Reg_Delete_Key(HKCU, "Software\\E\\Empty", "Child");

    struct Case {
        QString key;
        Reg_Status status;
        QString list;
    };
    const Case cases[] = {
        {"Software\\E\\Full", Reg_OK, "A=1" + Nul + "B=x" + Nul + Nul},
        {"Software\\E\\Empty", Reg_OK, Nul + Nul},
        {"Software\\E\\Missing", Reg_Not_Found, ""},
    };
    for (const Case& c : cases) {
        QString list;
        EXPECT_EQ(Reg_Enum_Values(HKCU, c.key, list), c.status) << c.key.toStdString();
        EXPECT_EQ(list, c.list) << c.key.toStdString();
    }
    QString keys;
    EXPECT_EQ(Reg_Enum_Keys(HKCU, "Software\\E", keys), Reg_OK);
    EXPECT_EQ(keys, "Full" + Nul + "Empty" + Nul + Nul);
}

TEST_F(StoreTest, DeletesAndTree) {
    writeText("Software\\Drennix\\Quorvin", "File0", "a.gpx");
    writeText("Software\\Drennix\\Quorvin\\Config", "Units", "Metric");
    writeText("Software\\Drennix\\Quorvin\\CSV_Fields\\CSV Profile 1", "Col1", "Name");
    writeText("Software\\Other", "Keep", "me");

    Reg_Status st = -1;
    EXPECT_EQ(Reg_Delete_Value(HKCU, Config_Key, "Units"), Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Units", &st), "<default>");
    EXPECT_EQ(st, Reg_Not_Found);
    EXPECT_EQ(Reg_Delete_Value(HKCU, Config_Key, "Units"), Reg_OK);                 // already gone
    EXPECT_EQ(Reg_Delete_Key(HKCU, Settings_Key, "CSV_Fields"), Reg_Access_Denied); // has a subkey
    EXPECT_EQ(Reg_Delete_Key(HKCU, Settings_Key, "Nope"), Reg_OK);

    Reg_Delete_Tree(HKCU, "Software\\Drennix");
    Reg_Reload_Store(); // and it stays so on disk
    QString list;
    EXPECT_EQ(Reg_Enum_Keys(HKCU, "Software\\Drennix", list), Reg_OK); // the key itself stays
    EXPECT_EQ(list, Nul + Nul);
    EXPECT_EQ(readText("Software\\Drennix\\Quorvin\\CSV_Fields\\CSV Profile 1", "Col1", &st),
              "<default>");
    EXPECT_EQ(readText("Software\\Other", "Keep"), "me");
}

TEST_F(StoreTest, StoreFileHoldsAnyText) {
    const QStringList values = {"line1\r\nline2",
                                "%41 stays",
                                "a=b[c]",
                                " 2",
                                "tab\there",
                                "",
                                QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")};
    for (int i = 0; i < values.size(); ++i)
        ASSERT_EQ(writeText(Config_Key, QStringLiteral("V%1").arg(i), values[i]), Reg_OK);
    ASSERT_TRUE(QFileInfo(storeFile()).isFile());
    Reg_Reload_Store();
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(readText(Config_Key, QStringLiteral("V%1").arg(i)), values[i]) << i;
}

// Names taken from files (categories) must not create or shadow other values,
// and must come back as the same name, in both back ends.
TEST_F(StoreTest, DamagedStoreFileLoadsWhatItCan) {
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    writeAll(storeFile(), "garbage\n[Software\\G]\nnoequals\nA=S:1\nB=Q:2\nC=D:x\n"
                          "[unterminated\nD=S:4\r\n");
    EXPECT_EQ(readText("Software\\G", "A"), "1");
    EXPECT_EQ(readText("Software\\G", "B"), "<default>");
    EXPECT_EQ(readText("Software\\G", "C"), "<default>");
    EXPECT_EQ(readText("Software\\G", "D"), "4");
}

// A "QVN.ini" written in the ANSI code page still matches its names.
TEST_F(StoreTest, IniInTheAnsiCodePage) {
    writeAll(iniPath(), "[Software\\Drennix\\Quorvin\\Categories]\r\nCaf\xe9=On\r\n");
    INI_Mode = 1;
    EXPECT_EQ(readText(Categories_Key, QString::fromUtf8("CAF\xC3\x89")), "On");
}

TEST_F(StoreTest, HostileNamesAreContained) {
    const QStringList names = {
        "a=b",
        "[Software\\Drennix\\Quorvin\\Config]",
        "x\r\n[Software\\Drennix\\Quorvin\\Config]\r\nUnits=Imperial",
        "x\nUnits=Imperial",
        " lead",
        "trail ",
        "100%",
        "%41",
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        "tab\tname",
    };
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        for (const QString& n : names) ASSERT_EQ(writeText(Categories_Key, n, "On"), Reg_OK);
        writeText(Config_Key, "Units", "Metric");

        for (const QString& n : names) EXPECT_EQ(readText(Categories_Key, n), "On");
        EXPECT_EQ(readText(Config_Key, "Units"), "Metric");
        QString config;
        Reg_Enum_Values(HKCU, Config_Key, config);
        EXPECT_EQ(config, "Units=Metric" + Nul + Nul);

        QString list;
        Reg_Enum_Values(HKCU, Categories_Key, list);
        QStringList back;
        for (const QString& e : list.split(QChar(0), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(e.endsWith("=On")) << e.toStdString();
            back << Reg_Unescape_Name(e.left(e.indexOf('=')));
        }
        EXPECT_EQ(back, names);
    }
    // The INI file still has exactly its two sections.
    const QByteArray ini = readAll(iniPath());
    EXPECT_EQ(ini.count("\n["), 2) << ini.toStdString();
}

TEST_F(StoreTest, IniFileByteExact) {
    INI_Mode = 1;
    ASSERT_FALSE(QFile::exists(iniPath()));
    Reg_Status st = -1;
    EXPECT_EQ(readText(Config_Key, "Units", &st), "<default>"); // the file is made on first use
    EXPECT_EQ(st, Reg_OK);
    EXPECT_EQ(readAll(iniPath()), QByteArray("\r\n"));

    EXPECT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
    writeText(Config_Key, "MapsDelay", " 2");
    writeText(Categories_Key, "Food", "On");
    writeText(Categories_Key, "Fuel", "On");
    writeText(Config_Key, "UNITS", "Imperial/US");
    EXPECT_EQ(Reg_Delete_Value(HKCU, Categories_Key, "food"), Reg_OK);
    writeText(Settings_Key, "File0", "/tmp/a b.gpx");
    writeText(Config_Key, "SymbolPath", "/x\ny");

    EXPECT_EQ(readAll(iniPath()), QByteArray("\r\n"
                                             "[Software\\Drennix\\Quorvin\\Config]\r\n"
                                             "Units=Imperial/US\r\n"
                                             "MapsDelay= 2\r\n"
                                             "SymbolPath=/x%0Ay\r\n"
                                             "\r\n"
                                             "[Software\\Drennix\\Quorvin\\Categories]\r\n"
                                             "Food=\r\n"
                                             "Fuel=On\r\n"
                                             "\r\n"
                                             "[Software\\Drennix\\Quorvin]\r\n"
                                             "File0=/tmp/a b.gpx\r\n"));
    EXPECT_EQ(readText(Config_Key, "mapsdelay"), " 2");
    EXPECT_EQ(readText(Config_Key, "SymbolPath"), "/x\ny");
    EXPECT_EQ(readText(Categories_Key, "Food", &st), "");
    EXPECT_EQ(st, Reg_OK);
    QString list;
    EXPECT_EQ(Reg_Enum_Values(HKCU, Categories_Key, list), 14); // characters listed
    EXPECT_EQ(list, "Food=" + Nul + "Fuel=On" + Nul + Nul);
    // The registry was not touched.
    EXPECT_FALSE(QFile::exists(storeFile()));
}

TEST_F(StoreTest, IniKeepsForeignLinesAndItsLineEnds) {
    writeAll(iniPath(), "; hand-made\n"
                        "[other]\n"
                        "units=elsewhere\n"
                        "[software\\drennix\\quorvin\\config]\n"
                        "Units = Metric\n"
                        "Map_Type=Satellite\n"
                        "\n"
                        "[Last]\n"
                        "k=v");
    INI_Mode = 1;
    writeText(Config_Key, "Units", "Imperial/US");
    writeText(Config_Key, "Encoding", "UTF-8");
    writeText("Last", "n", "w");
    EXPECT_EQ(readAll(iniPath()), QByteArray("; hand-made\n"
                                             "[other]\n"
                                             "units=elsewhere\n"
                                             "[software\\drennix\\quorvin\\config]\n"
                                             "Units =Imperial/US\n"
                                             "Map_Type=Satellite\n"
                                             "Encoding=UTF-8\n"
                                             "\n"
                                             "[Last]\n"
                                             "k=v\n"
                                             "n=w\n"));
}

TEST_F(StoreTest, IniLimitsAndKeyOperations) {
    INI_Mode = 1;
    const QString longText(300, QLatin1Char('x'));
    writeText(Config_Key, "Long", longText);
    EXPECT_EQ(readText(Config_Key, "Long"), longText.left(254));

    QVariant v;
    EXPECT_EQ(Reg_Read_Value(HKCU, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling", "D", 1, v),
              Reg_OK);
    EXPECT_EQ(v.toInt(), 1);
    EXPECT_EQ(Reg_Write_Value(HKCU, Config_Key, "N", "D", 5), Reg_Failed);
    QString list;
    EXPECT_NE(Reg_Enum_Keys(HKCU, Settings_Key, list), Reg_OK);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_NE(Reg_Delete_Key(HKCU, Settings_Key, "Config"), Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Long").size(), 254);

    // The file disappears during the run: the next access makes it again.
    QFile::remove(iniPath());
    EXPECT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
    EXPECT_EQ(readText(Config_Key, "Units"), "Metric");

    // Any other root text that names an existing file is used as an INI file.
    QString root = iniPath();
    EXPECT_EQ(Reg_Root_Handle(root), Reg_Handle_INI);
    QString v2;
    INI_Mode = 0;
    EXPECT_EQ(Reg_Read_Value(iniPath(), Config_Key, "Units", "S", "", v2), Reg_OK);
    EXPECT_EQ(v2, "Metric");
}

// Of two entries of one name in a section the first is read and the first is
// rewritten; the second stays as it was. Of two sections of one name the
// first is the section: a new name goes into it, and the second is never read.
TEST_F(StoreTest, IniEqualNamesTheFirstHolds) {
    writeAll(iniPath(), "[Q]\r\n"
                        "Units=first\r\n"
                        "UNITS=second\r\n"
                        "\r\n"
                        "[q]\r\n"
                        "units=third\r\n"
                        "Other=elsewhere\r\n");
    INI_Mode = 1;
    EXPECT_EQ(readText("Q", "units"), "first");
    EXPECT_EQ(readText("Q", "Other"), "<default>");
    ASSERT_EQ(writeText("Q", "Units", "Metric"), Reg_OK);
    ASSERT_EQ(writeText("Q", "Other", "here"), Reg_OK);
    EXPECT_EQ(readText("Q", "Units"), "Metric");
    EXPECT_EQ(readText("Q", "Other"), "here");
    EXPECT_EQ(readAll(iniPath()), QByteArray("[Q]\r\n"
                                             "Units=Metric\r\n"
                                             "UNITS=second\r\n"
                                             "Other=here\r\n"
                                             "\r\n"
                                             "[q]\r\n"
                                             "units=third\r\n"
                                             "Other=elsewhere\r\n"));
    QString list;
    Reg_Enum_Values(HKCU, "Q", list);
    EXPECT_EQ(list, "Units=Metric" + Nul + "UNITS=second" + Nul + "Other=here" + Nul + Nul);
}

TEST_F(StoreTest, BatchWritesOnceAtTheEnd) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        const QString file = ini ? iniPath() : storeFile();
        writeText(Config_Key, "Before", "1");
        const QByteArray before = readAll(file);
        {
            Reg_Batch batch;
            writeText(Categories_Key, "A", "On");
            writeText(Categories_Key, "B", "On");
            EXPECT_EQ(readText(Categories_Key, "A"), "On"); // visible inside the batch
            EXPECT_EQ(readAll(file), before);               // but not yet written
        }
        EXPECT_TRUE(readAll(file).contains("B=")) << readAll(file).toStdString();
    }
}

// A change whose file cannot be written to its end (a full disk; here a
// limit on the size of the files this process may write) fails, and the
// file stays as it was, with no temporary file beside it.
TEST_F(StoreTest, AChangeThatCannotBeWrittenKeepsTheOldFile) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        const QString file = ini ? iniPath() : storeFile();
        ASSERT_EQ(writeText(Config_Key, "Before", "1"), Reg_OK);
        const QByteArray before = readAll(file);
        const QStringList files = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files);
        Reg_Status st = Reg_OK;
        {
            const File_Size_Limit limit(8);
            st = writeText(Config_Key, "After", "2");
        }
        EXPECT_NE(st, Reg_OK);
        EXPECT_EQ(readAll(file), before);
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), files);
    }
}

// Both stores, each with a change alone and inside a batch.
struct Store_Case {
    const char* name;
    bool ini;
    bool batch;
};
constexpr Store_Case kStoreCases[] = {{"registry", false, false},
                                      {"registry batch", false, true},
                                      {"INI", true, false},
                                      {"INI batch", true, true}};

// A change that cannot be written is said once a run, in and out of a batch:
// the settings file and the system's reason. The changes after it fail as
// well, and are not said again.
TEST_F(StoreTest, AChangeThatCannotBeWrittenIsSaidOncePerRun) {
    for (const Store_Case& c : kStoreCases) {
        SCOPED_TRACE(c.name);
        Reg_Reload_Store(); // a new run
        INI_Mode = c.ini ? 1 : 0;
        const QString file = c.ini ? iniPath() : storeFile();
        ASSERT_EQ(writeText(Config_Key, "Before", "1"), Reg_OK);
        ScriptedUserIo io;
        setUserIo(&io);
        const auto restore = qScopeGuard([] { setUserIo(nullptr); });
        std::vector<Reg_Status> statuses;
        {
            const File_Size_Limit limit(8);
            for (const char* name : {"After", "Later"}) {
                if (c.batch) {
                    Reg_Batch batch;
                    writeText(Config_Key, name, "2");
                    writeText(Settings_Key, name, "3");
                    statuses.push_back(batch.close());
                } else {
                    statuses.push_back(writeText(Config_Key, name, "2"));
                }
            }
        }
        EXPECT_EQ(statuses, (std::vector<Reg_Status>{Reg_IO_Failed, Reg_IO_Failed}));
        EXPECT_EQ(io.messages(), QStringList{Settings_Not_Written_Text(
                                     file, QString::fromLocal8Bit(std::strerror(EFBIG)))})
            << qPrintable(io.messages().join('\n'));
        EXPECT_TRUE(
            io.lastMessage().startsWith("The settings file " + file + " could not be written: "))
            << qPrintable(io.lastMessage());
        EXPECT_EQ(readText(Config_Key, "After"), "<default>");
    }
}

// A folder in place of the settings file cannot be read, even by root: the
// first change of the run says so, with the reason, in and out of a batch;
// the folder stays a folder, and the changes hold for the run alone.
TEST_F(StoreTest, AFolderInPlaceOfTheSettingsFileIsSaidWithItsReason) {
    for (const Store_Case& c : kStoreCases) {
        SCOPED_TRACE(c.name);
        Reg_Reload_Store(); // a new run
        INI_Mode = c.ini ? 1 : 0;
        const QString file = c.ini ? iniPath() : storeFile();
        ASSERT_EQ(writeText(Config_Key, "Before", "1"), Reg_OK);
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir().mkpath(file));
        const auto restore = qScopeGuard([&] {
            setUserIo(nullptr);
            QDir(file).removeRecursively();
        });
        ScriptedUserIo io;
        setUserIo(&io);
        for (const char* name : {"After", "Later"}) {
            if (c.batch) {
                Reg_Batch batch;
                EXPECT_NE(writeText(Config_Key, name, "2"), Reg_OK);
                EXPECT_NE(writeText(Settings_Key, name, "3"), Reg_OK);
            } else {
                EXPECT_NE(writeText(Config_Key, name, "2"), Reg_OK);
            }
        }
        EXPECT_EQ(readText(Config_Key, "After"), "<default>");
        ASSERT_EQ(io.messages().size(), 1) << qPrintable(io.messages().join('\n'));
        EXPECT_TRUE(io.lastMessage().startsWith("The settings file " + file +
                                                " could not be written: it could not be read ("))
            << qPrintable(io.lastMessage());
        EXPECT_TRUE(io.lastMessage().contains("directory")) << qPrintable(io.lastMessage());
        EXPECT_TRUE(QFileInfo(file).isDir());
    }
}

// Another copy of the program changing the file is seen at the next read, and
// its change survives this process's next write, in and out of a batch.
TEST_F(StoreTest, ChangesOfOtherProcessesAreSeenAndKept) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        const QString file = ini ? iniPath() : storeFile();
        ASSERT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
        ASSERT_EQ(readText(Config_Key, "Units"), "Metric");

        // The other process rewrites the file: a value of the same length
        // changes, and one is added.
        QByteArray other = readAll(file);
        other.replace("Metric", "Metres");
        other.replace(ini ? "Units=" : "Units=S:",
                      ini ? "Encoding=UTF-8\r\nUnits=" : "Encoding=S:UTF-8\nUnits=S:");
        writeAll(file, other);
        EXPECT_EQ(readText(Config_Key, "Units"), "Metres");
        EXPECT_EQ(readText(Config_Key, "Encoding"), "UTF-8");

        // Our next write keeps what it wrote.
        ASSERT_EQ(writeText(Config_Key, "MapsDelay", " 3"), Reg_OK);
        Reg_Reload_Store();
        EXPECT_EQ(readText(Config_Key, "Encoding"), "UTF-8");
        EXPECT_EQ(readText(Config_Key, "Units"), "Metres");
        EXPECT_EQ(readText(Config_Key, "MapsDelay"), " 3");

        // A batch: what the other process writes meanwhile stays too.
        {
            Reg_Batch batch;
            writeText(Categories_Key, "Food", "On");
            QByteArray meanwhile = readAll(file);
            meanwhile.replace("Metres", "Miles!");
            writeAll(file, meanwhile);
            writeText(Categories_Key, "Fuel", "On");
        }
        Reg_Reload_Store();
        EXPECT_EQ(readText(Config_Key, "Units"), "Miles!");
        EXPECT_EQ(readText(Categories_Key, "Food"), "On");
        EXPECT_EQ(readText(Categories_Key, "Fuel"), "On");
    }
}

// Reads skip the file while it is the one last read (same file, size and
// times); a change that gives the same bytes writes nothing; a file edited in
// place is read again.
TEST_F(StoreTest, UnchangedFilesAreNeitherReadNorWrittenAgain) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        const QString file = ini ? iniPath() : storeFile();
        ASSERT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
        // Every write puts a new file in place, so a write shows as a new inode.
        const auto inode = [&] {
            struct stat st {};
            ::stat(QFile::encodeName(file).constData(), &st);
            return st.st_ino;
        };
        const auto written = inode();
        ASSERT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);
        EXPECT_EQ(inode(), written);
        ASSERT_EQ(writeText(Config_Key, "Units", "Miles"), Reg_OK);
        EXPECT_NE(inode(), written);
        ASSERT_EQ(writeText(Config_Key, "Units", "Metric"), Reg_OK);

        QThread::msleep(30); // past the file system's clock step
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        bytes.replace("Metric", "Metres");
        f.seek(0);
        f.write(bytes); // in place, same size
        f.close();
        EXPECT_EQ(readText(Config_Key, "Units"), "Metres");
    }
}

// Several processes writing at once lose nothing: each change reads the
// file and writes it back under the lock.
TEST_F(StoreTest, ConcurrentProcessesKeepEveryWrite) {
    constexpr int kProcesses = 4;
    constexpr int kWrites = 25;
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        writeText(Config_Key, "Units", "Metric");
        std::vector<std::unique_ptr<QProcess>> children;
        for (int k = 0; k < kProcesses; ++k) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QVN_STORE_WRITER", QStringLiteral("P%1").arg(k));
            env.insert("QVN_STORE_WRITER_CONFIG", dir_ + "/config");
            env.insert("QVN_STORE_WRITER_INI", ini ? dir_ + "/prog" : QString());
            env.insert("QVN_STORE_WRITER_COUNT", QString::number(kWrites));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=StoreWriter.WritesItsShare"});
            children.push_back(std::move(p));
        }
        for (auto& p : children) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
        }
        Reg_Reload_Store();
        QString list;
        Reg_Enum_Values(HKCU, Categories_Key, list);
        EXPECT_EQ(list.split(QChar(0), Qt::SkipEmptyParts).size(), kProcesses * kWrites);
        for (int k = 0; k < kProcesses; ++k)
            for (int w = 0; w < kWrites; ++w)
                EXPECT_EQ(readText(Categories_Key, QStringLiteral("P%1 %2").arg(k).arg(w)), "On");
        EXPECT_EQ(readText(Config_Key, "Units"), "Metric");
    }
}

// The child of ConcurrentProcessesKeepEveryWrite: writes its share of values
// one at a time into the store the parent names.
TEST(StoreWriter, WritesItsShare) {
    const QString prefix = qEnvironmentVariable("QVN_STORE_WRITER");
    if (prefix.isEmpty())
        GTEST_SKIP() << "runs only as a child of ConcurrentProcessesKeepEveryWrite";
    qputenv("XDG_CONFIG_HOME", qgetenv("QVN_STORE_WRITER_CONFIG"));
    const QString ini = qEnvironmentVariable("QVN_STORE_WRITER_INI");
    Set_INI_Folder(ini);
    INI_Mode = ini.isEmpty() ? 0 : 1;
    Reg_Reload_Store();
    const int count = qEnvironmentVariableIntValue("QVN_STORE_WRITER_COUNT");
    for (int w = 0; w < count; ++w)
        ASSERT_EQ(Reg_Write_Value(HKCU, Categories_Key, QStringLiteral("%1 %2").arg(prefix).arg(w),
                                  "S", "On"),
                  Reg_OK);
}

// CR, LF and CR LF all end a line of "QVN.ini"; written lines keep the file's
// own style, and the file does not grow when nothing new is written.
TEST_F(StoreTest, IniLineEndsOfEveryStyle) {
    for (const char* eol : {"\r", "\n", "\r\n"}) {
        const QByteArray style = QByteArray(eol).toHex();
        QByteArray text = "[Software\\Drennix\\Quorvin\\Config]\nUnits=Imperial/US\n"
                          "Map_Type=Satellite\n[Software\\Drennix\\Quorvin\\Categories]\n"
                          "Food=On\n";
        text.replace("\n", eol);
        writeAll(iniPath(), text);
        Reg_Reload_Store();
        INI_Mode = 1;
        Reset_Settings_To_Defaults();
        Category_List.clear();
        Load_Config_Settings();
        Load_Categories();
        EXPECT_EQ(Display_Units, "Imperial/US") << style.constData();
        EXPECT_EQ(Default_Map_Type, "Satellite") << style.constData();
        EXPECT_EQ(Category_List, QStringList{"Food"}) << style.constData();

        // A value written again in place, a new one in the file's own style.
        writeText(Config_Key, "Map_Type", "Satellite");
        EXPECT_EQ(readAll(iniPath()), text) << style.constData();
        writeText(Config_Key, "Encoding", "UTF-8");
        QByteArray want = "[Software\\Drennix\\Quorvin\\Config]\nUnits=Imperial/US\n"
                          "Map_Type=Satellite\nEncoding=UTF-8\n"
                          "[Software\\Drennix\\Quorvin\\Categories]\nFood=On\n";
        want.replace("\n", eol);
        EXPECT_EQ(readAll(iniPath()), want) << style.constData();
    }
}

// A key that a run does not look at (a store of many categories, a run that
// meets none) is written back line for line as it was, whatever its form,
// and reads as before; once a change touches it, it takes the store's form.
TEST_F(StoreTest, KeysARunDoesNotLookAtAreWrittenBackAsTheyWere) {
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    // CR LF ends, an escape that needs none, a line that is no value, a name
    // given twice, and no line break at the end of the file.
    const QByteArray lines = "Food=S:On\r\nFuel=S:%4Fn\r\nnote\r\nfood=S:Off";
    writeAll(storeFile(), "; by hand\n[Software\\Drennix\\Quorvin\\Config]\nUnits=S:Metric\n"
                          "[Software\\Drennix\\Quorvin\\Categories]\r\n" +
                              lines);
    ASSERT_EQ(writeText(Config_Key, "Units", "Imperial/US"), Reg_OK);
    const QByteArray after = readAll(storeFile());
    EXPECT_TRUE(after.contains("[Software\\Drennix\\Quorvin\\Categories]\n" + lines + "\n"))
        << after.constData();
    EXPECT_TRUE(after.contains("Units=S:Imperial/US\n")) << after.constData();

    Reg_Reload_Store();
    QString list;
    ASSERT_EQ(Reg_Enum_Values(HKCU, Categories_Key, list), Reg_OK);
    EXPECT_EQ(list, "food=Off" + Nul + "Fuel=On" + Nul + Nul); // the later line holds

    ASSERT_EQ(writeText(Categories_Key, "Fuel", "On"), Reg_OK);
    EXPECT_TRUE(readAll(storeFile())
                    .endsWith("[Software\\Drennix\\Quorvin\\Categories]\nfood=S:Off\nFuel=S:On\n"))
        << readAll(storeFile()).constData();
}

// The categories of one large file: stored in one go, every one back in its
// order at the next start, also after a change of another setting and after
// many of them were deleted in one batch, in both stores.
TEST_F(StoreTest, ManyCategoriesRoundTripInBothStores) {
    QStringList names;
    for (int k = 0; k < 50000; ++k) names << QStringLiteral("Place %1").arg(k);
    names << "A = B [C]"
          << "100% sure"
          << " padded "
          << "Fish & Chips" << QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC") << "Line\nbreak"
          << "Food"
          << "FOOD";
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        const auto nextRun = [&] {
            Reg_Reload_Store();
            INI_Mode = ini;
            Category_List.clear();
            Load_Categories();
        };
        nextRun();
        const QStringList added = Add_Categories(names);
        ASSERT_EQ(added.size(), names.size());
        ASSERT_EQ(Write_Config("Units", "Imperial/US"), Reg_OK);
        // Names that differ only in case are one stored name, as it came first.
        QStringList back = added;
        back.removeAll("FOOD");
        nextRun();
        EXPECT_EQ(Category_List, back);
        EXPECT_EQ(Read_Config("Units"), "Imperial/US");

        QStringList kept = back;
        {
            Reg_Batch batch;
            for (int k = 0; k < 1000; ++k) Delete_Stored_Category(back.at(k * 7));
        }
        for (int k = 999; k >= 0; --k) kept.removeAt(k * 7);
        nextRun();
        EXPECT_EQ(Category_List, kept);
        EXPECT_TRUE(Add_Categories({back.at(7)}) == QStringList{back.at(7)});
        nextRun();
        EXPECT_EQ(Category_List.size(), kept.size() + 1);
        EXPECT_TRUE(Category_List.contains(back.at(7)));
    }
}

} // namespace
} // namespace qvn::test
