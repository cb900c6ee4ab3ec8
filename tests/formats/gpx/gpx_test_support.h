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

#include <functional>
#include <initializer_list>
#include <string>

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

// Everything a read leaves behind that reading in chunks could change.
struct ReadState {
    long count = 0;
    QList<POI_Record> pois; // all of them, or the last few hundred of a full list

    QStringList routes;
    QStringList points;
    QStringList categories;
    QStringList messages;
    int utf8 = 0;
    int truncated = 0;
    Unwritten_Content unwritten;
    QString path;

    bool operator==(const ReadState&) const = default;
};

ReadState stateAfterRead(const ScriptedUserIo& io, const QString& path);
// Where two states differ first, for a failure message.
std::string difference(const ReadState& a, const ReadState& b);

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
        if (checkWrittenDocuments_) expectWrittenDocumentsReadAlikeInChunks();
        setUserIo(nullptr);
        Reset_Document();
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir + QLatin1Char('/') + name;
        writeAll(path, bytes);
        if (name.endsWith(QLatin1String(".gpx")) && !written_.contains(bytes))
            written_.append(bytes);
        return path;
    }

    // Reads bytes in one go and then in chunks of each size, each time from
    // an empty list set up by prepare; every chunked read must leave what
    // the read in one go left. Adds the chunks taken to *taken; false when a
    // chunked read differed.
    bool compareChunkedReads(const QByteArray& bytes, const std::string& what,
                             std::initializer_list<qint64> sizes, long* taken, int mode,
                             const std::function<void()>& prepare);
    // Every GPX document a test writes is also read in small chunks at its
    // end, which must give what reading it in one go gives: the documents
    // the tests craft for one behaviour or another keep the chunked road
    // honest too.
    void expectWrittenDocumentsReadAlikeInChunks();
    bool checkWrittenDocuments_ = true;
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

private:
    QList<QByteArray> written_;
};

} // namespace qvn::test
