#include "services/ui/progress_frame.h"

#include "services/user_io.h"

#include <QHBoxLayout>

namespace qvn {

ProgressFrame::ProgressFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Frame5"));
    setFrameShape(QFrame::StyledPanel);

    Label15 = new QLabel(QStringLiteral("Progress..."), this);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label8 = new QLabel(QStringLiteral("100%"), this);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setMinimumWidth(Label8->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setFocusPolicy(Qt::NoFocus);
    Text1->setMinimumWidth(Text1->fontMetrics().horizontalAdvance(QString(11, kSquare)) + 12);
    Command21 = new QPushButton(QStringLiteral(" X"), this);
    Command21->setObjectName(QStringLiteral("Command21"));
    Command21->setFixedWidth(Command21->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 8);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(Label15);
    row->addWidget(Label8);
    row->addWidget(Text1, 1);
    row->addWidget(Command21);

    connect(Command21, &QPushButton::clicked, this, &ProgressFrame::Command21_Click);
    hide();
}

void ProgressFrame::Progress_Start() {
    Text1->setText(QString());
    Label8->setText(QStringLiteral("0%"));
    show();
    raise();
}

void ProgressFrame::Progress_Step(long k, long n) {
    const ProgressFigures f = progressFigures(k, n);
    Label8->setText(QString::number(f.percent) + QLatin1Char('%'));
    Text1->setText(QString(f.cells, kSquare));
}

void ProgressFrame::Progress_End() {
    hide();
}

void ProgressFrame::Command21_Click() {
    userIo().setCancelRequested(true);
}

} // namespace qvn
