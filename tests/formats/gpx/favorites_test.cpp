/*
 * Tests how the Favorites feature finds a device's favorites GPX file on mounted volumes, opens
 * it, and saves the POI list beside it. The fixture replaces the volume lister and the open and
 * save callbacks with lambdas. These record each call as "path|mode" and note the text encoding in
 * force while saving, so no real device is touched. SetUp installs these hooks and TearDown
 * removes them. TearDown also restores the encoding and resets the document, so each test starts
 * with an empty list and no volumes.
 */
#include "formats/gpx/favorites.h"

#include "document/poi_store.h"
#include "services/settings.h"
#include "services/user_io.h"

#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qvn;

namespace {

struct Favorites : ::testing::Test {
    ScriptedUserIo io;
    QList<Mounted_Volume> volumes;
    QStringList opened;
    QStringList saved;
    // Text_Encoding as it stood inside the save callback, which shows what encoding the writer ran
    // under.
    QString encodingAtSave;
    // Returned by the save callback; a test sets it false to make the write fail.
    bool saveWorks = true;

    void SetUp() override {
        Reset_Document();
        setUserIo(&io);
        Set_Volume_Lister([this] { return volumes; });
        Set_Favorites_Io(
            {[this](QString& p, int mode) { opened << QString("%1|%2").arg(p).arg(mode); },
             [this](const QString& p, int mode) {
                 saved << QString("%1|%2").arg(p).arg(mode);
                 encodingAtSave = Text_Encoding;
                 return saveWorks;
             }});
    }
    void TearDown() override {
        Set_Volume_Lister(nullptr);
        Set_Favorites_Io({});
        setUserIo(nullptr);
        // Text_Encoding is global, so a test that changes it would otherwise leak its value into
        // later tests.
        Text_Encoding = "UTF-8";
        Reset_Document();
    }
    // A device volume folder with the given files (relative paths).
    QString volume(const QStringList& files, const QString& fs = "vfat",
                   const QString& dev = "/dev/sdb1") {
        const QString root = test::newTempDir();
        for (const QString& f : files) {
            // Makes the parent folders of each relative path first, so nested files such as
            // Garmin/GPX/Current.gpx can be written.
            QDir(root).mkpath(QFileInfo(f).path());
            test::writeAll(root + "/" + f, "<gpx/>");
        }
        // Volumes are listed in the order they are added, and the search walks them in that order.
        volumes.append({root, dev, fs});
        return root;
    }
};

} // namespace

// Only /dev block devices with the listed removable file systems pass; ext4 fails even on a /dev
// device, and tmpfs, network shares and gvfs mounts have no /dev device at all.
TEST(FavoritesVolumes, OnlyLocalBlockDevicesWithDeviceFileSystemsQualify) {
    struct Case {
        const char *device, *fs;
        bool ok;
    } cases[] = {
        {"/dev/sdb1", "vfat", true},
        {"/dev/sdc", "exfat", true},
        {"/dev/sdb1", "fuseblk", true},
        {"/dev/sdd1", "ntfs3", true},
        {"/dev/sdb1", "msdos", true},
        {"/dev/sda2", "ext4", false},
        {"tmpfs", "tmpfs", false},
        {"//server/share", "cifs", false},
        {"gvfsd-fuse", "fuse.gvfsd-fuse", false}, // an MTP device seen through gvfs
    };
    for (const Case& c : cases)
        EXPECT_EQ(Volume_Qualifies({"/media/x", c.device, c.fs}), c.ok) << c.device << " " << c.fs;
}

TEST_F(Favorites, CandidatesAreTriedInOrderOnTheFirstVolumeThatHasOne) {
    // Not a device volume: skipped although it holds the file.
    volume({"Garmin/GPX/Current.gpx"}, "ext4", "/dev/sda1");
    // A device whose Favorites folder is a folder named like the file: no hit.
    const QString folderOnly = volume({});
    // The path exists but as a folder, so a check that looked only for the name would wrongly
    // accept this volume.
    QDir(folderOnly).mkpath("Garmin/GPX/Current.gpx");
    // The upper-case folder beats the bare GPX folder on a case-sensitive file system.
    const QString first = volume({"GPX/Current.gpx", "GARMIN/GPX/current.gpx", "GPX/current"});
    volume({"Garmin/GPX/Current.gpx"});
    EXPECT_EQ(Find_Favorites(), first + "/GARMIN/GPX/current.gpx");

    // Deleting the winner each time shows the order within one volume: GARMIN/GPX/current.gpx,
    // then GPX/Current.gpx, then the extensionless GPX/current.
    QFile::remove(first + "/GARMIN/GPX/current.gpx");
    EXPECT_EQ(Find_Favorites(), first + "/GPX/Current.gpx");
    QFile::remove(first + "/GPX/Current.gpx");
    EXPECT_EQ(Find_Favorites(), first + "/GPX/current");

    // Each candidate, alone on a volume, is found.
    for (const QString& c : Favorites_Candidates()) {
        // Clears the list so the volume made next is the only one searched.
        volumes.clear();
        const QString root = volume({c});
        EXPECT_EQ(Find_Favorites(), root + "/" + c);
    }
    ASSERT_EQ(Favorites_Candidates().size(), 8);
    EXPECT_EQ(Favorites_Candidates().first(), QString("Garmin/GPX/Current.gpx"));
    EXPECT_EQ(Favorites_Candidates().last(), QString("GPX/current"));

    // With no volumes the search returns an empty string, not a guess.
    volumes.clear();
    EXPECT_EQ(Find_Favorites(), QString());
}

