#include "mainwindow/ui/profile_window.h"

#include "mainwindow/ui/window_place.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qvn {

QPushButton* Named_Button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLabel* Named_Label(QWidget* parent, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

Profile_Window::Profile_Window(QWidget* mainWindow, const QString& objectName, const QString& title,
                               const QString& window)
    : QWidget(nullptr, Qt::Window), main_(mainWindow), window_(window) {
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(title);
    if (main_) main_->setEnabled(false);
}

Profile_Window::~Profile_Window() {
    if (main_) main_->setEnabled(true);
}

QGroupBox* Profile_Window::profileFrame(const QString& caption, const QString& listName,
                                        const QString& labelName) {
    auto* frame = new QGroupBox(caption, this);
    auto* pick = new QGridLayout(frame);
    profile_ = new QComboBox(frame);
    profile_->setObjectName(listName);
    pick->addWidget(profile_, 0, 0, 1, 3);
    pick->addWidget(Named_Label(frame, labelName, QStringLiteral("Change Selected Profile Name:")),
                    1, 0);
    text1_ = new QLineEdit(frame);
    text1_->setObjectName(QStringLiteral("Text1"));
    pick->addWidget(text1_, 1, 1);
    ok_ = Named_Button(frame, QStringLiteral("Command3"), QStringLiteral("OK"));
    ok_->setEnabled(false);
    pick->addWidget(ok_, 1, 2);
    connect(ok_, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(text1_, &QLineEdit::textChanged, this, [this](const QString& t) {
        ok_->setEnabled(!t.isEmpty());
        ok_->setDefault(!t.isEmpty());
    });
    connect(text1_, &QLineEdit::returnPressed, this, [this] {
        if (ok_->isEnabled()) Command3_Click();
    });
    connect(profile_, &QComboBox::activated, this, [this] {
        ok_->setEnabled(false);
        text1_->clear();
        profileChosen();
    });
    return frame;
}

void Profile_Window::addButtons(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    auto* defaultsButton =
        Named_Button(this, QStringLiteral("Command2"), QStringLiteral("Defaults"));
    auto* close = Named_Button(this, QStringLiteral("Command1"), QStringLiteral("Close"));
    row->addStretch(1);
    row->addWidget(defaultsButton);
    row->addWidget(close);
    layout->addLayout(row);
    connect(defaultsButton, &QPushButton::clicked, this, [this] { defaults(); });
    connect(close, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Profile_Window::fillProfiles(const QStringList& names, int current) {
    for (const QString& name : names) profile_->addItem(name);
    profile_->setCurrentIndex(qBound(0, current - 1, int(names.size()) - 1));
}

void Profile_Window::place() {
    adjustSize();
    Place_Form(this, window_);
}

int Profile_Window::selectedProfile() const {
    return profile_->currentIndex() + 1;
}

QStringList Profile_Window::profileNames() const {
    QStringList out;
    for (int k = 0; k < profile_->count(); ++k) out << profile_->itemText(k);
    return out;
}

void Profile_Window::Command3_Click() {
    const int n = selectedProfile();
    const QString name = rename(n, text1_->text());
    if (!name.isEmpty()) profile_->setItemText(n - 1, name);
    ok_->setEnabled(false);
    text1_->clear();
}

void Profile_Window::finish() {
    if (finished_) return;
    finished_ = true;
    saveAll();
    if (main_) main_->setEnabled(true);
    Store_Form_Position(this, window_);
}

void Profile_Window::Command1_Click() {
    finish();
    close();
}

void Profile_Window::closeEvent(QCloseEvent* event) {
    finish();
    event->accept();
}

} // namespace qvn
