#pragma once

// The command line: input files merged into the list, "-c" choosing the
// M-Column CSV profile for the CSV files after it, "-ini" accepted and ignored,
// and "-o" converting everything read so far into the output file named by the
// next plain token. The shell has already split the line: each argument is one
// token, used as it is, except that a bare "-c" takes the number that follows
// it as its value ("-c 2" is "-c2").

#include <QString>
#include <QStringList>

#include <vector>

namespace qvn {

// One step of the command line, in the order of the tokens.
struct Command_Line_Step {
    enum class Kind {
        Input,          // a file to read; text is the token as given
        Profile,        // "-c" with a valid number; text is the number ("1".."9")
        Invalid_Option, // "-c" without a valid number; text is the option as given ("-c 10")
    };
    Kind kind = Kind::Input;
    QString text;
    bool operator==(const Command_Line_Step&) const = default;
};

// The command line read once: the window, the conversion, the usage check and
// the reset all decide by this one reading, so they cannot disagree.
struct Command_Line {
    // The inputs and "-c" options up to the output name, in order; nothing
    // after the output name is a step.
    std::vector<Command_Line_Step> steps;
    bool outputOption = false; // "-o" was given
    bool converts = false;     // a plain token follows "-o": the conversion runs
    QString output;            // that token, as given
    // Inputs and "-c" options after the output name, as given: the run does
    // not look at them, and says so.
    QStringList ignored;
    bool reset = false; // "-reset" and nothing else
    bool ini = false;   // "-ini" was given (accepted and ignored)
    // Why the line cannot be run at all, in one line; empty when it can.
    QString usageError;
};

// Reads the tokens once into a Command_Line.
Command_Line Parse_Command_Line(const QStringList& args);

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
bool Is_Batch_Command_Line(const Command_Line& line);

// True for the reset line: "-reset" and nothing else.
bool Is_Reset_Command_Line(const QStringList& args);
bool Is_Reset_Command_Line(const Command_Line& line);

// Why the arguments cannot be run at all, in one line; empty when they can.
// "-o" must be given once and followed, later, by the output file's name.
QString Command_Line_Usage_Error(const QStringList& args);
QString Command_Line_Usage_Error(const Command_Line& line);
// The usage line printed after a usage error.
QString Command_Line_Usage_Text();

// The program's arguments as tokens. File names are bytes: one that is not
// UTF-8 keeps the bytes that do not decode (platform/file_names.h), so that
// it is refused where it is used rather than taken for another file.
QStringList Command_Line_Arguments(int argc, char** argv);

// A token as a path: relative paths are taken against the current folder,
// which nothing in the program changes, with nothing taken out of them
// (platform::Absolute_File_Name).
QString Command_Line_Path(const QString& token);

QString Invalid_Option_Text(const QString& token);
// The line naming the tokens after the output name, which are not read.
QString Ignored_After_Output_Text(const QStringList& tokens);
// The conversion's unsupported-file message for the output path, listing the
// formats the command line writes.
QString Batch_Unsupported_Text(const QString& path);
// Why a conversion wrote nothing although its output extension has a writer:
// an input that could not be read or was read only in part (the output would
// lack POIs, and may be one of the inputs), or no POI read at all. Empty when
// the conversion may write.
QString Batch_Refusal_Text(const Command_Line_Result& r, long poisRead);

// Processes the tokens in order: every input appended through the open
// dispatcher, and the conversion when the output token is reached (nothing
// after it is looked at). The conversion writes nothing, and says why, when
// Batch_Refusal_Text gives a reason: an existing output then stays as it was.
// Each input whose read left records out is followed by one line that counts
// them (Records_Left_Out_Text), as the open dispatcher says it for every read.
Command_Line_Result Process_Command_Line(const QStringList& args);
Command_Line_Result Process_Command_Line(const Command_Line& line);

// The window's start-up part of the command line: opens the inputs, then
// marks a list read from several files as unsaved under the plain title (one
// file is marked as its open marked it).
Command_Line_Result Open_Command_Line_Files(const QStringList& args);
Command_Line_Result Open_Command_Line_Files(const Command_Line& line);

// A whole conversion run without a display: settings, the command line and the
// exit status: 0 when the output was written (warnings and notices on the way
// go to stderr and do not change it), 1 when nothing was written, and stderr
// then says why. Questions take their default answers; the OV2 terms, which
// nobody is there to accept, are printed once as a warning and the file is
// read, with nothing stored. The recovery file is left alone.
int Run_Batch(const Command_Line& line);

// "-reset": deletes the program's stored settings and says so; 0. When the
// settings file cannot be written the store says so instead, and 1.
int Run_Reset();
QString Reset_Done_Text();

} // namespace qvn
