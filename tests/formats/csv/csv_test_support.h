#pragma once

// Shared set-up of the CSV tests: a private settings store, an empty list,
// scripted answers, the settings the CSV files depend on at their defaults,
// and a folder for the files.

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/csv/csv_profiles.h"
#include "services/settings.h"
#include "services/settings_fixture.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <sys/inotify.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qvn::test {

class CsvTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        Reset_Document();
        Reset_CSV_Profiles();
        setUserIo(&io);
        Read_Truncated = 0;
        dir = newTempDir();
    }
    void TearDown() override {
        setUserIo(nullptr);
        Reset_Document();
        Reset_CSV_Profiles();
        SettingsTest::TearDown();
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir + QLatin1Char('/') + name;
        writeAll(path, bytes);
        return path;
    }

    // Columns 1.. of the current M-Column profile; the rest "(not used)".
    static void setColumns(const QStringList& names) {
        for (int n = 1; n <= kCsvColumns; ++n)
            Column_Table[std::size_t(n)] = n <= names.size() ? names.at(n - 1) : Column_Not_Used;
    }

    static POI_Record poi(long i) { return POI_Array.get(i); }

    static bool have(const char* program) {
        return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
    }

    ScriptedUserIo io;
    QString dir;
};

// Runs fn and counts how many times file was written meanwhile (replaced,
// or closed after writing); -1 when its folder cannot be watched.
template <class Fn> int fileWrites(const QString& file, Fn fn) {
    const int fd = inotify_init1(IN_NONBLOCK);
    const QByteArray folder = QFileInfo(file).absolutePath().toLocal8Bit();
    if (fd < 0 || inotify_add_watch(fd, folder.constData(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        if (fd >= 0) close(fd);
        fn();
        return -1;
    }
    fn();
    int count = 0;
    const QByteArray name = QFileInfo(file).fileName().toLocal8Bit();
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            if (ev->len > 0 && name == ev->name) ++count;
            p += sizeof(inotify_event) + ev->len;
        }
    }
    close(fd);
    return count;
}

} // namespace qvn::test
