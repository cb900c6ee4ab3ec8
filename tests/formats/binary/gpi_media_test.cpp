// The media of GPI groups: symbols from BMP files, the icons folder, the
// symbol strip or the built-in symbol; the Where-To logos; the alert sound
// from an MP3 file or a WAV file converted by sox into the private work
// folder.

#include "binary_test_support.h"
#include "gpi_test_support.h"

#include "document/export_by_field.h"
#include "formats/binary/gpi_file.h"
#include "formats/binary/gpi_media.h"
#include "formats/binary/symbol_strip.h"
#include "services/system_utils.h"

#include <QFile>

#include <cmath>

using namespace qvn;
using namespace qvn::test;

namespace {

Bmp_Layout picture(int bits, int width, int height) {
    Bmp_Layout s;
    s.bits = bits;
    s.width = width;
    s.height = height;
    if (bits <= 8)
        for (std::uint32_t k = 0; k < (1u << bits); ++k) s.palette.push_back(k * 0x010101);
    s.pixel = [bits](int x, int y) {
        const std::uint32_t v = std::uint32_t(3 * x + 5 * y);
        return bits == 24 ? v * 0x030201 : bits == 32 ? 0xFF000000u | v * 0x010203 : v;
    };
    return s;
}

// A short sine tone as a WAV file.
QByteArray wavFile() {
    QByteArray samples;
    for (int k = 0; k < 800; ++k) {
        const auto v = std::uint16_t(std::int16_t(8000 * std::sin(k / 3.0)));
        samples += char(v);
        samples += char(v >> 8);
    }
    return pcmWav(samples);
}

class GpiMediaTest : public BinaryTest {
protected:
    void SetUp() override {
        BinaryTest::SetUp();
        icons = dir + "/icons";
        QDir().mkpath(icons);
        GPI_Icons_Folder = icons;
        source = dir + "/cams.gpx";
    }
    void add(const QString& name, const QString& category = {}, const QString& src = {},
             const QString& proximity = {}) {
        POI_Record r = poi(name, "1", "2");
        r.Category = category;
        r.Source_File = src.isEmpty() ? source : src;
        r.Proximity = proximity;
        POI_Array.append(r);
    }
    QByteArray save(const QString& name, int mode = 0) {
        const QString path = dir + "/" + name;
        EXPECT_TRUE(Save_GPI(path, mode));
        bytes = readAll(path);
        walk = walkGpi(bytes);
        EXPECT_EQ(walk.error, QString());
        return bytes;
    }
    std::vector<const Gpi_Record*> records(std::uint16_t tag) const {
        std::vector<const Gpi_Record*> out;
        walk.root.collect(tag, out);
        return out;
    }
    QByteArray whole(const Gpi_Record& r) const { return bytes.mid(r.at, r.end - r.at); }
    // The symbol record of each group.
    QList<QByteArray> symbols() const {
        QList<QByteArray> out;
        for (const Gpi_Record* g : records(0x0009))
            for (const Gpi_Record& c : g->children)
                if (c.tag == 0x0005) out << whole(c);
        return out;
    }
    static QByteArray converted(const QByteArray& bmp, int bits, std::uint16_t id) {
        Bmp_Image img;
        EXPECT_EQ(Read_BMP(bmp, img), QString());
        return GPI_Symbol_Record(bits == 8   ? Bitmap_Rows_8bit(img)
                                 : bits == 4 ? Bitmap_Rows_4bit(img)
                                             : Bitmap_Rows_32bit(img),
                                 id);
    }

    QString icons, source;
    QByteArray bytes;
    Gpi_Walk walk;
};

TEST_F(GpiMediaTest, SymbolBesideTheSourceOfEachDepth) {
    for (int bits : {8, 4, 24, 32}) {
        SCOPED_TRACE(bits);
        const QByteArray bmp = makeBmp(picture(bits, 5, 3));
        file("cams.bmp", bmp);
        POI_Array.setCount(0);
        add("p");
        save("out.gpi");
        const QList<QByteArray> got = symbols();
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0], converted(bmp, bits, 0));
        const QByteArray& rec = got[0];
        const std::uint32_t p = le32At(rec, 20);
        if (bits == 8 || bits == 4) {
            EXPECT_EQ(le32At(rec, 28), bits == 8 ? 256u : 16u);
            EXPECT_EQ(le32At(rec, 40), 44 + p);
            EXPECT_EQ(rec.size(), 44 + qsizetype(p) + (bits == 8 ? 1024 : 64));
        } else {
            EXPECT_EQ(rec[16], char(32));
            EXPECT_EQ(le32At(rec, 28), 0u);
            EXPECT_EQ(le32At(rec, 40), 0u);
            EXPECT_EQ(rec.mid(44 + p), QByteArray(12, '\0'));
        }
        EXPECT_EQ(le32At(rec, 32), kGpiMagenta);
        EXPECT_EQ(io.messages().size(), 0);
    }
}

