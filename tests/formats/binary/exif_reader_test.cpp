// The EXIF reader on hand-made pictures in both byte orders: where the block
// is found, the walk over the directories, the values by type, and damaged
// or hostile blocks.

#include "binary_test_support.h"
#include "exif_fixture.h"

#include "formats/binary/exif_reader.h"

using namespace qvn;
using namespace qvn::test;

namespace {

// Each test loops over both orders, so every value is checked in a little-endian ("II") block and
// a big-endian ("MM") block built from the same directories.
constexpr Byte_Order kOrders[] = {Byte_Order::Little, Byte_Order::Big};

// Streamed after each expectation so that a failure names the byte order it came from.
const char* orderName(Byte_Order o) {
    return o == Byte_Order::Little ? "little-endian" : "big-endian";
}

class ExifTest : public BinaryTest {
protected:
    // Loads bytes as a picture with a fresh reader.
    ExifReader load(const QByteArray& bytes) {
        // count_ is bumped before use, so the files within one test are p1.jpg, p2.jpg and so on,
        // and two loads never share a path.
        const QString path = file(QString("p%1.jpg").arg(++count_), bytes);
        ExifReader r;
        // The load result is dropped here. Tests that care about it call Load themselves; the
        // others judge by what Tag answers.
        r.Load(path);
        return r;
    }
    // A picture whose IFD0 points to a GPS directory at 47/1 22/1 1546/100 N,
    // 8/1 32/1 2844/100 E.
    static QByteArray gpsPicture(Byte_Order o) {
        // Tiff::build puts IFD0 at offset 8 with 2 + 2 * 12 + 4 = 30 bytes, so the GPS directory
        // starts at 38, the offset the pointer entry holds.
        Tiff t(o);
        TiffDir ifd0;
        // "Maker" plus its terminating zero is six bytes, more than an entry's four, so build
        // moves it to the value area after the directories.
        ifd0.entries = {t.ascii(271, "Maker"), Tiff::pointer(34853, 1)};
        const TiffDir gps =
            gpsDir(t, "N", {{47, 1}, {22, 1}, {1546, 100}}, "E", {{8, 1}, {32, 1}, {2844, 100}});
        return jpeg(exifSegment(t.build({ifd0, gps})));
    }

private:
    int count_ = 0;
};

TEST_F(ExifTest, BothByteOrdersGiveTheSameValues) {
    for (Byte_Order o : kOrders) {
        ExifReader r = load(gpsPicture(o));
        EXPECT_EQ(r.Tag(1), QVariant(QString("N"))) << orderName(o);
        // Degrees, minutes and seconds fold into one number: 47 + 22/60 + 15.46/3600 =
        // 47.370961111..., shown with seven decimals. The longitude is 8 + 32/60 + 28.44/3600 =
        // 8.5412333.
        EXPECT_EQ(r.Tag(2), QVariant(QString("47.3709611"))) << orderName(o);
        EXPECT_EQ(r.Tag(3), QVariant(QString("E"))) << orderName(o);
        EXPECT_EQ(r.Tag(4), QVariant(QString("8.5412333"))) << orderName(o);
        EXPECT_EQ(r.Tag(271), QVariant(QString("Maker"))) << orderName(o);
        // The pointer tag answers the offset it holds: 8 for the header plus IFD0's 30 bytes.
        EXPECT_EQ(r.Tag(34853).toLongLong(), 8 + 2 + 2 * 12 + 4) << orderName(o);
        // Tag 0 answers the number of entries read, 2 in IFD0 and 5 in the GPS directory, not the
        // version bytes the GPS directory stores under tag 0.
        EXPECT_EQ(r.Tag(0).toLongLong(), 2 + 5) << orderName(o);
        EXPECT_FALSE(r.Tag(999).isValid()) << orderName(o);
        // The picture has no maker note, so a tag present in IFD0 is still absent from the
        // maker-note lookup.
        EXPECT_FALSE(r.MakerNoteTag(271).isValid()) << orderName(o);
    }
}

TEST_F(ExifTest, ValuesByType) {
    for (Byte_Order o : kOrders) {
        Tiff t(o);
        TiffDir d;
        d.entries = {
            t.ascii(10, "ab"),
            t.ascii(11, "A longer text"),
            t.bytes(12, tByte, QByteArray("\x02\x02", 2)),
            t.bytes(13, tByte, QByteArray("\x01\x02\x1e\x00\x05", 5)),
            t.bytes(14, tUndefined, QByteArray("0230", 4)),
            t.shortValue(15, 513),
            t.longValue(16, 70000),
            t.longValue(17, 4000000000u), // beyond 31 bits: kept as it is
            t.rational(18, {{1, 3}}),
            t.rational(19, {{10, 1}, {0, 1}, {0, 1}}),
            t.rational(20, {{5, 2}}),
            t.rational(21, {{0, 1}, {0, 1}, {1, 100}}), // a tiny sum keeps its decimals
            t.bytes(22, tFloat, QByteArray("\0\0\x80\x3f", 4)),
            t.bytes(23, tDouble, QByteArray(8, '\0')),
            t.rational(24, {{3000000000u, 1}}),
        };
        // Load's return value is checked on a reader of its own. The values below come from a
        // second load of the same bytes.
        const ExifReader::Load_Result loaded = [&] {
            ExifReader r;
            return r.Load(file("types.jpg", jpeg(exifSegment(t.build({d})))));
        }();
        EXPECT_EQ(loaded, ExifReader::Load_Result::Exif);
        ExifReader r = load(jpeg(exifSegment(t.build({d}))));
        // Two BYTE values fit in the entry and are padded to 02 02 00 00. Those four bytes are
        // read as one 32-bit number in the block's order and shown in hex, so the expected text
        // depends on the order.
        const QString bytesFit = o == Byte_Order::Little ? "00000202" : "02020000";
        EXPECT_EQ(r.Tag(10), QVariant(QString("ab"))) << orderName(o);
        EXPECT_EQ(r.Tag(11), QVariant(QString("A longer text"))) << orderName(o);
        EXPECT_EQ(r.Tag(12), QVariant(bytesFit)) << orderName(o);
        // Five BYTE values sit in the value area and answer their decimal numbers run together: 1,
        // 2, 30, 0 and 5 give "123005".
        EXPECT_EQ(r.Tag(13), QVariant(QString("123005"))) << orderName(o);
        EXPECT_EQ(r.Tag(14), QVariant(QString("0230"))) << orderName(o);
        EXPECT_EQ(r.Tag(15).toLongLong(), 513) << orderName(o);
        EXPECT_EQ(r.Tag(16).toLongLong(), 70000) << orderName(o);
        EXPECT_EQ(r.Tag(17).toLongLong(), 4000000000LL) << orderName(o);
        // A rational that is not whole answers a text with seven decimals. A whole one, as for
        // tags 19 and 24, answers a double.
        EXPECT_EQ(r.Tag(18), QVariant(QString("0.3333333"))) << orderName(o);
        EXPECT_EQ(r.Tag(19), QVariant(10.0)) << orderName(o);
        EXPECT_EQ(r.Tag(20), QVariant(QString("2.5000000"))) << orderName(o);
        // Even a lone tag's parts are summed as degrees, minutes and seconds: 0 + 0/60 +
        // (1/100)/3600 = 0.0000027777..., cut to "0.0000027".
        EXPECT_EQ(r.Tag(21), QVariant(QString("0.0000027"))) << orderName(o);
        // FLOAT and DOUBLE values are not converted at all.
        EXPECT_FALSE(r.Tag(22).isValid()) << orderName(o);
        EXPECT_FALSE(r.Tag(23).isValid()) << orderName(o);
        EXPECT_EQ(r.Tag(24), QVariant(3000000000.0)) << orderName(o);
    }
}

TEST_F(ExifTest, TheWalkOverDirectories) {
    for (Byte_Order o : kOrders) {
        Tiff t(o);
        // IFD0 -> IFD1 (chained), Exif directory, GPS directory. A tag found in
        // IFD0 and IFD1 answers with IFD0's value; the links at the end of the
        // Exif and GPS directories are not followed.
        TiffDir ifd0, ifd1, exif, gps, stray;
        // Indices in the list are 0 IFD0, 1 IFD1, 2 Exif, 3 GPS and 4 stray. The stray directory
        // can only be reached through the Exif and GPS links, so its tag 500 shows that those
        // links are not followed.
        ifd0.entries = {t.ascii(305, "zero"), Tiff::pointer(34665, 2), Tiff::pointer(34853, 3)};
        ifd0.next = 1;
        ifd1.entries = {t.ascii(305, "one"), t.shortValue(259, 6)};
        exif.entries = {t.ascii(36867, "2020:01:01 10:00:00")};
        exif.next = 4;
        // The longitude has a single part, 1/3, so it answers 0.3333333 with no minutes or seconds
        // added.
        gps = gpsDir(t, "S", {{10, 1}, {0, 1}, {0, 1}}, "W", {{1, 3}});
        gps.next = 4;
        stray.entries = {t.ascii(500, "never")};
        ExifReader r = load(jpeg(exifSegment(t.build({ifd0, ifd1, exif, gps, stray}))));
        EXPECT_EQ(r.Tag(305), QVariant(QString("zero"))) << orderName(o);
        EXPECT_EQ(r.Tag(259).toLongLong(), 6) << orderName(o);
        EXPECT_EQ(r.Tag(36867), QVariant(QString("2020:01:01 10:00:00"))) << orderName(o);
        EXPECT_EQ(r.Tag(1), QVariant(QString("S"))) << orderName(o);
        EXPECT_EQ(r.Tag(2), QVariant(10.0)) << orderName(o);
        EXPECT_EQ(r.Tag(4), QVariant(QString("0.3333333"))) << orderName(o);
        EXPECT_FALSE(r.Tag(500).isValid()) << orderName(o);
        // Entries read per directory: IFD0 3, IFD1 2, Exif 1, GPS 5. The stray directory adds
        // nothing.
        EXPECT_EQ(r.Tag(0).toLongLong(), 3 + 2 + 1 + 5) << orderName(o);

        // No Exif pointer: the GPS directory is still read.
        TiffDir only;
        only.entries = {Tiff::pointer(34853, 1)};
        TiffDir gpsAlone = gps;
        // Cleared because build would look up directory 4's offset in a list of only two
        // directories.
        gpsAlone.next = -1;
        ExifReader g = load(jpeg(exifSegment(t.build({only, gpsAlone}))));
        EXPECT_EQ(g.Tag(1), QVariant(QString("S"))) << orderName(o);

        // An EXIF picture without a GPS directory.
        TiffDir plain;
        plain.entries = {t.ascii(305, "x")};
        ExifReader p = load(jpeg(exifSegment(t.build({plain}))));
        EXPECT_FALSE(p.Tag(34853).isValid()) << orderName(o);
    }
}

TEST_F(ExifTest, TheFirstExifSegmentIsFoundAmongOthers) {
    const QByteArray tiff = [] {
        Tiff t(Byte_Order::Little);
        TiffDir d;
        d.entries = {t.ascii(305, "found")};
        return t.build({d});
    }();
    // An APP0 segment with a 14-byte payload, placed ahead of the EXIF segment in one case.
    const QByteArray jfif = segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    // An APP1 segment whose payload does not begin with the EXIF header. It shares the marker but
    // must be passed over.
    const QByteArray xmp =
        segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    // Bytes FF E1 inside another segment are no marker.
    const QByteArray comment = segment(0xFE, QByteArray("\xff\xe1 not a marker", 16));
    // In the fill-byte case a lone FF comes before FF E1. The after-the-scan case moves the
    // segment behind the scan data, where it is expected not to be found.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool found;
    } cases[] = {
        {"EXIF first", jpeg(exifSegment(tiff)), true},
        {"after JFIF", jpeg(jfif + exifSegment(tiff)), true},
        {"after an XMP segment", jpeg(xmp + exifSegment(tiff)), true},
        {"after a comment with FF E1 in it", jpeg(comment + exifSegment(tiff)), true},
        {"after fill bytes", jpeg(QByteArray("\xff\xff", 2).left(1) + exifSegment(tiff)), true},
        {"only after the scan",
         QByteArray::fromHex("FFD8") + jpegImage().chopped(2) + exifSegment(tiff) +
             QByteArray::fromHex("FFD9"),
         false},
        {"no EXIF", jpeg(jfif), false},
        {"no JPEG", QByteArray::fromHex("FF00") + exifSegment(tiff), false},
        {"Exif without its zero bytes", jpeg(segment(0xE1, "Exif" + tiff)), false},
        {"empty", QByteArray(), false},
        {"one byte", QByteArray("\xff", 1), false},
    };
    for (const Case& c : cases) {
        ExifReader r = load(c.bytes);
        if (c.found) {
            EXPECT_EQ(r.Tag(305), QVariant(QString("found"))) << c.what;
        } else {
            // A picture that is no EXIF JPEG answers "" for any tag.
            EXPECT_EQ(r.Tag(305), QVariant(QString())) << c.what;
            // A picture without EXIF gives two different empty answers: the text tag is a valid
            // empty string, while tag 0 has no value at all.
            EXPECT_FALSE(r.Tag(0).isValid()) << c.what;
        }
    }
}

