#pragma once

// For the widget tests: a user at the real (non-native) file dialogs, who
// types names into their name field as a user would.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace qvn::test {

// Each file dialog, as it shows, gets the next text typed into its name field
// and Enter; a text of several lines is typed line by line, each with Enter,
// into the same dialog (which must have emptied its name field in between).
// Each message box, as it shows, gets the next answer (Yes when none is
// left). What was shown is kept.
struct Typing_User : QObject {
    QStringList typed;
    QList<QMessageBox::StandardButton> answers;
    QStringList boxes;   // the text of each message box shown
    QStringList folders; // the folder each file dialog showed
    // A dialog still open after its last line is closed unanswered; it fails
    // the test unless mayStay is set. stayed tells whether one did.
    bool mayStay = false;
    bool stayed = false;

    Typing_User() { qApp->installEventFilter(this); }
    ~Typing_User() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || watched->property("seen").toBool()) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            box->setProperty("seen", true);
            boxes << box->text();
            const auto answer = answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
            QTimer::singleShot(0, box, [box, answer] {
                if (QAbstractButton* b = box->button(answer))
                    b->click();
                else
                    box->reject();
            });
        } else if (auto* d = qobject_cast<QFileDialog*>(watched)) {
            d->setProperty("seen", true);
            folders << d->directory().absolutePath();
            QTimer::singleShot(0, d, [this, d] { type(d); });
        }
        return false;
    }

    // A user types once the dialog lists the folder shown: the dialog reads
    // it in its own time, and what it does with a name depends on whether it
    // lists an entry of that name. Waits until it lists each name of the text
    // ("a.gpx", or "a.gpx" "b.gpx") that is a file or folder there.
    static void waitForListed(QFileDialog* d, const QString& text) {
        auto* model = d->findChild<QFileSystemModel*>();
        if (!model) return;
        const QStringList parts = text.split('"');
        QStringList names = parts.size() > 1 ? QStringList() : parts;
        for (qsizetype i = 1; i < parts.size(); i += 2) names << parts.at(i);
        for (const QString& name : names) {
            const QString path = d->directory().absoluteFilePath(name);
            if (name.isEmpty() || name.contains('/') || !QFileInfo::exists(path)) continue;
            if (!QTest::qWaitFor([&] { return model->index(path).isValid(); }))
                ADD_FAILURE() << "the dialog never listed " << qPrintable(path);
        }
    }

    void type(QFileDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        if (!edit || typed.isEmpty() || !(d->activateWindow(), QTest::qWaitForWindowActive(d))) {
            ADD_FAILURE() << "a dialog nothing was typed into";
            d->reject();
            return;
        }
        for (const QString& line : typed.takeFirst().split('\n')) {
            if (!d->isVisible()) {
                ADD_FAILURE() << "the dialog closed before " << qPrintable(line) << " was typed";
                return;
            }
            // The field takes the keys as typed only once it has the focus,
            // which the window's activation gives it in its own time.
            if (!QTest::qWaitFor([edit] {
                    edit->setFocus();
                    return edit->hasFocus();
                })) {
                ADD_FAILURE() << "the name field never had the focus";
                d->reject();
                return;
            }
            waitForListed(d, line);
            QTest::keyClicks(edit, line);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // A dialog that stays would hold the test: its name was not taken.
        if (d->isVisible()) {
            stayed = true;
            if (!mayStay) ADD_FAILURE() << "the dialog stayed open on " << qPrintable(edit->text());
            d->reject();
        }
    }
};

} // namespace qvn::test