TEST_F(GpiMediaTest, SymbolSearchOrder) {
    Emulate_POI_Loader = 0;
    const QByteArray iconBmp = makeBmp(picture(8, 4, 4));
    writeAll(icons + "/speeds.bmp", iconBmp);
    writeAll(icons + "/Parks.bmp", iconBmp);
    struct Case {
        const char* what;
        int mode;
        QString output, category;
        QByteArray expected;
    };
    const Case cases[] = {
        {"the icons folder, by the base name", Export_None, "speeds.gpi", "",
         converted(iconBmp, 8, 1)},
        {"the icons folder, by the group name", Export_Category, "x.gpi", "Parks",
         converted(iconBmp, 8, 1)},
        {"the strip, any case", Export_Category, "x.gpi", "campground", GPI_Icon_Record(39, 1)},
        {"the strip, last icon", Export_Category, "x.gpi", "Water Source", GPI_Icon_Record(249, 1)},
        {"a comma made a blank: no icon", Export_Category, "x.gpi", "Diamond, Green",
         GPI_Builtin_Symbol(1)},
        {"nothing found", Export_Category, "x.gpi", "Nowhere", GPI_Builtin_Symbol(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POI_Array.setCount(0);
        add("p", c.category);
        save(c.output, c.mode);
        const QList<QByteArray> got = symbols();
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0], c.expected);
    }
    // The strip's icon: its own pixels, top row first.
    const QByteArray icon = GPI_Icon_Record(39, 1);
    EXPECT_EQ(icon.mid(44, 24 * 24), Map_Icon_Pixels(39));
    EXPECT_EQ(icon.size(), 44 + 576 + 1024);

    // A group's media come from the source of its last POI.
    const QByteArray last = makeBmp(picture(4, 3, 3));
    file("last.bmp", last);
    POI_Array.setCount(0);
    add("first", "Parks", dir + "/first.gpx");
    add("second", "Parks", dir + "/last.gpx");
    save("x.gpi", Export_Category);
    EXPECT_EQ(symbols().value(0), converted(last, 4, 1));

    // A BMP beside the source wins over the icons folder.
    const QByteArray beside = makeBmp(picture(24, 2, 2));
    file("cams.bmp", beside);
    POI_Array.setCount(0);
    add("p");
    save("speeds.gpi");
    EXPECT_EQ(symbols().value(0), converted(beside, 24, 1));
}

// A BMP that cannot be used is replaced by the built-in symbol (every POI
// refers to the group's symbol); the user is told once per file, except for
// 16-bit pictures, which have no symbol form.
TEST_F(GpiMediaTest, UnusableSymbolFallsBackToTheBuiltInSymbol) {
    Bmp_Layout rle = picture(8, 4, 4);
    rle.compression = 1;
    QByteArray cut = makeBmp(picture(24, 9, 9));
    cut.chop(10);
    struct Case {
        const char* what;
        QByteArray bmp;
        int messages;
    };
    const Case cases[] = {
        {"RLE", makeBmp(rle), 1},
        {"1 bit", makeBmp(picture(1, 8, 8)), 1},
        {"rows cut short", cut, 1},
        {"16 bits", makeBmp(picture(16, 4, 4)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io.shown.clear();
        file("cams.bmp", c.bmp);
        POI_Array.setCount(0);
        add("a", "One");
        add("b", "Two"); // a second group from the same source
        save("out.gpi", Export_Category);
        const QList<QByteArray> got = symbols();
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0], GPI_Builtin_Symbol(0));
        EXPECT_EQ(got[1], GPI_Builtin_Symbol(0));
        ASSERT_EQ(io.messages().size(), c.messages);
        if (c.messages) {
            EXPECT_TRUE(io.messages()[0].contains(dir + "/cams.bmp"));
        }
    }
}

