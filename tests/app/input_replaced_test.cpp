// Inputs replaced or written again while a conversion reads them. Another
// file renamed over the input (as editors and sync tools save), or a named
// pipe put in its place: the run reads the file it opened, whole, and nothing
// of what took its place. The input emptied and written again in place (as a
// copy onto it does): the one open file sees the new bytes, and the run
// refuses it. The program is held by a preload at a known point of its read
// while the test changes the input.

#include <gtest/gtest.h>

#include "document/read_status.h"
#include "formats/binary/exif_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvn;

namespace {

// A GPX document of count waypoints named prefix1, prefix2...; each has a
// description, so that a few thousand of them make a file that the GPX
// reader reads in several chunks.
QByteArray gpxOf(char prefix, int count) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" "
                     "creator=\"t\">\n";
    const QByteArray desc(100, 'd');
    for (int k = 1; k <= count; ++k)
        doc += "<wpt lat=\"48." + QByteArray::number(k) + "\" lon=\"11.5\"><name>" + prefix +
               QByteArray::number(k) + "</name><desc>" + desc + "</desc></wpt>\n";
    return doc + "</gpx>\n";
}

// A photograph whose position tells which file it was: A at 47.5 N, B at
// 33 S (the POI is named after the file).
QByteArray pictureOf(char prefix) {
    const test::Tiff t(Byte_Order::Little);
    test::TiffDir ifd0;
    ifd0.entries = {test::Tiff::pointer(34853, 1)};
    return test::jpeg(test::exifSegment(t.build(
        {ifd0,
         prefix == 'A'
             ? test::gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}}, "E", {{8, 1}, {0, 1}, {0, 1}})
             : test::gpsDir(t, "S", {{33, 1}, {0, 1}, {0, 1}}, "W", {{70, 1}, {0, 1}, {0, 1}})})));
}

// How many POIs of the written GPX text came from the file of that prefix:
// by their names, or for a photograph by its position.
int namesOf(const QByteArray& gpx, char prefix) {
    return int(gpx.count(QByteArray("<name>") + prefix)) +
           int(gpx.count(prefix == 'A' ? "<wpt lat=\"47.5\"" : "<wpt lat=\"-33\""));
}

QProcessEnvironment programEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    return env;
}

