// Names whose bytes are not UTF-8: caught where they come in, shown with the
// bytes that do not decode, and never taken for the file whose name holds
// U+FFFD.

#include <gtest/gtest.h>

#include "platform/file_names.h"
#include "support/test_env.h"

#include <QFile>
#include <QUrl>

#include <sys/stat.h>

using namespace qvn;
using namespace qvn::platform;

namespace {

const QString kReplaced(QChar::ReplacementCharacter);

TEST(FileNames, BytesThatDoNotDecodeAreShownAndRefused) {
    struct Case {
        QByteArray bytes;
        QString shown; // empty: the name survives and is taken as decoded
    } cases[] = {
        {"plain.gpx", {}},
        {"caf\xc3\xa9.gpx", {}},
        {"in\xef\xbf\xbd.gpx", {}}, // U+FFFD written out in UTF-8 is a name like any other
        {"out\xff.kml", "out\\xFF.kml"},
        {"\xfe\xc3\xa9\xc3", "\\xFE\xc3\xa9\\xC3"}, // a sequence cut off at the end
        {"a\xc0\xaf"
         "b",
         "a\\xC0\\xAFb"},                              // an overlong "/"
        {"s\xed\xa0\x80.gpx", "s\\xED\\xA0\\x80.gpx"}, // an encoded surrogate
    };
    for (const Case& c : cases) {
        const QString name = File_Name_From_Bytes(c.bytes);
        EXPECT_EQ(File_Name_Survives(c.bytes), c.shown.isEmpty()) << c.bytes.toHex().constData();
        const QString refusal = Undecodable_Name_Text(name);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(name, QFile::decodeName(c.bytes));
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        } else {
            const QString shown = c.shown;
            EXPECT_EQ(Shown_File_Name(name), shown);
            EXPECT_TRUE(refusal.contains(QStringLiteral("The file name ") + shown +
                                         QStringLiteral(" is not valid UTF-8")))
                << refusal.toStdString();
            // Whatever the text is handed to, it leads to no file of that folder.
            EXPECT_NE(QFile::encodeName(name), c.bytes);
            EXPECT_FALSE(name.contains(kReplaced));
        }
    }
    // A dropped file's bytes come from its URL as sent.
    EXPECT_EQ(Shown_File_Name(File_Name_From_Url(QUrl("file:///tmp/in%FE.gpx"))),
              "/tmp/in\\xFE.gpx");
    EXPECT_EQ(File_Name_From_Url(QUrl::fromLocalFile("/tmp/caf\u00e9 1.gpx")),
              "/tmp/caf\u00e9 1.gpx");
}

// A name shown as text (a dialog, the recent files) with U+FFFD in it may
// have been listed from a name that is not UTF-8; where the folder holds one,
// whether in the file's name or in a folder above it, the text is refused.
TEST(FileNames, AShownNameThatMayStandForAnotherFileIsRefused) {
    const QByteArray dir = QFile::encodeName(test::newTempDir());
    test::writeAllAt(dir + "/only\xef\xbf\xbd.gpx", "a");
    test::writeAllAt(dir + "/both\xef\xbf\xbd.gpx", "b");
    test::writeAllAt(dir + "/both\xfe.gpx", "c");
    test::writeAllAt(dir + "/lost\xfe.gpx", "d");
    ASSERT_EQ(::mkdir((dir + "/d\xff").constData(), 0755), 0);
    test::writeAllAt(dir + "/d\xff/x.gpx", "e");
    const QString folder = QFile::decodeName(dir);
    struct Case {
        QString name;
        QString refused; // the name the message shows; empty: taken
    } cases[] = {
        {"plain.gpx", {}},
        {"only" + kReplaced + ".gpx", {}},
        {"missing" + kReplaced + ".gpx", {}},
        {"both" + kReplaced + ".gpx", folder + "/both\\xFE.gpx"},
        {"lost" + kReplaced + ".gpx", folder + "/lost\\xFE.gpx"},
        {"d" + kReplaced + "/x.gpx", folder + "/d\\xFF"},
        {File_Name_From_Bytes("lost\xfe.gpx"), folder + "/lost\\xFE.gpx"},
    };
    for (const Case& c : cases) {
        const QString text = Unsure_Name_Text(folder + "/" + c.name);
        if (c.refused.isEmpty())
            EXPECT_TRUE(text.isEmpty()) << c.name.toStdString() << ": " << text.toStdString();
        else
            EXPECT_TRUE(text.contains(QStringLiteral("The file name ") + c.refused + " is not"))
                << c.name.toStdString() << ": " << text.toStdString();
    }
}

} // namespace
