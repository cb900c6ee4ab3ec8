#pragma once

// The progress frame of the main window: a caption, the percentage, a bar of
// 1 to 11 squares and a cancel button. Hidden except while a long operation
// runs; the main window places it, GuiUserIo drives it.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qvn {

class ProgressFrame : public QFrame {
    Q_OBJECT
public:
    explicit ProgressFrame(QWidget* parent = nullptr);

    // Start of a long operation: empty bar, "0%", frame shown.
    void Progress_Start();
    // After item k of n: the percentage and the bar.
    void Progress_Step(long k, long n);
    // End of the operation: frame hidden.
    void Progress_End();

    QLabel* Label15 = nullptr;  // "Progress..."
    QLabel* Label8 = nullptr;   // the percentage
    QLineEdit* Text1 = nullptr; // the bar
    QPushButton* Command21 = nullptr;

    // The bar's square; the squares once drawn by a symbol font are plain
    // characters here.
    static constexpr QChar kSquare = QChar(0x25A0);

private:
    // The cancel button only raises the flag; the running operation reads it
    // after its next event pump.
    void Command21_Click();
};

} // namespace qvn