TEST_F(GpiMediaTest, LogosFromFilesAndBuiltIn) {
    Emulate_POI_Loader = 0;
    GPI_Alt_Icon_Format = "1"; // 5-5-5
    const QByteArray first = makeBmp(picture(24, 48, 20));
    const QByteArray second = makeBmp(picture(24, 67, 60));
    file("cams1.bmp", first);
    file("cams2.bmp", second);
    add("p");
    save("cams.gpi");
    auto logo = [](const QByteArray& bmp, int index) {
        Bmp_Image img;
        EXPECT_EQ(Read_BMP(bmp, img), QString());
        return GPI_Logo_Record(Bitmap_Rows_16bit(img, Pixel_Form16::RGB555), index);
    };
    const auto whereTo = records(0x0017);
    ASSERT_EQ(whereTo.size(), 1u);
    ASSERT_EQ(whereTo[0]->children.size(), 2u);
    const QByteArray one = whole(whereTo[0]->children[0]);
    const QByteArray two = whole(whereTo[0]->children[1]);
    EXPECT_EQ(one, logo(first, 0));
    EXPECT_EQ(two, logo(second, 1));
    // Logo fields: id 0, 16 bits, its index, no palette, the plane after the pixels.
    EXPECT_EQ(le16At(two, 8), 0u);
    EXPECT_EQ(le16At(two, 10), 60u);
    EXPECT_EQ(le16At(two, 12), 67u);
    EXPECT_EQ(le16At(two, 14), 136u);
    EXPECT_EQ(two.mid(16, 2), QByteArray::fromHex("1001"));
    EXPECT_EQ(le32At(two, 36), 0x100u);
    EXPECT_EQ(two.size(), 44 + 136 * 60 + 67 * 60);
    // The rows are read at their padded length, so a 67-pixel-wide logo is
    // right as it is: no notice about its width.
    EXPECT_EQ(io.messages().size(), 0);

    // A logo file that cannot be used: the built-in logo of that index, said once.
    Bmp_Layout rle = picture(8, 8, 8);
    rle.compression = 1;
    file("cams2.bmp", makeBmp(rle));
    save("cams.gpi");
    const auto again = records(0x0017);
    ASSERT_EQ(again[0]->children.size(), 2u);
    EXPECT_EQ(whole(again[0]->children[0]), logo(first, 0));
    EXPECT_EQ(whole(again[0]->children[1]), GPI_Builtin_Logo(1));
    EXPECT_EQ(io.messages().size(), 1);

    // The icons folder by the base name, when nothing lies beside the source.
    QFile::remove(dir + "/cams1.bmp");
    QFile::remove(dir + "/cams2.bmp");
    writeAll(icons + "/cams1.bmp", second);
    save("cams.gpi");
    EXPECT_EQ(whole(records(0x0017)[0]->children[0]), logo(second, 0));
    EXPECT_EQ(whole(records(0x0017)[0]->children[1]), GPI_Builtin_Logo(1));
}

TEST_F(GpiMediaTest, Mp3SoundStoredUnchanged) {
    static constexpr char kMp3[] = "ID3\x03\x00 fake mp3 bytes";
    const QByteArray mp3(kMp3, sizeof kMp3 - 1); // 20 bytes, the NUL at the end left out
    file("cams.mp3", mp3);
    const QString other = dir + "/aaa.gpx";
    add("quiet", "", other);            // group 1: no alert, no sound beside it
    add("alert", "", source, "100");    // group 2: the first alert
    add("later", "", dir + "/zzz.gpx"); // group 3: after it
    save("out.gpi", Export_Filename);
    const auto groups = records(0x0009);
    ASSERT_EQ(groups.size(), 3u);
    auto soundOf = [&](const Gpi_Record* g) -> QByteArray {
        for (const Gpi_Record& c : g->children)
            if (c.tag == 0x0012) return whole(c);
        return {};
    };
    EXPECT_EQ(soundOf(groups[0]), QByteArray());
    const QByteArray rec = soundOf(groups[1]);
    const std::uint32_t n = std::uint32_t(mp3.size());
    ASSERT_EQ(n, 20u);
    EXPECT_EQ(rec, QByteArray::fromHex("12000800") + QByteArray::fromHex("21000000") +
                       QByteArray::fromHex("03000000012000") + QByteArray::fromHex("1E000000") +
                       "EN" + QByteArray::fromHex("14000000") + mp3);
    EXPECT_EQ(le32At(rec, 4), n + 13);
    // The length at offset 15 counts its own four bytes as well as the
    // language code, the sound's length and the sound: n + 10, the form the
    // devices read, not the n + 6 bytes that follow it.
    EXPECT_EQ(le32At(rec, 15), n + 10);
    EXPECT_EQ(soundOf(groups[2]), rec);
    EXPECT_EQ(readAll(dir + "/cams.mp3"), mp3);
    // The alert says the file has a sound.
    const auto alerts = records(0x0003);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(bytes.mid(alerts[0]->data + 10, 2), QByteArray::fromHex("0120"));
}

