#include "formats/gpx/utf8_tags.h"

#include "formats/gpx/ansi_codec.h"
#include "mainwindow/poi_store.h"
#include "services/transcoder.h"
#include "services/user_io.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace qvn {

namespace {

constexpr qsizetype kChunk = qsizetype(1) << 20;

bool isXmlChar(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c < 0xE000) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The length of the entity or character reference that starts at text[i]
// (an "&"), or 0 when none does. Only the five XML entities count, and
// references to characters XML allows.
qsizetype entityLength(QStringView text, qsizetype i) {
    const qsizetype n = text.size();
    static constexpr const char16_t* kNames[] = {u"&amp;", u"&lt;", u"&gt;", u"&apos;", u"&quot;"};
    for (const char16_t* name : kNames) {
        const QStringView v(name);
        if (text.mid(i).startsWith(v)) return v.size();
    }
    if (i + 2 >= n || text[i + 1] != u'#') return 0;
    qsizetype k = i + 2;
    const bool hex = text[k] == u'x';
    if (hex) ++k;
    const qsizetype digits = k;
    char32_t code = 0;
    while (k < n && k - digits < 8) {
        const char16_t c = text[k].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            break;
        code = code * (hex ? 16 : 10) + char32_t(d);
        ++k;
    }
    if (k == digits || k >= n || text[k] != u';' || !isXmlChar(code)) return 0;
    return k + 1 - i;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

void appendChar(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (UTF8_Flag == 1) {
        appendUtf8(out, c);
    } else {
        out.append(ansi_byte(c));
    }
}

} // namespace

// ---- LineReader ----

LineReader::LineReader(Split split) : split_(split) {}
LineReader::~LineReader() = default;

bool LineReader::open(const QString& path) {
    file_.close();
    file_.setFileName(path);
    buf_.clear();
    pos_ = end_ = 0;
    base_ = 0;
    failed_ = false;
    if (!file_.open(QIODevice::ReadOnly)) {
        eof_ = true;
        size_ = 0;
        return false;
    }
    size_ = file_.size();
    eof_ = false;
    buf_.resize(kChunk);
    return true;
}

void LineReader::setData(const QByteArray& bytes) {
    file_.close();
    buf_ = bytes;
    pos_ = 0;
    end_ = bytes.size();
    base_ = 0;
    size_ = bytes.size();
    eof_ = true;
    failed_ = false;
}

// Moves the unread bytes to the front and reads more behind them. False when
// nothing more could be read.
bool LineReader::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        const qsizetype left = end_ - pos_;
        if (left > 0) std::memmove(buf_.data(), buf_.constData() + pos_, std::size_t(left));
        base_ += pos_;
        end_ = left;
        pos_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2); // one line longer than the buffer
    const qint64 got = file_.read(buf_.data() + end_, buf_.size() - end_);
    if (got <= 0) {
        if (got < 0) failed_ = true;
        eof_ = true;
        file_.close();
        return false;
    }
    end_ += qsizetype(got);
    return true;
}

bool LineReader::atEnd() {
    if (pos_ < end_) return false;
    return !fill() || pos_ >= end_;
}

bool LineReader::readRaw(QByteArrayView& line) {
    if (atEnd()) return false;
    const bool tags = split_ == Split::LinesAndTags;
    qsizetype i = pos_;
    for (;;) {
        const char* b = buf_.constData();
        while (i < end_) {
            const char c = b[i];
            if (c == '\r' || c == '\n' || (tags && c == '>')) break;
            ++i;
        }
        if (i >= end_) {
            const qsizetype scanned = i - pos_;
            if (fill()) {
                i = pos_ + scanned;
                continue;
            }
            line = QByteArrayView(buf_.constData() + pos_, end_ - pos_);
            pos_ = end_;
            return true;
        }
        // A CR or a ">" at the end of the buffer: look at the byte after it first.
        if (i + 1 >= end_ && !eof_ && (b[i] == '\r' || b[i] == '>')) {
            const qsizetype scanned = i - pos_;
            if (fill()) {
                i = pos_ + scanned;
                continue;
            }
        }
        b = buf_.constData();
        if (b[i] == '>') {
            if (i + 1 < end_ && b[i + 1] == '<') {
                line = QByteArrayView(b + pos_, i + 1 - pos_);
                pos_ = i + 1;
                return true;
            }
            ++i;
            continue;
        }
        line = QByteArrayView(b + pos_, i - pos_);
        pos_ = (b[i] == '\r' && i + 1 < end_ && b[i + 1] == '\n') ? i + 2 : i + 1;
        return true;
    }
}

bool LineReader::readLine(QString& line) {
    QByteArrayView raw;
    if (!readRaw(raw)) return false;
    decode_line_into(raw, line);
    resolve_references(line);
    return true;
}

// ---- Conversions ----

QString ansi_line(QByteArrayView bytes) {
    return ansi_to_text(bytes);
}

QString utf8_decode(const QString& text) {
    if (UTF8_Flag == 0) return text;
    if (text.isEmpty()) return {};
    return QString::fromUtf8(text_to_ansi(text));
}

QString decode_line(QByteArrayView bytes) {
    QString out;
    decode_line_into(bytes, out);
    return out;
}