TEST_F(ExifTest, AZeroDenominatorLeavesOneValueEmpty) {
    for (Byte_Order o : kOrders) {
        Tiff t(o);
        TiffDir ifd0;
        // Resolution "unknown" (0/0) before the GPS pointer and in the Exif directory.
        ifd0.entries = {t.rational(282, {{0, 0}}), Tiff::pointer(34665, 1),
                        Tiff::pointer(34853, 2)};
        TiffDir exif;
        // One 0/0 and one 28/10 in the Exif directory show that the empty answer stays with its
        // own entry.
        exif.entries = {t.rational(33434, {{0, 0}}), t.rational(33437, {{28, 10}})};
        // The latitude is 47 + 30/60 = 47.5, a text because it is not whole. The longitude has a
        // 0/0 minute part, so the whole longitude is empty while its reference E stays.
        const TiffDir gps =
            gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}}, "E", {{8, 1}, {0, 0}, {0, 1}});
        ExifReader r = load(jpeg(exifSegment(t.build({ifd0, exif, gps}))));
        EXPECT_FALSE(r.Tag(282).isValid()) << orderName(o);
        EXPECT_FALSE(r.Tag(33434).isValid()) << orderName(o);
        EXPECT_EQ(r.Tag(33437), QVariant(QString("2.8000000"))) << orderName(o);
        EXPECT_EQ(r.Tag(2), QVariant(QString("47.5000000"))) << orderName(o);
        EXPECT_FALSE(r.Tag(4).isValid()) << orderName(o);
        EXPECT_EQ(r.Tag(3), QVariant(QString("E"))) << orderName(o);
    }
}

