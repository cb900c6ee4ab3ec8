#include "mainwindow/command_line.h"

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/ov2_terms.h"
#include "formats/csv/csv_profiles.h"
#include "mainwindow/format_table.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "platform/file_names.h"
#include "platform/work_folder.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/system_utils.h"
#include "services/user_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qvn {

namespace {

enum class TokenKind { Output, Profile, Ini, Empty, Plain };

TokenKind kindOf(const QString& token) {
    if (token.startsWith(QLatin1String("-o"))) return TokenKind::Output;
    if (token.startsWith(QLatin1String("-c"))) return TokenKind::Profile;
    if (token.startsWith(QLatin1String("-ini"))) return TokenKind::Ini;
    if (token.isEmpty()) return TokenKind::Empty;
    return TokenKind::Plain;
}

// A bare "-c" takes its number from the next token when that token is a
// number ("-c 2" as well as "-c2").
bool takesNextToken(const QStringList& args, qsizetype k) {
    if (args.at(k) != QLatin1String("-c") || k + 1 >= args.size()) return false;
    const QString& next = args.at(k + 1);
    return !next.isEmpty() && std::all_of(next.cbegin(), next.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// "-c" takes one digit, 1 to 9: the profile numbers the option can name.
bool validProfile(const QString& value) {
    return value.size() == 1 && value.at(0) >= QLatin1Char('1') && value.at(0) <= QLatin1Char('9');
}

// Writes the list to the output path; true when the writer wrote it.
bool convert(const Command_Line_Result& r) {
    const Writer_Entry* entry = Find_Batch_Writer(r.output);
    if (!entry || !entry->write) {
        userIo().message(Batch_Unsupported_Text(r.output), {}, MsgIcon::Exclamation);
        return false;
    }
    const QString refusal = Batch_Refusal_Text(r, POI_Count());
    if (!refusal.isEmpty()) {
        userIo().message(refusal, {}, MsgIcon::Exclamation);
        return false;
    }
    return Run_Writer(*entry, r.output, 0, 0);
}

// Nobody can accept the OV2 terms during a conversion: they are printed once,
// as the warning they are, and the files are read. Nothing is stored, so the
// window still asks.
bool g_ov2Warned = false;

OV2_Terms_Answer warnOfOv2Terms() {
    if (!g_ov2Warned) {
        g_ov2Warned = true;
        userIo().message(OV2_Terms_Text(), OV2_Terms_Caption(), MsgIcon::Exclamation);
    }
    return OV2_Terms_Answer::Warned;
}

QString g_batchWorkFile;

// The start-up steps that a conversion needs, in start-up's order: the INI
// test, the work file, the column profiles and settings, the recent files.
// The stored categories are read only if a reader adds categories.
void prepareBatchRun() {
    Switch_To_INI_If_Present();
    // A work file of this run's own: a conversion started from a script may
    // run beside the window or beside another conversion, and the readers'
    // pre-pass must not share its file with them.
    g_batchWorkFile = Get_Temp_File_Name(QStringLiteral("QVN"));
    if (g_batchWorkFile.isEmpty())
        Set_Work_File();
    else
        Work_File = g_batchWorkFile;
    Defer_Loading_Categories();
    Load_CSV_Profiles();
    Load_Zoom_Level();
    Load_Config_Settings();
    Load_Recent_Files();
    g_ov2Warned = false;
    Set_OV2_Terms_Window(warnOfOv2Terms);
}

void finishBatchRun() {
    Set_OV2_Terms_Window({});
    platform::removeTempFile(g_batchWorkFile);
    g_batchWorkFile.clear();
}

} // namespace

Command_Line Parse_Command_Line(const QStringList& args) {
    Command_Line line;
    line.reset = args.size() == 1 && args.first().trimmed() == QLatin1String("-reset");
    int outputs = 0;
    for (qsizetype k = 0; k < args.size(); ++k) {
        QString token = args.at(k);
        if (takesNextToken(args, k)) token += QLatin1Char(' ') + args.at(++k);
        const bool stepsEnded = line.converts; // nothing after the output name is a step
        switch (kindOf(token)) {
        case TokenKind::Output:
            ++outputs;
            line.outputOption = true;
            break;
        case TokenKind::Profile: {
            if (stepsEnded) {
                line.ignored.append(token);
                break;
            }
            const QString value = token.mid(2).trimmed();
            if (validProfile(value))
                line.steps.push_back({Command_Line_Step::Kind::Profile, value});
            else
                line.steps.push_back({Command_Line_Step::Kind::Invalid_Option, token});
            break;
        }
        case TokenKind::Ini:
            line.ini = true;
            break;
        case TokenKind::Empty:
            break;
        case TokenKind::Plain:
            if (stepsEnded) {
                line.ignored.append(token);
                break;
            }
            if (outputs == 0) {
                line.steps.push_back({Command_Line_Step::Kind::Input, token});
            } else {
                line.converts = true;
                line.output = token;
            }
            break;
        }
    }
    if (outputs > 1)
        line.usageError = QStringLiteral("-o is given more than once");
    else if (outputs == 1 && !line.converts)
        line.usageError = QStringLiteral("-o needs an output file name");
    return line;
}

bool Is_Batch_Command_Line(const Command_Line& line) {
    return line.converts;
}

bool Is_Batch_Command_Line(const QStringList& args) {
    return Is_Batch_Command_Line(Parse_Command_Line(args));
}

bool Is_Reset_Command_Line(const Command_Line& line) {
    return line.reset;
}

bool Is_Reset_Command_Line(const QStringList& args) {
    return Is_Reset_Command_Line(Parse_Command_Line(args));
}

QString Command_Line_Usage_Error(const Command_Line& line) {
    return line.usageError;
}

QString Command_Line_Usage_Error(const QStringList& args) {
    return Command_Line_Usage_Error(Parse_Command_Line(args));
}

QString Command_Line_Usage_Text() {
    return QStringLiteral("usage: quorvin [files...] [-c N] [-o output]");
}

QStringList Command_Line_Arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << platform::File_Name_From_Bytes(QByteArray(argv[i]));
    return args;
}

QString Command_Line_Path(const QString& token) {
    return platform::Absolute_File_Name(token);
}

QString Invalid_Option_Text(const QString& token) {
    return QStringLiteral("Invalid command line option value: ") + token;
}

QString Ignored_After_Output_Text(const QStringList& tokens) {
    QString names = tokens.value(0);
    for (qsizetype k = 1; k < tokens.size(); ++k)
        names += (k + 1 == tokens.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) +
                 tokens.at(k);
    return names + (tokens.size() == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
           QStringLiteral(" not read: inputs come before -o OUTPUT");
}

QString Batch_Unsupported_Text(const QString& path) {
    return Unsupported_File_Text(path, Writer_Formats(true));
}

QString Batch_Refusal_Text(const Command_Line_Result& r, long poisRead) {
    QString why;
    if (!r.unread.isEmpty())
        why = (r.unread.size() == 1
                   ? QStringLiteral("the input ") + r.unread.first() +
                         QStringLiteral(" could not be read")
                   : QStringLiteral("the inputs ") + r.unread.join(QStringLiteral(", ")) +
                         QStringLiteral(" could not be read"));
    else if (!r.cutShort.isEmpty())
        // Why the read stopped (the file ended early, the list was full, an
        // allowance was reached...) was said when it stopped.
        why = QStringLiteral("not every POI of ") + r.cutShort.join(QStringLiteral(", ")) +
              QStringLiteral(" was read");
    else if (poisRead == 0)
        why = QStringLiteral("no POI was read");
    if (why.isEmpty()) return {};
    return QStringLiteral("Nothing was written to ") + r.output + QStringLiteral(": ") + why +
           QLatin1Char('.');
}

Command_Line_Result Process_Command_Line(const Command_Line& line) {
    Command_Line_Result r;
    if (line.converts) {
        // Said before anything is read: there is nothing the run could write.
        const QString output = Command_Line_Path(line.output);
        const QString refusal = platform::Undecodable_Name_Text(output);
        if (!refusal.isEmpty()) {
            userIo().message(refusal, {}, MsgIcon::Exclamation);
            r.converted = true;
            r.output = platform::Shown_File_Name(output);
            return r;
        }
    }
    for (const Command_Line_Step& step : line.steps) {
        switch (step.kind) {
        case Command_Line_Step::Kind::Profile:
            Choose_CSV_Profile(step.text);
            break;
        case Command_Line_Step::Kind::Invalid_Option:
            userIo().message(Invalid_Option_Text(step.text), {}, MsgIcon::Exclamation);
            break;
        case Command_Line_Step::Kind::Input: {
            ++r.inputs;
            const QString named = platform::Shown_File_Name(Command_Line_Path(step.text));
            QString path = Command_Line_Path(step.text);
            // What the read left out was said with it; records left out as
            // damaged are said, and what the read kept is written.
            switch (Open_POI_File(path, 1)) {
            case Open_Outcome::Not_Read:
                r.unread << named;
                break;
            case Open_Outcome::Cut_Short:
                r.cutShort << named;
                break;
            case Open_Outcome::Damaged:
            case Open_Outcome::Read:
                break;
            }
            break;
        }
        }
    }
    if (line.converts) {
        r.converted = true;
        r.output = Command_Line_Path(line.output);
        r.written = convert(r);
    }
    return r;
}

Command_Line_Result Process_Command_Line(const QStringList& args) {
    return Process_Command_Line(Parse_Command_Line(args));
}

Command_Line_Result Open_Command_Line_Files(const Command_Line& line) {
    Modified_Flag = 0;
    Command_Line_Result r = Process_Command_Line(line);
    // One file keeps the mark its open gave it: unsaved when the list is not
    // the whole file.
    if (r.inputs > 1) {
        Modified_Flag = 1;
        Set_Caption(Plain_Title);
    }
    POI_List_Update();
    Select_First_Card();
    return r;
}

Command_Line_Result Open_Command_Line_Files(const QStringList& args) {
    return Open_Command_Line_Files(Parse_Command_Line(args));
}

int Run_Batch(const Command_Line& line) {
    HeadlessUserIo io;
    setUserIo(&io);
    prepareBatchRun();
    Modified_Flag = 0;
    // Said first: a name typed after the output is most likely an input the
    // user expects in it, and the summary lines below would otherwise read as
    // if every input had been looked at.
    if (!line.ignored.isEmpty())
        userIo().message(Ignored_After_Output_Text(line.ignored), {}, MsgIcon::Exclamation);
    const Command_Line_Result r = Process_Command_Line(line);
    finishBatchRun();
    setUserIo(nullptr);
    // The status says whether the output was written, not whether anything
    // was said on the way: a written file with a warning is still written.
    return r.converted && r.written && QFileInfo::exists(r.output) ? 0 : 1;
}

QString Reset_Done_Text() {
    return QStringLiteral("The Drennix keys have been deleted from the registry! You may restart "
                          "Quorvin normally.");
}

int Run_Reset() {
    // Before the INI test: the reset acts on the per-user store, and a
    // "QVN.ini" beside the program stays as it is. A store that could not be
    // written was named, with the reason, by the store: nothing was deleted.
    if (!Delete_All_Settings()) return 1;
    userIo().message(Reset_Done_Text(), {}, MsgIcon::Information);
    return 0;
}

} // namespace qvn
