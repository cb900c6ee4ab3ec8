#pragma once

#include <QMainWindow>

namespace qvn {

// The main window.
class POI_List_Form : public QMainWindow {
    Q_OBJECT
public:
    explicit POI_List_Form(QWidget* parent = nullptr);
};

} // namespace qvn