TEST_F(ExifTest, DamagedAndHostileBlocksEnd) {
    Tiff t(Byte_Order::Little);
    auto picture = [&](std::vector<TiffDir> dirs) { return jpeg(exifSegment(t.build(dirs))); };
    // IFD1 links back to IFD0, so a walk that followed every link would never end. The expected
    // count of 2 shows each directory is read once.
    TiffDir loop0, loop1;
    loop0.entries = {t.ascii(305, "a")};
    loop0.next = 1;
    loop1.entries = {t.ascii(306, "b")};
    loop1.next = 0; // back to IFD0
    TiffDir self;
    // The Exif pointer, the GPS pointer and the next link all name offset 8, the directory itself.
    // The expected count of 3 means it is read once.
    self.entries = {t.ascii(305, "s"), Tiff::pointer(34665, 0), Tiff::pointer(34853, 0)};
    self.next = 0;
    TiffDir huge;
    huge.entries = {t.ascii(305, "h")};
    // The count field claims 65535 entries though only one follows, so the walk runs into whatever
    // bytes come after. The entry total is therefore not checked for this case.
    huge.rawCount = 65535;
    TiffDir farLink;
    farLink.entries = {t.ascii(305, "f")};
    farLink.rawNext = 0xFFFFFFF0;
    TiffDir farValue;
    farValue.entries = {t.ascii(305, "v"), t.rational(2, {{1, 1}, {2, 1}, {3, 1}})};
    // The rational's offset is written as given and points past the end, so tag 2 must answer
    // nothing.
    farValue.entries[1].rawOffset = 0x7FFFFFF0;
    TiffDir hugeCount;
    hugeCount.entries = {t.ascii(305, "c"), t.rational(2, {{1, 1}})};
    // The count claims 0xFFFFFFFF rationals of 8 bytes each, about 34 billion bytes, while the
    // file holds only one.
    hugeCount.entries[1].count = 0xFFFFFFFF;
    struct Case {
        const char* what;
        QByteArray bytes;
        QString first;
        qint64 entries; // -1: entries of whatever bytes follow, not counted
    } cases[] = {
        {"a chain back to IFD0", picture({loop0, loop1}), "a", 2},
        {"pointers to itself", picture({self}), "s", 3},
        {"an entry count beyond the file", picture({huge}), "h", -1},
        {"a link far outside", picture({farLink}), "f", 1},
        {"a value far outside", picture({farValue}), "v", 2},
        {"a count of four billion rationals", picture({hugeCount}), "c", 2},
    };
    for (const Case& c : cases) {
        ExifReader r = load(c.bytes);
        EXPECT_EQ(r.Tag(305), QVariant(c.first)) << c.what;
        // The case with the oversized entry count has no fixed total, so only its text tag is
        // checked.
        if (c.entries < 0) continue;
        EXPECT_EQ(r.Tag(0).toLongLong(), c.entries) << c.what;
        // Tag 2 is present only in the far-value and huge-count cases. In the other cases this
        // check passes without testing anything.
        EXPECT_FALSE(r.Tag(2).isValid()) << c.what;
    }

    // Every cut of a good picture loads without reading outside it.
    const QByteArray good = gpsPicture(Byte_Order::Big);
    // Prefixes of every length from 0 up to one byte short of the whole file. The answers are not
    // compared; the calls only make each prefix go through loading, the walk and conversion.
    for (qsizetype n = 0; n < good.size(); ++n) {
        ExifReader r = load(good.left(n));
        r.Tag(2);
        r.Tag(0);
    }
}