// sox runs once per file, whatever the number of groups, and writes into the
// private work folder; a user's own "cams_qvn.wav" beside the source is left
// alone.
TEST_F(GpiMediaTest, WavConvertedOnceIntoTheWorkFolder) {
    const QString sox = findTool("sox");
    if (sox.isEmpty()) GTEST_SKIP() << "sox is not installed";
    const QString bin = dir + "/bin";
    QDir().mkpath(bin);
    const QString log = dir + "/sox.log";
    writeAll(bin + "/sox",
             ("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\nexec '" + sox + "' \"$@\"\n")
                 .toUtf8());
    QFile::setPermissions(bin + "/sox", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);

    file("cams.wav", wavFile());
    const QByteArray mine = "the user's own file";
    file("cams_qvn.wav", mine);
    add("a", "One", source, "100");
    add("b", "Two", source, "100");
    add("c", "Three", source, "100");
    Emulate_POI_Loader = 0;
    save("out.gpi", Export_Category);
    qputenv("PATH", oldPath);

    const QStringList runs = QString::fromUtf8(readAll(log)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(runs.size(), 1) << readAll(log).constData();
    const QString output = runs[0].split(' ').last();
    EXPECT_TRUE(output.startsWith(Temp_Folder())) << output.toStdString();
    EXPECT_TRUE(output.endsWith(".wav"));
    EXPECT_FALSE(QFile::exists(output)) << "the converted copy is removed";
    EXPECT_EQ(readAll(dir + "/cams_qvn.wav"), mine);
    EXPECT_TRUE(QFile::exists(dir + "/cams.wav"));

    const auto sounds = records(0x0012);
    ASSERT_EQ(sounds.size(), 3u);
    const QByteArray rec = whole(*sounds[0]);
    EXPECT_EQ(rec.mid(25, 4), "RIFF");
    EXPECT_EQ(le32At(rec, 21) + 25, std::uint32_t(rec.size()));
    for (const Gpi_Record* s : sounds) EXPECT_EQ(whole(*s), rec);
    EXPECT_EQ(io.messages().size(), 0);
}

TEST_F(GpiMediaTest, SoxFailureSaidOnceAndNoSound) {
    if (findTool("sox").isEmpty()) GTEST_SKIP() << "sox is not installed";
    file("cams.wav", "RIFF....not a wave at all");
    add("a", "One", source, "100");
    add("b", "Two", source, "100");
    save("out.gpi", Export_Category);
    EXPECT_TRUE(records(0x0012).empty());
    ASSERT_EQ(io.messages().size(), 1);
    EXPECT_EQ(io.messages()[0], Sox_Failed_Text(dir + "/cams.wav"));
    // No alert claims a sound the file does not hold.
    for (const Gpi_Record* a : records(0x0003))
        EXPECT_EQ(bytes.mid(a->data + 10, 2), QByteArray::fromHex("0410"));
    EXPECT_TRUE(QDir(Temp_Folder()).entryList({"snd*"}).isEmpty());
}

TEST(GpiSoundLookup, FindSoundFile) {
    const QString d = newTempDir();
    writeAll(d + "/both.wav", "w");
    writeAll(d + "/both.mp3", "m");
    writeAll(d + "/only.mp3", "m");
    QDir().mkpath(d + "/folder.wav");
    EXPECT_EQ(Find_Sound_File(d + "/both.gpx"), d + "/both.wav");
    EXPECT_EQ(Find_Sound_File(d + "/only.gpx"), d + "/only.mp3");
    EXPECT_EQ(Find_Sound_File(d + "/none.gpx"), QString());
    EXPECT_EQ(Find_Sound_File(d + "/folder.gpx"), QString());
    EXPECT_EQ(Find_Sound_File("abc"), QString());
}

} // namespace
