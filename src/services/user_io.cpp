/*
 * Holds the user-interaction service and its helpers. A global pointer picks the UserIo in use,
 * and a static headless one stands in when none is installed. HeadlessUserIo prints to stderr and
 * answers each question with its clamped default. ScriptedUserIo records every message and
 * question in `shown`, replays queued answers, and counts progress starts and ends so that
 * unwindTo can close progress left open. The Output_Wait adapter calls userIo() afresh on every
 * step, so it follows whichever implementation is installed at that moment.
 */
#include "services/user_io.h"

#include "platform/save_commit.h"

#include <cmath>
#include <cstdio>

namespace qvn {

namespace {
// Not owned; null means the static fallback of userIo() is used.
UserIo* g_io = nullptr;

// What "%s" prints of a text: its part before the first NUL. Cut before the
// text is converted, so that a long text after a NUL (a record of zero bytes
// quoted in a question) is never copied.
QString printedPart(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.first(nul);
}

// Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

ProgressFigures progressFigures(long k, long n) {
    ProgressFigures f;
    // A non-positive n yields the defaults: 0 percent and 1 cell.
    if (n <= 0) return f;
    f.percent = roundHalfEven(double(k) * 100.0 / double(n));
    // Example: k=5, n=20 gives 25 percent, and 5*10/20 = 2.5 rounds to 2, so 3 cells; k=n gives 11
    // cells, and the clamp keeps k outside 0..n within 1..11.
    f.cells = roundHalfEven(double(k) * 10.0 / double(n)) + 1;
    if (f.cells < 1) f.cells = 1;
    if (f.cells > 11) f.cells = 11;
    return f;
}

UserIo& userIo() {
    static HeadlessUserIo fallback;
    return g_io ? *g_io : fallback;
}

void setUserIo(UserIo* io) {
    g_io = io;
}

platform::Output_Wait& userIoOutputWait() {
    class UserIo_Output_Wait final : public platform::Output_Wait {
    public:
        // A cancellable start, so ScriptedUserIo clears a stale cancel flag here.
        void begin() override { userIo().progressStart(true); }
        bool cancelled() override {
            // Events run first, so a Cancel pressed since the last poll has set the flag before it
            // is read.
            userIo().pumpEvents();
            return userIo().cancelRequested();
        }
        void end() override { userIo().progressEnd(); }
    };
    static UserIo_Output_Wait wait;
    return wait;
}

Busy_Scope::Busy_Scope() {
    userIo().enterBusy();
}

Busy_Scope::~Busy_Scope() {
    userIo().leaveBusy();
}

void HeadlessUserIo::message(const QString& text, const QString& title, MsgIcon) {
    // Title and icon are ignored; only the printed part of the text reaches stderr.
    ++messages_;
    QString line = printedPart(text);
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int HeadlessUserIo::question(const QString& prompt, const QString&, MsgIcon, int defaultButton,
                             bool showApplyAll, const QStringList& captions, int) {
    int n = int(captions.size());
    // Example: defaultButton 0 becomes 1, and 5 with three captions becomes 3.
    int d = defaultButton < 1 ? 1 : (defaultButton > n ? n : defaultButton);
    QString line = printedPart(prompt);
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A lone CR (the record questions' paragraphs) would overwrite the line on a terminal.
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Nobody answers, so the same answer would follow every time: where the
    // box is offered it is ticked, and the question is asked once per file.
    const bool applyAll = showApplyAll && n > 0;
    std::fprintf(stderr, "%s [%s%s]\n", line.toLocal8Bit().constData(),
                 n > 0 ? captions.at(d - 1).trimmed().toLocal8Bit().constData() : "",
                 applyAll ? ", applied to the entire file" : "");
    std::fflush(stderr);
    // Without captions the result is 0, as for a box closed without a button.
    if (n == 0) return 0;
    // Example: default 2 with the box offered returns -2.
    return applyAll ? -d : d;
}

QStringList ScriptedUserIo::messages() const {
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == Shown::Message) out << s.text;
    return out;
}

QString ScriptedUserIo::lastMessage() const {
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        if (it->kind == Shown::Message) return it->text;
    return {};
}

int Escape_Button_Of(const QStringList& captions, int escapeButton) {
    const int n = int(captions.size());
    // Example: escapeButton 0 with captions "&Yes","&Cancel" gives 2, "No","Yes" gives 0, and a
    // lone "OK" gives 1.
    if (escapeButton >= 1 && escapeButton <= n) return escapeButton;
    for (int i = 0; i < n; ++i)
        if (QString(captions.at(i))
                .remove(u'&')
                .trimmed()
                .compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
            return i + 1;
    return n == 1 ? 1 : 0;
}

void ScriptedUserIo::message(const QString& text, const QString& title, MsgIcon) {
    shown.append({Shown::Message, text, title, {}, 0, false});
}

int ScriptedUserIo::question(const QString& prompt, const QString& title, MsgIcon,
                             int defaultButton, bool showApplyAll, const QStringList& captions,
                             int escapeButton) {
    shown.append(
        {Shown::Question, prompt, title, captions, defaultButton, showApplyAll, escapeButton});
    // Queued answers are used first in, first out, and the Escape sentinel is mapped through
    // Escape_Button_Of.
    if (!answers_.isEmpty()) {
        const int answer = answers_.takeFirst();
        return answer == Escape ? Escape_Button_Of(captions, escapeButton) : answer;
    }
    int n = int(captions.size());
    // With no answer queued, the clamped default is returned, never negated even when the box is
    // shown.
    return n == 0 ? 0 : (defaultButton < 1 ? 1 : (defaultButton > n ? n : defaultButton));
}

void ScriptedUserIo::progressStart(bool cancellable) {
    ++progressStarts;
    // Only a cancellable start clears the flag, so a cancel from an earlier operation cannot end
    // this one.
    if (cancellable) setCancelRequested(false);
}

void ScriptedUserIo::progressStep(long k, long) {
    progressSteps.append(k);
}

UserIo::Operation_Mark ScriptedUserIo::operationMark() const {
    Operation_Mark mark = UserIo::operationMark();
    // The base fills in busy, and the open progress count is derived from the two counters.
    mark.progress = progressStarts - progressEnds;
    return mark;
}

void ScriptedUserIo::unwindTo(const Operation_Mark& mark) {
    while (progressStarts - progressEnds > mark.progress) progressEnd();
    UserIo::unwindTo(mark);
}

void ScriptedUserIo::pumpEvents() {
    ++pumps;
    // The hook may set the cancel flag, which the next cancelRequested() then reports.
    if (onPump) onPump();
}

QString Write_Out_Of_Memory_Text(const QString& path, int mode) {
    const QString why = QStringLiteral(" could not be written: there was not enough memory to "
                                       "write it. ");
    // Any nonzero mode gets the export wording.
    if (mode == 0)
        return QStringLiteral("The file ") + path + why +
               QStringLiteral("Nothing was written; a file of that name is as it was before.");
    return QStringLiteral("The export to ") + path + why +
           QStringLiteral("The files of the export finished before stay; the one it was "
                          "writing was not kept.");
}

} // namespace qvn