// Many entries claiming the same large value convert no more than the
// picture's allowance, whatever is asked; the GPS values are still there.
TEST_F(ExifTest, ManyLargeValuesConvertOnlyWhatIsAskedWithinTheAllowance) {
    for (const Hostile_Case& c : kHostileCases) {
        for (bool withGps : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (withGps ? " with GPS" : ""));
            ExifReader r = load(hostilePicture(c.tag, c.type, c.count, withGps));
            // IFD0 holds 65534 + 1 entries, the most a 16-bit count can state, plus the GPS
            // directory's 5 when it is present.
            EXPECT_EQ(r.Tag(0).toLongLong(), withGps ? 65535 + 5 : 65535);
            // Even right after loading, the converted total is within the allowance, before any
            // tag is asked.
            EXPECT_LE(r.decodedBytes(), ExifReader::kMaxDecodedBytes);
            // The first entry of the tag answers; asking again converts nothing more.
            const QVariant first = r.Tag(c.tag);
            const qint64 after = r.decodedBytes();
            EXPECT_EQ(r.Tag(c.tag), first);
            EXPECT_EQ(r.decodedBytes(), after);
            EXPECT_LE(after, ExifReader::kMaxDecodedBytes);
            if (c.type != tRational) {
                EXPECT_TRUE(first.isValid());
            }
            EXPECT_EQ(r.Tag(1), withGps ? QVariant(QString("N")) : QVariant());
            // The GPS values are 47 + 30/60 = 47.5 and 8 + 15/60 = 8.25, texts because neither is
            // whole. Without the GPS directory these tags answer nothing.
            EXPECT_EQ(r.Tag(2), withGps ? QVariant(QString("47.5000000")) : QVariant());
            EXPECT_EQ(r.Tag(4), withGps ? QVariant(QString("8.2500000")) : QVariant());
        }
    }
    // Values beyond the allowance stay empty; those within it are converted.
    Tiff t(Byte_Order::Big);
    TiffDir ifd0;
    // Half the allowance plus one, so two such values together pass it: 2 * (A/2 + 1) > A for even
    // and odd A alike.
    const qint64 size = ExifReader::kMaxDecodedBytes / 2 + 1;
    ifd0.entries = {t.bytes(700, tUndefined, QByteArray(size, 'a')),
                    t.bytes(701, tUndefined, QByteArray(size, 'b')), t.ascii(702, "small")};
    ExifReader r = load(oversizedExifJpeg(t.build({ifd0})));
    // Tag 701 is asked first and converted in full, one character per byte. That spends more than
    // half the allowance, so tag 700, asked next, stays empty while the five-byte text still fits.
    EXPECT_EQ(r.Tag(701).toString().size(), size);
    EXPECT_FALSE(r.Tag(700).isValid());
    EXPECT_EQ(r.Tag(702), QVariant(QString("small")));
}

