#pragma once

// The command line: input files merged into the list, "-c" choosing the
// M-Column CSV profile for the CSV files after it, "-ini" accepted and ignored,
// and "-o" converting everything read so far into the output file named by the
// next plain token. The shell has already split the line: each argument is one
// token, used as it is, except that a bare "-c" takes the number that follows
// it as its value ("-c 2" is "-c2").

#include <QString>
#include <QStringList>

namespace qvn {

struct Command_Line_Result {
    int inputs = 0;         // input file tokens processed, read or not
    QStringList unread;     // inputs of which nothing was read
    QStringList cutShort;   // inputs that were read only in part
    bool converted = false; // an output token was reached and the conversion ran
    QString output;         // the output path, absolute
    bool written = false;   // the writer wrote the output
};

// True when the arguments ask for a conversion: a "-o" option followed, later,
// by a plain token. Such a run needs no display and shows no window.
bool Is_Batch_Command_Line(const QStringList& args);

// True for the reset line: "-reset" and nothing else.
bool Is_Reset_Command_Line(const QStringList& args);

// A token as a path: relative paths are taken against the current folder,
// which nothing in the program changes.
QString Command_Line_Path(const QString& token);

QString Invalid_Option_Text(const QString& token);
QString Batch_Unsupported_Text(const QString& ext);
// Why a conversion wrote nothing although its output extension has a writer:
// an input that could not be read or was read only in part (the output would
// lack POIs, and may be one of the inputs), or no POI read at all. Empty when
// the conversion may write.
QString Batch_Refusal_Text(const Command_Line_Result& r, long poisRead);

// Processes the tokens in order: every input appended through the open
// dispatcher, and the conversion when the output token is reached (nothing
// after it is looked at). The conversion writes nothing, and says why, when
// Batch_Refusal_Text gives a reason: an existing output then stays as it was.
Command_Line_Result Process_Command_Line(const QStringList& args);

// The window's start-up part of the command line: opens the inputs, then
// marks a list read from several files as unsaved under the plain title.
Command_Line_Result Open_Command_Line_Files(const QStringList& args);

// A whole conversion run without a display: settings, the command line and the
// exit status (0 only when the output was written and no message was shown;
// a run that wrote nothing always says why on stderr).
// Messages go to stderr and questions take their default answers. The recovery
// file is left alone.
int Run_Batch(const QStringList& args);

// "-reset": deletes the program's stored settings and says so.
int Run_Reset();
QString Reset_Done_Text();

} // namespace qvn