int convert(const QString& in, const QString& out) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(test::quorvinBinary(), {in, "-o", out});
    if (!p.waitForFinished(test::kEventWaitMs)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A format of the tables below and the POIs of its two files.
struct Format {
    const char* ext;
    int first;
    int second;
};

// dir/first.ext of first POIs named A1, A2..., dir/second.ext of second
// POIs named B1, B2...: the other formats as their writers make them from
// GPX, LOC as geocaching sites give it (no writer makes it), a photograph as
// a camera would (one POI whatever the counts).
void makeInputs(const QString& dir, const Format& f) {
    const QString ext = QString::fromLatin1(f.ext);
    if (ext == "loc") {
        auto locOf = [](char prefix, int count) {
            QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<loc version=\"1.0\" src=\"Groundspeak\">\r\n";
            for (int k = 1; k <= count; ++k) {
                const QByteArray name = prefix + QByteArray::number(k);
                doc += "<waypoint><name id=\"" + name + "\"><![CDATA[" + name +
                       " by the old mill]]></name><coord lat=\"48." + QByteArray::number(k) +
                       "\" lon=\"11.5\"/><type>Geocache</type></waypoint>\r\n";
            }
            return doc + "</loc>\r\n";
        };
        test::writeAll(dir + "/first.loc", locOf('A', f.first));
        test::writeAll(dir + "/second.loc", locOf('B', f.second));
        return;
    }
    if (ext == "jpg") {
        test::writeAll(dir + "/first.jpg", pictureOf('A'));
        test::writeAll(dir + "/second.jpg", pictureOf('B'));
        return;
    }
    test::writeAll(dir + "/first.gpx", gpxOf('A', f.first));
    test::writeAll(dir + "/second.gpx", gpxOf('B', f.second));
    if (ext == "gpx") return;
    ASSERT_EQ(convert(dir + "/first.gpx", dir + "/first." + ext), 0) << f.ext;
    ASSERT_EQ(convert(dir + "/second.gpx", dir + "/second." + ext), 0) << f.ext;
}

// The POIs a whole read of the first file gives.
int poisOfFirst(const Format& f) {
    return QByteArray(f.ext) == "jpg" ? 1 : f.first;
}

// Starts the program on in -o out with the preload, which holds it as the
// variables in hold say (see hold_at_open.cc).
void startHeld(QProcess& p, const QString& in, const QString& out,
               const QList<std::pair<QString, QString>>& hold) {
    QProcessEnvironment env = programEnvironment();
    env.insert("LD_PRELOAD", QStringLiteral(QUORVIN_HOLD_AT_OPEN));
    // A program built with AddressSanitizer wants its runtime loaded first
    // and would end at once with a preload in front of it.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS",
               (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
    env.insert("QVN_HOLD_INPUT", in);
    for (const auto& [name, value] : hold) env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(test::quorvinBinary(), {in, "-o", out});
}

// Reads the file first into in and converts it unheld, counting its reads
// into counted: how many a whole read of it takes, 0 when the run failed
// (with what it said added to why). out holds what the run wrote.
long readsOfWholeRun(const QString& first, const QString& in, const QString& out,
                     const QString& counted, QString& why) {
    QFile::remove(in);
    QFile::remove(out);
    QFile::remove(counted);
    if (!QFile::copy(first, in)) return 0;
    QProcess p;
    startHeld(p, in, out, {{"QVN_COUNT_READS", counted}});
    if (!p.waitForFinished(test::kEventWaitMs) || p.exitCode() != 0) {
        why = QString::fromLocal8Bit(p.readAllStandardError());
        return 0;
    }
    return test::readAll(counted).trimmed().toLong();
}

// Waits until the held program has made its mark; false when it ended
// without, with what it said.
::testing::AssertionResult heldAt(QProcess& p, const QString& mark) {
    if (test::waitFor([&] { return QFile::exists(mark) || p.state() == QProcess::NotRunning; }) &&
        QFile::exists(mark))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run was never held\n"
                                         << p.readAllStandardError().constData();
}

// The inode of the file at path, 0 when there is none.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(InputReplaced, ARunReadsTheFileItOpenedAndNothingOfWhatTookItsPlace) {
    const QString dir = QDir(test::newTempDir()).canonicalPath();
    // Several chunks of GPX; the other formats as their writers make them; a
    // photograph, whose EXIF block must come from the file opened too.
    const Format formats[] = {
        {"gpx", 40000, 30000}, {"csv", 3000, 2000}, {"kml", 300, 200},  {"ov2", 300, 200},
        {"mgln", 300, 200},    {"xls", 300, 200},   {"xlsx", 300, 200}, {"jpg", 1, 1},
    };
    enum class Replacement { Renamed_Over, Named_Pipe };
    const struct {
        Replacement kind;
        const char* name;
    } replacements[] = {
        {Replacement::Renamed_Over, "another file renamed over it"},
        {Replacement::Named_Pipe, "a named pipe put in its place"},
    };
    const QString mark = dir + "/held";
    // A refusal or a whole read takes a second or two; a run still going
    // after this long is waiting on its input.
    constexpr int kWaitMs = 30000;
    for (const Format& f : formats) {
        const QString ext = QString::fromLatin1(f.ext);
        const QString first = dir + "/first." + ext;
        const QString second = dir + "/second." + ext;
        makeInputs(dir, f);
        for (const auto& r : replacements) {
            const std::string what = std::string(f.ext) + " replaced by " + r.name;
            const QString in = dir + "/in." + ext;
            const QString out = dir + "/out.gpx";
            QFile::remove(in);
            QFile::remove(out);
            ASSERT_TRUE(QFile::copy(first, in)) << what;

            QProcess p;
            startHeld(p, in, out, {{"QVN_HOLD_MARK", mark}});
            ASSERT_TRUE(p.waitForStarted(test::kEventWaitMs)) << what;
            ASSERT_TRUE(heldAt(p, mark)) << what << ": at the look at its input";

            const QString next = dir + "/next";
            QFile::remove(next);
            if (r.kind == Replacement::Renamed_Over)
                ASSERT_TRUE(QFile::copy(second, next)) << what;
            else
                ASSERT_EQ(::mkfifo(QFile::encodeName(next).constData(), 0600), 0) << what;
            ASSERT_EQ(
                std::rename(QFile::encodeName(next).constData(), QFile::encodeName(in).constData()),
                0)
                << what;
            ASSERT_TRUE(QFile::remove(mark)) << what;

            // A run that opens the pipe in the input's place waits there for
            // a writer: it is ended, for the test to go on.
            const bool finished = p.waitForFinished(kWaitMs);
            if (!finished) {
                p.kill();
                p.waitForFinished(test::kEventWaitMs);
            }
            EXPECT_TRUE(finished) << what << ": the run waited on what took the input's place";
            if (!finished) continue;
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(p.exitCode(), 0) << what << "\n" << qPrintable(err);
            const QByteArray written = test::readAll(out);
            EXPECT_EQ(namesOf(written, 'A'), poisOfFirst(f)) << what << "\n" << qPrintable(err);
            EXPECT_EQ(namesOf(written, 'B'), 0) << what;
        }
    }
}

// The input emptied and written again with another file's bytes, in place,
// while the run is in the middle of its reads of it (on whichever thread):
// whatever the reader made of the two, the run refuses the file, says why and
// writes nothing. Another file renamed over the input at that same point
// leaves what was opened as it was: the run gives its POIs.
TEST(InputRewritten, ARunRefusesAFileWrittenAgainWhileItIsRead) {
    const QString dir = QDir(test::newTempDir()).canonicalPath();
    // Files of several blocks: GPX enough for chunks read on threads of their
    // own.
    const Format formats[] = {
        {"gpx", 40000, 30000}, {"kml", 30000, 20000}, {"loc", 30000, 20000},
        {"csv", 30000, 20000}, {"xls", 3000, 2000},   {"xlsx", 3000, 2000},
        {"ov2", 3000, 2000},   {"mgln", 3000, 2000},  {"jpg", 1, 1},
    };
    const QString mark = dir + "/held";
    const QString counted = dir + "/reads";
    for (const Format& f : formats) {
        const QString ext = QString::fromLatin1(f.ext);
        const QString first = dir + "/first." + ext;
        const QString second = dir + "/second." + ext;
        makeInputs(dir, f);
        const QString in = dir + "/in." + ext;
        const QString out = dir + "/out.gpx";

        // How many reads a whole read of the file takes, unheld.
        QString why;
        const long reads = readsOfWholeRun(first, in, out, counted, why);
        ASSERT_GT(reads, 0) << f.ext << "\n" << qPrintable(why);
        EXPECT_EQ(namesOf(test::readAll(out), 'A'), poisOfFirst(f)) << f.ext;
        // Held after the read that ends the first half of them.
        const QString at = QString::number((reads + 1) / 2);

        // Written again in place with the second file, cut short in place to
        // a third of it (the reads after the hold meet its end), or another
        // file renamed over it.
        enum Change { Rewritten, Cut, Renamed };
        for (const Change change : {Rewritten, Cut, Renamed}) {
            const bool inPlace = change != Renamed;
            const std::string what = std::string(f.ext) +
                                     (change == Rewritten ? " written again in place"
                                      : change == Cut     ? " cut short in place"
                                                          : " renamed over") +
                                     " after read " + at.toStdString() + " of " +
                                     std::to_string(reads);
            QFile::remove(in);
            QFile::remove(out);
            ASSERT_TRUE(QFile::copy(first, in)) << what;
            const ino_t inode = inodeOf(in);

            QProcess p;
            startHeld(p, in, out, {{"QVN_HOLD_MARK", mark}, {"QVN_HOLD_READ", at}});
            ASSERT_TRUE(p.waitForStarted(test::kEventWaitMs)) << what;
            ASSERT_TRUE(heldAt(p, mark)) << what;
            if (inPlace) {
                QFile file(in);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << what;
                const QByteArray bytes =
                    change == Cut ? test::readAll(first).left(QFileInfo(first).size() / 3)
                                  : test::readAll(second);
                ASSERT_EQ(file.write(bytes), bytes.size()) << what;
                file.close();
                ASSERT_EQ(inodeOf(in), inode) << what;
            } else {
                ASSERT_TRUE(QFile::copy(second, dir + "/next")) << what;
                ASSERT_EQ(std::rename(QFile::encodeName(dir + "/next").constData(),
                                      QFile::encodeName(in).constData()),
                          0)
                    << what;
            }
            ASSERT_TRUE(QFile::remove(mark)) << what;

            ASSERT_TRUE(p.waitForFinished(test::kEventWaitMs)) << what;
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
            const QByteArray written = test::readAll(out);
            if (inPlace) {
                EXPECT_NE(p.exitCode(), 0) << what;
                EXPECT_TRUE(err.contains(Changed_While_Read_Text(in))) << what << "\n"
                                                                       << qPrintable(err);
                // What the read met in bytes that were no longer the file's
                // is no news of the file: only the change is said.
                EXPECT_FALSE(err.contains("ends before")) << what << "\n" << qPrintable(err);
                EXPECT_FALSE(QFile::exists(out))
                    << what << ": " << namesOf(written, 'A') << " + " << namesOf(written, 'B');
            } else {
                EXPECT_EQ(p.exitCode(), 0) << what << "\n" << qPrintable(err);
                EXPECT_EQ(namesOf(written, 'A'), poisOfFirst(f)) << what;
                EXPECT_EQ(namesOf(written, 'B'), 0) << what;
            }
        }
    }
}

// While the input is read, only its metadata changes (its mode, its access
// time, a name made and removed, its own name): its bytes are those that were
// opened, and the run reads it whole. Its bytes written again in place with
// another file's of the same size and its times put back (as a copy that
// keeps the times, or a sync tool, does), and then a name made for it or
// another file renamed over it: only the change time tells, and the run
// refuses it, whatever reader read it.
TEST(InputRewritten, ARunRefusesOnlyAFileWhoseBytesMayHaveChanged) {
    const QString dir = QDir(test::newTempDir()).canonicalPath();
    // The second file has a few POIs less, and zeros after it make it the
    // first one's size (as a sync tool that keeps the size writes). GPX
    // enough for chunks read on threads of their own.
    const Format formats[] = {
        {"gpx", 40000, 39990}, {"csv", 30000, 29990}, {"kml", 3000, 2990},  {"xls", 3000, 2990},
        {"xlsx", 3000, 2990},  {"ov2", 3000, 2990},   {"mgln", 3000, 2990}, {"jpg", 1, 1},
    };
    const QString mark = dir + "/held";
    const QString counted = dir + "/reads";
    enum Change {
        Mode,
        Access_Time,
        Name_Made_And_Removed,
        Renamed_Itself,
        Rewritten_Times_Back_Then_Name_Made,
        Rewritten_Times_Back_Then_Renamed_Over,
    };
    const struct {
        Change change;
        const char* name;
        bool refused;
    } changes[] = {
        {Mode, "its mode changed", false},
        {Access_Time, "its access time set", false},
        {Name_Made_And_Removed, "a name made for it and removed", false},
        {Renamed_Itself, "renamed", false},
        {Rewritten_Times_Back_Then_Name_Made,
         "written again in place with its times put back, then a name made for it", true},
        {Rewritten_Times_Back_Then_Renamed_Over,
         "written again in place with its times put back, then another file renamed over it", true},
    };
    for (const Format& f : formats) {
        const QString ext = QString::fromLatin1(f.ext);
        const QString first = dir + "/first." + ext;
        const QString second = dir + "/second." + ext;
        makeInputs(dir, f);
        QByteArray rewrite = test::readAll(second);
        const qint64 size = QFileInfo(first).size();
        ASSERT_LE(rewrite.size(), size) << f.ext;
        rewrite = rewrite.leftJustified(size, '\0');
        ASSERT_NE(rewrite, test::readAll(first)) << f.ext;
        const QString in = dir + "/in." + ext;
        const QByteArray inName = QFile::encodeName(in);
        const QString out = dir + "/out.gpx";

        // How many reads a whole read of the file takes, unheld.
        QString why;
        const long reads = readsOfWholeRun(first, in, out, counted, why);
        ASSERT_GT(reads, 0) << f.ext << "\n" << qPrintable(why);
        const QString at = QString::number((reads + 1) / 2);

        for (const auto& c : changes) {
            const std::string what = std::string(f.ext) + " " + c.name + " after read " +
                                     at.toStdString() + " of " + std::to_string(reads);
            for (const QString& stale : {in, out, in + ".also", in + ".moved", dir + "/next"})
                QFile::remove(stale);
            ASSERT_TRUE(QFile::copy(first, in)) << what;
            struct stat opened {};
            ASSERT_EQ(::stat(inName.constData(), &opened), 0) << what;

            QProcess p;
            startHeld(p, in, out, {{"QVN_HOLD_MARK", mark}, {"QVN_HOLD_READ", at}});
            ASSERT_TRUE(p.waitForStarted(test::kEventWaitMs)) << what;
            ASSERT_TRUE(heldAt(p, mark)) << what;
            const QByteArray also = QFile::encodeName(in + ".also");
            switch (c.change) {
            case Mode:
                ASSERT_EQ(::chmod(inName.constData(), 0400), 0) << what;
                break;
            case Access_Time: {
                const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
                ASSERT_EQ(::utimensat(AT_FDCWD, inName.constData(), times, 0), 0) << what;
                break;
            }
            case Name_Made_And_Removed:
                ASSERT_EQ(::link(inName.constData(), also.constData()), 0) << what;
                ASSERT_EQ(::unlink(also.constData()), 0) << what;
                break;
            case Renamed_Itself:
                ASSERT_EQ(
                    std::rename(inName.constData(), QFile::encodeName(in + ".moved").constData()),
                    0)
                    << what;
                break;
            case Rewritten_Times_Back_Then_Name_Made:
            case Rewritten_Times_Back_Then_Renamed_Over: {
                {
                    QFile file(in);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << what;
                    ASSERT_EQ(file.write(rewrite), rewrite.size()) << what;
                }
                const timespec times[2] = {opened.st_atim, opened.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, inName.constData(), times, 0), 0) << what;
                struct stat now {};
                ASSERT_EQ(::stat(inName.constData(), &now), 0) << what;
                ASSERT_EQ(now.st_size, opened.st_size) << what;
                ASSERT_EQ(now.st_ino, opened.st_ino) << what;
                if (c.change == Rewritten_Times_Back_Then_Name_Made) {
                    ASSERT_EQ(::link(inName.constData(), also.constData()), 0) << what;
                } else {
                    ASSERT_TRUE(QFile::copy(second, dir + "/next")) << what;
                    ASSERT_EQ(std::rename(QFile::encodeName(dir + "/next").constData(),
                                          inName.constData()),
                              0)
                        << what;
                }
                break;
            }
            }
            ASSERT_TRUE(QFile::remove(mark)) << what;

            ASSERT_TRUE(p.waitForFinished(test::kEventWaitMs)) << what;
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
            const QByteArray written = test::readAll(out);
            if (c.refused) {
                EXPECT_NE(p.exitCode(), 0) << what;
                EXPECT_TRUE(err.contains(Changed_While_Read_Text(in))) << what << "\n"
                                                                       << qPrintable(err);
                EXPECT_FALSE(QFile::exists(out))
                    << what << ": " << namesOf(written, 'A') << " + " << namesOf(written, 'B');
            } else {
                EXPECT_EQ(p.exitCode(), 0) << what << "\n" << qPrintable(err);
                EXPECT_EQ(namesOf(written, 'A'), poisOfFirst(f)) << what;
                EXPECT_EQ(namesOf(written, 'B'), 0) << what;
            }
        }
    }
}
