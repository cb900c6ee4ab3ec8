/*
 * Holds the helpers that the markup readers share: the encoding taken from a first line's XML
 * declaration, the stored form of XML and CDATA text through filter modes, the not-GPX message,
 * and the start, line-by-line reading, zero-damage notes and end of a read. A read calls
 * Begin_Markup_Read, then calls Next_Markup_Line with first set to true until it returns false,
 * then calls End_Markup_Read. The first line sets the UTF8_Flag that the decoding of later lines
 * reads.
 */
#include "formats/gpx/markup_reading.h"

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/utf8_tags.h"
#include "platform/input_file.h"
#include "services/transcoder.h"
#include "services/user_io.h"

#include <QByteArray>

#include <memory>

namespace qvn {

int Declared_UTF8_Flag(QByteArrayView firstLine) {
    const QByteArray line = firstLine.toByteArray();
    // "encoding" is looked for only between "<?xml" and "?>". Without "?>" the span runs to the
    // end of the line. Any malformed step returns 1.
    const qsizetype decl = line.indexOf("<?xml");
    if (decl < 0) return 1;
    qsizetype end = line.indexOf("?>", decl);
    if (end < 0) end = line.size();
    const QByteArray head = line.mid(decl, end - decl);
    const qsizetype enc = head.indexOf("encoding");
    if (enc < 0) return 1;
    // Skips the eight letters of "encoding". For encoding = 'ISO-8859-1', the blanks around "="
    // are passed, the name is cut out between matching quotes, and it matches case-insensitively,
    // giving 0.
    qsizetype k = enc + 8;
    while (k < head.size() && (head[k] == ' ' || head[k] == '\t')) ++k;
    if (k >= head.size() || head[k] != '=') return 1;
    ++k;
    while (k < head.size() && (head[k] == ' ' || head[k] == '\t')) ++k;
    if (k >= head.size() || (head[k] != '"' && head[k] != '\'')) return 1;
    const char quote = head[k];
    const qsizetype close = head.indexOf(quote, k + 1);
    if (close < 0) return 1;
    const QByteArray name = head.mid(k + 1, close - k - 1).trimmed();
    // Single-byte documents name their code page in either form, in any case.
    return name.compare("windows-1252", Qt::CaseInsensitive) == 0 ||
                   name.compare("iso-8859-1", Qt::CaseInsensitive) == 0
               ? 0
               : 1;
}

QString Stored_From_Xml_Text(const QString& text) {
    if (text.isEmpty()) return text;
    QString plain;
    plain.reserve(text.size());
    static const struct {
        QLatin1String entity;
        QChar c;
    } entities[] = {{QLatin1String("&amp;"), QLatin1Char('&')},
                    {QLatin1String("&lt;"), QLatin1Char('<')},
                    {QLatin1String("&gt;"), QLatin1Char('>')},
                    {QLatin1String("&quot;"), QLatin1Char('"')},
                    {QLatin1String("&apos;"), QLatin1Char('\'')}};
    // Decoding takes one pass, so "&amp;lt;" becomes "&lt;", not "<". An "&" that starts none of
    // the five entities is copied as it is.
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] == QLatin1Char('&')) {
            bool done = false;
            for (const auto& e : entities) {
                if (QStringView(text).mid(k).startsWith(e.entity)) {
                    plain += e.c;
                    // The minus one makes up for the loop's own ++k.
                    k += e.entity.size() - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        plain += text[k];
    }
    return filter(plain, 3);
}

QString Stored_From_Element_Text(const QString& text) {
    static const QLatin1String open("<![CDATA[");
    static const QLatin1String close("]]>");
    // Text that merely contains a CDATA section past its start is not split and is filtered whole.
    if (!text.startsWith(open)) return filter(filter(text, 5), 3);
    QString plain;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype start = text.indexOf(open, pos);
        if (start < 0) {
            plain += filter(text.mid(pos), 5);
            break;
        }
        // Text between sections gets mode 5, while section contents are appended untouched; mode 3
        // then covers both.
        if (start > pos) plain += filter(text.mid(pos, start - pos), 5);
        const qsizetype content = start + open.size();
        const qsizetype end = text.indexOf(close, content);
        if (end < 0) {
            // A section that never closes holds the rest of the text.
            plain += text.mid(content);
            break;
        }
        plain += text.mid(content, end - content);
        pos = end + close.size();
    }
    return filter(plain, 3);
}

QString Not_Gpx_Text(const QString& path) {
    return QStringLiteral("The file ") + path +
           QStringLiteral(" is not a GPX file: it holds no <gpx> element. Nothing was read.");
}

bool Begin_Markup_Read(QString& path, int mode, LineReader& in) {
    // UTF8_Flag is reset before any early return, so even an empty path leaves it at 1.
    UTF8_Flag = 1;
    if (path.isEmpty()) return false;
    const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
    if (!input) return false;
    if (!in.open(input)) {
        userIo().message(Reader_Cannot_Read_Text(path), {}, MsgIcon::Exclamation);
        path.clear();
        return false;
    }
    // The list is emptied only after the file opened, so a failed open in mode 0 keeps the earlier
    // POIs.
    if (mode == 0) POI_Array.setCount(0);
    return true;
}

bool Next_Markup_Line(LineReader& in, QString& line, bool& first) {
    if (!first) return in.readLine(line);
    QByteArrayView raw;
    if (!in.readRaw(raw)) return false;
    first = false;
    // A UTF-16 file reaches the scan as UTF-8, whatever its declaration says.
    UTF8_Flag = in.transcoded() ? 1 : Declared_UTF8_Flag(raw);
    // This line is decoded with the UTF8_Flag just set. References are resolved on every first
    // line, whereas readLine resolves them only on lines the scan marked.
    line = decode_line(raw);
    resolve_references(line);
    return true;
}

void Note_Markup_Zero_Damage(const LineReader& in, bool cutOff) {
    // The lines passed over inside the file are always recorded, and the cut-off record only when
    // cutOff is set.
    Note_Records_Left_Out(Damaged_By_Zeros_Reason(), in.damagedByZeros());
    if (cutOff) Note_Records_Left_Out(Cut_Off_By_Zeros_Reason());
    if (in.zerosMayCoverRecords()) Note_Zeros_May_Cover_Records();
}

void End_Markup_Read(const QString& path, long poisBefore, bool listFull, bool endedEarly) {
    End_Read(path, poisBefore, listFull, endedEarly);
}

} // namespace qvn
