/*
 * Tests the POI text helpers: coordinate and position checks, the left-out messages, the info,
 * contact and full texts built for a POI in the shared POI_Array, picture and sound link lookup
 * against a source file's folder, and the read-status tallies and messages. PoiContentTest resets
 * the document before and after each test, so POI_Array starts empty and the first appended record
 * is POI 1. ImageMp3Test builds a temporary folder tree for every test, and its TearDown fails if
 * the lookup left the working folder changed. The read-status tallies are shared state, so each
 * step clears them before counting.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "support/test_env.h"

#include <QDir>

using namespace qvn;

// valid_coord allows one optional sign, digits with at most one point, and spaces around the
// number. It rejects a bare sign or point, a second sign or point, an exponent, a comma, a tab and
// a blank inside the number.
TEST(PoiText, ValidCoord) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"12.5", true},        {" 12.5 ", true}, {"-87.1", true},  {"+5", true},
                 {".5", true},          {"5.", true},     {"-", false},     {".", false},
                 {"-.", false},         {"1.2.3", false}, {"8.5.3", false}, {"", false},
                 {"   ", false},        {"5-", false},    {"--5", false},   {"1,5", false},
                 {"12 .5", false},      {"N/A", false},   {"\t1", false},   {"1e5", false},
                 {"+", false},          {"+.", false},    {"++5", false},   {"+-5", false},
                 {"-+5", false},        {"5+", false},    {"+ 5", false},   {" +.5 ", true},
                 {"+008.5155383", true}};
    // Streaming the text names the failing case in the gtest message.
    for (const auto& c : cases) EXPECT_EQ(valid_coord(QString::fromUtf8(c.text)), c.ok) << c.text;
}

// Both texts must be valid coordinates, with latitude within -90..90 and longitude within
// -180..180, bounds included; 90.0001 and -180.5 fail, and so does an empty text on either side.
TEST(PoiText, UsablePositionIsTwoNumbersInRange) {
    struct Case {
        const char* lat;
        const char* lon;
        bool ok;
    } cases[] = {{"47.5", "8.5", true},
                 {"-90", "-180", true},
                 {"90.0", "180.0", true},
                 {" 47.5 ", "8.5", true},
                 {"90.0001", "0", false},
                 {"0", "-180.5", false},
                 {"95.5", "200", false},
                 {"abc", "8.5", false},
                 {"47.5", "8.5.3", false},
                 {"", "8.5", false},
                 {"47.5", "", false},
                 {"", "", false},
                 {"+48.2662716", "+008.5155383", true},
                 {"+90.5", "+1", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(usable_position(QString::fromUtf8(c.lat), QString::fromUtf8(c.lon)), c.ok)
            << c.lat << " " << c.lon;
    }
    // The count picks singular or plural ("1 POI was", "2 POIs were"); with the third argument
    // true the message says the POIs were written without a point instead of left out.
    EXPECT_EQ(left_out_without_position_text("a.ov2", 2),
              "2 POIs were left out of a.ov2: the format needs a position, and they have no "
              "latitude and longitude in range.");
    EXPECT_EQ(left_out_without_position_text("a.kml", 1, true),
              "1 POI was written to a.kml without a point: it has no latitude and longitude in "
              "range.");
}

class PoiContentTest : public ::testing::Test {
protected:
    void SetUp() override { Reset_Document(); }
    void TearDown() override { Reset_Document(); }
};

TEST_F(PoiContentTest, FullContactBlock) {
    // Entities in the name and comment are stored encoded; the full text shows them decoded.
    POI_Record r;
    r.Name = "Tom &amp; Jerry";
    r.Comment = "Open&lt;br&gt;daily";
    r.Address = "1 Main St";
    r.City = "Springfield";
    r.State = "IL";
    r.PostCode = "62701";
    r.Phone = "555-1234";
    r.Email = "a@b.c";
    POI_Array.append(r);

    QString info, contact, full;
    // Indexes are 1-based: after the reset, 1 is the record just appended.
    poi_windows_content(1, info, contact, full);
    // Contact is the address, then city, state and post code joined by single spaces, a blank
    // line, then the phone line and the e-mail. Info is the same without the blank line. Full is
    // the decoded name, a blank line, the comment with its encoded <br> turned into a line break,
    // a blank line, then the contact.
    EXPECT_EQ(contact, "1 Main St\r\nSpringfield IL 62701\r\n\r\nPhone: 555-1234\r\na@b.c\r\n");
    EXPECT_EQ(info, "1 Main St\r\nSpringfield IL 62701\r\nPhone: 555-1234\r\na@b.c\r\n");
    EXPECT_EQ(full, "Tom & Jerry\r\n\r\nOpen\r\ndaily\r\n\r\n" + contact);
}

// With no address lines, info falls back to the comment, then to the description; records 1, 2 and
// 3 show each step.
TEST_F(PoiContentTest, CardLineFallsBackToCommentThenDescription) {
    POI_Record onlyPost;
    onlyPost.PostCode = "12345";
    POI_Array.append(onlyPost);
    POI_Record comment;
    comment.Name = "n";
    comment.Comment = "<b>Fish &amp; chips</b>";
    POI_Array.append(comment);
    POI_Record desc;
    desc.Name = "n";
    desc.Description = "d";
    POI_Array.append(desc);

    QString info, contact, full;
    poi_windows_content(1, info, contact, full);
    // The blank line after the post code is still written with no phone or e-mail to follow.
    EXPECT_EQ(contact, "12345\r\n\r\n");
    EXPECT_EQ(info, "12345\r\n");
    poi_windows_content(2, info, contact, full);
    EXPECT_EQ(info, "Fish && chips"); // a caption shows a doubled "&" as one
    // Only a post code gives contact text here: a name and comment alone leave it empty.
    EXPECT_TRUE(contact.isEmpty());
    // The full text keeps the comment's tags but decodes its entity; the info text dropped the
    // tags.
    EXPECT_EQ(full, "n\r\n\r\n<b>Fish & chips</b>\r\n\r\n");
    poi_windows_content(3, info, contact, full);
    EXPECT_EQ(info, "d");
    EXPECT_EQ(full, "n\r\n\r\nd\r\n\r\n");
}

class ImageMp3Test : public ::testing::Test {
protected:
    // Fixture tree: photos holds a.txt and b.JPG, empty holds nothing, and pic.jpg, odd.Jpg and
    // song.mp3 sit beside list.gpx. list.gpx only serves as the source path whose folder anchors
    // relative links.
    void SetUp() override {
        dir = test::newTempDir();
        QDir(dir).mkpath("photos");
        QDir(dir).mkpath("empty");
        test::writeAll(dir + "/photos/a.txt", "x");
        test::writeAll(dir + "/photos/b.JPG", "x");
        test::writeAll(dir + "/song.mp3", "x");
        test::writeAll(dir + "/pic.jpg", "x");
        test::writeAll(dir + "/odd.Jpg", "x");
        source = dir + "/list.gpx";
        test::writeAll(source, "x");
        cwd = QDir::currentPath();
    }
    // Checks that no lookup left the working folder changed.
    void TearDown() override { EXPECT_EQ(QDir::currentPath(), cwd); }
    QString dir, source, cwd;
};

TEST_F(ImageMp3Test, RelativeLinksResolveAgainstTheSourceFolder) {
    // A folder link, with or without a trailing backslash, gives the picture inside it; a.txt is
    // passed over and upper-case .JPG counts as a picture.
    EXPECT_EQ(get_image_mp3("photos\\", source, Kind_Picture), dir + "/photos/b.JPG");
    EXPECT_EQ(get_image_mp3("photos", source, Kind_Picture), dir + "/photos/b.JPG");
    EXPECT_EQ(get_image_mp3("photos\\", source, Kind_Sound), "");
    // From a "|" separated list the entry of the wanted kind is returned, and a "file:\\" prefix
    // is stripped before resolving.
    EXPECT_EQ(get_image_mp3("pic.jpg|song.mp3", source, Kind_Picture), dir + "/pic.jpg");
    EXPECT_EQ(get_image_mp3("file:\\\\song.mp3", source, Kind_Sound), dir + "/song.mp3");
    // The working folder is untouched, so a second source folder works too.
    const QString other = test::newTempDir();
    test::writeAll(other + "/pic.jpg", "y");
    test::writeAll(other + "/x.kml", "y");
    // Resolving against a second folder and then the first again shows that each call uses its own
    // source folder.
    EXPECT_EQ(get_image_mp3("pic.jpg", other + "/x.kml", Kind_Picture), other + "/pic.jpg");
    EXPECT_EQ(get_image_mp3("pic.jpg", source, Kind_Picture), dir + "/pic.jpg");
}

TEST_F(ImageMp3Test, OtherKindsWebLinksAndMissingFiles) {
    // An existing file of another kind gives one blank: no picture, no "not found".
    EXPECT_EQ(get_image_mp3("song.mp3", source, Kind_Picture), " ");
    // Mixed-case ".Jpg" is not taken as a picture, unlike ".jpg" and ".JPG", so the existing file
    // gives the single blank.
    EXPECT_EQ(get_image_mp3("odd.Jpg", source, Kind_Picture), " ");
    // A web entry in the list makes the whole result empty, even though pic.jpg exists beside the
    // source.
    EXPECT_EQ(get_image_mp3("pic.jpg|http:\\\\example.com\\x.jpg", source, Kind_Picture), "");
    EXPECT_EQ(get_image_mp3("pic.jpg|http:\\\\example.com\\x.mp3", source, Kind_Sound), "");
    EXPECT_EQ(get_image_mp3("", source, Kind_Picture), "");
    EXPECT_EQ(get_image_mp3("missing.jpg", source, Kind_Picture), "");
    // A folder with no file of the wanted kind gives an empty result.
    EXPECT_EQ(get_image_mp3("empty\\", source, Kind_Picture), "");
    // An absolute link needs no source file.
    EXPECT_EQ(get_image_mp3(QString(dir + "/pic.jpg").replace('/', '\\'), "", Kind_Picture),
              dir + "/pic.jpg");
}

// A note without a count adds one and a count of 0 adds nothing. Reasons are listed in the order
// first noted, with their counts summed: 1 + 2 + 1 gives 4.
TEST(ReadStatus, RecordsLeftOutAreTalliedByReason) {
    Clear_Records_Left_Out();
    EXPECT_EQ(Records_Left_Out_Text("a.csv"), "");
    Note_Records_Left_Out("invalid CSV lines discarded");
    Note_Records_Left_Out("without a position", 2);
    Note_Records_Left_Out("invalid CSV lines discarded");
    Note_Records_Left_Out("never counted", 0);
    EXPECT_EQ(Records_Left_Out_Count(), 4);
    EXPECT_EQ(Records_Left_Out_Text("a.csv"),
              "4 records of a.csv were left out: 2 invalid CSV lines discarded, 2 without a "
              "position.");
    Clear_Records_Left_Out();
    Note_Records_Left_Out("without a position");
    EXPECT_EQ(Records_Left_Out_Text("b.kml"),
              "1 record of b.kml was left out: 1 without a position.");
    // Zero bytes that may have covered whole records make the count the least
    // that was lost, and are said when nothing was counted.
    Note_Zeros_May_Cover_Records();
    // Marking zero bytes changes the text to "At least" and adds the closing clause; the count
    // itself stays the same.
    EXPECT_EQ(Records_Left_Out_Text("b.kml"),
              "At least 1 record of b.kml was left out: 1 without a position; the zero bytes may "
              "also have covered whole records.");
    Clear_Records_Left_Out();
    Note_Zeros_May_Cover_Records();
    // Zero bytes alone add nothing to the count, yet still produce a message.
    EXPECT_EQ(Records_Left_Out_Count(), 0);
    EXPECT_EQ(Records_Left_Out_Text("b.kml"),
              "Records of b.kml may have been left out: zero bytes inside the file may have "
              "covered whole records.");
    Clear_Records_Left_Out();
    // After a clear, the zero-byte mark is gone too.
    EXPECT_EQ(Records_Left_Out_Text("b.kml"), "");
}

// A count of one POI is said in the singular in every read message that
// counts POIs; any other count in the plural.
TEST(ReadStatus, OnePoiIsSaidInTheSingular) {
    // The closing sentence each ended-early message must end with.
    const QString end = ". The list is not marked as a copy of that file.";
    struct Case {
        long count;
        const char* read;
    } cases[] = {{0, "0 POIs were read"}, {1, "1 POI was read"}, {2, "2 POIs were read"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Pois_Read_Text(c.count), c.read);
        // The ended-early message ends with a line break, the read count phrase and this closing
        // sentence.
        EXPECT_TRUE(Ended_Early_Text("/d/a.gpx", c.count).endsWith("\r\n" + QString(c.read) + end))
            << qPrintable(Ended_Early_Text("/d/a.gpx", c.count));
        // The list-full message embeds the same phrase and the 500000 POI limit.
        EXPECT_EQ(List_Full_Text("/d/a.gpx", c.count),
                  "The list is full: " + QString(c.read) +
                      " from /d/a.gpx. The list holds at most 500000 POIs; the rest of the file "
                      "was not read.");
    }
}
