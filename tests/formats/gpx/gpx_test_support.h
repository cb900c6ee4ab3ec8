#pragma once

// Shared set-up of the GPX reader, writer and interoperability tests.

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/gpx_reader.h"
#include "formats/gpx/gpx_writer.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFile>
#include <QStandardPaths>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qvn::test {

enum class LineEnd { CRLF, LF };

inline const char* lineEndName(LineEnd e) {
    return e == LineEnd::CRLF ? "CRLF" : "LF";
}

// A document written with "\n" line ends, in the given style.
inline QByteArray withLineEnds(QByteArray doc, LineEnd e) {
    if (e == LineEnd::CRLF) doc.replace("\n", "\r\n");
    return doc;
}

class GpxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        setUserIo(&io);
        Read_Units = QStringLiteral("Metric");
        Write_Units = QStringLiteral("Metric");
        Remove_Dup_Comment = QStringLiteral("0");
        Remove_Empty_Comment = QStringLiteral("0");
        No_Phone_Extract = QStringLiteral("1");
        Text_Encoding = QStringLiteral("UTF-8");
        GPX_Line_Break = QStringLiteral("LF (HEX 0A)");
        GPX_Time_Option = QStringLiteral("File and POI");
        Geo_Field_Prefix = QStringLiteral("*");
        Category_List.clear();
        Read_Truncated = 0;
        dir = newTempDir();
    }
    void TearDown() override {
        setUserIo(nullptr);
        Reset_Document();
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir + QLatin1Char('/') + name;
        writeAll(path, bytes);
        return path;
    }
    // Reads a document; returns the path as the reader left it.
    QString read(const QByteArray& doc, LineEnd e = LineEnd::CRLF, int mode = 0,
                 const QString& name = QStringLiteral("in.gpx")) {
        QString path = file(name, withLineEnds(doc, e));
        Read_GPX(path, mode);
        return path;
    }
    static bool have(const char* program) {
        return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
    }

    ScriptedUserIo io;
    QString dir;
};

} // namespace qvn::test