TEST_F(ExifTest, LoadingByNameOrOnFirstUse) {
    const QString path = file("named.jpg", gpsPicture(Byte_Order::Little));
    ExifReader byName;
    // picFile only names the file and is followed by no Load call, so the answer below shows the
    // picture is read on first use.
    byName.picFile(path);
    EXPECT_EQ(byName.Tag(1), QVariant(QString("N")));

    ExifReader none;
    // A reader never given a file answers nothing, not an empty text.
    EXPECT_FALSE(none.Tag(1).isValid());
    EXPECT_EQ(none.Load(QString()), ExifReader::Load_Result::Unreadable);
    EXPECT_EQ(none.Load(dir + "/missing.jpg"), ExifReader::Load_Result::Unreadable);

    ExifReader notExif;
    // A JPEG with no segments is a readable picture without EXIF, and its tags then answer an
    // empty text like other pictures without EXIF.
    EXPECT_EQ(notExif.Load(file("plain.jpg", jpeg({}))), ExifReader::Load_Result::Not_Exif);
    EXPECT_EQ(notExif.Tag(1), QVariant(QString()));
}

// Rational_Value takes parallel lists of numerators and denominators, summed as degrees, minutes
// and seconds.
TEST(ExifRational, SevenDecimalsCutNotRounded) {
    // 2/3 gives 0.6666666, not 0.6666667. {8, 30} adds 30/60 and gives 8.5. A zero denominator or
    // empty lists give no value.
    struct Case {
        std::vector<double> num, den;
        QVariant value;
    } cases[] = {
        {{47, 22, 1546}, {1, 1, 100}, QString("47.3709611")},
        {{2}, {3}, QString("0.6666666")},
        {{8, 0, 0}, {1, 1, 1}, 8.0},
        {{8, 30}, {1, 1}, QString("8.5000000")},
        {{1, 0}, {1, 0}, QVariant()},
        {{}, {}, QVariant()},
    };
    for (const Case& c : cases) EXPECT_EQ(ExifReader::Rational_Value(c.num, c.den), c.value);
}

} // namespace