void decode_line_into(QByteArrayView bytes, QString& out) {
    const qsizetype n = bytes.size();
    out.resize(n);
    if (n == 0) return;
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype k = 0;
    while (k < n && src[k] < 0x80) {
        dst[k] = src[k];
        ++k;
    }
    if (k == n) return;
    if (UTF8_Flag == 1) {
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QChar* end = dec.appendToBuffer(reinterpret_cast<QChar*>(dst + k), bytes.sliced(k));
        out.truncate(reinterpret_cast<char16_t*>(end) - dst);
    } else {
        for (; k < n; ++k) dst[k] = ansi_char(src[k]);
    }
}

void resolve_references(QString& text) {
    // filter mode 4 changes only numeric references ("&#" or "&amp;#"),
    // line feeds and "<BR>"; most lines hold none of them.
    const QStringView v(text);
    bool needed = false;
    for (qsizetype i = v.indexOf(u'&'); i >= 0; i = v.indexOf(u'&', i + 1)) {
        if (v.mid(i + 1).startsWith(u'#') || v.mid(i + 1).startsWith(u"amp;#")) {
            needed = true;
            break;
        }
    }
    if (!needed) needed = v.contains(u'\n') || v.contains(u"<BR>");
    if (needed) text = filter(text, 4);
}

QString utf8_encode_xml(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("&&"), QLatin1String("&amp;"));
    t.replace(QLatin1String("& "), QLatin1String("&amp; "));
    if (UTF8_Flag == 0) return t;
    if (t.isEmpty()) return {};
    return ansi_to_text(t.toUtf8());
}

void append_xml(QByteArray& out, QStringView text, XmlPlace place, bool ampersandSteps) {
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x80) {
            switch (c) {
            case u'&': {
                if (ampersandSteps && i + 1 < n && (s[i + 1] == u'&' || s[i + 1] == u' ')) {
                    out.append("&amp;");
                    if (s[i + 1] == u'&') ++i;
                } else if (entityLength(text, i) > 0) {
                    out.append('&');
                } else {
                    out.append("&amp;");
                }
                continue;
            }
            case u'<':
                out.append("&lt;");
                continue;
            case u'>':
                if (i >= 2 && s[i - 1] == u']' && s[i - 2] == u']')
                    out.append("&gt;");
                else
                    out.append('>');
                continue;
            case u'"':
                if (place == XmlPlace::Attribute)
                    out.append("&quot;");
                else
                    out.append('"');
                continue;
            case u'-':
                if (place == XmlPlace::Comment && i > 0 && s[i - 1] == u'-') continue;
                out.append('-');
                continue;
            default:
                out.append(char(c));
                continue;
            }
        }
        char32_t code = c;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            code = 0xFFFD;
        }
        if (!isXmlChar(code)) continue;
        appendChar(out, code);
    }
}

QString stored_form(const QString& plain) {
    return filter(plain, 3);
}

void keep_escaped(QString& text) {
    const QStringView v(text);
    bool needed = false;
    for (qsizetype i = 0; i < v.size() && !needed; ++i) {
        if (v[i] == u'<')
            needed = !v.mid(i).startsWith(u"<br>");
        else if (v[i] == u'&')
            needed = entityLength(v, i) == 0;
    }
    if (!needed) return;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'<' && !v.mid(i).startsWith(u"<br>"))
            out += QLatin1String("&lt;");
        else if (v[i] == u'&' && entityLength(v, i) == 0)
            out += QLatin1String("&amp;");
        else
            out += v[i];
    }
    text = out;
}

// ---- Tag scanning ----

namespace {
int inStrBefore(QStringView line, QStringView tag, QStringView limit) {
    const qsizetype a = line.indexOf(tag);
    if (a < 0) return 0;
    const qsizetype b = line.indexOf(limit);
    return (b < 0 || a < b) ? 1 : 0;
}
} // namespace

int InStr1(QStringView line, QStringView tag) {
    return inStrBefore(line, tag, u"</wpt>");
}

int InStr2(QStringView line, QStringView tag) {
    return inStrBefore(line, tag, u"</Placemark>");
}

QString find_str(QString& line, QStringView startTag, QStringView endTag, LineReader* input,
                 bool* missingEnd) {
    const qsizetype s = line.indexOf(startTag);
    if (s < 0) return {};
    const qsizetype p = s + startTag.size();
    const qsizetype e = line.indexOf(endTag, p);
    if (e >= 0) {
        QString value = line.mid(p, e - p);
        line.remove(s, e + endTag.size() - s);
        return value;
    }
    QString value;
    if (p < line.size()) value = line.mid(p) + QLatin1String("\r\n");
    QString next;
    for (;;) {
        if (!input || !input->readLine(next)) {
            if (missingEnd) *missingEnd = true;
            return {};
        }
        const qsizetype end = next.indexOf(endTag);
        if (end < 0) {
            value += next;
            value += QLatin1String("\r\n");
            continue;
        }
        value += QStringView(next).left(end);
        line = next.mid(end + endTag.size());
        return value;
    }
}

QString find_str2(QString& line, QStringView startTag, QStringView endTag) {
    const qsizetype s = line.indexOf(startTag);
    if (s < 0) return {};
    const qsizetype p = s + startTag.size();
    const qsizetype e = line.indexOf(endTag, p);
    if (e < 0) {
        userIo().message(QStringLiteral("not found"), {}, MsgIcon::None);
        return {};
    }
    QString value = line.mid(p, e - p);
    line.remove(s, e + endTag.size() - s);
    return value;
}

} // namespace qvn
