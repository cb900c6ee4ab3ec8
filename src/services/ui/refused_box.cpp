#include "services/ui/refused_box.h"

#include <QLineEdit>

namespace qvn {

void Refocus_Refused_Box(QLineEdit* box) {
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

} // namespace qvn
