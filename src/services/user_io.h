#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace qvn::platform {
class Output_Wait;
}

namespace qvn {

// Icons of the message box, numbered as callers pass them.
enum class MsgIcon { None = 0, Exclamation = 1, Information = 2, Critical = 3, Question = 4 };

// The one way core code talks to the user. The GUI answers with dialogs, the
// command line with stderr and fixed answers, tests with scripted answers.
class UserIo {
public:
    virtual ~UserIo() = default;

    // A notice or error with an OK button, in the program's own words.
    virtual void message(const QString& text, const QString& title = {},
                         MsgIcon icon = MsgIcon::Information) = 0;

    // A question with the caller's button captions (left to right). Returns the
    // 1-based index of the pressed button, negated when the "Apply to entire
    // file" box was shown and ticked, and 0 when the box was closed without a
    // button. defaultButton is 1-based and is clamped to the captions.
    // escapeButton (1-based) is the button that Escape presses, for a question
    // whose safe answer is one of its buttons; 0: Escape_Button_Of decides.
    virtual int question(const QString& prompt, const QString& title, MsgIcon icon,
                         int defaultButton, bool showApplyAll, const QStringList& captions,
                         int escapeButton = 0) = 0;

    // Progress of a long operation: start, after item k of n, end.
    virtual void progressStart(bool cancellable) = 0;
    virtual void progressStep(long k, long n) = 0;
    virtual void progressEnd() = 0;

    // Lets pending events run between the items of a long operation.
    virtual void pumpEvents() = 0;

    // The cancel flag of the running long operation.
    bool cancelRequested() const { return cancel_; }
    void setCancelRequested(bool on) { cancel_ = on; }

    // True while a long operation runs, so commands that change the list stay off.
    bool busy() const { return busy_ > 0; }
    void enterBusy() {
        if (busy_++ == 0) busyChanged(true);
    }
    void leaveBusy() {
        if (busy_ > 0 && --busy_ == 0) busyChanged(false);
    }

    // Where the long operations stand. Work that an exception may end before
    // it ends its own operations takes a mark first and gives it to unwindTo
    // afterwards, which ends what began since (the progress shown and the wait
    // cursor with it), so that nothing stays busy for good.
    struct Operation_Mark {
        int busy = 0;
        int progress = 0; // progress operations begun and not ended
    };
    virtual Operation_Mark operationMark() const { return {busy_, 0}; }
    virtual void unwindTo(const Operation_Mark& mark) {
        while (busy_ > mark.busy) leaveBusy();
    }

protected:
    // Called when the first long operation starts and when the last one ends
    // (the GUI shows the wait cursor meanwhile).
    virtual void busyChanged(bool busy) {}

private:
    bool cancel_ = false;
    int busy_ = 0;
};

// The wait cursor for the life of a scope (a long operation without progress).
class Busy_Scope {
public:
    Busy_Scope();
    ~Busy_Scope();
    Busy_Scope(const Busy_Scope&) = delete;
    Busy_Scope& operator=(const Busy_Scope&) = delete;
};

// The percentage and the number of bar cells shown after item k of n:
// k*100/n and k*10/n + 1, halves rounded to even.
struct ProgressFigures {
    int percent = 0;
    int cells = 1;
};
ProgressFigures progressFigures(long k, long n);

// Messages go to stderr; each question takes its default button, with the
// "Apply to entire file" box ticked where it is offered; never blocks.
class HeadlessUserIo : public UserIo {
public:
    void message(const QString& text, const QString& title, MsgIcon icon) override;
    int question(const QString& prompt, const QString& title, MsgIcon icon, int defaultButton,
                 bool showApplyAll, const QStringList& captions, int escapeButton = 0) override;
    void progressStart(bool) override {}
    void progressStep(long, long) override {}
    void progressEnd() override {}
    void pumpEvents() override {}

    // How many messages were shown.
    int messagesShown() const { return messages_; }

private:
    int messages_ = 0;
};

// The button (1-based) that Escape presses on a question with these
// captions: escapeButton when it names one; else the one captioned "Cancel",
// for Escape backs out; else the only button of a question that has one;
// else none (0): a question such as No/Yes waits for a real answer.
int Escape_Button_Of(const QStringList& captions, int escapeButton);

// Answers queued by tests; records everything shown.
class ScriptedUserIo : public UserIo {
public:
    struct Shown {
        enum Kind { Message, Question } kind;
        QString text;
        QString title;
        QStringList captions;
        int defaultButton = 0;
        bool showApplyAll = false;
        int escapeButton = 0;
    };

    // Queues the result of the next question (same contract as question()),
    // or Escape: the button that Escape_Button_Of gives, 0 when none.
    static constexpr int Escape = -1000000;
    void queueAnswer(int answer) { answers_.append(answer); }

    QList<Shown> shown;
    QList<long> progressSteps;
    int progressStarts = 0;
    int progressEnds = 0;
    int pumps = 0;
    // Run by pumpEvents(), so a test can press "cancel" in the middle of an operation.
    std::function<void()> onPump;

    QStringList messages() const;
    QString lastMessage() const;

    void message(const QString& text, const QString& title, MsgIcon icon) override;
    int question(const QString& prompt, const QString& title, MsgIcon icon, int defaultButton,
                 bool showApplyAll, const QStringList& captions, int escapeButton = 0) override;
    void progressStart(bool cancellable) override;
    void progressStep(long k, long n) override;
    void progressEnd() override { ++progressEnds; }
    void pumpEvents() override;
    Operation_Mark operationMark() const override;
    void unwindTo(const Operation_Mark& mark) override;

private:
    QList<int> answers_;
};

// The message of a file that memory ran out while writing: a plain write
// (mode 0) wrote nothing; an export by field (modes 1 to 5) keeps the files it
// had finished.
QString Write_Out_Of_Memory_Text(const QString& path, int mode);

// The implementation in use. Defaults to a HeadlessUserIo.
UserIo& userIo();
// Installs another implementation (not owned); nullptr restores the default.
void setUserIo(UserIo* io);

// A write's wait on a node that takes no more, through the implementation in
// use at each step: its progress box with Cancel comes up, its events run
// between the polls, and its cancel flag ends the save. The window hands it
// to the writes (platform::Output_Wait_Hook) while it exists.
platform::Output_Wait& userIoOutputWait();

} // namespace qvn