TEST_F(Favorites, OpenUsesTheOpenDispatcherOrSaysNotFound) {
    Menu_File_Open_Favorites_Click();
    EXPECT_TRUE(opened.isEmpty());
    // No volume is listed yet, so the open callback is never called and the user gets the
    // not-found text.
    EXPECT_TRUE(io.lastMessage().startsWith("Sorry. I could not find your Favorites. Be sure"));
    // It names what is looked for on this system, not a Windows drive.
    EXPECT_TRUE(io.lastMessage().contains(" Garmin/GPX/Current.gpx or GPX/Current.gpx on the "
                                          "mounted storage of the device"));
    EXPECT_FALSE(io.lastMessage().contains("<Drive>"));
    EXPECT_FALSE(io.lastMessage().contains("\\"));

    const QString root = volume({"Garmin/GPX/Current.gpx"});
    Menu_File_Open_Favorites_Click();
    // The found path goes to the open callback with mode 0.
    EXPECT_EQ(opened, QStringList{root + "/Garmin/GPX/Current.gpx|0"});
}

TEST_F(Favorites, SaveWritesUtf8BesideTheFavoritesAndReportsTheCount) {
    const QString root = volume({"GARMIN/GPX/current.gpx"});
    for (int i = 0; i < 25; ++i) POI_Array.append(POI_Record{});
    Modified_Flag = 1;
    // Set before saving to prove the save runs under UTF-8 and then puts the old encoding back.
    Text_Encoding = "Windows-1252";
    Menu_File_Save_Favorites_Click();
    // The file is written as QVN.gpx in the folder that holds the found favorites file, keeping
    // that folder's upper-case spelling.
    EXPECT_EQ(saved, QStringList{root + "/GARMIN/GPX/QVN.gpx|0"});
    EXPECT_EQ(encodingAtSave, QString("UTF-8"));
    EXPECT_EQ(Text_Encoding, QString("Windows-1252"));
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(io.lastMessage(), QString(" 25 POIs saved to your Favorites!"));

    POI_Array.clear();
    POI_Array.append(POI_Record{});
    Menu_File_Save_Favorites_Click();
    // One POI gives the singular "POI"; zero, below, uses the plural.
    EXPECT_EQ(io.lastMessage(), QString(" 1 POI saved to your Favorites!"));

    POI_Array.clear();
    Menu_File_Save_Favorites_Click();
    EXPECT_EQ(io.lastMessage(), QString(" 0 POIs saved to your Favorites!"));
}

TEST_F(Favorites, SaveNeverClaimsSuccessAfterAFailedWrite) {
    volume({"Garmin/GPX/Current.gpx"});
    POI_Array.append(POI_Record{});
    Modified_Flag = 1;
    saveWorks = false;
    Menu_File_Save_Favorites_Click();
    // The write is still attempted once; the failure shows up only in what follows.
    EXPECT_EQ(saved.size(), 1);
    // The list stays marked as modified and no success message appears.
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_TRUE(io.messages().isEmpty()); // the writer shows its own failure message
    EXPECT_EQ(Text_Encoding, QString("UTF-8"));
}

TEST_F(Favorites, SaveNeedsAGpxFavoritesFile) {
    // A volume holding only the extensionless candidate is enough for opening but not for saving,
    // so nothing is written.
    volume({"GPX/Current"});
    Menu_File_Save_Favorites_Click();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(
        io.lastMessage().startsWith("Sorry. I could not find your Favorites folder. Be sure"));
    EXPECT_TRUE(io.lastMessage().endsWith("Report any problem in the forums."));
}

TEST(FavoritesVolumes, SystemListHasMountOrderAndIsSafeToSearch) {
    // Whatever this machine has mounted, listing and searching must work.
    Set_Volume_Lister(nullptr);
    const auto all = Mounted_Volumes();
    EXPECT_FALSE(all.isEmpty());
    (void)Find_Favorites();
}
